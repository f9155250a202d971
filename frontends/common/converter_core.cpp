/*
 * Implements the shared converter core. The constructor picks a narrow or wide runner, and that
 * runner's output hooks forward into this core. StartRun records whether a run began, and OnTimer,
 * driven by the host's run timer, then calls FinishEndedRun. FinishEndedRun ends the leftover
 * group, stops the timer and calls OnRunEnded. Output from either runner goes to the log sink with
 * carriage returns removed, and the narrow runner also asks GetInput for standard input.
 * StopRunner closes the log before destroying the runner, so writers blocked in Append wake up.
 */
#include "frontends/common/converter_core.h"

#include "frontends/common/front_end_text.h"
#include "frontends/runner/redirected_process.h"
#include "platform/user_folders.h"

#include <cstring>

namespace frontends {

namespace {
constexpr const char* kFieldsSection = "FIELDS";

// The narrow build: bytes as the converter writes them, answers from the core.
class CNarrowRunner final : public CRedirectedProcess {
  public:
    // Holds the core by reference. The core owns this runner through m_runner and destroys it in
    // StopRunner.
    explicit CNarrowRunner(CConverterCore& core) : m_core(core) {}
    // A converter still running when the window goes is not stopped.
    ~CNarrowRunner() override { ShutdownLettingRunFinish(); }

    void OnOutput(const char* text, std::size_t count) override { m_core.OnOutput(text, count); }
    bool GetInput(char* buffer, std::size_t& length) override {
        // Passes the runner's stop check along, so an overriding GetInput that waits for answers
        // can give up; the default ignores it.
        return m_core.GetInput(buffer, length, [this] { return StopRequested(); });
    }

  private:
    CConverterCore& m_core;
};

// The wide build: decoded characters; standard input keeps the runner's default.
class CWideRunner final : public CRedirectedProcessW {
  public:
    explicit CWideRunner(CConverterCore& core) : m_core(core) {}
    ~CWideRunner() override { ShutdownLettingRunFinish(); }

    void OnOutput(const wchar_t* text, std::size_t count) override { m_core.OnOutput(text, count); }

  private:
    CConverterCore& m_core;
};
} // namespace

CConverterCore::CConverterCore(CFrontEndHost& host, CLogSink& log, EBuild build, const char* settingsFile,
                               const char* startFailure)
    : m_host(host), m_log(log), m_settingsFile(settingsFile), m_startFailure(startFailure) {
    // Only the narrow runner forwards GetInput; the wide one keeps the base runner's
    // standard-input default.
    if (build == EBuild::Narrow)
        m_runner = std::make_unique<CNarrowRunner>(*this);
    else
        m_runner = std::make_unique<CWideRunner>(*this);
}

CConverterCore::~CConverterCore() {
    // A derived core's members are already destroyed here, which is why a core whose hooks reach
    // them calls StopRunner in its own destructor.
    StopRunner();
}

void CConverterCore::StopRunner() {
    // Output still in flight is dropped rather than waited for.
    m_log.Close();
    // A second call finds m_runner empty and does nothing, which is what makes StopRunner
    // idempotent.
    m_runner.reset();
}

void CConverterCore::Initialise() {
    // The path must be set before ReadSettings, since ReadField reads through it.
    m_settingsPath = platform::UserSettingsPath(m_settingsFile);
    ReadSettings();
    m_host.UpdateControls();
}

bool CConverterCore::IsRunning() {
    return m_runner->IsRunning();
}

bool CConverterCore::StartRun(const std::string& commandLine) {
    // While m_started is false, OnTimer does nothing.
    m_started = m_runner->Start(commandLine);
    if (!m_started)
        OnOutput(m_startFailure, std::strlen(m_startFailure));
    return m_started;
}

bool CConverterCore::StartRun(const std::vector<std::string>& argv) {
    // Short-circuits, so an empty argv never reaches the runner.
    m_started = !argv.empty() && m_runner->Start(argv);
    if (!m_started)
        OnOutput(m_startFailure, std::strlen(m_startFailure));
    return m_started;
}

void CConverterCore::OnTimer() {
    if (m_started)
        FinishEndedRun();
}

bool CConverterCore::FinishEndedRun() {
    // A runner holding no run has nothing left to finish, so this counts as done.
    if (!m_runner->IsHeld())
        return true;
    // While the converter runs or its group cannot be ended, m_started stays true and the next
    // timer tick tries again.
    if (IsRunning() || !EndRunGroup())
        return false;
    m_started = false;
    m_host.SetRunTimer(false);
    OnRunEnded();
    return true;
}

bool CConverterCore::EndRunGroup() {
    m_runner->Terminate();
    return !m_runner->IsHeld();
}

void CConverterCore::OnRunEnded() {
    EnableControls(true);
}

void CConverterCore::OnOutput(const char* text, std::size_t count) {
    m_log.Append(ToLogText(std::string_view(text, count)));
}

void CConverterCore::OnOutput(const wchar_t* text, std::size_t count) {
    m_log.Append(WideToLogText(text, count));
}

// The default ignores the buffer and the stop check; returning false ends the input thread.
bool CConverterCore::GetInput(char*, std::size_t& length, const std::function<bool()>&) {
    length = 0;
    return false;
}

std::string CConverterCore::ReadField(const char* key) const {
    return platform::ProfileGetString(m_settingsPath, kFieldsSection, key, "", kSettingsBuffer);
}

bool CConverterCore::WriteFields(const std::vector<platform::ProfileEntry>& entries) const {
    EnsureParentFolder(m_settingsPath);
    return platform::ProfileWriteSection(m_settingsPath, kFieldsSection, entries);
}

} // namespace frontends
