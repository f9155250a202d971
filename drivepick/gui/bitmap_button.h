#pragma once
// An owner-drawn button showing one of three images: pressed while held down,
// focused while it has the focus, normal otherwise. No disabled image: a
// disabled button shows its normal image. Images are named bitmap resources
// (":/drivepick/<name>.bmp"); a missing one raises CResourceError, which ends
// the command in progress.

#include <QAbstractButton>
#include <QPixmap>

#include <stdexcept>

namespace drivepick {

class CResourceError : public std::runtime_error {
  public:
    explicit CResourceError(const QString& name)
        : std::runtime_error("A required resource was unavailable: " + name.toStdString()) {}
};

class CBitmapButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit CBitmapButton(QWidget* parent = nullptr);

    // The resource path of a named bitmap.
    static QString ResourcePath(const QString& name);
    // Loads a named bitmap; CResourceError when there is none.
    static QPixmap LoadBitmap(const QString& name);

    // Loads the three images (an empty name keeps no image for that role).
    void LoadBitmaps(const QString& normal, const QString& pressed, const QString& focused);
    // Sizes the button to its normal image (48 x 48).
    void SizeToContent();

    const QString& NormalName() const { return m_names[0]; }
    const QString& PressedName() const { return m_names[1]; }
    const QString& FocusedName() const { return m_names[2]; }
    // The image the button shows now.
    const QPixmap& CurrentImage() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap m_images[3];
    QString m_names[3];
};

} // namespace drivepick
