#include "drivepick/gui/matrix_static.h"

#include "drivepick/gui/bitmap_button.h"

#include <QPainter>

namespace drivepick {

CMatrixStatic::CMatrixStatic(QWidget* parent) : QWidget(parent) {
    // Painting covers the whole area, so the background is never erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMatrixStatic::SetGeometry(int charsPerLine, int lines, int glyphWidth, int glyphHeight, int hGap,
                                int vGap) {
    m_charsPerLine = charsPerLine;
    m_lines = lines;
    m_cellWidth = glyphWidth + hGap;
    m_cellHeight = glyphHeight + vGap;
}

void CMatrixStatic::SetUp(const QString& text) {
    const int clientWidth = m_charsPerLine * m_cellWidth + 2 * kBorder; // 444 with the old frame inside
    setFixedSize(clientWidth + 2 * kBorder, m_lines * m_cellHeight + 2 * kBorder);
    ShowText(text);
}

void CMatrixStatic::ShowText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CMatrixStatic::SetLitColour(const QColor& colour) {
    m_lit = colour;
    update();
}

void CMatrixStatic::SetUnlitColour(const QColor& colour) {
    m_unlit = colour;
    update();
}

void CMatrixStatic::SetBackgroundColour(const QColor& colour) {
    m_background = colour;
    update();
}

QImage CMatrixStatic::LoadRemappedFont() const {
    QImage font(m_bitmap);
    if (font.isNull())
        throw CResourceError(m_bitmap);
    if (font.format() != QImage::Format_Indexed8)
        font = font.convertToFormat(QImage::Format_Indexed8);
    QList<QRgb> table = font.colorTable();
    for (QRgb& entry : table) {
        const QRgb plain = entry | 0xFF000000u;
        if (plain == kFontLit)
            entry = m_lit.rgb();
        else if (plain == kFontUnlit)
            entry = m_unlit.rgb();
        else if (plain == kFontBackground)
            entry = m_background.rgb();
    }
    font.setColorTable(table);
    return font;
}

void CMatrixStatic::PaintClient(QPainter& painter, const QImage& font) const {
    const QRect client(0, 0, m_charsPerLine * m_cellWidth, m_lines * m_cellHeight);
    painter.fillRect(client, m_background);
    if (m_text.isEmpty())
        return;
    int x = 0, y = 0, column = 0, line = 1;
    for (const QChar ch : m_text) {
        // The low byte as a signed 8-bit number: characters from 128 on come
        // out negative and, like those below 32, have no cell; their place
        // stays blank.
        const int k = static_cast<signed char>(ch.unicode() & 0xFF) - 32;
        if (k >= 0 && k <= 95) {
            const int sourceColumn = k - 32 * (k / 32), sourceRow = k / 32;
            painter.drawImage(
                QPoint(x, y), font,
                QRect(sourceColumn * m_cellWidth, sourceRow * m_cellHeight, m_cellWidth, m_cellHeight));
        }
        x += m_cellWidth;
        if (++column == m_charsPerLine) {
            if (m_lines == 1 || line == m_lines)
                break;
            y += m_cellHeight;
            x = 0;
            column = 0;
            ++line;
        }
    }
}

QImage CMatrixStatic::RenderClient() const {
    QImage image(m_charsPerLine * m_cellWidth, m_lines * m_cellHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintClient(painter, LoadRemappedFont());
    return image;
}

void CMatrixStatic::paintEvent(QPaintEvent*) {
    ++m_paintCount;
    QPainter painter(this);
    // A sunken frame, then the characters inside it.
    const QRect all = rect();
    painter.fillRect(all, palette().window());
    painter.setPen(QColor(64, 64, 64));
    painter.drawLine(all.topLeft(), all.topRight());
    painter.drawLine(all.topLeft(), all.bottomLeft());
    painter.setPen(Qt::white);
    painter.drawLine(all.bottomLeft(), all.bottomRight());
    painter.drawLine(all.topRight(), all.bottomRight());
    painter.translate(kBorder, kBorder);
    painter.fillRect(QRect(0, 0, width() - 2 * kBorder, height() - 2 * kBorder), m_background);
    QImage font;
    try {
        font = LoadRemappedFont();
    } catch (const CResourceError&) {
        return; // nothing to draw the characters with: the dark display alone
    }
    PaintClient(painter, font);
}

} // namespace drivepick
