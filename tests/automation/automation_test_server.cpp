// A small program with an automation object, as a dialog program has one:
// "/Regserver" registers it, "/Unregserver" removes the registration,
// "/Automation" serves the object on the session bus until its client lets go.
#include "platform/automation.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The fourth value is left empty for this test program.
    const platform::AutomationRegistration reg{"Vorlan.TestServer",
                                               "Vorlan.ITestServer",
                                               "{11111111-2222-3333-4444-555555555555}",
                                               "",
                                               "TestServer",
                                               "{66666666-7777-8888-9999-000000000000}",
                                               "1.0"};
    // With no argument the switch is None, which prints the usage line and exits with 2.
    const auto which = argc > 1 ? platform::ParseAutomationSwitch(argv[1]) : platform::AutomationSwitch::None;
    // The absolute path of this executable becomes the Exec line the bus daemon runs.
    const std::string program =
        QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();
    switch (which) {
    case platform::AutomationSwitch::Register:
        return platform::RegisterAutomation(reg, program) ? 0 : 1;
    case platform::AutomationSwitch::Unregister:
        return platform::UnregisterAutomation(reg) ? 0 : 1;
    // Both the embedding and the automation switch go on to serve the object.
    case platform::AutomationSwitch::Embedding:
    case platform::AutomationSwitch::Automation:
        break;
    case platform::AutomationSwitch::None:
        std::fprintf(stderr, "usage: %s /Regserver | /Unregserver | /Automation\n", argv[0]);
        return 2;
    }
    platform::CAutomationServer server(reg, QDBusConnection::sessionBus());
    QString error;
    // Start fails, for example, when another process already owns the bus name.
    if (!server.Start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Released comes when the last hold ends, so the program runs until its holders let go.
    QObject::connect(&server, &platform::CAutomationServer::Released, &app, &QCoreApplication::quit);
    return app.exec();
}
