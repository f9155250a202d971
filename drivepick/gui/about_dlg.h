#pragma once
// The about box: the program icon, "DrivePick versione 1.5" and OK.

#include <QDialog>

namespace drivepick {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "Informazioni su DrivePick";
    static constexpr const char* kVersionText = "DrivePick versione 1.5";
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The window icon (icon 129), empty when the image is missing.
QIcon DrivePickIcon();

} // namespace drivepick
