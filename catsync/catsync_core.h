#pragma once
// The logic of CatSync's main window without the window: the update check,
// the catalog update and its completion, the calling-program check, the
// schedule, and the actions behind the small dialogs. The window owns this
// object, implements CCatSyncHost and forwards its commands and the update
// task's message here.

#include "catsync/catalog_update_task.h"
#include "catsync/catsync_app.h"
#include "catsync/clock.h"
#include "catsync/host.h"
#include "catsync/svn/svn_client.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The values the connection settings dialog shows and returns.
struct CSettingsDialogValues {
    bool automaticCheck = true;
    bool useProxy = false;
    std::string host;
    std::string port;
    std::string userName;
    std::string password;
};

class CCatSyncCore : public COutputListener {
  public:
    // Creates and initialises the repository client with the settings of the
    // application; when no settings file was found, the proxy settings go into
    // Subversion's configuration at once.
    CCatSyncCore(CCatSyncApp& app, CCatSyncHost& host);
    ~CCatSyncCore() override;
    CCatSyncCore(const CCatSyncCore&) = delete;
    CCatSyncCore& operator=(const CCatSyncCore&) = delete;

    // Update check.
    bool GetLocalRevision();
    bool CheckCatalogRelease(bool& updateFound, bool announce);
    bool CheckProgramRelease(bool& updateFound);
    bool CheckForUpdates(bool& updateFound);
    bool CheckRequiredVersions();

    // Catalog update.
    void StartCatalogUpdate();
    // The update task's message, delivered on the UI thread.
    int OnUpdateCompleted(int param, long value);
    bool UpdateRunning() const { return m_task != nullptr; }

    // Before an update or download: true means stop.
    bool CheckCallingProgram();
    // Whether the schedule lets this run go on and show the main window.
    bool CheckNextRun();

    // The decision at the end of the window's initialisation: true keeps the
    // window open; false ends the program (after an elevated restart when one
    // is due).
    bool StartupDecision();
    // The error-choice dialog's result: 101 opens the settings, 102 turns the
    // automatic check off; anything else does nothing.
    void HandleErrorChoice(int result);

    // Commands that use the repository client; each is refused (false) while
    // the update task runs.
    bool OnForceCatalogUpdate();
    // Update on the row of `rowType`: after CheckCallingProgram, type 0
    // updates the catalog and type 1 runs `downloadProgram`.
    bool OnUpdateCommand(int rowType, const std::function<void()>& downloadProgram);
    bool OnConnectionSettings();
    // Whether the window may close now.
    bool CanClose() const { return !UpdateRunning(); }

    // The connection settings dialog's values for opening, and its OK: false
    // (with the "Invalid Port number" box) keeps the dialog open.
    CSettingsDialogValues SettingsDialogValues() const;
    bool ApplySettingsDialog(const CSettingsDialogValues& values);

    // svn's output during the update, and the post-update script's.
    void OnOutput(std::string_view text) override;

    // How long the post-update script may run before it is stopped (from the
    // settings, General/PostUpdateScriptLimit).
    std::chrono::milliseconds PostUpdateScriptLimit() const { return m_scriptLimit; }

    // The check state.
    SVNClient& Client() { return m_client; }
    int LocalRevision() const { return m_localRevision; }
    const std::vector<SVNTagEntry>& Tags() const { return m_tags; }
    const std::vector<SVNLogEntry>& CatalogLog() const { return m_catalogLog; }
    const SVNTagEntry& LatestRelease() const { return m_latestRelease; }
    const std::vector<SVNLogEntry>& ProgramLog() const { return m_programLog; }
    const SVNLogEntry& ProgramRelease() const { return m_programRelease; }
    const std::string& CatalogReleaseText() const { return m_catalogReleaseText; }

  private:
    class CPumpAdapter : public CMessagePump {
      public:
        explicit CPumpAdapter(CCatSyncHost& host) : m_host(host) {}
        void PumpMessages() override { m_host.PumpMessages(); }

      private:
        CCatSyncHost& m_host;
    };

    void RemoveCatalogCache();
    // Shows why the settings were not saved, when they were not.
    void ReportSaveProblem(bool saved);
    void RunPostUpdateScript();

    CCatSyncApp& m_app;
    CCatSyncHost& m_host;
    CPumpAdapter m_pump;
    SVNClient m_client;

    int m_localRevision = 0;
    std::vector<SVNTagEntry> m_tags;
    std::vector<SVNLogEntry> m_catalogLog;
    SVNTagEntry m_latestRelease;
    std::vector<SVNLogEntry> m_programLog;
    SVNLogEntry m_programRelease;
    std::string m_catalogReleaseText;

    std::unique_ptr<CCatalogUpdateTask> m_task;
    std::chrono::milliseconds m_scriptLimit;
    std::string m_saveProblem;
    bool m_busyShown = false;
};

// The release records of a calling program's release file: a message that
// begins with "$", the version, one separator (blank, CR, LF or tab) and the
// change text. The version of a record, or nullopt when the message has none.
std::optional<std::string> ReleaseRecordVersion(const std::string& message);
// The change text of every record newer than `current`, newest first, joined
// with line feeds.
std::string CollectChangeText(const std::vector<SVNLogEntry>& log, const std::string& current);

// The change-log box's line rule: a line feed ends a line (kept even when
// empty), a carriage return is dropped, and a last line without line feed
// counts only when it is not empty.
std::vector<std::string> SplitLogText(const std::string& text);
