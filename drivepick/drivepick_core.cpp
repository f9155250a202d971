#include "drivepick/drivepick_core.h"

#include "drivepick/drivepick_texts.h"

#include <algorithm>

namespace drivepick {

namespace {

// Series pairs: first member ("Asy"/"AC4"), second member ("Syn"/"BR4").
constexpr std::array<std::array<int, 2>, 9> kPairs = {{
    {1, 2}, {3, 4}, {7, 8}, {9, 10}, {11, 12}, {13, 14}, {20, 21}, {22, 23}, {24, 25},
}};

constexpr int kParamApplication = 558;
constexpr int kParamSave = 550;
constexpr int kParamLoadDefault = 580;
constexpr int kParamRestart = 582;

// Marks a command as running for its whole life, exceptions included.
class CBusyGuard {
public:
    explicit CBusyGuard(bool& busy) : m_busy(busy) { m_busy = true; }
    ~CBusyGuard() { m_busy = false; }
    CBusyGuard(const CBusyGuard&) = delete;
    CBusyGuard& operator=(const CBusyGuard&) = delete;

private:
    bool& m_busy;
};

} // namespace

int SelectionTarget(int currentCode, int variant)
{
    const int member = variant == 0 ? 0 : 1;
    for (const auto& pair : kPairs)
        if (pair[0] == currentCode || pair[1] == currentCode)
            return pair[member];
    return member == 0 ? 1 : 2;
}

std::uint32_t FirmwareArea(int target)
{
    for (const auto& pair : kPairs)
        if (pair[0] == target)
            return kFirmwareAreaFirst;
    return kFirmwareAreaSecond;
}

CRgb LedLitColour(bool connected)
{
    return connected ? CRgb{0, 255, 50} : CRgb{255, 60, 0};
}

CRgb LedUnlitColour(bool connected)
{
    return connected ? CRgb{0, 103, 30} : CRgb{103, 30, 0};
}

CDrivePickCore::CDrivePickCore(IDrivePickHost& host, IDriveClock& clock, CFieldLinkComponentFactory& factory,
                               COpenLatch& latch)
    : m_host(host), m_clock(clock), m_link(factory, latch)
{
    m_stepText = StepName(0, kStepReady);
    m_applicationText = ApplicationName(0, 0);
}

// ---------------------------------------------------------------- commands

bool CDrivePickCore::ConnectDrive()
{
    if (m_busy)
        return false;
    CBusyGuard busy(m_busy);
    try {
        if (m_connected) {
            m_connected = false;
            m_seriesCode = 0;
            m_link.Close();
            Refresh();
            return true;
        }
        m_host.ControlsToSettings(m_settings);
        if (OpenAndCheck() && ReadSeriesCodeRetry() != kResultOk)
            LinkFailure();
        Refresh();
    } catch (const CDispatchError&) {
        RecoverFromDispatchError();
        Refresh();
    }
    return true;
}

bool CDrivePickCore::ConnectAtStartup()
{
    if (m_busy)
        return false;
    CBusyGuard busy(m_busy);
    try {
        return OpenAndCheck();
    } catch (const CDispatchError&) {
        RecoverFromDispatchError();
        return false;
    }
}

bool CDrivePickCore::CloseLink()
{
    if (m_busy)
        return false;
    m_connected = false;
    try {
        m_link.Close();
    } catch (const CDispatchError&) {
        // The window is going away; the port is released either way.
    }
    return true;
}

int CDrivePickCore::SelectionCommand(int variant)
{
    if (m_busy)
        return kRefused;
    CBusyGuard busy(m_busy);
    int r = kResultFailed;
    try {
        m_host.ControlsToSettings(m_settings);
        SetProgress(0);
        r = RunSelection(variant);
    } catch (const CDispatchError&) {
        RecoverFromDispatchError();
        Refresh();
        r = kResultFailed;
    }
    SetProgress(100);
    if (r == kResultOk)
        m_host.ShowMessage(kMsgSelectionOk, MessageText(Language(), kMsgSelectionOk), EMessageIcon::Information);
    else
        m_host.ShowMessage(kMsgSelectionNok, MessageText(Language(), kMsgSelectionNok), EMessageIcon::Error);
    return r;
}

bool CDrivePickCore::OpenAndCheck()
{
    if (!m_link.Open(m_settings)) {
        m_host.ShowMessage(kMsgPortNotOk, MessageText(Language(), kMsgPortNotOk), EMessageIcon::Error);
        m_seriesCode = 0;
        m_connected = false;
        return false;
    }
    if (ReadSeriesCodeRetry() != kResultOk || CheckServiceChannel() != kResultOk) {
        LinkFailure();
        return false;
    }
    m_connected = true;
    return true;
}

// --------------------------------------------------------------- procedure

int CDrivePickCore::RunSelection(int variant)
{
    int r = kResultOk;
    SetProgress(0);
    m_confirmed = false;
    bool written = false;
    ShowStep(kStepReady);
    ShowStep(kStepConfirm);
    ShowApplication(0);

    const int question = variant == 0 ? kMsgConfirmFirst : kMsgConfirmSecond;
    if (!m_host.AskMessage(question, MessageText(Language(), question))) {
        ShowStep(kStepEnd);
        return r;
    }

    const int application = m_host.ChooseApplication();
    ShowApplication(application);

    r = ReadSeriesCodeRetry();
    if (r != kResultOk)
        LinkFailure();

    const int target = SelectionTarget(static_cast<int>(m_seriesCode), variant);
    Advance();

    if (m_seriesCode == static_cast<std::uint32_t>(target))
        m_confirmed = m_host.AskMessage(kMsgAlreadyConfigured, MessageText(Language(), kMsgAlreadyConfigured));
    else
        m_confirmed = true;

    if (r == kResultOk && m_confirmed) {
        if (CheckFirmware(FirmwareArea(target)) == 0) {
            m_confirmed = false;
            m_host.ShowMessage(kMsgSeriesNotAvailable, MessageText(Language(), kMsgSeriesNotAvailable),
                               EMessageIcon::Error);
            r = kResultException;
        } else {
            ShowStep(kStepWriteSeries);
            for (int i = 0; i < kAttempts; ++i) {
                r = WriteSeriesCode(static_cast<std::uint32_t>(target));
                if (r == kResultOk)
                    break;
            }
            if (r == kResultOk)
                written = true;
            else
                LinkFailure();
        }
    }

    Advance();
    if (r == kResultOk && m_confirmed) {
        r = WriteParameterRetry(kParamRestart, 1);
        if (r != kResultOk)
            LinkFailure();
        Wait10s();
    }

    Advance();
    if (r == kResultOk && m_confirmed && written) {
        m_link.Close();
        m_connected = false;
        const int port = m_settings.port;
        (void)m_host.ParseConnectionText(kReconnectText, m_settings);
        m_settings.port = port;
        m_host.SettingsToControls(m_settings);
        m_host.ControlsToSettings(m_settings);
        (void)m_link.Open(m_settings);
        m_connected = true;
    }

    Advance();
    if (r == kResultOk && m_confirmed) {
        r = CheckServiceChannel();
        if (r != kResultOk)
            LinkFailure();
    }

    Advance();
    if (r == kResultOk) {
        r = ReadSeriesCodeRetry();
        if (r == kResultOk)
            m_connected = true;
        else
            LinkFailure();
    } else {
        m_seriesCode = 0;
    }

    Advance();
    Refresh();
    SetProgress(50);

    if (r == kResultOk && m_confirmed)
        r = RunApplicationPhase(application);

    ShowStep(kStepEnd);
    return r;
}

int CDrivePickCore::RunApplicationPhase(int application)
{
    int r = kResultOk;
    // A step runs only while every step before it succeeded; a failed request is
    // a link failure; progress advances after every step, run or not. A restart
    // is followed by the drive's restart time.
    auto step = [&](int stepText, const auto& request, bool restart = false) {
        if (r == kResultOk) {
            if (stepText >= 0)
                ShowStep(stepText);
            r = request();
            if (r != kResultOk)
                LinkFailure();
            if (restart)
                Wait10s();
        }
        Advance();
    };
    auto write = [this](int parameter, int value) {
        return [this, parameter, value] { return WriteParameterRetry(parameter, static_cast<std::uint16_t>(value)); };
    };
    auto checkChannel = [this] { return CheckServiceChannel(); };
    constexpr int kNoStepText = -1;

    step(kStepSelectApplication, write(kParamApplication, application));
    step(kNoStepText, write(kParamSave, 1));
    step(kNoStepText, write(kParamRestart, 1), true);
    step(kNoStepText, checkChannel);
    step(kStepLoadDefault, write(kParamLoadDefault, 1));
    step(kStepSaveParameter, write(kParamSave, 1));
    step(kNoStepText, write(kParamRestart, 1), true);
    step(kNoStepText, checkChannel);

    if (m_connected) {
        if (r == kResultOk) {
            r = ReadSeriesCodeRetry();
            if (r == kResultOk)
                m_connected = true;
            else
                LinkFailure();
        } else {
            LinkFailure();
        }
    } else {
        m_seriesCode = 0;
    }
    Advance();

    Refresh();
    return r;
}

// ------------------------------------------------------ composite requests

int CDrivePickCore::CheckServiceChannel()
{
    int r = kResultFailed;
    for (int i = 0; i < kAttempts; ++i) {
        // A reply overwrites what was sent, so every attempt starts afresh.
        m_header = {0x40, 0x09, 0x0A, 0x00};
        m_dataLength = 10;
        m_checkData = {0x78, 0x05, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        r = m_link.ServiceRequest(m_settings.address, m_header, m_checkData, m_serviceStatus, m_requestFrame,
                                  m_replyFrame);
        if (r == kResultOk) {
            m_dataLength = m_header[2] | (m_header[3] << 8);
            break;
        }
    }
    return r;
}

int CDrivePickCore::WriteSeriesCode(std::uint32_t code)
{
    m_header = {0x40, 0x07, 0x0C, 0x00};
    m_dataLength = 12;
    m_seriesData = {0xA1,
                    0x01,
                    0x00,
                    0x00,
                    0x04,
                    0x00,
                    0x00,
                    0x00,
                    static_cast<std::uint8_t>(code & 0xFF),
                    static_cast<std::uint8_t>((code >> 8) & 0xFF),
                    static_cast<std::uint8_t>((code >> 16) & 0xFF),
                    static_cast<std::uint8_t>((code >> 24) & 0xFF)};
    const int r = m_link.ServiceRequest(m_settings.address, m_header, m_seriesData, m_serviceStatus, m_requestFrame,
                                        m_replyFrame);
    if (r == kResultOk)
        m_dataLength = m_header[2] | (m_header[3] << 8);
    return r;
}

int CDrivePickCore::CheckFirmware(std::uint32_t address)
{
    std::array<std::uint8_t, CFieldLinkDriver::kMemoryBlockSize> data;
    data.fill(0xFF);
    std::uint8_t status = 0;
    int r = kResultFailed;
    for (int i = 0; i < kAttempts; ++i) {
        r = m_link.ReadMemory(address, m_settings.address, data, status);
        if (r == kResultOk)
            break;
    }
    if (r != kResultOk || status != 0xAA)
        return 0;
    return std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0xFF; }) ? 0 : 1;
}

// ---------------------------------------------------------- common actions

void CDrivePickCore::ShowStep(int step)
{
    m_stepText = StepName(Language(), step);
    Pause(10, 100);
    m_host.ShowStep(step, m_stepText);
}

void CDrivePickCore::ShowApplication(int application)
{
    m_applicationText = ApplicationName(Language(), application);
    Pause(10, 50);
    m_host.ShowApplication(application, m_applicationText);
}

CDriveDisplay CDrivePickCore::Display() const
{
    CDriveDisplay d;
    d.connected = m_connected;
    const auto name = SeriesName(static_cast<int>(std::min<std::uint32_t>(m_seriesCode, 0x7FFFFFFF)));
    d.ledText = name ? *name : MessageText(Language(), kMsgUnknownSeries);
    d.litColour = LedLitColour(m_connected);
    d.unlitColour = LedUnlitColour(m_connected);
    return d;
}

void CDrivePickCore::Refresh()
{
    m_host.Refresh(Display());
}

int CDrivePickCore::ReadSeriesCodeRetry()
{
    int r = kResultFailed;
    for (int i = 0; i < kAttempts; ++i) {
        r = m_link.ReadSeriesCode(m_settings.address, m_seriesCode);
        if (r == kResultOk)
            break;
    }
    return r;
}

int CDrivePickCore::WriteParameterRetry(int parameter, std::uint16_t value)
{
    int r = kResultFailed;
    for (int i = 0; i < kAttempts; ++i) {
        r = m_link.WriteParameter(parameter, m_settings.address, value);
        if (r == kResultOk)
            break;
    }
    return r;
}

void CDrivePickCore::LinkFailure()
{
    m_linkFailureShown = true;
    m_host.ShowMessage(kMsgLinkFailure, MessageText(Language(), kMsgLinkFailure), EMessageIcon::Error);
    m_link.Close();
    m_connected = false;
    m_seriesCode = 0;
    m_linkFailureShown = false;
}

void CDrivePickCore::RecoverFromDispatchError()
{
    if (!m_linkFailureShown)
        m_host.ShowMessage(kMsgLinkFailure, MessageText(Language(), kMsgLinkFailure), EMessageIcon::Error);
    m_linkFailureShown = false;
    try {
        m_link.Close();
    } catch (const CDispatchError&) {
        // Already released by Close; the port is gone.
    }
    m_connected = false;
    m_seriesCode = 0;
}

void CDrivePickCore::Advance()
{
    SetProgress(std::min(m_progress + 5, 100));
}

void CDrivePickCore::SetProgress(int value)
{
    m_progress = value;
    m_host.SetProgress(value);
}

void CDrivePickCore::Pause(int times, int ms)
{
    for (int i = 0; i < times; ++i) {
        m_clock.SleepMs(ms);
        m_host.DispatchOneMessage();
    }
}

void CDrivePickCore::Wait10s()
{
    Pause(10, 1000);
}

} // namespace drivepick
