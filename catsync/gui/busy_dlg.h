#pragma once
// The small popup shown while the catalog is updated: no caption, a picture
// and one text, centred on the main window, modeless.

#include <QDialog>

class QLabel;

class CBusyDlg : public QDialog {
    Q_OBJECT
  public:
    CBusyDlg(QWidget* mainWindow, const QString& text);
    // Shows the popup centred on the main window.
    void ShowCentred();

  private:
    QLabel* m_text;
};
