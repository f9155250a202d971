#pragma once
// The serial communication component "FieldLink.FieldLink2" as DrivePick sees it:
// a raw byte channel whose members are known by their dispatch numbers. A member
// reports failure by raising CDispatchError; no return value is used. Components
// are made by programmatic identifier through a factory, so a missing or
// replaced component behaves like an unregistered one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace drivepick {

inline constexpr const char* kFieldLinkProgId = "FieldLink.FieldLink2";

// Dispatch numbers of the component's members.
enum EFieldLinkMember : int {
    kMemberOpen = 1,
    kMemberClose = 2,
    kMemberRequestSecond = 3,
    kMemberRequestFirst = 4,
    kMemberRequestEnd = 5,
    kMemberReceive = 6,
    kMemberSend = 7,
};

// The error a member raises.
class CDispatchError : public std::runtime_error {
public:
    CDispatchError(int member, const std::string& what) : std::runtime_error(what), m_member(member) {}
    int Member() const { return m_member; }

private:
    int m_member;
};

class IFieldLinkComponent {
public:
    virtual ~IFieldLinkComponent() = default;
    // Member 1: open the port from "COM:<port>,<baud>,<N|O|E>,<7|8>,<1|2>".
    virtual void Open(const std::string& text) = 0;
    // Member 2: close the port.
    virtual void Close() = 0;
    // Members 4 then 3 start every request; member 5 ends it whatever its outcome.
    virtual void RequestFirst() = 0;
    virtual void RequestSecond() = 0;
    virtual void RequestEnd() = 0;
    // Member 7: send `count` bytes starting at `first`.
    virtual void Send(const std::uint8_t* first, std::int32_t count) = 0;
    // Member 6: receive `count` (always 1) character into the low byte of `cell`,
    // raising when none arrives within `timeoutMs`.
    virtual void Receive(std::uint16_t& cell, std::int32_t count, std::uint16_t timeoutMs) = 0;
};

using FieldLinkCreator = std::function<std::unique_ptr<IFieldLinkComponent>()>;

// Creates components by programmatic identifier (compared without regard to case).
class CFieldLinkComponentFactory {
public:
    void Register(std::string_view progId, FieldLinkCreator creator);
    void Unregister(std::string_view progId);
    // Null when no component is registered under the name or its creation fails.
    std::unique_ptr<IFieldLinkComponent> Create(std::string_view progId) const;

    // The process's factory, holding the serial component under kFieldLinkProgId.
    static CFieldLinkComponentFactory& Default();

private:
    std::map<std::string, FieldLinkCreator> m_creators;
};

// Once the component has refused to open a port, every later open fails at once
// for the rest of the run. The latch is process-wide; a test hands the link its own.
class COpenLatch {
public:
    bool IsSet() const { return m_set; }
    void Set() { m_set = true; }

    static COpenLatch& Process();

private:
    bool m_set = false;
};

} // namespace drivepick
