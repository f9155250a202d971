// DrivePick: registers its automation object, then runs the main window until
// it closes (or, started for a client, until the window is closed and the
// client has let go).
#include "drivepick/drivepick_clock.h"
#include "drivepick/gui/auto_proxy.h"
#include "drivepick/gui/bitmap_button.h"
#include "drivepick/gui/drivepick_app.h"
#include "drivepick/gui/drivepick_dlg.h"
#include "drivepick/gui/message_boxes.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>

#include <memory>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    // The window ends the program itself: closing it only hides it while a client holds it.
    qtApp.setQuitOnLastWindowClosed(false);
    std::vector<std::string> params(argv + 1, argv + argc);
    const std::string program =
        QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();
    drivepick::CDrivePickApp app(program, params);
    if (app.InitInstance() == drivepick::CDrivePickApp::EStart::End)
        return 0;

    drivepick::CSystemClock clock;
    drivepick::CDrivePickDlg dialog(app, clock);
    QObject::connect(&dialog, &QDialog::finished, &qtApp, &QCoreApplication::quit);
    std::unique_ptr<drivepick::CDrivePickDlgAutoProxy> proxy;
    if (app.StartedForClient()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        proxy = std::make_unique<drivepick::CDrivePickDlgAutoProxy>(dialog, bus);
        QString error;
        if (!bus.isConnected()) {
            drivepick::CDrivePickBoxes::Show(
                nullptr, QStringLiteral("DrivePick"),
                QStringLiteral("Inizializzazione OLE non riuscita. Assicurarsi che la "
                               "versione delle librerie OLE sia corretta."),
                drivepick::CDrivePickBoxes::EIcon::Error);
            return 1;
        }
        // Another instance serving the name leaves this one an ordinary window.
        proxy->Start(&error);
        QObject::connect(proxy.get(), &drivepick::CDrivePickDlgAutoProxy::EndProgram, &qtApp,
                         &QCoreApplication::quit);
    }
    try {
        dialog.Start(app.CommandLine());
    } catch (const drivepick::CResourceError& error) {
        drivepick::CDrivePickBoxes::Show(nullptr, QStringLiteral("DrivePick"),
                                         QString::fromUtf8(error.what()),
                                         drivepick::CDrivePickBoxes::EIcon::Error);
        return 1;
    }
    dialog.show();
    return qtApp.exec();
}
