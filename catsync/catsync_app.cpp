#include "catsync/catsync_app.h"

#include "catsync/process_check.h"
#include "catsync/strings.h"
#include "platform/automation.h"
#include "platform/child_process.h"
#include "platform/profile.h"
#include "support/global_objects.h"
#include "support/path.h"
#include "support/trace.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {
// pkexec's own exit codes: the authorisation was dismissed, or not granted.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;
} // namespace

const platform::AutomationRegistration& CatSyncAutomation() {
    // No class or interface identifier of its own is known; the type library's is.
    static const platform::AutomationRegistration reg{.busName = "CatSync.Application",
                                                      .interfaceName = "CatSync.ICatSync",
                                                      .classId = {},
                                                      .interfaceId = {},
                                                      .libraryName = "CatSync",
                                                      .libraryId = "{EEEE3FE3-C0B8-48A1-8F30-C0CEA2206694}",
                                                      .libraryVersion = "1.0"};
    return reg;
}

std::string DefaultCatalogPath(const std::string& applicationFolder) {
    std::string folder = applicationFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    auto slash = folder.rfind('/');
    if (slash == std::string::npos)
        return "../Catalog";
    return folder.substr(0, slash) + "/Catalog";
}

std::string DictionaryFolder(const std::string& catalogPath) {
    if (!catalogPath.empty() && catalogPath.back() == '/')
        return catalogPath + "../Common/Dict";
    return catalogPath + "/Common/Dict";
}

std::vector<std::string> ElevatedCommand(const std::string& elevationProgram, const std::string& programPath,
                                         const std::vector<std::string>& params, bool addFullRun) {
    std::vector<std::string> argv{elevationProgram, programPath};
    argv.insert(argv.end(), params.begin(), params.end());
    if (addFullRun)
        argv.emplace_back("/A");
    return argv;
}

CCatSyncApp::CCatSyncApp(std::string programPath, std::vector<std::string> params,
                         CCatSyncMessageBox& messageBox, CCatSyncClock& clock)
    : m_programPath(std::move(programPath)), m_params(std::move(params)), m_messageBox(messageBox),
      m_clock(clock) {
    RegisterCatSyncStrings();
}

CCatSyncApp::~CCatSyncApp() {
    if (m_dictionary && CGlobalObjectsCollection::GetObject("DICTIONARY") == m_dictionary.get())
        CGlobalObjectsCollection::RemoveObject("DICTIONARY");
}

std::string CCatSyncApp::SvnConfigFolder() const {
    return m_runFolder && m_runFolder->Valid() ? m_runFolder->File("subversion") : std::string();
}

void CCatSyncApp::StartTracing() {
    // The trace file is the user's, also in an elevated run.
    CAsInvokingUser asUser;
    const std::string file = CatSyncSettingsPath();
    int enable = platform::ProfileGetInt(file, "Trace", "TraceEnable", 0);
    int mask = platform::ProfileGetInt(file, "Trace", "Tracemask", 65535);
    int size = platform::ProfileGetInt(file, "Trace", "Tracesize", 2048);
    int withTime = platform::ProfileGetInt(file, "Trace", "Tracetime", 0);
    if (enable == 0 || mask == 0 || size == 0)
        return;
    ZntCreateTraceArea("CATSYNC", static_cast<unsigned long>(static_cast<unsigned>(size)));
    ZntSetTraceMask(static_cast<unsigned long>(static_cast<unsigned>(mask)));
    ZntSetTraceTime(withTime != 0);
    ZntStartTrace();
    ZntTraceIn0(1, "CatSync startup");
    ZntTraceIn0(1, "Tracing base level");
    ZntTraceIn0(2, "Tracing SVN commands");
    ZntTraceIn0(4, "Tracing SVN commands output");
}

bool CCatSyncApp::IsAdmin() const {
    return m_adminOverride ? *m_adminOverride : IsUserAdmin();
}

CCatSyncApp::StartResult CCatSyncApp::InitInstance() {
    // Restarted through pkexec: the environment is pkexec's, so the user's
    // context comes from PKEXEC_UID and what the first instance passed on.
    m_pkexecUser = PkexecInvokingUser();
    CUserContext handedOver;
    if (m_pkexecUser) {
        m_runFolder = std::make_unique<CPrivateTempFolder>();
        handedOver = ParseUserContext(m_params);
        m_store = platform::MachineStore(ApplyUserContext(handedOver, *m_pkexecUser, m_runFolder->Path()));
    }
    StartTracing();
    ZntTraceInN(1, "Command line is %s", JoinCommandLine(m_params).c_str());
    m_cmdInfo.Parse(m_params);
    // Taken once, by the first instance; an elevated one has it from there.
    if (m_pkexecUser)
        m_callingMark = handedOver.callingMark;
    else if (m_cmdInfo.m_callingPid > 0)
        m_callingMark = ProcessStartMark(m_cmdInfo.m_callingPid);

    using Automation = CCatSyncCommandLineInfo::Automation;
    switch (m_cmdInfo.m_automation) {
    case Automation::Embedding:
    case Automation::Automation:
        break; // the window claims the bus name
    case Automation::Unregister:
        platform::UnregisterAutomation(CatSyncAutomation());
        return StartResult::End;
    case Automation::Register:
        platform::RegisterAutomation(CatSyncAutomation(), m_programPath);
        return StartResult::End;
    case Automation::None:
        platform::RegisterAutomation(CatSyncAutomation(), m_programPath);
        break;
    }

    CPath program(m_programPath);
    m_appFolder = program.Drive() + program.Path();
    ZntTraceInN(1, "Application start path %s", m_appFolder.c_str());

    m_catalogPath = DefaultCatalogPath(m_appFolder);
    if (!m_cmdInfo.m_catalogPath.empty()) {
        m_catalogPath = m_cmdInfo.m_catalogPath;
        ZntTraceInN(1, "Using command line catalog path (%s)", m_catalogPath.c_str());
    }
    // Everything after the change of directory, svn's working folder and the
    // dictionary folder included, needs the path from the old current folder.
    if (!m_catalogPath.empty() && m_catalogPath[0] != '/') {
        if (char* cwd = ::getcwd(nullptr, 0)) {
            m_catalogPath = std::string(cwd) + "/" + m_catalogPath;
            std::free(cwd);
        }
    }
    if (::chdir(m_catalogPath.c_str()) != 0) {
        ZntTraceInN(1, "Unable to change directory to %s", m_catalogPath.c_str());
        return StartResult::End;
    }
    ZntTraceInN(1, "Catalog path is %s", m_catalogPath.c_str());

    std::string saveProblem;
    bool found = false;
    {
        CAsInvokingUser asUser; // the user's file and key, also in an elevated run
        found = LoadSettings(m_settings, m_appFolder, &saveProblem);
    }
    if (!saveProblem.empty())
        m_messageBox.MessageBox(saveProblem, kCatSyncAppName, CMsgButtons::Ok, CMsgIcon::Warning, 0);
    if (found && !m_settings.automaticCheck && !m_cmdInfo.m_fullRun) {
        ZntTraceIn0(1, "Automatic updates disabled, exiting ...");
        return StartResult::End;
    }

    if (!m_cmdInfo.m_langCode.empty()) {
        ZntTraceInN(1, "Loading dictionary for %s", m_cmdInfo.m_langCode.c_str());
        m_dictionary = std::make_unique<CDictionaryMng>();
        m_dictionary->Load(m_cmdInfo.m_langCode, DictionaryFolder(m_catalogPath), "", true);
        CGlobalObjectsCollection::CreateObject("DICTIONARY", m_dictionary.get());
    }

    bool admin = IsAdmin();
    m_elevationRequired = ElevationRequired(admin, m_catalogPath, m_store);
    ZntTraceInN(1, "IsUserAdmin: %i     Elevation required: %i", admin ? 1 : 0, m_elevationRequired ? 1 : 0);

    if (m_cmdInfo.m_fullRun && m_elevationRequired) {
        RestartElevated(false);
        return StartResult::End;
    }
    return StartResult::RunDialog;
}

int CCatSyncApp::ExitInstance() {
    if (m_dictionary && CGlobalObjectsCollection::GetObject("DICTIONARY") == m_dictionary.get())
        CGlobalObjectsCollection::RemoveObject("DICTIONARY");
    m_dictionary.reset();
    ZntTraceIn0(1, "CatSync is exiting");
    m_runFolder.reset();
    return kCatSyncExitCode;
}

bool CCatSyncApp::RestartElevated(bool addFullRun) {
    ZntTraceIn0(1, "Restarting CatSync as Administrator !");
    // The same parameters, but a relative Catalog path made absolute: the
    // elevated instance does not start in our current folder.
    std::vector<std::string> params;
    for (const std::string& param : m_params)
        if (!IsUserContextSwitch(param))
            params.push_back(param);
    for (std::string& param : params) {
        bool catalogSwitch =
            param.size() > 3 && (param[0] == '/' || param[0] == '-') && param.compare(1, 2, "C:") == 0;
        if (catalogSwitch && param[3] != '/' && !m_catalogPath.empty() && m_catalogPath[0] == '/')
            param = param.substr(0, 3) + m_catalogPath;
    }
    std::vector<std::string> argv = ElevatedCommand(m_elevationProgram, m_programPath, params, addFullRun);
    for (const std::string& handOver : UserContextSwitches(CurrentUserContext(m_store.Path(), m_callingMark)))
        argv.push_back(handOver);
    platform::CChildProcess child;
    bool ok = child.Spawn(argv);
    if (ok) {
        // The elevated run's output is not ours to show; it is read away so
        // that it can never block on a full pipe.
        child.CloseInput();
        child.SetOutputNonBlocking(true);
        int exitCode = 0;
        char buffer[4096];
        while (true) {
            while (::read(child.OutputFd(), buffer, sizeof buffer) > 0) {
            }
            if (child.HasEnded(&exitCode))
                break;
            m_clock.Sleep(std::chrono::milliseconds(100));
        }
        child.Release();
        // pkexec's own refusals (126, 127) and any end of the elevated
        // instance other than CatSync's own (a window that could not open, a
        // crash) are failures.
        if (exitCode == kPkexecDismissed || exitCode == kPkexecNotAuthorised || exitCode != kCatSyncExitCode)
            ZntTraceInN(1, "Elevated CatSync ended with %d", exitCode);
        ok = exitCode == kCatSyncExitCode;
    }
    if (!ok) {
        const char* text = "ERROR executing CatSync as Administrator !";
        ZntTraceIn0(1, text);
        m_messageBox.MessageBox(text, kCatSyncAppName, CMsgButtons::Ok, CMsgIcon::Error, 0);
    }
    return ok;
}
