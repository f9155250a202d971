/*
 * Ties the automation server's hold to the main window's proxy pointer. Held sets the pointer to
 * this object. Released clears it and asks for the program's end if the window is already hidden.
 */
#include "drivepick/gui/auto_proxy.h"

#include "drivepick/gui/drivepick_app.h"
#include "drivepick/gui/drivepick_dlg.h"

namespace drivepick {

CDrivePickDlgAutoProxy::CDrivePickDlgAutoProxy(CDrivePickDlg& dialog, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_dialog(dialog), m_server(CDrivePickApp::Automation(), std::move(bus)) {
    connect(&m_server, &platform::CAutomationServer::Held, this, [this] { m_dialog.SetAutoProxy(this); });
    connect(&m_server, &platform::CAutomationServer::Released, this, [this] {
        // Cleared only while it still points here, so a link held by another proxy is left alone;
        // the destructor does the same.
        if (m_dialog.AutoProxy() == this)
            m_dialog.SetAutoProxy(nullptr);
        if (!m_dialog.isVisible())
            emit EndProgram();
    });
}

CDrivePickDlgAutoProxy::~CDrivePickDlgAutoProxy() {
    if (m_dialog.AutoProxy() == this)
        m_dialog.SetAutoProxy(nullptr);
}

bool CDrivePickDlgAutoProxy::Linked() const {
    return m_dialog.AutoProxy() == this;
}

} // namespace drivepick
