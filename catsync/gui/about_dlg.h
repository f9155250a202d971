#pragma once
// "About CatSync" (dialog 100): the icon, "CatSync version " and the
// program's version, and OK.

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent);
};
