#pragma once
// The automation object "CatSync.Application" of a CatSync started for a
// client (/Embedding or /Automation): served on the session bus while the
// program runs. The object has no members; a client that holds it keeps the
// program alive after the window has ended, until the hold goes.

#include "platform/automation.h"

#include <QObject>

#include <memory>

class CCatSyncDlgAutoProxy : public QObject {
    Q_OBJECT
  public:
    explicit CCatSyncDlgAutoProxy(QDBusConnection bus, QObject* parent = nullptr);

    // Registers the object and claims the bus name; false with the reason
    // (no bus, or another instance serves the name: this one runs without it).
    bool Start(QString* error = nullptr) { return m_server.Start(error); }
    platform::CAutomationServer& Server() { return m_server; }
    // After the window has ended: waits while a client still holds the object.
    void WaitForRelease();

  private:
    platform::CAutomationServer m_server;
};

// Serves the object when the command line asked for it; null otherwise.
std::unique_ptr<CCatSyncDlgAutoProxy> StartAutomationObject(bool startedForClient);
