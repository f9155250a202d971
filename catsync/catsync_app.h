#pragma once
// CatSync's start-up without a window: tracing, the command line, the
// application and Catalog folders, the automatic-check gate, translation,
// elevation, and the elevated restart. The main window comes after
// InitInstance asks for it and ends with ExitInstance.

#include "catsync/clock.h"
#include "catsync/command_line.h"
#include "catsync/host.h"
#include "catsync/settings.h"
#include "platform/automation.h"
#include "platform/machine_store.h"
#include "support/dictionary.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // " /A" when asked; on failure traces and shows the error. The caller
    // then ends this instance. Waits for the elevated run to end, so that a
    // refused authorisation can still be reported here.
    bool RestartElevated(bool addFullRun);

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
