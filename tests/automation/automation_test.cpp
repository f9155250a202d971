// The automation module: registration files, and the object on a private
// session bus with real clients (QtDBus connections of their own, gdbus, and
// bus activation of a program that serves the object).
#include "platform/automation.h"
#include "tests/fixtures/loopback_servers.h"
#include "tests/fixtures/session_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using fixtures::CPrivateSessionBus;
using fixtures::CTempFolder;
using fixtures::ReadWholeFile;
using platform::AutomationRegistration;
using platform::CAutomationServer;

namespace {

// A registration of seven values: the tests below find the first as the bus name, the second as
// the interface name, the first identifier as the ClassId property, the third as LibraryId, and
// all three identifiers as values in the interface file.
const AutomationRegistration kReg{"DrivePick.Application",
                                  "DrivePick.IDrivePick",
                                  "{E9406B3D-1E9A-4E24-A436-4138532A3202}",
                                  "{096A485E-1038-4EBD-B9AA-A466573C9943}",
                                  "DrivePick",
                                  "{B858DC1C-E093-4CB3-9897-544CAAC61C91}",
                                  "1.0"};
// The well-known bus name under which a started server is reached before anyone holds it.
const QString kName = QStringLiteral("DrivePick.Application");
// The object path BusObjectPath gives for kName: a slash before each dot-separated part.
const QString kPath = QStringLiteral("/DrivePick/Application");
const QString kControl = QString::fromLatin1(platform::kAutomationControlInterface);

// Sets an environment variable for the life of the object.
class CEnvVar {
  public:
    // Saves the earlier value before changing anything, so the destructor can restore it; a
    // nullopt value unsets the variable instead.
    CEnvVar(const char* name, const std::optional<std::string>& value) : m_name(name) {
        // Copied into a string at once, because the pointer getenv returns may change after setenv
        // or unsetenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // A variable that was absent before the object is absent again afterwards, not set to an empty
    // string.
    ~CEnvVar() {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Waits with the event loop running, so that bus messages are delivered.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 20000) {
    // Runs events until condition holds or the time is up, and answers the condition's final
    // result, so a timeout reads as false.
    return QTest::qWaitFor(condition, milliseconds);
}

// service is either the well-known name or an instance's unique name taken from a Hold reply; the
// path is always kPath.
QDBusMessage Call(QDBusConnection& bus, const QString& service, const QString& interface,
                  const QString& method, const QVariantList& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, kPath, interface, method);
    message.setArguments(args);
    // The server may live in this thread: wait with the event loop running.
    return bus.call(message, QDBus::BlockWithGui, 20000);
}

} // namespace

// Either prefix and any letter case are accepted, but only for whole known words: no prefix, a
// prefix alone, an empty argument, a longer word or an unrelated argument all give None.
TEST(AutomationSwitchTest, SwitchesInEitherFormAndAnyCase) {
    using S = platform::AutomationSwitch;
    const std::pair<const char*, S> cases[] = {
        {"/Embedding", S::Embedding},
        {"-embedding", S::Embedding},
        {"/AUTOMATION", S::Automation},
        {"/Regserver", S::Register},
        {"-RegServer", S::Register},
        {"/Register", S::Register},
        {"/Unregserver", S::Unregister},
        {"-unregister", S::Unregister},
        {"Regserver", S::None},
        {"/", S::None},
        {"", S::None},
        {"/Embeddings", S::None},
        {"Modbus:1,1000,M#COM:1", S::None},
    };
    for (const auto& [param, expected] : cases)
        EXPECT_EQ(platform::ParseAutomationSwitch(param), expected) << param;
    // The dotted name becomes a path with a slash in front of each part.
    EXPECT_EQ(platform::BusObjectPath("DrivePick.Application"), "/DrivePick/Application");
}

TEST(AutomationRegistrationTest, RegisterWritesBothFilesAndUnregisterRemovesThem) {
    CTempFolder tmp("automation-test");
    // Points the registration into the temporary folder, so the user's own data folder is
    // untouched.
    CEnvVar data("XDG_DATA_HOME", tmp / "data");
    // The apostrophe and the space make the Exec line need quoting: 'it's' is written as it'\''s
    // inside single quotes, closing the quote, adding an escaped quote and reopening.
    const std::string program = tmp / "bin/it's DrivePick";
    ASSERT_TRUE(platform::RegisterAutomation(kReg, program));

    // Both files go under XDG_DATA_HOME: dbus-1/services/<bus name>.service and
    // dbus-1/interfaces/<interface name>.xml.
    const std::string service = tmp / "data/dbus-1/services/DrivePick.Application.service";
    const std::string interface = tmp / "data/dbus-1/interfaces/DrivePick.IDrivePick.xml";
    EXPECT_EQ(platform::AutomationServiceFile(kReg), service);
    EXPECT_EQ(platform::AutomationInterfaceFile(kReg), interface);
    // The quote inside the path survives the bus daemon's shell-like splitting.
    EXPECT_EQ(ReadWholeFile(service), "[D-BUS Service]\nName=DrivePick.Application\nExec='" + tmp.Path() +
                                          "/bin/it'\\''s DrivePick' /Automation\n");
    // Hold is written with content and Release as an empty element, so the test tells the two
    // forms apart.
    const std::string xml = ReadWholeFile(interface);
    for (const char* part :
         {"<node name=\"/DrivePick/Application\">", "<interface name=\"DrivePick.IDrivePick\">",
          "value=\"{096A485E-1038-4EBD-B9AA-A466573C9943}\"",
          "value=\"{E9406B3D-1E9A-4E24-A436-4138532A3202}\"",
          "value=\"{B858DC1C-E093-4CB3-9897-544CAAC61C91}\"", "<method name=\"Hold\">",
          "<method name=\"Release\"/>"})
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    // Registering leaves no .tmp file behind beside the service file.
    EXPECT_FALSE(fs::exists(service + ".tmp"));

    // A registration for another program path replaces the old one whole.
    ASSERT_TRUE(platform::RegisterAutomation(kReg, "/opt/vorlan/bin/DrivePick"));
    // The second registration's program path replaces the first in the Exec line.
    EXPECT_NE(ReadWholeFile(service).find("Exec='/opt/vorlan/bin/DrivePick' /Automation\n"),
              std::string::npos);

    EXPECT_TRUE(platform::UnregisterAutomation(kReg));
    // Unregistering removes both files.
    EXPECT_FALSE(fs::exists(service));
    EXPECT_FALSE(fs::exists(interface));
    EXPECT_TRUE(platform::UnregisterAutomation(kReg)); // nothing left to remove is success
}

// With XDG_DATA_HOME unset, the files go under $HOME/.local/share, the XDG default.
TEST(AutomationRegistrationTest, WithoutXdgDataHomeTheFilesGoUnderHome) {
    CTempFolder tmp("automation-test");
    CEnvVar data("XDG_DATA_HOME", std::nullopt);
    // HOME points into the temporary folder, so the fallback path can be checked without touching
    // the real home.
    CEnvVar home("HOME", tmp.Path());
    ASSERT_TRUE(platform::RegisterAutomation(kReg, "/usr/bin/DrivePick"));
    EXPECT_TRUE(fs::exists(tmp / ".local/share/dbus-1/services/DrivePick.Application.service"));
    EXPECT_TRUE(fs::exists(tmp / ".local/share/dbus-1/interfaces/DrivePick.IDrivePick.xml"));
}

// Each test gets a private session bus of its own, whose daemon sees an XDG_DATA_HOME inside the
// test's temporary folder, so registrations written there can be bus-activated.
class AutomationBusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The bus log is printed when the daemon does not start.
        ASSERT_TRUE(bus.Start({"XDG_DATA_HOME=" + (tmp / "data")})) << bus.Log();
        serverName = Open("server");
        ASSERT_TRUE(Server().isConnected());
    }
    void TearDown() override {
        // Every QDBusConnection of the test is gone by now, so these close.
        for (const QString& name : connections)
            QDBusConnection::disconnectFromBus(name);
        // Stopped only after all connections are closed.
        bus.Stop();
    }
    // Opens a connection of its own to the private bus and gives its name.
    QString Open(const char* name) {
        // The counter keeps names distinct when a test opens two connections with the same label:
        // the third Open("client") gives "client-3".
        QString unique = QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(++counter);
        connections << unique;
        // The returned connection is not kept: later calls reach it by its name through
        // QDBusConnection(name).
        QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), unique);
        return unique;
    }
    // A fresh handle on the named connection each call; handles keep the connection from closing.
    QDBusConnection Server() const { return QDBusConnection(serverName); }
    bool NameOwned(const QString& name) {
        // Asks the bus daemon, through the server connection, whether any connection owns name;
        // value() waits for the reply.
        return QDBusConnection(serverName).interface()->isServiceRegistered(name).value();
    }
    // Children get only the bus address, so gdbus --session talks to the private bus and not the
    // user's.
    std::vector<std::string> ClientEnv() const { return {bus.AddressVariable()}; }

    // Declared before bus, so it is built before the bus fixture and before SetUp uses its path.
    CTempFolder tmp{"automation-bus"};
    CPrivateSessionBus bus;
    QString serverName;
    QStringList connections;
    int counter = 0;
};

TEST_F(AutomationBusTest, AClientHoldsReleasesAndMayNotReleaseTwice) {
    QDBusConnection server = Server();
    CAutomationServer object(kReg, server);
    QSignalSpy held(&object, &CAutomationServer::Held);
    QSignalSpy released(&object, &CAutomationServer::Released);
    QString error;
    // Start claims kName on the server connection, as the next check shows.
    ASSERT_TRUE(object.Start(&error)) << error.toStdString();
    EXPECT_TRUE(NameOwned(kName));

    // A second instance cannot serve the same name.
    CAutomationServer second(kReg, QDBusConnection(Open("other")));
    // The name is taken, so Start fails and the error text names it.
    EXPECT_FALSE(second.Start(&error));
    EXPECT_TRUE(error.contains(kName));

    QDBusConnection client(Open("client"));
    // The identifiers are properties of the object.
    QDBusMessage classId = Call(client, kName, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("Get"), {kControl, QStringLiteral("ClassId")});
    ASSERT_EQ(classId.type(), QDBusMessage::ReplyMessage) << classId.errorMessage().toStdString();
    EXPECT_EQ(classId.arguments().value(0).value<QDBusVariant>().variant().toString(),
              QStringLiteral("{E9406B3D-1E9A-4E24-A436-4138532A3202}"));

    QDBusMessage hold = Call(client, kName, kControl, QStringLiteral("Hold"));
    ASSERT_EQ(hold.type(), QDBusMessage::ReplyMessage) << hold.errorMessage().toStdString();
    // The Hold reply carries the server connection's unique name, through which the held instance
    // is addressed from now on.
    const QString instance = hold.arguments().value(0).toString();
    EXPECT_EQ(instance, server.baseService());
    EXPECT_TRUE(object.IsHeld());
    // Holders are listed by the unique names of their client connections.
    EXPECT_EQ(object.Holders(), QStringList{client.baseService()});
    EXPECT_EQ(held.count(), 1);
    // Held once, the instance is this client's: the name is free for the next one.
    EXPECT_TRUE(WaitFor([&] { return !NameOwned(kName); }));

    // Two holds need two releases.
    ASSERT_EQ(Call(client, instance, kControl, QStringLiteral("Hold")).type(), QDBusMessage::ReplyMessage);
    // A second hold from the same client does not emit Held again.
    EXPECT_EQ(held.count(), 1);
    // Two holds minus one release leaves one: still held and nothing released.
    ASSERT_EQ(Call(client, instance, kControl, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(object.IsHeld());
    EXPECT_EQ(released.count(), 0);

    // Another client cannot release what it does not hold.
    QDBusConnection stranger(Open("stranger"));
    // A client holding nothing gets the not-held error, and the holds of others stay.
    QDBusMessage refused = Call(stranger, instance, kControl, QStringLiteral("Release"));
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QString::fromLatin1(platform::kAutomationNotHeldError));
    EXPECT_TRUE(object.IsHeld());

    // The last release ends the hold and emits Released once.
    ASSERT_EQ(Call(client, instance, kControl, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(object.IsHeld());
    EXPECT_EQ(released.count(), 1);
    // Releasing with no hold left is an error and emits nothing more.
    EXPECT_EQ(Call(client, instance, kControl, QStringLiteral("Release")).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(released.count(), 1);
}

TEST_F(AutomationBusTest, TheHoldEndsWithTheClientsConnection) {
    QDBusConnection server = Server();
    CAutomationServer object(kReg, server);
    QSignalSpy released(&object, &CAutomationServer::Released);
    ASSERT_TRUE(object.Start());

    const QString first = Open("first");
    const QString second = Open("second");
    {
        // The handles live only in this block, because a named connection closes on
        // disconnectFromBus only when no handle still refers to it.
        QDBusConnection firstClient(first);
        QDBusConnection secondClient(second);
        ASSERT_EQ(Call(firstClient, kName, kControl, QStringLiteral("Hold")).type(),
                  QDBusMessage::ReplyMessage);
        // The first hold freed the well-known name, so the second client reaches the instance by
        // its unique name.
        ASSERT_EQ(Call(secondClient, server.baseService(), kControl, QStringLiteral("Hold")).type(),
                  QDBusMessage::ReplyMessage);
    }
    EXPECT_EQ(object.Holders().size(), 2);

    // Losing one of two holders removes just that holder; Released waits for the last.
    QDBusConnection::disconnectFromBus(first);
    EXPECT_TRUE(WaitFor([&] { return object.Holders().size() == 1; }));
    EXPECT_EQ(released.count(), 0);
    // The last holder's connection ending empties the holders, so Released follows.
    QDBusConnection::disconnectFromBus(second);
    EXPECT_TRUE(WaitFor([&] { return released.count() == 1; }));
    EXPECT_FALSE(object.IsHeld());
}

TEST_F(AutomationBusTest, GdbusSeesTheInterfacesAndItsHoldEndsWhenItExits) {
    QDBusConnection server = Server();
    CAutomationServer object(kReg, server);
    QSignalSpy held(&object, &CAutomationServer::Held);
    QSignalSpy released(&object, &CAutomationServer::Released);
    ASSERT_TRUE(object.Start());

    // gdbus waits for its answer, so the event loop must run while it does.
    fixtures::CRunResult introspect;
    // RunProgram blocks until gdbus exits, so it runs in a thread of its own while this thread's
    // event loop answers gdbus.
    QThread* runner = QThread::create([&] {
        introspect = fixtures::RunProgram({"gdbus", "introspect", "--session", "--dest", kName.toStdString(),
                                           "--object-path", kPath.toStdString()},
                                          {}, ClientEnv());
    });
    runner->start();
    // Waiting with events running; the result is read only after the thread has finished writing
    // it.
    ASSERT_TRUE(WaitFor([&] { return runner->isFinished(); }));
    delete runner;
    ASSERT_EQ(introspect.exitCode, 0) << introspect.output;
    EXPECT_NE(introspect.output.find("interface DrivePick.IDrivePick"), std::string::npos)
        << introspect.output;
    EXPECT_NE(introspect.output.find("Hold("), std::string::npos) << introspect.output;
    // The identifier properties show up in the introspection output with their values.
    EXPECT_NE(introspect.output.find("LibraryId = '{B858DC1C-E093-4CB3-9897-544CAAC61C91}'"),
              std::string::npos)
        << introspect.output;

    fixtures::CRunResult call;
    runner = QThread::create([&] {
        call = fixtures::RunProgram({"gdbus", "call", "--session", "--dest", kName.toStdString(),
                                     "--object-path", kPath.toStdString(), "--method",
                                     "org.vorlan.Automation.Hold"},
                                    {}, ClientEnv());
    });
    runner->start();
    ASSERT_TRUE(WaitFor([&] { return runner->isFinished(); }));
    delete runner;
    ASSERT_EQ(call.exitCode, 0) << call.output;
    // gdbus prints the reply, which holds the server connection's unique name.
    EXPECT_NE(call.output.find(Server().baseService().toStdString()), std::string::npos) << call.output;
    // gdbus has ended, and its connection with it: so has its hold.
    EXPECT_TRUE(WaitFor([&] { return released.count() == 1; }));
    // gdbus held only once.
    EXPECT_EQ(held.count(), 1);
}

TEST_F(AutomationBusTest, TheBusStartsARegisteredProgramForEachClient) {
    // Lets the registering child write its files where the bus daemon from SetUp looks for service
    // files.
    CEnvVar data("XDG_DATA_HOME", tmp / "data");
    ASSERT_EQ(fixtures::RunProgram({AUTOMATION_TEST_SERVER, "/Regserver"}).exitCode, 0);
    const QString name = QStringLiteral("Vorlan.TestServer");
    // The long timeout covers the bus starting the program; plain Block is enough because the
    // server runs in another process.
    auto hold = [&](QDBusConnection& client) {
        QDBusMessage message = QDBusMessage::createMethodCall(name, QStringLiteral("/Vorlan/TestServer"),
                                                              kControl, QStringLiteral("Hold"));
        QDBusMessage reply = client.call(message, QDBus::Block, 60000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << reply.errorMessage().toStdString() << bus.Log();
        // An error reply yields an empty string, which the checks below catch.
        return reply.arguments().value(0).toString();
    };
    const QString first = Open("first");
    const QString second = Open("second");
    QString firstInstance, secondInstance;
    {
        QDBusConnection firstClient(first);
        QDBusConnection secondClient(second);
        firstInstance = hold(firstClient);
        // The first program gave up the well-known name once held, so this Hold makes the bus
        // start a second program.
        secondInstance = hold(secondClient);
        ASSERT_FALSE(firstInstance.isEmpty());
        ASSERT_FALSE(secondInstance.isEmpty());
        EXPECT_NE(firstInstance, secondInstance); // a program of its own for each

        // Releasing lets the first program end; the second lives on with its client.
        QDBusMessage release = QDBusMessage::createMethodCall(
            firstInstance, QStringLiteral("/Vorlan/TestServer"), kControl, QStringLiteral("Release"));
        // The released program emits Released and, in its main, quits.
        EXPECT_EQ(firstClient.call(release, QDBus::Block, 20000).type(), QDBusMessage::ReplyMessage);
    }
    // The first program's unique name disappears once that process has ended.
    EXPECT_TRUE(WaitFor([&] { return !NameOwned(firstInstance); }));
    EXPECT_TRUE(NameOwned(secondInstance));
    // Its client going away ends the second.
    QDBusConnection::disconnectFromBus(second);
    // Its only holder's connection ending releases the second program, which then exits.
    EXPECT_TRUE(WaitFor([&] { return !NameOwned(secondInstance); }));

    ASSERT_EQ(fixtures::RunProgram({AUTOMATION_TEST_SERVER, "/Unregserver"}).exitCode, 0);
    // Unregistering removes the service file the daemon used.
    EXPECT_FALSE(fs::exists(tmp / "data/dbus-1/services/Vorlan.TestServer.service"));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests runs none of them, so it needs no application object.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // The bus tests need a QCoreApplication for the event loop that delivers their messages.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
