#include "platform/automation.h"

#include "platform/environment.h"
#include "platform/user_folders.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

std::string DataFolder() {
    if (auto xdg = GetEnvLimited("XDG_DATA_HOME", 4095); xdg && !xdg->empty())
        return *xdg + "/dbus-1";
    if (auto home = UserHomeFolder(); !home.empty())
        return home + "/.local/share/dbus-1";
    return {};
}

// The bus daemon splits Exec like a shell: single quotes keep the path whole.
std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ServiceText(const AutomationRegistration& reg, const std::string& programPath) {
    return "[D-BUS Service]\nName=" + reg.busName + "\nExec=" + ShellQuote(programPath) + " /Automation\n";
}

std::string IntrospectionDocument(const AutomationRegistration& reg) {
    return "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
           "<node name=\"" +
           XmlEscape(BusObjectPath(reg.busName)) + "\">\n" + AutomationInterfaceXml(reg) + "</node>\n";
}

std::string ReadWhole(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    *ok = static_cast<bool>(in);
    return text.str();
}

// Writes the file through a temporary beside it, unless it already holds `text`.
bool WriteWhole(const std::string& path, const std::string& text) {
    bool readable = false;
    if (ReadWhole(path, &readable) == text && readable)
        return true;
    if (!MakeFolders(path.substr(0, path.rfind('/'))))
        return false;
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path) {
    return !path.empty() && (::unlink(path.c_str()) == 0 || ::access(path.c_str(), F_OK) != 0);
}

} // namespace

AutomationSwitch ParseAutomationSwitch(std::string_view param) {
    if (param.size() < 2 || (param[0] != '/' && param[0] != '-'))
        return AutomationSwitch::None;
    std::string word(param.substr(1));
    const char* w = word.c_str();
    if (strcasecmp(w, "Embedding") == 0)
        return AutomationSwitch::Embedding;
    if (strcasecmp(w, "Automation") == 0)
        return AutomationSwitch::Automation;
    if (strcasecmp(w, "Regserver") == 0 || strcasecmp(w, "Register") == 0)
        return AutomationSwitch::Register;
    if (strcasecmp(w, "Unregserver") == 0 || strcasecmp(w, "Unregister") == 0)
        return AutomationSwitch::Unregister;
    return AutomationSwitch::None;
}

std::string BusObjectPath(const std::string& busName) {
    std::string path = "/" + busName;
    for (char& c : path) {
        if (c == '.')
            c = '/';
    }
    return path;
}

std::string AutomationServiceFile(const AutomationRegistration& reg) {
    std::string folder = DataFolder();
    return folder.empty() ? folder : folder + "/services/" + reg.busName + ".service";
}

std::string AutomationInterfaceFile(const AutomationRegistration& reg) {
    std::string folder = DataFolder();
    return folder.empty() ? folder : folder + "/interfaces/" + reg.interfaceName + ".xml";
}

std::string AutomationInterfaceXml(const AutomationRegistration& reg) {
    auto annotation = [](const char* name, const std::string& value) {
        return "    <annotation name=\"" + std::string(kAutomationControlInterface) + "." + name +
               "\" value=\"" + XmlEscape(value) + "\"/>\n";
    };
    auto property = [](const char* name) {
        return "    <property name=\"" + std::string(name) + "\" type=\"s\" access=\"read\"/>\n";
    };
    return "  <interface name=\"" + XmlEscape(reg.interfaceName) + "\">\n" +
           annotation("InterfaceId", reg.interfaceId) + annotation("ClassId", reg.classId) +
           annotation("LibraryName", reg.libraryName) + annotation("LibraryId", reg.libraryId) +
           annotation("LibraryVersion", reg.libraryVersion) + "  </interface>\n" + "  <interface name=\"" +
           kAutomationControlInterface +
           "\">\n"
           "    <method name=\"Hold\">\n"
           "      <arg name=\"instance\" type=\"s\" direction=\"out\"/>\n"
           "    </method>\n"
           "    <method name=\"Release\"/>\n" +
           property("BusName") + property("ClassId") + property("InterfaceId") + property("LibraryName") +
           property("LibraryId") + property("LibraryVersion") + "  </interface>\n";
}

bool RegisterAutomation(const AutomationRegistration& reg, const std::string& programPath) {
    std::string service = AutomationServiceFile(reg);
    std::string interfaces = AutomationInterfaceFile(reg);
    if (service.empty() || interfaces.empty())
        return false;
    bool serviceWritten = WriteWhole(service, ServiceText(reg, programPath));
    bool interfaceWritten = WriteWhole(interfaces, IntrospectionDocument(reg));
    return serviceWritten && interfaceWritten;
}

bool UnregisterAutomation(const AutomationRegistration& reg) {
    bool serviceGone = RemoveFile(AutomationServiceFile(reg));
    bool interfaceGone = RemoveFile(AutomationInterfaceFile(reg));
    return serviceGone && interfaceGone;
}

// The object on the bus: the control interface's two methods and the
// properties; the program's own interface has no members to answer.
class CAutomationServer::CBusObject : public QDBusVirtualObject {
  public:
    explicit CBusObject(CAutomationServer& server) : m_server(server) {}

    QString introspect(const QString&) const override {
        return QString::fromStdString(AutomationInterfaceXml(m_server.m_reg));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString interface = message.interface();
        const QString member = message.member();
        const QString control = QString::fromLatin1(kAutomationControlInterface);
        if ((interface == control || interface.isEmpty()) && member == QLatin1String("Hold")) {
            QString instance = m_server.TakeHold(message.service());
            connection.send(message.createReply(instance));
            return true;
        }
        if ((interface == control || interface.isEmpty()) && member == QLatin1String("Release")) {
            if (m_server.DropHold(message.service()))
                connection.send(message.createReply());
            else
                connection.send(message.createErrorReply(QString::fromLatin1(kAutomationNotHeldError),
                                                         QStringLiteral("The caller holds no reference")));
            return true;
        }
        if (interface == QLatin1String(kPropertiesInterface))
            return HandleProperties(message, connection);
        return false;
    }

  private:
    QVariantMap Properties() const {
        const AutomationRegistration& reg = m_server.m_reg;
        return {
            {QStringLiteral("BusName"), QString::fromStdString(reg.busName)},
            {QStringLiteral("ClassId"), QString::fromStdString(reg.classId)},
            {QStringLiteral("InterfaceId"), QString::fromStdString(reg.interfaceId)},
            {QStringLiteral("LibraryName"), QString::fromStdString(reg.libraryName)},
            {QStringLiteral("LibraryId"), QString::fromStdString(reg.libraryId)},
            {QStringLiteral("LibraryVersion"), QString::fromStdString(reg.libraryVersion)},
        };
    }

    bool HandleProperties(const QDBusMessage& message, const QDBusConnection& connection) const {
        const QList<QVariant> args = message.arguments();
        const QString control = QString::fromLatin1(kAutomationControlInterface);
        const QString ownInterface = QString::fromStdString(m_server.m_reg.interfaceName);
        const QString asked = args.value(0).toString();
        const QString member = message.member();
        auto unknown = [&](const QString& what) {
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, what));
            return true;
        };
        if (member == QLatin1String("GetAll")) {
            if (asked == control)
                connection.send(message.createReply(QVariant::fromValue(Properties())));
            else if (asked == ownInterface)
                connection.send(message.createReply(QVariant::fromValue(QVariantMap())));
            else
                connection.send(message.createErrorReply(QDBusError::UnknownInterface, asked));
            return true;
        }
        if (member == QLatin1String("Get")) {
            const QVariantMap properties = Properties();
            const QString name = args.value(1).toString();
            if (asked != control || !properties.contains(name))
                return unknown(name);
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
            return true;
        }
        if (member == QLatin1String("Set")) {
            connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, args.value(1).toString()));
            return true;
        }
        return false;
    }

    CAutomationServer& m_server;
};

CAutomationServer::CAutomationServer(AutomationRegistration reg, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_reg(std::move(reg)), m_bus(std::move(bus)),
      m_object(std::make_unique<CBusObject>(*this)) {
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CAutomationServer::DropClient);
}

CAutomationServer::~CAutomationServer() {
    if (m_ownsName)
        m_bus.unregisterService(QString::fromStdString(m_reg.busName));
    if (m_registered)
        m_bus.unregisterObject(QString::fromStdString(BusObjectPath(m_reg.busName)));
}

bool CAutomationServer::Start(QString* error) {
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_bus.isConnected())
        return fail(QStringLiteral("The session bus is not available: %1").arg(m_bus.lastError().message()));
    const QString path = QString::fromStdString(BusObjectPath(m_reg.busName));
    if (!m_registered) {
        if (!m_bus.registerVirtualObject(path, m_object.get(), QDBusConnection::SingleNode))
            return fail(QStringLiteral("The object path %1 is taken").arg(path));
        m_registered = true;
    }
    const QString name = QString::fromStdString(m_reg.busName);
    if (!m_bus.registerService(name)) {
        m_bus.unregisterObject(path);
        m_registered = false;
        return fail(QStringLiteral("The bus name %1 is owned by another program").arg(name));
    }
    m_ownsName = true;
    return true;
}

QString CAutomationServer::TakeHold(const QString& client) {
    const bool first = m_holds.isEmpty();
    if (!m_holds.contains(client)) {
        m_watcher->addWatchedService(client);
        // A client that went between its call and the watch would never be
        // reported: ask the bus whether it is still there.
        if (!m_bus.interface()->isServiceRegistered(client).value()) {
            m_watcher->removeWatchedService(client);
            return m_bus.baseService();
        }
    }
    ++m_holds[client];
    // One client per instance: the next client that calls the bus name gets
    // an instance of its own.
    if (m_ownsName) {
        m_bus.unregisterService(QString::fromStdString(m_reg.busName));
        m_ownsName = false;
    }
    if (first)
        emit Held();
    return m_bus.baseService();
}

bool CAutomationServer::DropHold(const QString& client) {
    auto it = m_holds.find(client);
    if (it == m_holds.end())
        return false;
    if (--it.value() == 0) {
        m_holds.erase(it);
        m_watcher->removeWatchedService(client);
        if (m_holds.isEmpty())
            emit Released();
    }
    return true;
}

void CAutomationServer::DropClient(const QString& client) {
    if (m_holds.remove(client) == 0)
        return;
    m_watcher->removeWatchedService(client);
    if (m_holds.isEmpty())
        emit Released();
}

} // namespace platform
