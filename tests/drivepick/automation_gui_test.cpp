// DrivePick's automation object on a private session bus: the registration
// switches, the window held by a real client (closing only hides it; the
// release or the client's going lets the program end), and bus activation of
// the real program.
#include "drivepick/gui/auto_proxy.h"
#include "drivepick/gui/drivepick_app.h"
#include "drivepick/gui/drivepick_dlg.h"
#include "tests/fixtures/loopback_servers.h"
#include "tests/fixtures/session_bus.h"

#include "gui_test_support.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

#include <fstream>
#include <unistd.h>

using namespace drivepick;
using namespace drivepick::guitest;
using namespace drivepick::test;

namespace {

// The bus name, object path and interface that every Call below addresses.
const QString kName = QStringLiteral("DrivePick.Application");
const QString kPath = QStringLiteral("/DrivePick/Application");
const QString kControl = QStringLiteral("org.vorlan.Automation");

// Each test points XDG_DATA_HOME into its own folder, so registration files are written there, and
// starts a private session bus whose activated programs run offscreen with APPDATA set to that
// folder. TearDown undoes this in reverse: connections, then the bus, then the variable.
class AutomationWindowTest : public CWindowTest {
  protected:
    void SetUp() override {
        CWindowTest::SetUp();
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome = old;
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ASSERT_TRUE(bus.Start({"QT_QPA_PLATFORM=offscreen", "APPDATA=" + folder.string()})) << bus.Log();
    }
    void TearDown() override {
        for (const QString& name : connections)
            QDBusConnection::disconnectFromBus(name);
        bus.Stop();
        setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
        CWindowTest::TearDown();
    }
    QString Open(const char* name) {
        // The count makes every name unique, for example "client-1" when one connection is already
        // open, so each Open gets its own connection instead of reusing one with the same name.
        const QString unique = QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(connections.size());
        connections << unique;
        QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), unique);
        return unique;
    }
    // BlockWithGui keeps this process's event loop running while it waits, which lets a proxy
    // living in this same process answer the call; the wait is limited to 60 s.
    static QDBusMessage Call(const QString& connection, const QString& service, const QString& method,
                             QDBus::CallMode mode = QDBus::BlockWithGui) {
        return QDBusConnection(connection)
            .call(QDBusMessage::createMethodCall(service, kPath, kControl, method), mode, 60000);
    }

    fixtures::CPrivateSessionBus bus;
    std::string oldDataHome;
    QStringList connections;
    // The scripted factory answers no request at all.
    CScriptedFactory scripted{[](const Bytes&) { return std::optional<Bytes>(); }};
    COpenLatch latch;
    CFakeClock clock;
    CDrivePickApp app{"/usr/bin/DrivePick", {"/Automation"}};
};

} // namespace

// /Regserver writes the service file, quoting the program path in its Exec line, and the interface
// file; both unregister spellings remove both files and end the program.
TEST_F(AutomationWindowTest, RegistrationSwitches) {
    const fs::path service = folder / "data/dbus-1/services/DrivePick.Application.service";
    const fs::path interface = folder / "data/dbus-1/interfaces/DrivePick.IDrivePick.xml";
    CDrivePickApp regserver("/opt/vorlan/bin/DrivePick", {"/Regserver"});
    EXPECT_EQ(regserver.InitInstance(), CDrivePickApp::EStart::End);
    std::ifstream in(service);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "[D-BUS Service]\nName=DrivePick.Application\nExec='/opt/vorlan/bin/DrivePick' /Automation\n");
    EXPECT_TRUE(fs::exists(interface));

    for (const char* param : {"-Unregserver", "/unregister"}) {
        CDrivePickApp unregister("/opt/vorlan/bin/DrivePick", {param});
        EXPECT_EQ(unregister.InitInstance(), CDrivePickApp::EStart::End) << param;
        EXPECT_FALSE(fs::exists(service)) << param;
        EXPECT_FALSE(fs::exists(interface)) << param;
    }
    // An ordinary start registers and goes on to the window; so does one for a client.
    CDrivePickApp ordinary("/opt/vorlan/bin/DrivePick", {"Modbus:1,1000,M#COM:1,38400,N,8,1", "IT"});
    EXPECT_EQ(ordinary.InitInstance(), CDrivePickApp::EStart::RunDialog);
    EXPECT_FALSE(ordinary.StartedForClient());
    // CommandLine joins the start parameters with one space.
    EXPECT_EQ(ordinary.CommandLine(), "Modbus:1,1000,M#COM:1,38400,N,8,1 IT");
    EXPECT_TRUE(fs::exists(service));
    CDrivePickApp embedding("/opt/vorlan/bin/DrivePick", {"/Embedding"});
    EXPECT_EQ(embedding.InitInstance(), CDrivePickApp::EStart::RunDialog);
    EXPECT_TRUE(embedding.StartedForClient());
}

// Hold replies with the instance's bus name; after that, close only hides the window, and Release
// unlinks the proxy and emits EndProgram exactly once.
TEST_F(AutomationWindowTest, AHeldWindowOnlyHidesAndTheReleaseEndsTheProgram) {
    CDrivePickDlg dialog(app, clock, scripted.factory, latch);
    CDrivePickDlgAutoProxy proxy(dialog, QDBusConnection(Open("drivepick")));
    QSignalSpy end(&proxy, &CDrivePickDlgAutoProxy::EndProgram);
    QSignalSpy finished(&dialog, &QDialog::finished);
    QString error;
    ASSERT_TRUE(proxy.Start(&error)) << error.toStdString();
    // Started for a client, the command line holds no connection: message 1.
    dialog.Start(app.CommandLine());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"error: ERROR"});
    dialog.show();

    const QString client = Open("client");
    QDBusMessage hold = Call(client, kName, QStringLiteral("Hold"));
    ASSERT_EQ(hold.type(), QDBusMessage::ReplyMessage) << hold.errorMessage().toStdString();
    const QString instance = hold.arguments().value(0).toString();
    EXPECT_TRUE(proxy.Linked());

    dialog.close(); // hidden, not ended
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(end.count(), 0);

    ASSERT_EQ(Call(client, instance, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(proxy.Linked());
    EXPECT_EQ(end.count(), 1);
}

TEST_F(AutomationWindowTest, TheClientGoingAwayLetsGoAndAVisibleWindowStays) {
    CDrivePickDlg dialog(app, clock, scripted.factory, latch);
    CDrivePickDlgAutoProxy proxy(dialog, QDBusConnection(Open("drivepick")));
    QSignalSpy end(&proxy, &CDrivePickDlgAutoProxy::EndProgram);
    ASSERT_TRUE(proxy.Start());
    dialog.Start(app.CommandLine());
    dialog.show();
    const QString client = Open("client");
    ASSERT_EQ(Call(client, kName, QStringLiteral("Hold")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(proxy.Linked());
    // The proxy learns of the client's going through the bus, so the test waits for the link to
    // drop instead of checking at once.
    QDBusConnection::disconnectFromBus(client);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !proxy.Linked(); }, 20000));
    // The user still has the window: nothing ends until it is closed, and then at once.
    EXPECT_EQ(end.count(), 0);
    // Because the window was still visible, EndProgram is not sent; closing it then finishes the
    // dialog immediately.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.close();
    EXPECT_EQ(finished.count(), 1);
}

// Registration with the real program must exit 0, and its service file lets the bus start
// DrivePick when the client's Hold arrives; Block is used because the answer comes from another
// process.
TEST_F(AutomationWindowTest, TheBusStartsDrivePickForAClient) {
    ASSERT_EQ(
        fixtures::RunProgram({DRIVEPICK_PATH, "/Regserver"}, {}, {"QT_QPA_PLATFORM=offscreen"}).exitCode, 0);
    const QString client = Open("client");
    QDBusMessage hold = Call(client, kName, QStringLiteral("Hold"), QDBus::Block);
    ASSERT_EQ(hold.type(), QDBusMessage::ReplyMessage) << hold.errorMessage().toStdString() << bus.Log();
    const QString instance = hold.arguments().value(0).toString();
    // The object's owner is a DrivePick the bus started.
    const uint pid = QDBusConnection(client).interface()->servicePid(instance).value();
    ASSERT_GT(pid, 0u);
    // The buffer starts zeroed and readlink may fill at most its size minus one, so the path
    // always stays terminated.
    char exe[4096] = {};
    ASSERT_GT(readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1), 0);
    EXPECT_EQ(fs::path(exe).filename(), "DrivePick");
    // Its identifiers are properties of the object.
    QDBusMessage get = QDBusMessage::createMethodCall(
        instance, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kControl, QStringLiteral("InterfaceId")});
    QDBusMessage id = QDBusConnection(client).call(get, QDBus::Block, 20000);
    EXPECT_EQ(id.arguments().value(0).value<QDBusVariant>().variant().toString(),
              "{096A485E-1038-4EBD-B9AA-A466573C9943}");
    EXPECT_EQ(Call(client, instance, QStringLiteral("Release"), QDBus::Block).type(),
              QDBusMessage::ReplyMessage);
}
