#include "catsync/gui/busy_dlg.h"

#include "catsync/gui/icons.h"
#include "catsync/gui/translate_dlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

CBusyDlg::CBusyDlg(QWidget* mainWindow, const QString& text)
    : QDialog(mainWindow, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("busyDlg");
    setModal(false);
    // Without a caption the window manager draws no border: the frame does.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(2);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* picture = new QLabel(frame);
    picture->setObjectName("busyPicture");
    picture->setPixmap(CatSyncIcon().pixmap(32, 32));
    m_text = new QLabel(text, frame);
    m_text->setObjectName("busyText"); // control 1012
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(18, 14, 24, 14);
    row->setSpacing(14);
    row->addWidget(picture);
    row->addWidget(m_text, 1);
    TranslateDlg(this);
}

void CBusyDlg::ShowCentred() {
    adjustSize();
    if (QWidget* main = parentWidget())
        move(main->frameGeometry().center() - rect().center());
    show();
    raise();
}
