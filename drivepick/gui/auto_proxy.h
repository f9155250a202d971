#pragma once
// The automation object "DrivePick.Application" of a DrivePick started for a
// client: serves the object on the session bus and, while a client holds it,
// links itself to the main window, whose closing then only hides it. When the
// last hold goes, the link goes too, and a window that was closed meanwhile
// ends the program.

#include "platform/automation.h"

#include <QObject>

namespace drivepick {

class CDrivePickDlg;

class CDrivePickDlgAutoProxy : public QObject {
    Q_OBJECT
  public:
    CDrivePickDlgAutoProxy(CDrivePickDlg& dialog, QDBusConnection bus, QObject* parent = nullptr);
    ~CDrivePickDlgAutoProxy() override;

    // Registers the object and claims the bus name; false with the reason.
    bool Start(QString* error = nullptr) { return m_server.Start(error); }
    bool Linked() const;
    platform::CAutomationServer& Server() { return m_server; }

  signals:
    // The hold went while the window was closed: the program should end.
    void EndProgram();

  private:
    CDrivePickDlg& m_dialog;
    platform::CAutomationServer m_server;
};

} // namespace drivepick
