#include "drivepick/gui/sel_application.h"

#include "drivepick/gui/bitmap_button.h"
#include "drivepick/gui/dialog_units.h"
#include "drivepick/gui/drivepick_app.h"

#include <QKeyEvent>

namespace drivepick {

CSel_Application::CSel_Application(CDrivePickApp& app, QWidget* parent) : QDialog(parent), m_app(app) {
    setWindowTitle(QStringLiteral("Select application"));
    setFixedSize(DialogUnitsToPixels(kDialogWidthDu, kDialogHeightDu));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(kBackgroundRed, kBackgroundGreen, kBackgroundBlue));
    setPalette(background);
    setAutoFillBackground(true);

    m_a1 = new CBitmapButton(this);
    m_a1->setObjectName(QStringLiteral("A1"));
    m_a1->setText(QStringLiteral("A1"));
    m_a2 = new CBitmapButton(this);
    m_a2->setObjectName(QStringLiteral("A2"));
    m_a2->setText(QStringLiteral("A2"));
    m_a1->LoadBitmaps(QStringLiteral("A1_BITMAP2"), QStringLiteral("A1_BITMAP3"),
                      QStringLiteral("A1_BITMAP2"));
    m_a2->LoadBitmaps(QStringLiteral("A2_BITMAP2"), QStringLiteral("A2_BITMAP2"),
                      QStringLiteral("A2_BITMAP2"));
    m_a1->SizeToContent();
    m_a2->SizeToContent();
    const QSize size = this->size();
    m_a1->move(size.width() / 3 - 24, size.height() / 2 - 24);
    m_a2->move(2 * size.width() / 3 - 24, size.height() / 2 - 24);

    connect(m_a1, &QAbstractButton::clicked, this, [this] {
        m_app.SetSelectedApplication(1);
        accept();
    });
    connect(m_a2, &QAbstractButton::clicked, this, [this] {
        m_app.SetSelectedApplication(2);
        accept();
    });
}

void CSel_Application::keyPressEvent(QKeyEvent* event) {
    // Enter is the hidden default "OK", Esc the hidden "Annulla"; a focused
    // bitmap button takes Space as its own press.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event); // Esc rejects
}

} // namespace drivepick
