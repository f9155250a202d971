#pragma once
// The application dialog: "A1" and "A2" set the application number kept in
// the application object and close; Enter closes as OK and Esc (or the close
// box) as cancelled, both leaving the number as it was.

#include <QDialog>

namespace drivepick {

class CBitmapButton;
class CDrivePickApp;

class CSel_Application : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogWidthDu = 160, kDialogHeightDu = 92;

    // Loads and attaches the "A1" and "A2" images (CResourceError when one is missing).
    CSel_Application(CDrivePickApp& app, QWidget* parent = nullptr);

    CBitmapButton* A1Button() const { return m_a1; }
    CBitmapButton* A2Button() const { return m_a2; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CDrivePickApp& m_app;
    CBitmapButton* m_a1;
    CBitmapButton* m_a2;
};

} // namespace drivepick
