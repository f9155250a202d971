#include "catsync/gui/translate_dlg.h"

#include "catsync/gui/qt_text.h"
#include "support/dictionary.h"
#include "support/global_objects.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace {

// The text's translation, tried as written and then without its "&"
// accelerator marks (dictionaries made from manuals seldom carry them).
bool TranslateText(const CDictionaryMng& dictionary, QString& text) {
    if (text.isEmpty())
        return false;
    std::string out;
    if (dictionary.Translate(FromQt(text), out)) {
        text = ToQt(out);
        return true;
    }
    QString plain = text;
    plain.remove('&');
    if (plain != text && dictionary.Translate(FromQt(plain), out)) {
        text = ToQt(out);
        return true;
    }
    return false;
}

template <typename Get, typename Set>
void TranslateProperty(const CDictionaryMng& dictionary, Get get, Set set) {
    QString text = get();
    if (TranslateText(dictionary, text))
        set(text);
}

} // namespace

void TranslateDlg(QWidget* dialog) {
    const auto* dictionary = CGlobalObjectsCollection::Get<CDictionaryMng>("DICTIONARY");
    if (!dialog || !dictionary)
        return;
    const CDictionaryMng& dict = *dictionary;
    TranslateProperty(
        dict, [&] { return dialog->windowTitle(); }, [&](const QString& t) { dialog->setWindowTitle(t); });
    for (QLabel* label : dialog->findChildren<QLabel*>())
        TranslateProperty(
            dict, [&] { return label->text(); }, [&](const QString& t) { label->setText(t); });
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        TranslateProperty(
            dict, [&] { return button->text(); }, [&](const QString& t) { button->setText(t); });
    for (QGroupBox* group : dialog->findChildren<QGroupBox*>())
        TranslateProperty(
            dict, [&] { return group->title(); }, [&](const QString& t) { group->setTitle(t); });
    for (QMenu* menu : dialog->findChildren<QMenu*>()) {
        TranslateProperty(
            dict, [&] { return menu->title(); }, [&](const QString& t) { menu->setTitle(t); });
        for (QAction* action : menu->actions())
            if (!action->menu())
                TranslateProperty(
                    dict, [&] { return action->text(); }, [&](const QString& t) { action->setText(t); });
    }
}
