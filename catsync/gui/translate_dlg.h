#pragma once
// Translates a dialog in place with the dictionary registered as "DICTIONARY":
// its caption, and the texts of its labels, buttons, group boxes and menus.
// Without a dictionary, or for a text it lacks, the text stays as it is.

class QWidget;

void TranslateDlg(QWidget* dialog);
