#pragma once
// A program's automation object on the session D-Bus, and its registration.
//
// Registration writes two files under $XDG_DATA_HOME/dbus-1 (else
// ~/.local/share/dbus-1): the activation file services/<bus name>.service, by
// which the bus starts the program with "/Automation" when a client calls the
// bus name, and the introspection file interfaces/<interface name>.xml that
// describes the object and carries the fixed identifiers.
//
// The object lives at BusObjectPath(bus name) (such as "/DrivePick/Application")
// and answers the program's own interface (no members) and the control
// interface kAutomationControlInterface:
//   Hold() -> s    takes a hold for the caller and answers the unique bus name
//                  of this program instance; the client sends everything after
//                  (Release included) to that name
//   Release()      drops one hold of the caller (error kAutomationNotHeldError
//                  when the caller holds none)
//   read-only properties BusName, ClassId, InterfaceId, LibraryName,
//   LibraryId, LibraryVersion (the registration below)
// A client's holds also end when its bus connection goes. Each instance serves
// one client: with its first hold it gives the bus name up, so the next client
// that calls the bus name gets a program instance of its own.
//
// Use in a program: on "/Regserver" call RegisterAutomation and end; on
// "/Unregserver" or "/Unregister" UnregisterAutomation and end; on an ordinary
// start RegisterAutomation and go on; on "/Embedding" or "/Automation" create a
// CAutomationServer on the session bus, Start() it, and keep the window alive
// while IsHeld() (closing it only hides it; when Released() comes with the
// window hidden, end the program).

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <string_view>

class QDBusServiceWatcher;

namespace platform {

inline constexpr const char* kAutomationControlInterface = "org.vorlan.Automation";
inline constexpr const char* kAutomationNotHeldError = "org.vorlan.Automation.Error.NotHeld";

// The fixed identity of a program's automation object.
struct AutomationRegistration {
    std::string busName;       // bus name and programmatic identifier, "DrivePick.Application"
    std::string interfaceName; // the program's interface on the bus, "DrivePick.IDrivePick"
    std::string classId;       // "{E9406B3D-...}"; may be empty when the program has none
    std::string interfaceId;   // may be empty
    std::string libraryName;   // "DrivePick"
    std::string libraryId;     // "{B858DC1C-...}"
    std::string libraryVersion = "1.0";
};

// The automation switches of a program's command line.
enum class AutomationSwitch { None, Embedding, Automation, Register, Unregister };

// One parameter read as an automation switch: "/" or "-" and "Embedding",
// "Automation", "Regserver" or "Register", "Unregserver" or "Unregister", in
// any case; None for anything else.
AutomationSwitch ParseAutomationSwitch(std::string_view param);

// "/" and the bus name with its dots as slashes: "/DrivePick/Application".
std::string BusObjectPath(const std::string& busName);

// The two registration files; empty when neither XDG_DATA_HOME nor a home
// folder is known.
std::string AutomationServiceFile(const AutomationRegistration& reg);
std::string AutomationInterfaceFile(const AutomationRegistration& reg);

// The object's interfaces as introspection XML (<interface> elements).
std::string AutomationInterfaceXml(const AutomationRegistration& reg);

// Writes both files for the program (each only when it is missing or
// differs; each replaced whole, never left half written); true when both hold
// the registration afterwards.
bool RegisterAutomation(const AutomationRegistration& reg, const std::string& programPath);
// Removes both files; true when neither is left.
bool UnregisterAutomation(const AutomationRegistration& reg);

// The running automation object of one program instance.
class CAutomationServer : public QObject {
    Q_OBJECT
  public:
    CAutomationServer(AutomationRegistration reg, QDBusConnection bus, QObject* parent = nullptr);
    // Takes the object and, when still held, the bus name off the bus.
    ~CAutomationServer() override;
    CAutomationServer(const CAutomationServer&) = delete;
    CAutomationServer& operator=(const CAutomationServer&) = delete;

    // Registers the object and claims the bus name. False, with the reason in
    // `error`, when the bus is not connected, the path is taken or another
    // instance owns the name (the object is then not registered).
    bool Start(QString* error = nullptr);

    bool IsHeld() const { return !m_holds.isEmpty(); }
    // The clients holding the object (unique bus names).
    QStringList Holders() const { return m_holds.keys(); }
    const AutomationRegistration& Registration() const { return m_reg; }

  signals:
    // The first hold was taken: the program must stay alive.
    void Held();
    // The last hold went (released, or its client's connection ended).
    void Released();

  private:
    class CBusObject;
    friend class CBusObject;
    QString TakeHold(const QString& client);
    bool DropHold(const QString& client);
    void DropClient(const QString& client);

    AutomationRegistration m_reg;
    QDBusConnection m_bus;
    std::unique_ptr<CBusObject> m_object;
    QDBusServiceWatcher* m_watcher = nullptr;
    QHash<QString, int> m_holds; // client -> number of holds
    bool m_registered = false;
    bool m_ownsName = false;
};

} // namespace platform
