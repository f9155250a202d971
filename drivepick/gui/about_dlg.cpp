#include "drivepick/gui/about_dlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace drivepick {

QIcon DrivePickIcon() {
    QPixmap image(QStringLiteral(":/drivepick/129.bmp"));
    return image.isNull() ? QIcon() : QIcon(image);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/drivepick/129.bmp")));
    auto* text = new QLabel(QString::fromUtf8(kVersionText), this);
    text->setObjectName(QStringLiteral("version"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addWidget(ok);
    setLayout(row);
}

} // namespace drivepick
