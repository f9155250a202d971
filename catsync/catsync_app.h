#pragma once
// CatSync's start-up without a window: tracing, the command line, the
// application and Catalog folders, the automatic-check gate, translation,
// elevation, and the elevated restart. The main window comes after
// InitInstance asks for it and ends with ExitInstance.

#include "catsync/clock.h"
#include "catsync/command_line.h"
#include "catsync/host.h"
#include "catsync/private_folder.h"
#include "catsync/settings.h"
#include "catsync/user_context.h"
#include "platform/automation.h"
#include "platform/machine_store.h"
#include "support/dictionary.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// CatSync's exit code: every end of the program, early or not.
inline constexpr int kCatSyncExitCode = 1;

class CCatSyncApp {
  public:
    enum class StartResult {
        RunDialog, // create the main window and run it
        End,       // the start-up ended early; call ExitInstance
    };

    // `programPath` is the program file (ModulePath() in the program), `params`
    // the parameters behind its name. `messageBox` shows the start-up's own
    // error box (the elevated restart); it must outlive the application.
    CCatSyncApp(std::string programPath, std::vector<std::string> params, CCatSyncMessageBox& messageBox,
                CCatSyncClock& clock = SystemCatSyncClock());
    ~CCatSyncApp();
    CCatSyncApp(const CCatSyncApp&) = delete;
    CCatSyncApp& operator=(const CCatSyncApp&) = delete;

    StartResult InitInstance();
    // Destroys the dictionary, traces the end and gives the exit code (always 1).
    int ExitInstance();

    // Starts the program again through pkexec with the same parameters, plus
    // " /A" when asked, plus the switches that pass this user's context on
    // (see user_context.h); on failure traces and shows the error. The caller
    // then ends this instance. Waits for the elevated run to end, so that a
    // refused authorisation, or an elevated instance that failed (any end
    // other than CatSync's own exit code), can still be reported here.
    bool RestartElevated(bool addFullRun);

    // Started through pkexec: the user it runs for, and svn's configuration
    // folder private to the run (empty otherwise).
    const std::optional<CInvokingUser>& ElevatedFor() const { return m_pkexecUser; }
    std::string SvnConfigFolder() const;

    const CCatSyncCommandLineInfo& CommandLine() const { return m_cmdInfo; }
    const std::string& ApplicationFolder() const { return m_appFolder; } // ends with "/"
    const std::string& CatalogPath() const { return m_catalogPath; }
    const std::string& ProgramPath() const { return m_programPath; }
    const std::vector<std::string>& Params() const { return m_params; }
    CatSyncSettings& Settings() { return m_settings; }
    const platform::MachineStore& MachineStore() const { return m_store; }
    // When the calling program was started, taken once at start: with its
    // process id it tells the calling program from a later process that
    // reused the id. nullopt when it had already gone.
    std::optional<unsigned long long> CallingProgramMark() const { return m_callingMark; }
    bool ElevationNeeded() const { return m_elevationRequired; }
    const CDictionaryMng* Dictionary() const { return m_dictionary.get(); }
    CCatSyncClock& Clock() { return m_clock; }
    CCatSyncMessageBox& MessageBoxHost() { return m_messageBox; }

    // Test seams: the program that elevates (default "pkexec", from PATH), and
    // the administrator test (default: effective user id 0).
    void SetElevationProgram(std::string program) { m_elevationProgram = std::move(program); }
    void SetAdminOverride(std::optional<bool> admin) { m_adminOverride = admin; }

  private:
    void StartTracing();
    bool IsAdmin() const;

    std::string m_programPath;
    std::vector<std::string> m_params;
    CCatSyncMessageBox& m_messageBox;
    CCatSyncClock& m_clock;
    CCatSyncCommandLineInfo m_cmdInfo;
    std::unique_ptr<CDictionaryMng> m_dictionary;
    std::string m_catalogPath;
    CatSyncSettings m_settings;
    std::string m_appFolder;
    bool m_elevationRequired = false;
    platform::MachineStore m_store;
    std::optional<unsigned long long> m_callingMark;
    std::optional<CInvokingUser> m_pkexecUser;
    // HOME and svn's configuration of an elevated run; removed at its end.
    std::unique_ptr<CPrivateTempFolder> m_runFolder;
    std::string m_elevationProgram = "pkexec";
    std::optional<bool> m_adminOverride;
};

// CatSync's automation object "CatSync.Application": the bus name, its
// interface and the type library's identifier.
const platform::AutomationRegistration& CatSyncAutomation();

// The Catalog folder beside the program's folder: the application folder's
// parent and "Catalog".
std::string DefaultCatalogPath(const std::string& applicationFolder);
// The dictionary folder: Common/Dict inside the Catalog folder, or beside it
// when the Catalog path was given with a trailing "/".
std::string DictionaryFolder(const std::string& catalogPath);
// The argument vector of the elevated restart.
std::vector<std::string> ElevatedCommand(const std::string& elevationProgram, const std::string& programPath,
                                         const std::vector<std::string>& params, bool addFullRun);
