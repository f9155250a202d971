#include "catsync/gui/choice_dlg.h"

#include "catsync/gui/translate_dlg.h"
#include "catsync/host.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

CChoiceDlg::CChoiceDlg(QWidget* parent, const QString& caption, const QStringList& texts,
                       QStyle::StandardPixmap icon, const QStringList& choices)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* picture = new QLabel(this);
    picture->setObjectName("choiceIcon");
    picture->setPixmap(QApplication::style()->standardIcon(icon).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);

    auto* column = new QVBoxLayout;
    for (const QString& text : texts) {
        auto* label = new QLabel(text, this);
        column->addWidget(label);
    }
    column->addSpacing(6);
    for (const QString& text : choices) {
        auto* choice = new QRadioButton(text, this);
        choice->setObjectName(QString("choice%1").arg(m_choices.size()));
        m_choices.push_back(choice);
        column->addWidget(choice);
    }
    m_choices.front()->setChecked(true);

    auto* row = new QHBoxLayout;
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addSpacing(8);
    row->addLayout(column, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(kChoiceFirst + SelectedIndex()); });
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(row);
    outer->addWidget(buttons);
    TranslateDlg(this);
}

int CChoiceDlg::SelectedIndex() const {
    for (std::size_t i = 0; i < m_choices.size(); ++i)
        if (m_choices[i]->isChecked())
            return static_cast<int>(i);
    return 0;
}

CUpdateReqDlg::CUpdateReqDlg(QWidget* parent)
    : CChoiceDlg(parent, "Update request",
                 {"VORLAN applications should be updated.", "What would you like to do ?"},
                 QStyle::SP_MessageBoxQuestion,
                 {"Update now", "Check again next time", "Remember me after 1 week"}) {
    setObjectName("updateReqDlg");
}

CErrorDlg::CErrorDlg(QWidget* parent)
    : CChoiceDlg(parent, "Error", {"Error while checking for available updates.\nWhat would you like to do?"},
                 QStyle::SP_MessageBoxWarning,
                 {"Do nothing, check again next time", "Open settings", "Disable automatic updates"}) {
    setObjectName("errorDlg");
}
