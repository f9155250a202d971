#pragma once
// The series selection procedure: connects to the drive, changes its series and
// application in a fixed sequence of confirmed steps, and holds the state the
// main dialog shows. It reaches the window only through IDrivePickHost and
// waits only through IDriveClock; the dialog owns one and forwards to it.

#include "drivepick/connection_settings.h"
#include "drivepick/drivepick_clock.h"
#include "drivepick/drivepick_host.h"
#include "drivepick/field_link_driver.h"
#include "drivepick/modbus_frame.h"

#include <array>
#include <cstdint>
#include <string>

namespace drivepick {

inline constexpr std::uint32_t kFirmwareAreaFirst = 0xA8020000;
inline constexpr std::uint32_t kFirmwareAreaSecond = 0xA8220000;

// The code a run for `variant` (0 first member "Asy"/"AC4", 1 second) aims at:
// the member of the current code's pair, or 1 / 2 for a code outside every pair.
int SelectionTarget(int currentCode, int variant);
// Firmware area holding the software of a target code.
std::uint32_t FirmwareArea(int target);
// LED colours: green when connected, red when not.
CRgb LedLitColour(bool connected);
CRgb LedUnlitColour(bool connected);

class CDrivePickCore {
public:
    static constexpr int kAttempts = 5;
    static constexpr const char* kReconnectText = "Modbus:1,1000,M#COM:1;38400,N,8,1";
    // What a command gives when another is still running: the window keeps
    // dispatching messages during the pauses, and a second run inside the
    // first would write the drive twice.
    static constexpr int kRefused = -1;

    CDrivePickCore(IDrivePickHost& host, IDriveClock& clock,
                   CFieldLinkComponentFactory& factory = CFieldLinkComponentFactory::Default(),
                   COpenLatch& latch = COpenLatch::Process());
    CDrivePickCore(const CDrivePickCore&) = delete;
    CDrivePickCore& operator=(const CDrivePickCore&) = delete;

    // --- Commands of the main dialog ---
    // Connect button: connects when not connected, else closes the link.
    // Refused (nothing done, false) while a command runs.
    bool ConnectDrive();
    // "Asy" and "Syn" buttons; give the run's result, or kRefused while a
    // command runs.
    int OnAsy() { return SelectionCommand(0); }
    int OnSyn() { return SelectionCommand(1); }
    // The start-up connection (open, read the code, check the service channel);
    // true when connected afterwards. The dialog refreshes after it.
    bool ConnectAtStartup();
    // Window closing: closes an open link. Refused (false) while a command runs.
    bool CloseLink();
    // Whether a command (Connect, "Asy", "Syn", the start-up connection) is running.
    bool Busy() const { return m_busy; }

    // --- The procedure ---
    int RunSelection(int variant);
    int RunApplicationPhase(int application);

    // --- Composite requests ---
    int CheckServiceChannel();
    int WriteSeriesCode(std::uint32_t code);
    int CheckFirmware(std::uint32_t address);

    // --- Common actions ---
    void ShowStep(int step);
    void ShowApplication(int application);
    void Refresh();
    CDriveDisplay Display() const;

    // --- State ---
    bool Connected() const { return m_connected; }
    bool Confirmed() const { return m_confirmed; }
    std::uint32_t SeriesCode() const { return m_seriesCode; }
    int Progress() const { return m_progress; }
    int Language() const { return m_settings.language; }
    const std::string& StepText() const { return m_stepText; }
    const std::string& ApplicationText() const { return m_applicationText; }
    CConnectionSettings& Settings() { return m_settings; }
    const CConnectionSettings& Settings() const { return m_settings; }
    CFieldLinkDriver& Link() { return m_link; }

    // Service-message state, in the order the dialog holds it.
    std::uint32_t HeaderLength() const { return m_headerLength; }
    std::uint32_t DataLength() const { return m_dataLength; }
    std::uint8_t ServiceStatus() const { return m_serviceStatus; }
    const CFrame& RequestFrame() const { return m_requestFrame; }
    const CFrame& ReplyFrame() const { return m_replyFrame; }
    const std::array<std::uint8_t, 4>& Header() const { return m_header; }
    const std::array<std::uint8_t, 12>& SeriesData() const { return m_seriesData; }
    const std::array<std::uint8_t, 10>& CheckData() const { return m_checkData; }

private:
    int SelectionCommand(int variant);
    bool OpenAndCheck();
    int ReadSeriesCodeRetry();
    int WriteParameterRetry(int parameter, std::uint16_t value);
    void LinkFailure();
    void Advance();
    void SetProgress(int value);
    void Pause(int times, int ms);
    void Wait10s();
    // Ends a command that a link member broke off: the link is dropped as after
    // any other link failure, so the window never stays "connected" to a dead port.
    void RecoverFromDispatchError();

    IDrivePickHost& m_host;
    IDriveClock& m_clock;
    CFieldLinkDriver m_link;
    CConnectionSettings m_settings;

    bool m_connected = false;
    bool m_confirmed = false;
    std::uint32_t m_seriesCode = 0;
    int m_progress = 0;
    std::string m_stepText;
    std::string m_applicationText;
    bool m_linkFailureShown = false;
    bool m_busy = false;

    std::uint32_t m_headerLength = 4;
    std::uint32_t m_dataLength = 0;
    std::uint8_t m_serviceStatus = 0;
    CFrame m_requestFrame;
    CFrame m_replyFrame;
    std::array<std::uint8_t, 4> m_header{};
    std::array<std::uint8_t, 12> m_seriesData{};
    std::array<std::uint8_t, 10> m_checkData{};
};

} // namespace drivepick
