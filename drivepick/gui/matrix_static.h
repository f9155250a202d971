#pragma once
// The dot-matrix "LED" text display: each character's low byte picks a 22 x 30
// cell of a font bitmap whose lit, unlit and black pixels are remapped to the
// display's colours, so one font serves for every colour set. Characters are
// drawn left to right from the top-left corner; what does not fit is not
// shown and nothing scrolls.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace drivepick {

class CMatrixStatic : public QWidget {
    Q_OBJECT
  public:
    // The font bitmap's own colours, remapped when painting.
    static constexpr QRgb kFontLit = qRgb(63, 181, 255);
    static constexpr QRgb kFontUnlit = qRgb(23, 64, 103);
    static constexpr QRgb kFontBackground = qRgb(0, 0, 0);
    // The sunken frame around the client area.
    static constexpr int kBorder = 2;

    explicit CMatrixStatic(QWidget* parent = nullptr);

    // Geometry of the data model: characters per line, lines, glyph size and gaps.
    void SetGeometry(int charsPerLine, int lines, int glyphWidth, int glyphHeight, int hGap, int vGap);
    // The font bitmap's resource path (":/drivepick/141.bmp").
    void SetBitmap(const QString& resourcePath) { m_bitmap = resourcePath; }
    // Sizes the control to its characters (20 x 22 + 4 = 448 by 30 + 4 = 34),
    // keeping its position, and shows `text`.
    void SetUp(const QString& text);

    // Stores and repaints only when the text differs.
    void ShowText(const QString& text);
    const QString& Text() const { return m_text; }
    void SetLitColour(const QColor& colour);
    void SetUnlitColour(const QColor& colour);
    void SetBackgroundColour(const QColor& colour);
    QColor LitColour() const { return m_lit; }
    QColor UnlitColour() const { return m_unlit; }

    // The client area as painted (without the frame). Raises CResourceError
    // when the font bitmap is missing.
    QImage RenderClient() const;
    // Paint events handled so far.
    int PaintCount() const { return m_paintCount; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage LoadRemappedFont() const;
    void PaintClient(QPainter& painter, const QImage& font) const;

    QString m_text;
    QString m_bitmap;
    int m_charsPerLine = 20;
    int m_lines = 1;
    int m_cellWidth = 22;
    int m_cellHeight = 30;
    QColor m_lit = QColor(0, 255, 50);
    QColor m_unlit = QColor(0, 103, 30);
    QColor m_background = Qt::black;
    int m_paintCount = 0;
};

} // namespace drivepick
