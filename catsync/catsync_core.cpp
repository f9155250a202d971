#include "catsync/catsync_core.h"

#include "catsync/next_run.h"
#include "catsync/private_folder.h"
#include "catsync/process_check.h"
#include "catsync/settings.h"
#include "catsync/strings.h"
#include "catsync/version_number.h"
#include "platform/profile.h"
#include "platform/user_folders.h"
#include "support/trace.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr const char* kCatalogKey = "Software\\Vorlan\\Catalog";
constexpr const char* kProgramKeyPrefix = "Software\\Vorlan\\";
constexpr const char* kProxyGroup = "vorlan";
constexpr const char* kPostUpdateScript = "PostUpdateActions.sh";
// The calling program gets this long to end after it was asked to close.
constexpr auto kCallerCloseWait = std::chrono::seconds(10);
constexpr auto kPollStep = std::chrono::milliseconds(100);

// A value read into a fixed buffer of `chars` characters with its terminator.
std::string CutToBuffer(std::string text, std::size_t chars) {
    if (text.size() > chars - 1)
        text.resize(chars - 1);
    return text;
}

bool IsRecordSeparator(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// The first piece of a text split at blanks and line feeds.
std::string FirstPiece(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \n");
    if (start == std::string::npos)
        return {};
    std::size_t end = text.find_first_of(" \n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Asks a process to close, but only while it is the process of that owner and
// that start: a process handle taken first keeps a reused process id from
// being hit between the check and the signal.
bool SendTerminate(pid_t pid, std::optional<unsigned long long> startMark, uid_t owner) {
    auto isThatProcess = [&] { return ProcessOwner(pid) == owner && ProcessStartMark(pid) == startMark; };
    int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0)
        return isThatProcess() && ::kill(pid, SIGTERM) == 0;
    bool sent = isThatProcess() && ::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0) == 0;
    ::close(handle);
    return sent;
}

} // namespace

std::optional<std::string> ReleaseRecordVersion(const std::string& message) {
    if (message.empty() || message[0] != '$')
        return std::nullopt;
    std::size_t separator = 1;
    while (separator < message.size() && !IsRecordSeparator(message[separator]))
        ++separator;
    if (separator >= message.size() || separator < 2)
        return std::nullopt;
    return message.substr(1, separator - 1);
}

std::string CollectChangeText(const std::vector<SVNLogEntry>& log, const std::string& current) {
    CVersionNumber currentVersion(current);
    std::string text;
    for (const SVNLogEntry& entry : log) {
        auto version = ReleaseRecordVersion(entry.message);
        if (!version || !(CVersionNumber(*version) > currentVersion))
            continue;
        if (!text.empty())
            text += '\n';
        text += entry.message.substr(version->size() + 2);
    }
    return text;
}

std::vector<std::string> SplitLogText(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

CCatSyncCore::CCatSyncCore(CCatSyncApp& app, CCatSyncHost& host)
    : m_app(app), m_host(host), m_pump(host), m_scriptLimit(app.Settings().postUpdateScriptLimit) {
    const CatSyncSettings& settings = m_app.Settings();
    m_client.Initialize();
    m_client.binFolder = settings.binFolder;
    m_client.userName = settings.userName;
    m_client.password = settings.password;
    m_client.workingFolder = m_app.CatalogPath();
    m_client.configFolder = m_app.SvnConfigFolder();
    // An elevated run starts with an empty configuration folder of its own:
    // the user's proxy goes there at once.
    if (!settings.loaded || !m_client.configFolder.empty())
        m_client.SetProxy(kProxyGroup, settings.proxy);
}

CCatSyncCore::~CCatSyncCore() {
    // The window cannot close while the task runs; should it go anyway, the
    // task is awaited before the client and release it uses go away.
    if (m_task)
        m_task->Wait();
    m_client.listener = nullptr;
}

void CCatSyncCore::OnOutput(std::string_view text) {
    m_host.AppendLogText(std::string(text));
}

bool CCatSyncCore::GetLocalRevision() {
    ZntTraceIn0(1, "Getting SVN local data");
    if (m_client.GetInfo(m_localRevision, std::string("Common")))
        return true;
    m_host.AppendLogText(m_client.GetLastOutput());
    ZntTraceIn0(1, "Failed to get local info");
    return false;
}

bool CCatSyncCore::CheckCatalogRelease(bool& updateFound, bool announce) {
    ZntTraceIn0(1, "Getting SVN remote catalog data");
    updateFound = false;
    if (!m_client.GetTags(m_tags)) {
        m_host.AppendLogText(m_client.GetLastOutput());
        ZntTraceIn0(1, "Failed to get tags");
        return false;
    }

    m_catalogLog.clear();
    for (const SVNTagEntry& tag : m_tags) {
        if (tag.revision <= m_localRevision)
            continue;
        if (!m_client.GetRevisionLog(m_catalogLog, tag.revision, tag.name)) {
            m_host.AppendLogText(m_client.GetLastOutput());
            ZntTraceInN(1, "Failed to get log of rev. %d", tag.revision);
            return false;
        }
    }

    auto version = m_app.MachineStore().ReadValue(kCatalogKey, "Version");
    m_catalogReleaseText = version ? CutToBuffer(*version, 100) : "???";
    ZntTraceInN(1, "Local catalog version from registry is %s", m_catalogReleaseText.c_str());
    m_host.SetCatalogReleaseText(m_catalogReleaseText);

    m_host.ClearReleaseList();
    bool listEmpty = true;

    // The newest tag by revision; among equals the first listed.
    int latest = 0;
    for (const SVNTagEntry& tag : m_tags) {
        if (tag.revision > latest) {
            latest = tag.revision;
            m_latestRelease = tag;
        }
    }
    m_latestRelease.revision = latest;

    if (m_latestRelease.revision > m_localRevision) {
        m_host.InsertReleaseRow(0, {"Catalog", m_latestRelease.date, m_latestRelease.name, 0});
        listEmpty = false;
        updateFound = true;
    }
    if (listEmpty && announce) {
        ZntTraceIn0(1, "Catalog is up to date");
        m_host.AppendLogText(CatSyncText(kStrCatalogUpToDate));
    }
    return true;
}

bool CCatSyncCore::CheckProgramRelease(bool& updateFound) {
    updateFound = false;
    const CCatSyncCommandLineInfo& cmd = m_app.CommandLine();
    if (cmd.m_callingName.empty() || cmd.m_callingRelease.empty()) {
        ZntTraceIn0(1, "No release info specified");
        return true;
    }
    std::string fileName = cmd.m_callingName + ".ver";
    ZntTraceInN(1, "Release file is: %s", fileName.c_str());
    std::string url = m_client.GetRepositoryRoot() + "/trunk/" + fileName;

    auto logFailed = [&] {
        m_host.AppendLogText(m_client.GetLastOutput());
        ZntTraceInN(1, "Failed to get log of file %s", fileName.c_str());
        return false;
    };
    if (!m_client.GetFileLog(url, m_programLog, 1))
        return logFailed();
    if (m_programLog.size() != 1)
        return true;
    std::string first = FirstPiece(m_programLog[0].message);
    if (first.empty() || first[0] != '$')
        return true;
    CVersionNumber newest(first.substr(1));
    CVersionNumber current(cmd.m_callingRelease);
    if (!(newest > current))
        return true;

    updateFound = true;
    m_programRelease = m_programLog[0];
    m_host.InsertReleaseRow(0, {cmd.m_callingName, m_programRelease.date, newest.Text(), 1});

    if (!m_client.GetFileLog(url, m_programLog, -1))
        return logFailed();
    m_programRelease.message = CollectChangeText(m_programLog, cmd.m_callingRelease);
    return true;
}

bool CCatSyncCore::CheckForUpdates(bool& updateFound) {
    updateFound = false;
    bool catalogFound = false;
    bool programFound = false;
    if (!GetLocalRevision() || !CheckCatalogRelease(catalogFound, true) || !CheckProgramRelease(programFound))
        return false;
    updateFound = catalogFound || programFound;
    return true;
}

bool CCatSyncCore::CheckRequiredVersions() {
    CPrivateTempFolder temp;
    if (!temp.Valid())
        return true; // as when the release lists no requirements
    const std::string file = temp.File("RequiredVersions.ver");
    m_client.Export(m_latestRelease.url + "/RequiredVersions.ver", file, m_latestRelease.revision, true);

    std::ifstream in(file);
    if (!in)
        return true;
    std::string missing;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto blank = line.rfind(' ');
        if (line.empty() || blank == std::string::npos)
            continue;
        std::string name = line.substr(0, blank);
        std::string required = line.substr(blank + 1);
        ZntTraceInN(1, "Requirement found: %s %s", name.c_str(), required.c_str());
        auto installed = m_app.MachineStore().ReadValue(kProgramKeyPrefix + name, "Version");
        if (!installed)
            continue; // not installed: not in the way of the update
        std::string version = CutToBuffer(*installed, 20);
        ZntTraceInN(1, "Current version: %s %s", name.c_str(), version.c_str());
        if (CompareVersions(version, required) < 0)
            missing += "\n" + name + " >= " + required + "  (actual is " + version + ")";
    }
    in.close();
    if (!missing.empty()) {
        int answer = m_host.MessageBox(FormatCatSyncText(kStrRequiredVersions, {missing}), kCatSyncAppName,
                                       CMsgButtons::OkCancel, CMsgIcon::None, 1);
        return answer == kAnswerOk;
    }
    return true;
}

void CCatSyncCore::RemoveCatalogCache() {
    std::string cache = m_app.CatalogPath() + "/Catalog/VLCatalog.xml";
    ZntTraceInN(1, "Checking catalog cache: %s ", cache.c_str());
    struct stat st {};
    if (::lstat(cache.c_str(), &st) == 0) {
        int deleted = ::unlink(cache.c_str()) == 0 ? 1 : 0;
        ZntTraceInN(1, "Deleted catalog cache: %s (result %i)", cache.c_str(), deleted);
    }
}

void CCatSyncCore::StartCatalogUpdate() {
    if (m_task)
        return;
    if (!CheckRequiredVersions())
        return;
    m_host.ShowBusyPopup(CatSyncText(kStrUpdatingCatalog));
    m_busyShown = true;
    ZntTraceIn0(1, "Starting update command");
    m_host.ClearLog();
    m_client.listener = this;
    RemoveCatalogCache();
    m_host.EnableUpdateButton(false);
    m_host.EnableExitButton(false);
    m_task = std::make_unique<CCatalogUpdateTask>(&m_client, &m_latestRelease, m_app.ApplicationFolder());
    m_task->AddWnd(m_host.TaskWindow());
    m_task->Start();
}

void CCatSyncCore::RunPostUpdateScript() {
    std::string script = m_app.CatalogPath() + "/" + kPostUpdateScript;
    struct stat st {};
    if (::stat(script.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    ZntTraceInN(1, "Running post-update script: %s", kPostUpdateScript);
    CConsoleRunner runner;
    runner.listener = this;
    runner.messagePump = &m_pump;
    CConsoleIO::RunOptions options;
    options.workingFolder = m_app.CatalogPath();
    if (!runner.RunRedirectedProcess({"/bin/sh", kPostUpdateScript}, options))
        return;
    // Awaited with pumping, but not for ever: a script that hangs would leave
    // the window unable to close.
    CCatSyncClock& clock = m_app.Clock();
    auto deadline = clock.Now() + m_scriptLimit;
    while (runner.ProcessRunning()) {
        if (clock.Now() >= deadline) {
            runner.TerminateProcess();
            ZntTraceInN(
                1, "Post-update script still running after %d s, stopped",
                static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(m_scriptLimit).count()));
            m_host.AppendLogText(std::string(kPostUpdateScript) + " did not end and was stopped");
            return;
        }
        runner.PumpMessages();
        clock.Sleep(kPollStep);
    }
    runner.WaitForExit(true);
}

int CCatSyncCore::OnUpdateCompleted(int param, long /*value*/) {
    if (param != kTaskEnded || !m_task || m_task->Running())
        return 0;
    m_client.listener = nullptr;
    ZntTraceIn0(1, "Update command completed");
    m_task->Wait();
    bool success = m_task->Success();
    m_task.reset();

    if (!success)
        m_host.AppendLogText(CatSyncText(kStrUpdateError));

    const platform::MachineStore& store = m_app.MachineStore();
    if (!store.KeyExists(kCatalogKey) || !store.Writable()) {
        ZntTraceIn0(1, "Failed to access registry key");
    } else {
        ZntTraceInN(1, "Setting registry version to %s", m_latestRelease.name.c_str());
        if (!store.WriteValue(kCatalogKey, "Version", m_latestRelease.name))
            ZntTraceIn0(1, "Failed to access registry key");
    }

    RunPostUpdateScript();

    if (GetLocalRevision()) {
        bool found = false;
        CheckCatalogRelease(found, success);
        CheckProgramRelease(found);
    }

    if (m_busyShown) {
        m_host.CloseBusyPopup();
        m_busyShown = false;
    }
    m_host.EnableUpdateButton(true);
    m_host.EnableExitButton(true);
    return 0;
}

bool CCatSyncCore::CheckCallingProgram() {
    const CCatSyncCommandLineInfo& cmd = m_app.CommandLine();
    pid_t pid = cmd.m_callingPid;
    if (pid == -1)
        return false;
    std::string name = cmd.m_callingName.empty() ? CatSyncText(kStrCallingApplication) : cmd.m_callingName;
    unsigned shown = static_cast<unsigned>(pid);
    ZntTraceInN(1, "Checking parent process %08X", shown);

    // Process 0 and 1 and this process itself are never the calling program
    // (a signal to 0 would reach our own group).
    const auto mark = m_app.CallingProgramMark();
    CProcessState state = pid > 1 && pid != ::getpid() ? QueryProcessState(pid, mark) : CProcessState::Gone;
    if (state == CProcessState::Gone) {
        ZntTraceInN(1, "Can't open process %08X, assuming it's off", shown);
        return false;
    }
    if (state == CProcessState::Ended) {
        ZntTraceInN(1, "Process %08X ended, go on", shown);
        return false;
    }

    // It runs. It can be asked to close only when it belongs to the user who
    // started CatSync.
    auto owner = ProcessOwner(pid);
    if (owner && *owner == InvokingUserId()) {
        int answer = m_host.MessageBox(FormatCatSyncText(kStrAskCloseCaller, {name}), kCatSyncAppName,
                                       CMsgButtons::YesNo, CMsgIcon::Warning, 0);
        if (answer != kAnswerYes)
            return true;
        if (SendTerminate(pid, mark, *owner)) {
            CCatSyncClock& clock = m_app.Clock();
            auto deadline = clock.Now() + kCallerCloseWait;
            while (QueryProcessState(pid, mark) == CProcessState::Running && clock.Now() < deadline)
                clock.Sleep(kPollStep);
        }
        if (QueryProcessState(pid, mark) != CProcessState::Running)
            return false;
    }

    ZntTraceInN(1, "Process %08X running, stop execution", shown);
    m_host.MessageBox(FormatCatSyncText(kStrCloseCallerFirst, {name}), kCatSyncAppName, CMsgButtons::Ok,
                      CMsgIcon::Warning, 0);
    return true;
}

bool CCatSyncCore::CheckNextRun() {
    const std::string file = CatSyncSettingsPath();
    std::time_t now = std::chrono::system_clock::to_time_t(m_app.Clock().Now());
    CNextRunDate date;
    {
        CAsInvokingUser asUser;
        date = NormalizeNextRun({platform::ProfileGetInt(file, "NextRun", "Year", 0),
                                 platform::ProfileGetInt(file, "NextRun", "Month", 0),
                                 platform::ProfileGetInt(file, "NextRun", "Day", 0)});
    }
    auto next = NextRunTime(date);
    if (next && now < *next) {
        ZntTraceInN(1, "Skip. Next run will be: %d/%d/%d", date.year, date.month, date.day);
        return false;
    }

    switch (m_host.ShowUpdateRequest()) {
    case kChoiceFirst:
        ZntTraceIn0(1, "User choiche is go on");
        return true;
    case kChoiceSecond:
        ZntTraceIn0(1, "User choiche is check next run");
        return false;
    case kChoiceThird: {
        ZntTraceIn0(1, "User choiche is check after 1 week");
        CNextRunDate later = DateAfterOneWeek(now);
        CAsInvokingUser asUser;
        platform::ProfileWriteSection(file, "NextRun",
                                      {{"Year", std::to_string(later.year)},
                                       {"Month", std::to_string(later.month)},
                                       {"Day", std::to_string(later.day)}});
        return false;
    }
    default:
        ZntTraceIn0(1, "No user choiche, exiting");
        return false;
    }
}

bool CCatSyncCore::StartupDecision() {
    bool found = false;
    if (!CheckForUpdates(found)) {
        HandleErrorChoice(m_host.ShowErrorChoice());
        return false;
    }
    if (m_app.CommandLine().m_fullRun || (found && CheckNextRun())) {
        ZntTraceInN(1, "---> Elevation required: %i", m_app.ElevationNeeded() ? 1 : 0);
        if (!m_app.ElevationNeeded())
            return true;
        m_app.RestartElevated(!m_app.CommandLine().m_fullRun);
        return false;
    }
    return false;
}

void CCatSyncCore::HandleErrorChoice(int result) {
    if (result == kChoiceSecond) {
        m_host.ShowSettingsDialog();
    } else if (result == kChoiceThird) {
        m_app.Settings().automaticCheck = false;
        bool saved = false;
        {
            CAsInvokingUser asUser;
            saved = SaveSettings(m_app.Settings(), &m_saveProblem);
        }
        ReportSaveProblem(saved);
    }
}

bool CCatSyncCore::OnForceCatalogUpdate() {
    if (UpdateRunning())
        return false;
    if (!CheckCallingProgram())
        StartCatalogUpdate();
    return true;
}

bool CCatSyncCore::OnUpdateCommand(int rowType, const std::function<void()>& downloadProgram) {
    if (UpdateRunning())
        return false;
    if (CheckCallingProgram())
        return true;
    if (rowType == 0)
        StartCatalogUpdate();
    else if (rowType == 1 && downloadProgram)
        downloadProgram();
    return true;
}

bool CCatSyncCore::OnConnectionSettings() {
    if (UpdateRunning())
        return false;
    m_host.ShowSettingsDialog();
    return true;
}

CSettingsDialogValues CCatSyncCore::SettingsDialogValues() const {
    const CatSyncSettings& s = m_app.Settings();
    return {s.automaticCheck, s.proxy.useProxy, s.proxy.host,
            s.proxy.port,     s.proxy.userName, s.proxy.password};
}

bool CCatSyncCore::ApplySettingsDialog(const CSettingsDialogValues& values) {
    if (UpdateRunning())
        return false;
    if (!IsValidPort(values.port)) {
        m_host.MessageBox(CatSyncText(kStrInvalidPort), kCatSyncAppName, CMsgButtons::Ok, CMsgIcon::Error, 0);
        return false;
    }
    // A value no settings line can hold keeps the dialog open, nothing taken.
    for (const std::string* value : {&values.host, &values.port, &values.userName, &values.password}) {
        if (value->find_first_of("\r\n") != std::string::npos) {
            m_host.MessageBox(CatSyncText(kStrSettingsLineBreak), kCatSyncAppName, CMsgButtons::Ok,
                              CMsgIcon::Error, 0);
            return false;
        }
    }
    CatSyncSettings& s = m_app.Settings();
    s.proxy.useProxy = values.useProxy;
    s.proxy.host = values.host;
    s.proxy.port = values.port;
    s.proxy.userName = values.userName;
    s.proxy.password = values.password;
    s.automaticCheck = values.automaticCheck;
    m_client.binFolder = s.binFolder;
    m_client.SetProxy(kProxyGroup, s.proxy);
    bool saved = false;
    {
        CAsInvokingUser asUser;
        saved = SaveSettings(s, &m_saveProblem);
    }
    ReportSaveProblem(saved);
    return true;
}

void CCatSyncCore::ReportSaveProblem(bool saved) {
    if (!saved && !m_saveProblem.empty())
        m_host.MessageBox(m_saveProblem, kCatSyncAppName, CMsgButtons::Ok, CMsgIcon::Warning, 0);
    m_saveProblem.clear();
}
