#include "frontends/common/about_box.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace frontends {

QIcon MakeProgramIcon(const QString& letters, const QColor& colour) {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(size * 2 / (letters.size() > 1 ? 5 : 3));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letters);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent, const QString& caption, const QIcon& icon, const QString& line)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* picture = new QLabel(this);
    picture->setPixmap(icon.pixmap(32, 32));
    auto* text = new QLabel(line, this);
    text->setObjectName("aboutLine");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addWidget(text, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(buttons);
}

QAction* AddAboutAction(QWidget* window, const QString& text, const QString& caption, const QString& line) {
    auto* action = new QAction(text, window);
    action->setObjectName("aboutAction");
    action->setShortcut(QKeySequence(Qt::Key_F1));
    window->addAction(action);
    window->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(action, &QAction::triggered, window, [window, caption, line] {
        CAboutDlg about(window, caption, window->windowIcon(), line);
        about.exec();
    });
    return action;
}

} // namespace frontends
