// The proxy paths end to end. Apache serves the repository and the setups on
// loopback but answers only requests that came through squid, which asks for
// credentials; the proxy password holds a "|". The update check reaches svn's
// proxy only through the "servers" file that SVNClient::SetProxy writes; the
// download goes through the same proxy with the 407 flow, and only a setup
// signed by a key in trusted-keys.gpg starts.
#include "catsync/catsync_app.h"
#include "catsync/catsync_core.h"
#include "catsync/download/download_dlg.h"
#include "catsync/download/download_program.h"
#include "catsync/strings.h"
#include "platform/machine_store.h"
#include "platform/profile.h"
#include "tests/catsync_download/download_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <thread>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

const std::string kProxyUser = "alice";
const std::string kProxyPassword = "se|cret pass";

class CRecordingCoreHost : public CCatSyncHost {
  public:
    int MessageBox(const std::string& text, const std::string&, CMsgButtons, CMsgIcon, int) override {
        boxes.push_back(text);
        return kAnswerOk;
    }
    void AppendLogText(const std::string& text) override { log.push_back(text); }
    void ClearLog() override { log.clear(); }
    void ClearReleaseList() override { rows.clear(); }
    void InsertReleaseRow(int index, const CReleaseRow& row) override {
        rows.insert(rows.begin() + index, row);
    }
    void SetCatalogReleaseText(const std::string&) override {}
    void ShowBusyPopup(const std::string&) override {}
    void CloseBusyPopup() override {}
    void EnableUpdateButton(bool) override {}
    void EnableExitButton(bool) override {}
    void PumpMessages() override {}
    CTaskWindow* TaskWindow() override { return &window; }
    int ShowUpdateRequest() override { return kChoiceFirst; }
    int ShowErrorChoice() override { return 0; }
    void ShowSettingsDialog() override {}

    CMessageQueueWindow window;
    std::vector<std::string> boxes;
    std::vector<std::string> log;
    std::vector<CReleaseRow> rows;
};

// The main window's part of DownloadProgram: runs the download dialog's logic
// until the task has ended.
class CDialogRunningHost : public CDownloadProgramHost {
  public:
    CDialogRunningHost(CDownloadDlgOptions options) : m_options(std::move(options)) {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void ClearLog() override { log.clear(); }
    void AppendLogText(const std::string& text) override { log.push_back(text); }
    void RunDownloadDialog(const std::string& url, bool runAfterDownload) override {
        CDownloadDlg dlg(url, runAfterDownload, dialog, clock, m_options);
        dlg.OnInitDialog();
        ended = dialog.PumpUntilEnded(dlg);
        target = dlg.TargetPath();
        // Read while the dialog lives: its private folder goes with it.
        targetContent = ReadWholeFile(target);
        struct stat st {};
        targetMode = stat(target.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
        if (dialog.endResult == 0)
            dlg.OnCancel(); // the user closes the dialog that shows an error
    }

    CRecordingDlgHost dialog;
    CInstantClock clock;
    std::vector<std::string> log;
    std::string target;
    std::string targetContent;
    int targetMode = -1;
    bool ended = false;

  private:
    CDownloadDlgOptions m_options;
};

class ProxyEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterCatSyncStrings();
        s_tmp = new CTempFolder("catsync-proxy-e2e");
        CTempFolder& t = *s_tmp;
        fs::create_directories(t / "www/setups");
        fs::create_directories(t / "app");
        ASSERT_EQ(RunProgram({"svnadmin", "create", t / "repo"}).exitCode, 0);

        s_squid = new CSquidProxy;
        ASSERT_TRUE(s_squid->Start(t / "squid", kProxyUser, kProxyPassword)) << s_squid->Log();
        s_apache = new CApacheServer;
        ASSERT_TRUE(s_apache->Start(t / "apache", t / "www", t / "repo", true)) << s_apache->ErrorLog();

        // Setups: one signed by the maker, one changed after signing.
        CGpgSigner signer;
        ASSERT_TRUE(signer.Create(t / "gnupg", "Maker <maker@example.invalid>")) << signer.LastOutput();
        ASSERT_TRUE(signer.ExportKeyring(t / "app/trusted-keys.gpg"));
        for (const char* name : {"Prog", "Bad"}) {
            const std::string setup = t / ("www/setups/" + std::string(name) + "-2.0.run");
            WriteWholeFile(setup, "#!/bin/sh\necho \"started $#\" > '" + (t / (std::string(name) + ".mark")) +
                                      "'\n");
            ASSERT_TRUE(signer.SignDetached(setup, setup + ".sig"));
        }
        WriteWholeFile(t / "www/setups/Bad-2.0.run",
                       ReadWholeFile(t / "www/setups/Bad-2.0.run") + "echo evil\n");
        MakeReadableByAll(t / "www");

        // The repository, filled directly: trunk with the Catalog's "Common"
        // folder and the release files, tag R1, a program release 2.0, tag R2.
        const std::string fileRoot = "file://" + (t / "repo");
        fs::create_directories(t / "import/trunk/Common");
        fs::create_directories(t / "import/tags");
        WriteWholeFile(t / "import/trunk/Common/readme.txt", "catalog\n");
        for (const char* name : {"Prog", "Bad"})
            WriteWholeFile(t / ("import/trunk/" + std::string(name) + ".ver"),
                           s_apache->BaseUrl() + "/setups/" + name + "-1.0.run\n");
        auto svn = [](std::vector<std::string> args) {
            args.insert(args.begin(), {"svn", "--non-interactive"});
            CRunResult r = RunProgram(args);
            EXPECT_EQ(r.exitCode, 0) << r.output;
        };
        svn({"import", "-m", "$1.0 first release", t / "import", fileRoot});
        svn({"copy", "-m", "R1", fileRoot + "/trunk", fileRoot + "/tags/R1"});
        svn({"checkout", fileRoot + "/trunk", t / "trunk-wc"});
        for (const char* name : {"Prog", "Bad"})
            WriteWholeFile(t / ("trunk-wc/" + std::string(name) + ".ver"),
                           s_apache->BaseUrl() + "/setups/" + name + "-2.0.run\r\n");
        svn({"commit", "-m", "$2.0 the new release", t / "trunk-wc"});
        svn({"copy", "-m", "R2", fileRoot + "/trunk", fileRoot + "/tags/R2"});
        MakeReadableByAll(t / "repo");

        // The Catalog working copy at R1 as it was made (revision 2), checked out through the proxy with a
        // configuration folder of its own (the user's stays untouched).
        fs::create_directories(t / "setup-config");
        WriteWholeFile(
            t / "setup-config/servers",
            "[global]\nhttp-proxy-host = 127.0.0.1\nhttp-proxy-port = " + std::to_string(s_squid->Port()) +
                "\nhttp-proxy-username = " + kProxyUser + "\nhttp-proxy-password = " + kProxyPassword + "\n");
        svn({"checkout", "--config-dir", t / "setup-config", "-r", "2", s_apache->BaseUrl() + "/svn/tags/R1",
             t / "Catalog"});
    }
    static void TearDownTestSuite() {
        delete s_apache;
        delete s_squid;
        delete s_tmp;
    }

    void SetUp() override {
        m_cwd = fs::current_path();
        setenv("VORLAN_MACHINE_STORE", (env / "machine.ini").c_str(), 1);
        WriteWholeFile(env / "config/CatSync.ini", "[SVN]\nBinDir=/usr/bin/\n[Proxy]\nUseProxy=0\n"
                                                   "[General]\nAutomaticCheck=1\n");
    }
    void TearDown() override {
        fs::current_path(m_cwd);
        unsetenv("VORLAN_MACHINE_STORE");
    }

    // CatSync as the calling program "Prog" 1.0 starts it; the settings file
    // exists, so nothing reaches svn's configuration before the settings dialog.
    std::unique_ptr<CCatSyncApp> MakeApp(const std::string& program) {
        auto app = std::make_unique<CCatSyncApp>(
            *s_tmp / "app/CatSync",
            std::vector<std::string>{"/PN:" + program, "/PV:1.0", "/C:" + (*s_tmp / "Catalog")}, coreHost);
        EXPECT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog) << env.Trace();
        return app;
    }
    // The settings dialog confirmed with the proxy and its credentials.
    static CSettingsDialogValues ProxyValues() {
        return {true, true, "127.0.0.1", std::to_string(s_squid->Port()), kProxyUser, kProxyPassword};
    }
    std::string Mark(const std::string& name) const { return *s_tmp / (name + ".mark"); }

    CDownloadTestEnv env;
    CRecordingCoreHost coreHost;
    fs::path m_cwd;
    static CTempFolder* s_tmp;
    static CSquidProxy* s_squid;
    static CApacheServer* s_apache;
};
CTempFolder* ProxyEndToEnd::s_tmp = nullptr;
CSquidProxy* ProxyEndToEnd::s_squid = nullptr;
CApacheServer* ProxyEndToEnd::s_apache = nullptr;

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(path);
}

} // namespace

TEST_F(ProxyEndToEnd, TheUpdateCheckReachesTheRepositoryOnlyThroughTheServersFile) {
    auto app = MakeApp("Prog");
    CCatSyncCore core(*app, coreHost);
    const std::string servers = env / "home/.subversion/servers";

    bool found = false;
    EXPECT_FALSE(core.CheckForUpdates(found)) << "without the proxy the server refuses svn";
    // svn lays out its default configuration on first use; no proxy is in it.
    EXPECT_EQ(ReadWholeFile(servers).find("\nhttp-proxy-host"), std::string::npos);

    ASSERT_TRUE(core.ApplySettingsDialog(ProxyValues()));
    ASSERT_TRUE(fs::exists(servers));
    struct stat st {};
    ASSERT_EQ(stat(servers.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    coreHost.rows.clear();
    ASSERT_TRUE(core.CheckForUpdates(found)) << (coreHost.log.empty() ? "" : coreHost.log.back());
    EXPECT_TRUE(found);
    bool programRow = false;
    bool catalogRow = false;
    for (const auto& row : coreHost.rows) {
        programRow = programRow || (row.type == 1 && row.typeText == "Prog" && row.release == "2.0");
        catalogRow = catalogRow || (row.type == 0 && row.release == "R2");
    }
    EXPECT_TRUE(programRow);
    EXPECT_TRUE(catalogRow);

    EXPECT_NE(s_squid->AccessLog().find(" " + kProxyUser + " "), std::string::npos) << s_squid->AccessLog();
    EXPECT_EQ(env.Trace().find("se|cret"), std::string::npos) << "the proxy password is never traced";
}

TEST_F(ProxyEndToEnd, ASignedSetupComesThroughTheProxyWithThe407FlowAndStarts) {
    auto app = MakeApp("Prog");
    CCatSyncCore core(*app, coreHost);
    ASSERT_TRUE(core.ApplySettingsDialog(ProxyValues()));
    ASSERT_TRUE(core.GetLocalRevision());
    // The platform's proxy names squid without credentials; the settings give them.
    setenv("http_proxy", s_squid->Url().c_str(), 1);

    CDialogRunningHost host(DownloadOptionsFor(*app));
    DownloadProgram(core.Client(), core.Client().GetRepositoryRoot(), "Prog", env.Temp(), host);
    EXPECT_TRUE(host.log.empty()) << host.log.front();
    ASSERT_TRUE(host.ended);
    EXPECT_EQ(fs::path(host.target).parent_path().parent_path().string(), env.Temp())
        << "TEMP names the temporary folder that holds the run's own";
    EXPECT_EQ(fs::path(host.target).filename(), "Prog-2.0.run");
    EXPECT_FALSE(fs::exists(host.target)) << "removed with the dialog";
    EXPECT_EQ(host.dialog.endResult, kDialogOk) << host.dialog.status;
    ASSERT_TRUE(WaitForFile(Mark("Prog")));
    EXPECT_EQ(ReadWholeFile(Mark("Prog")), "started 0\n");

    // First without credentials (407), then with them.
    const std::string log = s_squid->AccessLog();
    const auto denied = log.find("TCP_DENIED/407 ");
    const auto passed = log.find(" GET " + s_apache->BaseUrl() + "/setups/Prog-2.0.run " + kProxyUser + " ");
    EXPECT_NE(denied, std::string::npos) << log;
    EXPECT_NE(passed, std::string::npos) << log;
    EXPECT_NE(log.find(" GET " + s_apache->BaseUrl() + "/setups/Prog-2.0.run.sig " + kProxyUser + " "),
              std::string::npos)
        << log;
    EXPECT_EQ(env.Trace().find("se|cret"), std::string::npos);
}

TEST_F(ProxyEndToEnd, ATamperedSetupIsRefusedAndNeverRuns) {
    auto app = MakeApp("Bad");
    CCatSyncCore core(*app, coreHost);
    ASSERT_TRUE(core.ApplySettingsDialog(ProxyValues()));
    ASSERT_TRUE(core.GetLocalRevision());
    // No platform proxy this time: CatSync's own proxy settings serve.
    CDialogRunningHost host(DownloadOptionsFor(*app));
    DownloadProgram(core.Client(), core.Client().GetRepositoryRoot(), "Bad", env.Temp(), host);
    ASSERT_TRUE(host.ended);
    EXPECT_EQ(host.targetContent, ReadWholeFile(*s_tmp / "www/setups/Bad-2.0.run"));
    EXPECT_EQ(host.dialog.status, "ERROR: can not execute Setup program");
    EXPECT_EQ(host.dialog.button, "Close");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(Mark("Bad")));
    ASSERT_NE(host.targetMode, -1);
    EXPECT_EQ(host.targetMode & 0111, 0);
}

// The elevated restart keeps the user's context. The first instance restarts
// through a stand-in pkexec that leaves only pkexec's environment (no APPDATA,
// XDG folders, TEMP, proxy or machine store variables, HOME switched to a
// "root home"), sets PKEXEC_UID and runs CatSync's start-up and update as a
// program. That run must read the user's settings and decrypt the proxy
// password with the user's key, reach svn only through squid with them (from
// a configuration folder of its own), switch the catalog, record the release
// in the same machine store, trace into the user's folder, and leave nothing
// in the root home or in the temporary folder.
TEST_F(ProxyEndToEnd, TheElevatedRestartWorksInTheInvokingUsersContext) {
    // An installation of its own: the program, a folder list, a Catalog at R1.
    const std::string inst = env / "inst";
    fs::create_directories(inst + "/CatSync");
    fs::copy_file(CATSYNC_ELEVATED_RUN, inst + "/CatSync/CatSync");
    WriteWholeFile(inst + "/CatSync/catalog.cfg", "Common\n");
    CRunResult co =
        RunProgram({"svn", "checkout", "--non-interactive", "--config-dir", *s_tmp / "setup-config", "-r",
                    "2", s_apache->BaseUrl() + "/svn/tags/R1", inst + "/Catalog"});
    ASSERT_EQ(co.exitCode, 0) << co.output;
    WriteWholeFile(env / "machine.ini", "[Software\\Vorlan\\Catalog]\nVersion=R1\n");
    const std::string rootHome = env / "root-home";
    fs::create_directories(rootHome);
    setenv("STAND_IN_PKEXEC_HOME", rootHome.c_str(), 1);

    // The user's settings: the proxy with its password protected by the user's key.
    auto app = std::make_unique<CCatSyncApp>(inst + "/CatSync/CatSync",
                                             std::vector<std::string>{"/PN:Prog", "/PV:1.0"}, coreHost);
    ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog) << env.Trace();
    {
        CCatSyncCore core(*app, coreHost);
        ASSERT_TRUE(core.ApplySettingsDialog(ProxyValues()));
    }
    ASSERT_TRUE(coreHost.boxes.empty()) << coreHost.boxes.front();
    const std::string settingsFile = env / "config/CatSync.ini";
    platform::ProfileWriteString(settingsFile, "Trace", "TraceEnable", "1");
    const std::string settings = ReadWholeFile(settingsFile);
    ASSERT_NE(settings.find("ProxyPass=enc1:"), std::string::npos) << settings;
    const std::size_t squidBefore = s_squid->AccessLog().size();
    std::set<std::string> tempBefore;
    for (const auto& entry : fs::directory_iterator("/tmp"))
        tempBefore.insert(entry.path().string());

    app->SetElevationProgram(CATSYNC_STAND_IN_PKEXEC);
    EXPECT_TRUE(app->RestartElevated(true)) << env.Trace();
    EXPECT_TRUE(coreHost.boxes.empty()) << coreHost.boxes.front();

    // The release is recorded in the same store and the catalog switched.
    EXPECT_EQ(platform::MachineStore(env / "machine.ini").ReadValue("Software\\Vorlan\\Catalog", "Version"),
              "R2");
    CRunResult info =
        RunProgram({"svn", "info", "--non-interactive", "--show-item", "url", inst + "/Catalog/Common"});
    EXPECT_NE(info.output.find("/svn/tags/R2/Common"), std::string::npos) << info.output;
    // svn went through squid with the user's proxy credentials.
    const std::string access = s_squid->AccessLog().substr(squidBefore);
    EXPECT_NE(access.find(" " + kProxyUser + " "), std::string::npos) << access;
    EXPECT_NE(access.find("/svn/"), std::string::npos) << access;
    // The user's trace folder has the elevated run's entries.
    const std::string trace = env.Trace();
    EXPECT_NE(trace.find("INI loaded"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Setting registry version to R2"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("se|cret"), std::string::npos);
    // The user's settings are the user's still; nothing landed in the root home,
    // and the run's own folder is gone.
    EXPECT_EQ(ReadWholeFile(settingsFile), settings);
    EXPECT_TRUE(fs::is_empty(rootHome)) << fs::directory_iterator(rootHome)->path();
    for (const auto& entry : fs::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("CatSync.", 0) == 0) {
            EXPECT_TRUE(tempBefore.count(entry.path().string())) << entry.path() << " was left behind";
        }
    }
    unsetenv("STAND_IN_PKEXEC_HOME");
}

// The real CatSync restarted through the stand-in pkexec, on a display that
// does not exist: its window cannot open, and the first instance must report
// that with the error box rather than take it for a run that went well.
TEST_F(ProxyEndToEnd, AnElevatedCatSyncThatCannotOpenItsWindowShowsTheErrorBox) {
    const std::string rootHome = env / "root-home";
    fs::create_directories(rootHome);
    setenv("STAND_IN_PKEXEC_HOME", rootHome.c_str(), 1);
    const char* display = std::getenv("DISPLAY");
    const std::optional<std::string> savedDisplay =
        display ? std::optional<std::string>(display) : std::nullopt;
    setenv("DISPLAY", ":9999", 1);

    auto app = std::make_unique<CCatSyncApp>(
        CATSYNC_PROGRAM, std::vector<std::string>{"/PN:Prog", "/PV:1.0", "/C:" + (*s_tmp / "Catalog")},
        coreHost);
    ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog) << env.Trace();
    app->SetElevationProgram(CATSYNC_STAND_IN_PKEXEC);
    EXPECT_FALSE(app->RestartElevated(true));
    ASSERT_EQ(coreHost.boxes.size(), 1u);
    EXPECT_EQ(coreHost.boxes[0], "ERROR executing CatSync as Administrator !");
    EXPECT_NE(env.Trace().find("Elevated CatSync ended with "), std::string::npos) << env.Trace();

    savedDisplay ? setenv("DISPLAY", savedDisplay->c_str(), 1) : unsetenv("DISPLAY");
    unsetenv("STAND_IN_PKEXEC_HOME");
}
