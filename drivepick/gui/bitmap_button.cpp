/*
 * Loads named bitmap resources into the button's three image slots and paints whichever one
 * CurrentImage picks, at the top-left corner and unscaled.
 */
#include "drivepick/gui/bitmap_button.h"

#include <QPainter>

namespace drivepick {

CBitmapButton::CBitmapButton(QWidget* parent) : QAbstractButton(parent) {
    // StrongFocus lets both tab and click give the focus, and the focused image depends on it.
    setFocusPolicy(Qt::StrongFocus);
}

QString CBitmapButton::ResourcePath(const QString& name) {
    // For example "EXIT_BITMAP2" becomes ":/drivepick/EXIT_BITMAP2.bmp".
    return QStringLiteral(":/drivepick/%1.bmp").arg(name);
}

QPixmap CBitmapButton::LoadBitmap(const QString& name) {
    QPixmap image(ResourcePath(name));
    if (image.isNull())
        throw CResourceError(name);
    return image;
}

void CBitmapButton::LoadBitmaps(const QString& normal, const QString& pressed, const QString& focused) {
    const QString names[3] = {normal, pressed, focused};
    QPixmap images[3];
    // All or nothing: a missing image leaves the button as it was.
    for (int i = 0; i < 3; ++i) {
        // An empty name leaves that slot a null pixmap, and CurrentImage then falls back to the
        // normal image.
        if (!names[i].isEmpty())
            images[i] = LoadBitmap(names[i]);
    }
    for (int i = 0; i < 3; ++i) {
        m_images[i] = images[i];
        m_names[i] = names[i];
    }
    update();
}

void CBitmapButton::SizeToContent() {
    if (!m_images[0].isNull())
        setFixedSize(m_images[0].size());
}

const QPixmap& CBitmapButton::CurrentImage() const {
    // Pressed is checked before focused, so a held-down button that has the focus shows slot 1.
    if (isEnabled() && isDown() && !m_images[1].isNull())
        return m_images[1];
    if (isEnabled() && hasFocus() && !m_images[2].isNull())
        return m_images[2];
    return m_images[0];
}

QSize CBitmapButton::sizeHint() const {
    return m_images[0].isNull() ? QSize(48, 48) : m_images[0].size();
}

void CBitmapButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, CurrentImage());
}

} // namespace drivepick
