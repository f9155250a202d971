#include "catsync/gui/about_dlg.h"

#include "catsync/gui/icons.h"
#include "catsync/gui/qt_text.h"
#include "catsync/gui/translate_dlg.h"
#include "support/version_info.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("aboutDlg");
    setWindowTitle("About CatSync");
    auto* picture = new QLabel(this);
    picture->setPixmap(CatSyncIcon().pixmap(32, 32));
    auto* version = new QLabel(this);
    version->setObjectName("aboutVersion"); // 1016
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addSpacing(10);
    row->addWidget(version, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(buttons);
    TranslateDlg(this);
    // Set after the translation, as the program sets it when the box opens.
    version->setText("CatSync version " + ToQt(CVersionInfo().FileVersion()));
}
