#include "catsync/gui/auto_proxy.h"

#include "catsync/catsync_app.h"
#include "support/trace.h"

#include <QEventLoop>

CCatSyncDlgAutoProxy::CCatSyncDlgAutoProxy(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_server(CatSyncAutomation(), std::move(bus)) {}

void CCatSyncDlgAutoProxy::WaitForRelease() {
    if (!m_server.IsHeld())
        return;
    QEventLoop loop;
    connect(&m_server, &platform::CAutomationServer::Released, &loop, &QEventLoop::quit);
    if (m_server.IsHeld())
        loop.exec();
}

std::unique_ptr<CCatSyncDlgAutoProxy> StartAutomationObject(bool startedForClient) {
    if (!startedForClient)
        return nullptr;
    auto proxy = std::make_unique<CCatSyncDlgAutoProxy>(QDBusConnection::sessionBus());
    QString error;
    if (!proxy->Start(&error)) {
        ZntTraceInN(1, "Automation object not served: %s", error.toUtf8().constData());
        return nullptr;
    }
    return proxy;
}
