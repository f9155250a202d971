#pragma once
// Test doubles for DrivePick's core: a scripted link component that answers
// requests through a handler and records every member call, a recording host,
// and clocks that do not wait (or wait a fraction of the time).

#include "drivepick/drivepick_clock.h"
#include "drivepick/drivepick_host.h"
#include "drivepick/field_link_component.h"
#include "drivepick/modbus_frame.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace drivepick::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes WithCrc(Bytes b)
{
    CFrame f;
    for (auto x : b)
        f.Push(x);
    AppendCrc(f);
    return Bytes(f.bytes.begin(), f.bytes.begin() + f.count);
}

inline std::string Hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

// A request in short form: "read", "w558=2", "mem A8020000", "svc9", "svc7=3".
inline std::string DescribeRequest(const Bytes& f)
{
    if (f.size() < 4)
        return "short";
    if (f[1] == 0x03)
        return "read";
    if (f[1] == 0x06 && f.size() >= 6)
        return "w" + std::to_string(((f[2] << 8) | f[3]) + 1) + "=" + std::to_string((f[4] << 8) | f[5]);
    if (f[1] == 0x64 && f.size() >= 9 && f[4] == 0x02) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "mem %02X%02X%02X%02X", f[8], f[7], f[6], f[5]);
        return buf;
    }
    if (f[1] == 0x64 && f.size() >= 7 && f[4] == 0x30) {
        std::string s = "svc" + std::to_string(f[6]);
        if (f[6] == 7 && f.size() >= 18)
            s += "=" + std::to_string(f[17]);
        return s;
    }
    return "other";
}

// What the scripted component saw, shared with the test after the link has
// released the component.
struct CLinkRecord {
    std::vector<int> members;                    // dispatch numbers in call order
    std::vector<std::string> openTexts;
    std::vector<Bytes> sent;                     // frames sent (member 7)
    std::vector<std::uint16_t> receiveTimeouts;  // timeouts of member 6 calls
    int created = 0;
    int closed = 0;
};

// Answers a sent frame: the reply bytes, or nullopt for silence.
using ReplyHandler = std::function<std::optional<Bytes>(const Bytes& request)>;

class CScriptedComponent : public IFieldLinkComponent {
public:
    CScriptedComponent(std::shared_ptr<CLinkRecord> record, ReplyHandler handler)
        : m_record(std::move(record)), m_handler(std::move(handler))
    {
        ++m_record->created;
    }

    bool failOpen = false;
    bool failClose = false;
    bool failSend = false;

    void Open(const std::string& text) override
    {
        m_record->members.push_back(kMemberOpen);
        m_record->openTexts.push_back(text);
        if (failOpen)
            throw CDispatchError(kMemberOpen, "port refused");
    }
    void Close() override
    {
        m_record->members.push_back(kMemberClose);
        ++m_record->closed;
        if (failClose)
            throw CDispatchError(kMemberClose, "close failed");
    }
    void RequestFirst() override { m_record->members.push_back(kMemberRequestFirst); }
    void RequestSecond() override { m_record->members.push_back(kMemberRequestSecond); }
    void RequestEnd() override { m_record->members.push_back(kMemberRequestEnd); }
    void Send(const std::uint8_t* first, std::int32_t count) override
    {
        m_record->members.push_back(kMemberSend);
        if (failSend)
            throw CDispatchError(kMemberSend, "write failed");
        Bytes frame(first, first + count);
        m_record->sent.push_back(frame);
        m_pending.clear();
        if (auto reply = m_handler(frame))
            m_pending.assign(reply->begin(), reply->end());
    }
    void Receive(std::uint16_t& cell, std::int32_t count, std::uint16_t timeoutMs) override
    {
        m_record->members.push_back(kMemberReceive);
        m_record->receiveTimeouts.push_back(timeoutMs);
        if (count != 1 || m_pending.empty())
            throw CDispatchError(kMemberReceive, "timeout");
        cell = m_pending.front();
        m_pending.pop_front();
    }

private:
    std::shared_ptr<CLinkRecord> m_record;
    ReplyHandler m_handler;
    std::deque<std::uint8_t> m_pending;
};

// A factory holding the scripted component under the component's name.
struct CScriptedFactory {
    std::shared_ptr<CLinkRecord> record = std::make_shared<CLinkRecord>();
    CFieldLinkComponentFactory factory;
    bool failOpen = false;
    bool failClose = false;
    bool failSend = false;

    explicit CScriptedFactory(ReplyHandler handler)
    {
        factory.Register(kFieldLinkProgId, [this, handler] {
            auto c = std::make_unique<CScriptedComponent>(record, handler);
            c->failOpen = failOpen;
            c->failClose = failClose;
            c->failSend = failSend;
            return c;
        });
    }
};

class CRecordingHost : public IDrivePickHost {
public:
    std::vector<std::string> events;   // everything but dispatches and progress
    std::vector<int> progress;
    std::vector<CDriveDisplay> refreshes;
    std::deque<bool> answers;          // answers to AskMessage; Yes when empty
    int application = 1;
    int dispatches = 0;
    CConnectionSettings controls;      // what the controls hold

    void ShowMessage(int message, const std::string&, EMessageIcon icon) override
    {
        events.push_back("msg " + std::to_string(message) + (icon == EMessageIcon::Error ? " error" : " info"));
    }
    bool AskMessage(int message, const std::string&) override
    {
        events.push_back("ask " + std::to_string(message));
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowStep(int step, const std::string&) override { events.push_back("step " + std::to_string(step)); }
    void ShowApplication(int a, const std::string&) override { events.push_back("appl " + std::to_string(a)); }
    void SetProgress(int value) override { progress.push_back(value); }
    void Refresh(const CDriveDisplay& display) override
    {
        refreshes.push_back(display);
        events.push_back(std::string("refresh ") + (display.connected ? "connected" : "not connected"));
    }
    void ControlsToSettings(CConnectionSettings& settings) override
    {
        // The controls have no stop-bit entry.
        settings = controls;
        settings.stopBits = 0;
        events.push_back("controls to settings");
    }
    void SettingsToControls(const CConnectionSettings& settings) override
    {
        controls = settings;
        events.push_back("settings to controls");
    }
    bool ParseConnectionText(const std::string& text, CConnectionSettings& settings) override
    {
        events.push_back("parse " + text);
        return drivepick::ParseConnectionText(text, settings);
    }
    int ChooseApplication() override
    {
        events.push_back("choose application");
        return application;
    }
    // Runs on every dispatch, as a window message handled during a pause would.
    std::function<void()> onDispatch;
    void DispatchOneMessage() override
    {
        ++dispatches;
        if (onDispatch)
            onDispatch();
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("msg ", 0) == 0 || e.rfind("ask ", 0) == 0)
                out.push_back(e);
        return out;
    }
};

// Does not wait; counts what it was asked to wait.
class CFakeClock : public IDriveClock {
public:
    std::int64_t now = 0;
    std::vector<int> sleeps;
    void SleepMs(int ms) override
    {
        sleeps.push_back(ms);
        now += ms;
    }
    std::int64_t NowMs() override { return now; }
};

// Waits one part in `divisor` of each pause, so a drive that really restarts
// has time to do so while a run still takes well under a second of waiting.
class CScaledClock : public IDriveClock {
public:
    explicit CScaledClock(int divisor) : m_divisor(divisor) {}
    std::int64_t virtualNow = 0;
    void SleepMs(int ms) override
    {
        virtualNow += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / m_divisor));
    }
    std::int64_t NowMs() override { return virtualNow; }

private:
    int m_divisor;
};

} // namespace drivepick::test
