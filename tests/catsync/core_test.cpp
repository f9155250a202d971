// The update check, the catalog update and the logic behind the main window,
// against real repositories made with svnadmin, the real svn, real processes
// and a machine store in a temporary file.

#include "catsync/process_check.h"
#include "catsync/strings.h"
#include "catsync_test_support.h"
#include "platform/machine_store.h"
#include "platform/profile.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <linux/sched.h>
#include <sys/syscall.h>

using namespace cstest;

namespace {
const char* kCatalogKey = "Software\\Vorlan\\Catalog";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
} // namespace

// A temporary installation, a recording host and a fake clock, with CatSync
// started on them as an administrator would start it.
class CatSyncStartTest : public ::testing::Test {
  protected:
    void TearDown() override {
        core.reset();
        app.reset();
    }
    void Start(std::vector<std::string> params) {
        core.reset();
        app.reset();
        ZntStopTrace();
        app = std::make_unique<CCatSyncApp>(install.programPath().string(), std::move(params), host, clock);
        app->SetAdminOverride(true);
        ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
        core = std::make_unique<CCatSyncCore>(*app, host);
    }
    std::string Trace() { return ReadFile(install.root / "state" / "CATSYNC.trace"); }

    CTempInstall install;
    CRecordingHost host;
    CFakeClock clock;
    std::unique_ptr<CCatSyncApp> app;
    std::unique_ptr<CCatSyncCore> core;
};

class CoreTest : public CatSyncStartTest {
  protected:
    void SetUp() override {
        BuildStandardRepository(repo, install.catalog());
        WriteFile(install.machineStore(), "[Software\\Vorlan\\Catalog]\nVersion=1.0\n");
        install.WriteSettings(install.binFolder(), true, "[Trace]\nTraceEnable=1\n");
    }
    std::string StoreVersion() {
        return platform::MachineStore(install.machineStore().string())
            .ReadValue(kCatalogKey, "Version")
            .value_or("<none>");
    }
    void WriteFolderList(const std::string& name, const std::string& text) {
        WriteFile(install.programFolder() / name, text);
    }
    // Runs a whole update through the task and its message.
    void RunUpdate() {
        core->StartCatalogUpdate();
        ASSERT_TRUE(core->UpdateRunning());
        ASSERT_TRUE(host.WaitForUpdate(*core));
    }

    CRepository repo{install.root};
};

TEST_F(CoreTest, CheckListsTheNewestTagAndLogsEveryNewerOne) {
    Start({});
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));
    EXPECT_TRUE(found);
    EXPECT_EQ(core->LocalRevision(), kRev10);
    ASSERT_EQ(core->Tags().size(), 3u);
    EXPECT_EQ(core->Tags()[1].url, repo.url + "/tags/1.1");
    // Logs of 1.1 and 1.2 in list order, each carrying its tag.
    ASSERT_EQ(core->CatalogLog().size(), 2u);
    EXPECT_EQ(core->CatalogLog()[0].tag, "1.1");
    EXPECT_EQ(core->CatalogLog()[0].revision, kRev11);
    EXPECT_EQ(core->CatalogLog()[1].tag, "1.2");
    EXPECT_EQ(core->CatalogLog()[1].message, "requirements of 1.2");
    EXPECT_EQ(core->LatestRelease().name, "1.2");
    EXPECT_EQ(core->LatestRelease().revision, kRev12);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].typeText, "Catalog");
    EXPECT_EQ(host.rows[0].release, "1.2");
    EXPECT_EQ(host.rows[0].type, 0);
    EXPECT_EQ(host.rows[0].date, core->LatestRelease().date);
    EXPECT_EQ(host.rows[0].date.size(), 10u); // year-month-day
    EXPECT_EQ(host.catalogText, "1.0");
    EXPECT_EQ(host.Log(), "");
    std::string trace = Trace();
    EXPECT_TRUE(Contains(trace, "Local catalog version from registry is 1.0"));
    EXPECT_TRUE(Contains(trace, "No release info specified"));
}

TEST_F(CoreTest, UpToDateCatalogAndAMissingStoreKey) {
    MustRun({"svn", "switch", "-q", "-r", std::to_string(kRev12), repo.url + "/tags/1.2", "."},
            install.catalog());
    WriteFile(install.machineStore(), "[Software\\Vorlan\\Other]\nVersion=9\n");
    Start({});
    bool found = true;
    ASSERT_TRUE(core->CheckForUpdates(found));
    EXPECT_FALSE(found);
    EXPECT_TRUE(host.rows.empty());
    EXPECT_TRUE(core->CatalogLog().empty());
    EXPECT_EQ(host.Log(), "The catalog is up to date\n");
    EXPECT_EQ(host.catalogText, "???");
    EXPECT_TRUE(Contains(Trace(), "Catalog is up to date"));

    // Without announcing, the line is not added.
    host.log.clear();
    ASSERT_TRUE(core->CheckCatalogRelease(found, false));
    EXPECT_EQ(host.Log(), "");
}

TEST_F(CoreTest, EqualHighestRevisionsTakeTheFirstListed) {
    repo.Mucc("two tags", {"cp", "HEAD", repo.url + "/trunk", repo.url + "/tags/2.0b", "cp", "HEAD",
                           repo.url + "/trunk", repo.url + "/tags/2.0a"});
    Start({});
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));
    EXPECT_EQ(core->LatestRelease().name, "2.0a");
    EXPECT_EQ(core->LatestRelease().revision, repo.revision);
}

TEST_F(CoreTest, ProgramReleaseRecords) {
    // One release file per case; the newest commit decides the row.
    repo.Put("trunk/Prog.ver", "http://example/setup\n", "$1.4 old");
    repo.Put("trunk/Prog.ver", "http://example/setup\n# 2\n", "$1.6\tsix");
    repo.Put("trunk/Prog.ver", "http://example/setup\n# 3\n", "plain commit");
    repo.Put("trunk/Prog.ver", "http://example/setup\n# 4\n", "$2.0 two\nlines");
    repo.Put("trunk/Same.ver", "u\n", "$1.5.0.0 same");
    repo.Put("trunk/Bare.ver", "u\n", "$1.6 bare older");
    repo.Put("trunk/Bare.ver", "u\n# 2\n", "$2.0");
    repo.Put("trunk/NoDollar.ver", "u\n", "$3.0 old record");
    repo.Put("trunk/NoDollar.ver", "u\n# 2\n", "just a fix");

    struct Case {
        std::string name;
        std::string release;
        bool row;
        std::string version;
        std::string changeText;
    };
    const Case cases[] = {
        {"Prog", "1.5", true, "2.0", "two\nlines\nsix"},
        {"Prog", "2.0.0.0", false, "", ""},
        {"Same", "1.5", false, "", ""},
        {"Bare", "1.5", true, "2.0", "bare older"}, // "$2.0" alone adds nothing to the text
        {"NoDollar", "1.0", false, "", ""},
    };
    for (const Case& c : cases) {
        Start({"/PN:" + c.name, "/PV:" + c.release});
        bool found = false;
        ASSERT_TRUE(core->CheckForUpdates(found)) << c.name;
        EXPECT_EQ(found, true) << c.name; // the catalog row is always there
        ASSERT_EQ(host.rows.size(), c.row ? 2u : 1u) << c.name;
        if (c.row) {
            EXPECT_EQ(host.rows[0].typeText, c.name);
            EXPECT_EQ(host.rows[0].type, 1);
            EXPECT_EQ(host.rows[0].release, c.version);
            EXPECT_EQ(host.rows[1].typeText, "Catalog");
            EXPECT_EQ(core->ProgramRelease().message, c.changeText) << c.name;
        }
        EXPECT_TRUE(Contains(Trace(), "Release file is: " + c.name + ".ver"));
    }

    // /PN: without /PV: gives no row.
    Start({"/PN:Prog"});
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));
    EXPECT_EQ(host.rows.size(), 1u);

    // A release file that does not exist fails the check with svn's words.
    Start({"/PN:Missing", "/PV:1.0"});
    host.log.clear();
    EXPECT_FALSE(core->CheckForUpdates(found));
    EXPECT_TRUE(Contains(host.Log(), "Missing.ver"));
    EXPECT_TRUE(Contains(Trace(), "Failed to get log of file Missing.ver"));
}

TEST_F(CoreTest, CheckFailuresShowWhatSvnPrinted) {
    // The Catalog folder is no working copy.
    fs::rename(install.catalog() / ".svn", install.root / "svn.away");
    Start({});
    bool found = true;
    EXPECT_FALSE(core->CheckForUpdates(found));
    EXPECT_FALSE(found);
    EXPECT_FALSE(host.Log().empty());
    EXPECT_TRUE(Contains(Trace(), "Failed to get local info"));
    fs::rename(install.root / "svn.away", install.catalog() / ".svn");

    // The repository has gone: the local info still reads, the tags do not.
    fs::rename(repo.repo, install.root / "repo.away");
    Start({});
    host.log.clear();
    EXPECT_FALSE(core->CheckForUpdates(found));
    EXPECT_TRUE(Contains(host.Log(), "repo"));
    EXPECT_TRUE(Contains(Trace(), "Failed to get tags"));
}

TEST_F(CoreTest, RequiredVersionsAskBeforeAnOlderProgramIsLeftBehind) {
    WriteFile(install.machineStore(),
              "[Software\\Vorlan\\Catalog]\nVersion=1.0\n[Software\\Vorlan\\Meter Lab]\nVersion=2.0.9.9\n");
    Start({});
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));

    host.answers = {kAnswerCancel};
    EXPECT_FALSE(core->CheckRequiredVersions());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "Latest Catalog version requires the following program\nversions to be installed. "
              "Proceed?\n\nMeter Lab >= 2.1.0.0  (actual is 2.0.9.9)");
    EXPECT_EQ(host.boxes[0].buttons, CMsgButtons::OkCancel);
    EXPECT_EQ(host.boxes[0].defaultButton, 1);
    host.answers = {kAnswerOk};
    EXPECT_TRUE(core->CheckRequiredVersions());
    std::string trace = Trace();
    EXPECT_TRUE(Contains(trace, "Requirement found: Meter Lab 2.1.0.0"));
    EXPECT_TRUE(Contains(trace, "Current version: Meter Lab 2.0.9.9"));
    EXPECT_TRUE(Contains(trace, "Requirement found: Ghost Tool 1.0"));
    EXPECT_FALSE(Contains(trace, "Current version: Ghost Tool")); // not installed: passed over

    // Installed recent enough, or a release without the file: no question.
    WriteFile(install.machineStore(),
              "[Software\\Vorlan\\Catalog]\nVersion=1.0\n[Software\\Vorlan\\Meter Lab]\nVersion=2.1\n");
    host.boxes.clear();
    EXPECT_TRUE(core->CheckRequiredVersions());
    EXPECT_TRUE(host.boxes.empty());
    // Nothing is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(install.root / "tmp"));
}

TEST_F(CoreTest, WholeUpdateSwitchesRecordsRunsTheScriptAndChecksAgain) {
    WriteFolderList("catalog.cfg", "; the folders of the catalog\n\nCommon\r\nData\n");
    WriteFile(install.catalog() / "PostUpdateActions.sh",
              "echo \"script in $(basename \"$PWD\")\"\nexit 3\n");
    WriteFile(install.catalog() / "Catalog" / "VLCatalog.xml", "<cache/>");
    Start({});
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));
    ASSERT_TRUE(found);

    RunUpdate();
    std::string log = host.Log();
    // svn's switch output, then the script's, then the fresh check.
    auto switchAt = log.find("Updated to revision " + std::to_string(kRev12));
    auto scriptAt = log.find("script in Catalog");
    auto upToDateAt = log.find("The catalog is up to date");
    ASSERT_NE(switchAt, std::string::npos) << log;
    ASSERT_NE(scriptAt, std::string::npos) << log;
    ASSERT_NE(upToDateAt, std::string::npos) << log;
    EXPECT_LT(switchAt, scriptAt);
    EXPECT_LT(scriptAt, upToDateAt);
    EXPECT_FALSE(Contains(log, "ERROR while updating"));
    EXPECT_EQ(ReadFile(install.catalog() / "Common" / "a.txt"), "catalog 1.2\n");
    EXPECT_EQ(StoreVersion(), "1.2");
    EXPECT_EQ(core->LocalRevision(), kRev12);
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.catalogText, "1.2");
    EXPECT_FALSE(fs::exists(install.catalog() / "Catalog" / "VLCatalog.xml"));
    EXPECT_FALSE(host.busy);
    EXPECT_TRUE(host.updateEnabled);
    EXPECT_TRUE(host.exitEnabled);
    EXPECT_GT(host.pumps, 0); // the script was awaited with pumping
    EXPECT_EQ(host.events.front().rfind("busy:Updating catalog...", 0), 0u);

    std::string trace = Trace();
    for (std::string line :
         {std::string("Requirement found: Meter Lab 2.1.0.0"), std::string("Starting update command"),
          "Checking catalog cache: " + install.catalog().string() + "/Catalog/VLCatalog.xml \n",
          "Deleted catalog cache: " + install.catalog().string() + "/Catalog/VLCatalog.xml (result 1)",
          std::string("Update command completed"), std::string("Setting registry version to 1.2"),
          std::string("Running post-update script: PostUpdateActions.sh"),
          std::string("Command exit code: 3")})
        EXPECT_TRUE(Contains(trace, line)) << line;
}

TEST_F(CoreTest, AHangingPostUpdateScriptIsStopped) {
    WriteFolderList("catalog.cfg", "Common\n");
    // A sleeper under a name of its own, so that it can be told from any other.
    fs::copy_file("/bin/sleep", install.catalog() / "sleeper");
    WriteFile(install.catalog() / "PostUpdateActions.sh", "echo started\n\"$PWD/sleeper\" 60 &\nwait\n");
    Start({});
    EXPECT_EQ(core->PostUpdateScriptLimit(), std::chrono::minutes(15)) << "the default";
    // The limit is a setting, in seconds.
    install.WriteSettings(install.binFolder(), true, "PostUpdateScriptLimit=2\n[Trace]\nTraceEnable=1\n");
    Start({});
    EXPECT_EQ(core->PostUpdateScriptLimit(), std::chrono::seconds(2));
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));
    auto start = std::chrono::steady_clock::now();
    RunUpdate();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    std::string log = host.Log();
    EXPECT_TRUE(Contains(log, "started"));
    EXPECT_TRUE(Contains(log, "PostUpdateActions.sh did not end and was stopped"));
    EXPECT_TRUE(Contains(log, "The catalog is up to date")); // the check still ran
    EXPECT_TRUE(Contains(Trace(), "Post-update script still running after 2 s, stopped"));
    // Nothing the script started is left.
    std::string out;
    RunTool({"pgrep", "-f", (install.catalog() / "sleeper").string()}, {}, &out);
    EXPECT_EQ(out, "");
}

TEST_F(CoreTest, CommandsThatUseTheClientAreRefusedWhileTheTaskRuns) {
    WriteFolderList("catalog.cfg", "Common\n");
    Start({});
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));
    core->StartCatalogUpdate();
    ASSERT_TRUE(core->UpdateRunning());
    EXPECT_FALSE(host.updateEnabled);
    EXPECT_FALSE(host.exitEnabled);
    EXPECT_FALSE(core->CanClose());
    EXPECT_FALSE(core->OnForceCatalogUpdate());
    bool downloaded = false;
    EXPECT_FALSE(core->OnUpdateCommand(0, [&] { downloaded = true; }));
    EXPECT_FALSE(core->OnUpdateCommand(1, [&] { downloaded = true; }));
    EXPECT_FALSE(downloaded);
    EXPECT_FALSE(core->OnConnectionSettings());
    EXPECT_FALSE(core->ApplySettingsDialog(core->SettingsDialogValues()));
    // A stray value message changes nothing.
    EXPECT_EQ(core->OnUpdateCompleted(kTaskValue, 5), 0);
    EXPECT_TRUE(core->UpdateRunning());
    ASSERT_TRUE(host.WaitForUpdate(*core));
    EXPECT_TRUE(core->CanClose());
    // Only the catalog's Common was switched: Data stays behind, so it is
    // up to date by the "Common" rule.
    EXPECT_EQ(core->LocalRevision(), kRev12);
    EXPECT_TRUE(core->OnConnectionSettings());
    EXPECT_TRUE(core->OnUpdateCommand(1, [&] { downloaded = true; }));
    EXPECT_TRUE(downloaded);
    EXPECT_FALSE(core->UpdateRunning());
}

TEST_F(CoreTest, FailedSwitchEndsTheTaskButTheRecordScriptAndCheckStillRun) {
    // Files are taken in name order: the first one's switch fails, so the
    // second is never opened.
    WriteFolderList("a.CFG", "NoSuchFolder\\Deep\nData\n");
    WriteFolderList("b.cfg", "Common\n");
    WriteFile(install.catalog() / "PostUpdateActions.sh", "echo script ran\n");
    setenv("CATSYNC_RECORD_FILE", (install.root / "svn.txt").c_str(), 1);
    fs::create_directories(install.root / "bin");
    fs::create_symlink(CATSYNC_TEST_HELPER, install.root / "bin" / "svn");
    install.WriteSettings((install.root / "bin").string(), true, "[Trace]\nTraceEnable=1\n");
    Start({});
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));
    RunUpdate();
    std::string log = host.Log();
    EXPECT_TRUE(Contains(log, "!!! ERROR while updating catalog !!!"));
    EXPECT_TRUE(Contains(log, "script ran"));
    EXPECT_EQ(StoreVersion(), "1.2"); // recorded even so
    EXPECT_EQ(core->LocalRevision(), kRev10);
    ASSERT_EQ(host.rows.size(), 1u); // the catalog row is listed again
    EXPECT_FALSE(Contains(log, "The catalog is up to date"));
    unsetenv("CATSYNC_RECORD_FILE");

    // Exactly one switch ran, with the slashes of the URL and of the path.
    std::string commands = ReadFile(install.root / "svn.txt");
    std::size_t switches = 0;
    for (std::size_t at = commands.find(" switch "); at != std::string::npos;
         at = commands.find(" switch ", at + 1))
        ++switches;
    EXPECT_EQ(switches, 1u) << commands;
    EXPECT_TRUE(Contains(commands, "switch " + repo.url + "/tags/1.2/NoSuchFolder/Deep -r " +
                                       std::to_string(kRev12) + " --accept theirs-full NoSuchFolder/Deep"))
        << commands;
}

TEST_F(CoreTest, OneListedSubfolderSwitchesAloneAndLeavesCommonBehind) {
    WriteFolderList("dict.cfg", "; only the dictionaries\n\nCommon\\Dict\n");
    fs::create_directories(install.root / "bin");
    fs::create_symlink(CATSYNC_TEST_HELPER, install.root / "bin" / "svn");
    setenv("CATSYNC_RECORD_FILE", (install.root / "svn.txt").c_str(), 1);
    install.WriteSettings((install.root / "bin").string(), true, "[Trace]\nTraceEnable=1\n");
    Start({});
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));
    RunUpdate();
    unsetenv("CATSYNC_RECORD_FILE");
    std::string commands = ReadFile(install.root / "svn.txt");
    std::string expected = "switch " + repo.url + "/tags/1.2/Common/Dict -r " + std::to_string(kRev12) +
                           " --accept theirs-full Common/Dict";
    EXPECT_TRUE(Contains(commands, expected)) << commands;
    EXPECT_EQ(commands.find(" switch "), commands.rfind(" switch ")) << commands;
    EXPECT_FALSE(Contains(host.Log(), "ERROR while updating"));
    EXPECT_FALSE(Contains(host.Log(), "The catalog is up to date"));
    EXPECT_EQ(core->LocalRevision(), kRev10);
    ASSERT_EQ(host.rows.size(), 1u); // Common stays behind: the catalog row is listed again
    std::string info;
    RunTool({"svn", "info", "--show-item", "url", "Common/Dict"}, install.catalog(), &info);
    EXPECT_EQ(info, repo.url + "/tags/1.2/Common/Dict\n");
}

TEST_F(CoreTest, NoUsableFolderLineAndAMissingStoreKey) {
    WriteFolderList("only-comments.cfg", ";Common\n;Data\n\n");
    WriteFile(install.machineStore(), "[Software\\Vorlan\\Other]\nVersion=1\n");
    Start({});
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found));
    RunUpdate();
    EXPECT_TRUE(Contains(host.Log(), "!!! ERROR while updating catalog !!!"));
    EXPECT_FALSE(Contains(ReadFile(install.machineStore()), "Catalog")); // not created
    EXPECT_TRUE(Contains(Trace(), "Failed to access registry key"));
    EXPECT_FALSE(fs::exists(install.catalog() / "PostUpdateActions.sh"));
    EXPECT_EQ(host.pumps, 0); // no script, nothing started
    EXPECT_TRUE(host.updateEnabled);
}

TEST_F(CoreTest, ForcedUpdateWithoutAnyTagFailsTheFirstSwitch) {
    // A second repository with no tag at all.
    fs::path other = install.root / "other";
    fs::create_directories(other);
    CRepository bare(other);
    bare.Create();
    fs::remove_all(install.catalog());
    MustRun({"svn", "checkout", "-q", bare.url + "/trunk", install.catalog().string()});
    WriteFolderList("catalog.cfg", "Common\n");
    Start({});
    bool found = true;
    ASSERT_TRUE(core->CheckForUpdates(found));
    EXPECT_FALSE(found);
    EXPECT_EQ(core->LatestRelease().revision, 0);
    EXPECT_TRUE(core->LatestRelease().url.empty());
    EXPECT_TRUE(core->OnForceCatalogUpdate());
    ASSERT_TRUE(host.WaitForUpdate(*core));
    EXPECT_TRUE(Contains(host.Log(), "!!! ERROR while updating catalog !!!"));
}

TEST_F(CoreTest, UserWithoutRightsRestartsElevatedOnlyAfterAgreeing) {
    // A machine store that cannot be written makes elevation necessary.
    setenv("VORLAN_MACHINE_STORE", (install.root / "no such folder" / "machine.ini").c_str(), 1);
    fs::create_directories(install.root / "helpers");
    fs::create_symlink(CATSYNC_TEST_HELPER, install.root / "helpers" / "pkexec");
    fs::path record = install.root / "pkexec.txt";
    setenv("CATSYNC_RECORD_FILE", record.c_str(), 1);
    auto startAsUser = [&](std::vector<std::string> params) {
        core.reset();
        app.reset();
        app = std::make_unique<CCatSyncApp>(install.programPath().string(), std::move(params), host, clock);
        app->SetAdminOverride(false);
        app->SetElevationProgram((install.root / "helpers" / "pkexec").string());
        ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
        ASSERT_TRUE(app->ElevationNeeded());
        core = std::make_unique<CCatSyncCore>(*app, host);
    };

    // The user declines: nothing is restarted.
    startAsUser({"/PN:Prog"});
    host.updateRequestResult = kChoiceSecond;
    EXPECT_FALSE(core->StartupDecision());
    EXPECT_FALSE(fs::exists(record));
    // The user agrees: the same parameters and /A.
    startAsUser({"/PN:Prog"});
    host.updateRequestResult = kChoiceFirst;
    EXPECT_FALSE(core->StartupDecision());
    EXPECT_EQ(ReadFile(record), install.programPath().string() + "|/PN:Prog|/A|/US:" +
                                    install.settingsFile().string() + "|/UM:" +
                                    (install.root / "no such folder" / "machine.ini").string() + "|/UT:" +
                                    (install.root / "state").string() + "\n");
    EXPECT_TRUE(Contains(Trace(), "---> Elevation required: 1"));

    // Nothing new: nothing is shown and nothing restarted.
    fs::remove(record);
    MustRun({"svn", "switch", "-q", "-r", std::to_string(kRev12), repo.url + "/tags/1.2", "."},
            install.catalog());
    startAsUser({});
    host.events.clear();
    EXPECT_FALSE(core->StartupDecision());
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(std::find(host.events.begin(), host.events.end(), "update-request") == host.events.end());
    unsetenv("CATSYNC_RECORD_FILE");
}

class CoreWithoutRepositoryTest : public CatSyncStartTest {
  protected:
    void SetUp() override {
        fs::create_directories(install.catalog());
        install.WriteSettings("/usr/bin", true, "[Trace]\nTraceEnable=1\n");
        setenv("TZ", "UTC", 1);
        tzset();
    }
    int NextRun(const char* key) {
        return platform::ProfileGetInt(install.settingsFile(), "NextRun", key, 0);
    }
};

TEST_F(CoreWithoutRepositoryTest, NextRunDatesAndTheThreeChoices) {
    Start({});
    std::tm dec{};
    dec.tm_year = 2024 - 1900;
    dec.tm_mon = 11;
    dec.tm_mday = 28;
    dec.tm_hour = 10;
    clock.now = std::chrono::system_clock::from_time_t(timegm(&dec));

    struct Case {
        int result;
        bool goOn;
        const char* trace;
    };
    const Case cases[] = {
        {kChoiceFirst, true, "User choiche is go on"},
        {kChoiceSecond, false, "User choiche is check next run"},
        {-1, false, "No user choiche, exiting"},
        {kChoiceThird, false, "User choiche is check after 1 week"},
    };
    for (const Case& c : cases) {
        host.updateRequestResult = c.result;
        host.events.clear();
        EXPECT_EQ(core->CheckNextRun(), c.goOn) << c.result;
        EXPECT_EQ(host.events, std::vector<std::string>{"update-request"});
        EXPECT_TRUE(Contains(Trace(), c.trace)) << c.trace;
        if (c.result != kChoiceThird) {
            EXPECT_EQ(NextRun("Year"), 0); // nothing stored
        }
    }
    EXPECT_EQ(NextRun("Year"), 2025);
    EXPECT_EQ(NextRun("Month"), 1);
    EXPECT_EQ(NextRun("Day"), 4);

    // Until that day the request is skipped; on it the request shows again.
    host.events.clear();
    EXPECT_FALSE(core->CheckNextRun());
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(Contains(Trace(), "Skip. Next run will be: 2025/1/4"));
    clock.now += std::chrono::hours(24 * 7);
    host.updateRequestResult = kChoiceFirst;
    EXPECT_TRUE(core->CheckNextRun());
}

TEST_F(CoreWithoutRepositoryTest, SettingsDialogOk) {
    Start({});
    CSettingsDialogValues values = core->SettingsDialogValues();
    values.automaticCheck = false;
    values.useProxy = false;
    values.host = "proxy.lan";
    values.port = "";
    values.password = "pp";
    EXPECT_FALSE(core->ApplySettingsDialog(values)); // refused even with the proxy off
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Invalid Port number");
    EXPECT_EQ(host.boxes[0].icon, CMsgIcon::Error);
    EXPECT_TRUE(app->Settings().automaticCheck); // nothing stored

    values.port = "3128";
    EXPECT_TRUE(core->ApplySettingsDialog(values));
    EXPECT_FALSE(app->Settings().automaticCheck);
    EXPECT_EQ(app->Settings().proxy.host, "proxy.lan");
    EXPECT_EQ(platform::ProfileGetInt(install.settingsFile(), "General", "AutomaticCheck", 1), 0);
    EXPECT_EQ(platform::ProfileGetString(install.settingsFile(), "Proxy", "ProxyPort", "", 64), "3128");

    // A value with a line break is refused with the dialog open; nothing is taken.
    host.boxes.clear();
    CSettingsDialogValues broken = values;
    broken.host = "proxy.lan\n[SVN]";
    EXPECT_FALSE(core->ApplySettingsDialog(broken));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "The settings were not saved: a value holds a line break.");
    EXPECT_EQ(app->Settings().proxy.host, "proxy.lan");

    // A password that cannot be protected (no key can be made: a file stands
    // where the key's folder belongs) is reported, not silently dropped.
    host.boxes.clear();
    fs::remove_all(install.root / "state");
    WriteFile(install.root / "state", "not a folder");
    EXPECT_TRUE(core->ApplySettingsDialog(values));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(Contains(host.boxes[0].text, "The proxy password was not saved")) << host.boxes[0].text;
    EXPECT_EQ(host.boxes[0].icon, CMsgIcon::Warning);
    EXPECT_EQ(platform::ProfileGetString(install.settingsFile(), "Proxy", "ProxyPort", "", 64), "3128");
    fs::remove(install.root / "state");

    // Later runs without /A end at once.
    core.reset();
    app.reset();
    CCatSyncApp later(install.programPath().string(), {}, host, clock);
    EXPECT_EQ(later.InitInstance(), CCatSyncApp::StartResult::End);
}

TEST_F(CoreWithoutRepositoryTest, FailedCheckAtStartOffersTheErrorChoices) {
    install.WriteSettings("/nonexistent/bin", true, "[Trace]\nTraceEnable=1\n");
    struct Case {
        int choice;
        const char* event;
        int automaticCheck;
    };
    const Case cases[] = {{kChoiceFirst, nullptr, 1},
                          {-1, nullptr, 1},
                          {kChoiceSecond, "settings-dialog", 1},
                          {kChoiceThird, nullptr, 0}};
    for (const Case& c : cases) {
        Start({});
        host.errorChoiceResult = c.choice;
        host.events.clear();
        EXPECT_FALSE(core->StartupDecision());
        std::vector<std::string> dialogs;
        for (const std::string& e : host.events)
            if (e.rfind("log:", 0) != 0)
                dialogs.push_back(e);
        std::vector<std::string> expected{"error-choice"};
        if (c.event)
            expected.push_back(c.event);
        EXPECT_EQ(dialogs, expected);
        EXPECT_EQ(platform::ProfileGetInt(install.settingsFile(), "General", "AutomaticCheck", -1),
                  c.automaticCheck);
        EXPECT_TRUE(Contains(host.Log(), "Unable to run SVN client"));
    }
}

TEST_F(CoreTest, StartupDecisionKeepsTheWindowOnlyWhenItShould) {
    // Update found and the user wants it now.
    Start({});
    host.updateRequestResult = kChoiceFirst;
    EXPECT_TRUE(core->StartupDecision());
    EXPECT_TRUE(Contains(Trace(), "---> Elevation required: 0"));
    // Update found, but checked again next time.
    Start({});
    host.updateRequestResult = kChoiceSecond;
    EXPECT_FALSE(core->StartupDecision());

    // Nothing new: a full run shows the window, another run ends quietly.
    MustRun({"svn", "switch", "-q", "-r", std::to_string(kRev12), repo.url + "/tags/1.2", "."},
            install.catalog());
    Start({"/A"});
    host.events.clear();
    EXPECT_TRUE(core->StartupDecision());
    EXPECT_TRUE(std::find(host.events.begin(), host.events.end(), "update-request") == host.events.end());
    Start({});
    EXPECT_FALSE(core->StartupDecision());
}

class CallingProgramTest : public CoreWithoutRepositoryTest {
  protected:
    void TearDown() override {
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // A calling program, optionally ignoring SIGTERM or running as another user.
    pid_t StartCaller(bool ignoreTerm, uid_t uid = 0) {
        std::string ready =
            "/tmp/catsync-caller-" + std::to_string(getpid()) + "-" + std::to_string(children.size());
        pid_t pid = fork();
        if (pid == 0) {
            if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0))
                _exit(9);
            execl(CATSYNC_TEST_HELPER, CATSYNC_TEST_HELPER, "caller", ignoreTerm ? "ignore-term" : "plain",
                  ready.c_str(), nullptr);
            _exit(127);
        }
        children.push_back(pid);
        // Wait until it has set itself up (after setuid and exec).
        for (int i = 0; i < 500 && !fs::exists(ready); ++i)
            usleep(10000);
        fs::remove(ready);
        return pid;
    }
    // A calling program started under a chosen process id (clone3 with
    // set_tid, which needs administrative rights); -1 when that failed.
    pid_t StartCallerAt(pid_t wanted) {
        std::string ready = "/tmp/catsync-caller-" + std::to_string(getpid()) + "-at";
        struct clone_args args {};
        args.exit_signal = SIGCHLD;
        args.set_tid = reinterpret_cast<std::uintptr_t>(&wanted);
        args.set_tid_size = 1;
        long pid = syscall(SYS_clone3, &args, sizeof args);
        if (pid == 0) {
            execl(CATSYNC_TEST_HELPER, CATSYNC_TEST_HELPER, "caller", "plain", ready.c_str(), nullptr);
            _exit(127);
        }
        if (pid < 0)
            return -1;
        children.push_back(static_cast<pid_t>(pid));
        for (int i = 0; i < 500 && !fs::exists(ready); ++i)
            usleep(10000);
        fs::remove(ready);
        return static_cast<pid_t>(pid);
    }
    static char Hex(pid_t pid, char* buffer) {
        snprintf(buffer, 16, "%08X", static_cast<unsigned>(pid));
        return 0;
    }
    std::string HexPid(pid_t pid) {
        char buffer[16];
        Hex(pid, buffer);
        return buffer;
    }
    std::vector<pid_t> children;
};

TEST_F(CallingProgramTest, NoCallerOrOneThatHasEnded) {
    Start({});
    EXPECT_FALSE(core->CheckCallingProgram());
    EXPECT_FALSE(Contains(Trace(), "Checking parent process"));

    // A process id that is gone.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    Start({"/P:" + std::to_string(gone)});
    EXPECT_FALSE(core->CheckCallingProgram());
    EXPECT_TRUE(Contains(Trace(), "Can't open process " + HexPid(gone) + ", assuming it's off"));

    // One that has ended but was not reaped yet.
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    children.push_back(ended);
    usleep(100000);
    Start({"/P:" + std::to_string(ended)});
    EXPECT_FALSE(core->CheckCallingProgram());
    EXPECT_TRUE(Contains(Trace(), "Process " + HexPid(ended) + " ended, go on"));

    // Never this process, nor process 0 (a signal to 0 reaches our own group).
    for (pid_t odd : {getpid(), 0}) {
        Start({"/P:" + std::to_string(odd)});
        EXPECT_FALSE(core->CheckCallingProgram());
    }
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(CallingProgramTest, RunningCallerIsAskedToCloseAndEnds) {
    pid_t pid = StartCaller(false);
    Start({"/P:" + std::to_string(pid), "/PN:Meter Lab"});
    host.answers = {kAnswerNo};
    EXPECT_TRUE(core->CheckCallingProgram());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Meter Lab is running.\n\nWould you like to close it and proceed ?");
    EXPECT_EQ(host.boxes[0].buttons, CMsgButtons::YesNo);
    EXPECT_EQ(host.boxes[0].icon, CMsgIcon::Warning);
    EXPECT_EQ(host.boxes[0].caption, "CatSync");
    EXPECT_EQ(QueryProcessState(pid), CProcessState::Running);

    host.answers = {kAnswerYes};
    host.boxes.clear();
    EXPECT_FALSE(core->CheckCallingProgram());
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(QueryProcessState(pid), CProcessState::Running);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(Contains(Trace(), "Checking parent process " + HexPid(pid)));
}

TEST_F(CallingProgramTest, CallerThatStaysIsWaitedForTenSecondsAtMost) {
    pid_t pid = StartCaller(true);
    Start({"/P:" + std::to_string(pid)});
    host.answers = {kAnswerYes, kAnswerOk};
    EXPECT_TRUE(core->CheckCallingProgram());
    EXPECT_GE(clock.waited, std::chrono::seconds(10));
    EXPECT_LE(clock.waited, std::chrono::milliseconds(10100));
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].text,
              "The calling application is running.\n\nWould you like to close it and proceed ?");
    EXPECT_EQ(host.boxes[1].text,
              "The calling application is running.\n\nPlease close it before proceeding.");
    EXPECT_EQ(host.boxes[1].buttons, CMsgButtons::Ok);
    EXPECT_TRUE(Contains(Trace(), "Process " + HexPid(pid) + " running, stop execution"));
}

// The calling program ends and another process of the same user gets its
// process id: that one is neither offered for closing nor signalled.
TEST_F(CallingProgramTest, AProcessThatReusedTheCallersIdCountsAsEnded) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process under a chosen process id";
    }
    pid_t caller = StartCaller(false);
    Start({"/P:" + std::to_string(caller), "/PN:Meter Lab"});
    kill(caller, SIGKILL);
    waitpid(caller, nullptr, 0);
    children.clear();
    pid_t other = StartCallerAt(caller);
    ASSERT_EQ(other, caller) << "clone3 with set_tid: " << strerror(errno);
    ASSERT_EQ(QueryProcessState(other), CProcessState::Running);

    EXPECT_FALSE(core->CheckCallingProgram());
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(Contains(Trace(), "Process " + HexPid(caller) + " ended, go on"));
    usleep(50000);
    EXPECT_EQ(QueryProcessState(other), CProcessState::Running);
}

TEST_F(CallingProgramTest, AnotherUsersProcessIsNeverSignalled) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a process as another user";
    }
    pid_t pid = StartCaller(false, 65534);
    ASSERT_EQ(ProcessOwner(pid), 65534u);
    Start({"/P:" + std::to_string(pid), "/PN:Other"});
    EXPECT_TRUE(core->CheckCallingProgram());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Other is running.\n\nPlease close it before proceeding.");
    usleep(50000);
    EXPECT_EQ(QueryProcessState(pid), CProcessState::Running);
}

// With tracing fully on and credentials set, a whole check and update leaves
// neither password in the trace, in any process's arguments, in the settings
// file or in what the user sees.
TEST_F(CoreTest, PasswordsAreNeverLeaked) {
    const std::string repoSecret = "Repo-Pa55-S3cret";
    const std::string proxySecret = "Proxy-Pa55-S3cret";
    WriteFile(install.programFolder() / "auth.dat", "repo-user\n" + repoSecret + "\n");
    fs::create_directories(install.root / "bin");
    fs::create_symlink(CATSYNC_TEST_HELPER, install.root / "bin" / "svn");
    setenv("CATSYNC_RECORD_FILE", (install.root / "svn.txt").c_str(), 1);
    // No settings file yet: the first run takes the system proxy and hands it to svn.
    fs::remove(install.settingsFile());
    setenv("http_proxy", ("http://proxy-user:" + proxySecret + "@proxy.lan:3128").c_str(), 1);
    WriteFile(install.root / "appdata" / "CatSync.ini",
              "[Trace]\nTraceEnable=1\nTracemask=65535\nTracesize=4096\nTracetime=1\n");
    WriteFolderList("catalog.cfg", "Common\nData\n");
    WriteFile(install.catalog() / "PostUpdateActions.sh", "echo done\n");

    // Everything that runs while CatSync works is looked at.
    std::atomic<bool> stop{false};
    std::atomic<int> svnSeen{0};
    std::vector<std::string> leaks;
    std::thread watcher([&] {
        while (!stop) {
            if (DIR* dir = opendir("/proc")) {
                while (dirent* e = readdir(dir)) {
                    if (e->d_name[0] < '0' || e->d_name[0] > '9')
                        continue;
                    std::string cmdline = ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
                    for (char& ch : cmdline)
                        if (ch == '\0')
                            ch = ' ';
                    if (Contains(cmdline, "svn") && Contains(cmdline, "--non-interactive"))
                        ++svnSeen;
                    if (Contains(cmdline, repoSecret) || Contains(cmdline, proxySecret))
                        leaks.push_back(cmdline);
                }
                closedir(dir);
            }
        }
    });

    // The settings file is written by the first start with the new bin folder.
    std::vector<std::string> params{};
    core.reset();
    app.reset();
    ZntStopTrace();
    app = std::make_unique<CCatSyncApp>(install.programPath().string(), params, host, clock);
    app->SetAdminOverride(true);
    ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    app->Settings().binFolder = (install.root / "bin").string();
    SaveSettings(app->Settings());
    core = std::make_unique<CCatSyncCore>(*app, host);
    ASSERT_EQ(core->Client().password, repoSecret);
    bool found = false;
    ASSERT_TRUE(core->CheckForUpdates(found)) << host.Log();
    ASSERT_TRUE(found);
    RunUpdate();
    EXPECT_EQ(core->LocalRevision(), kRev12) << host.Log();
    stop = true;
    watcher.join();
    unsetenv("CATSYNC_RECORD_FILE");
    unsetenv("http_proxy");

    EXPECT_TRUE(leaks.empty()) << leaks.front();
    EXPECT_GT(svnSeen.load(), 0);
    std::string commands = ReadFile(install.root / "svn.txt");
    EXPECT_TRUE(Contains(commands, "--username repo-user")) << commands;
    EXPECT_TRUE(Contains(commands, "switch"));
    EXPECT_FALSE(Contains(commands, repoSecret));
    EXPECT_FALSE(Contains(commands, proxySecret));

    std::string trace = Trace();
    EXPECT_TRUE(Contains(trace, "switch")); // commands were traced
    EXPECT_FALSE(Contains(trace, repoSecret));
    EXPECT_FALSE(Contains(trace, proxySecret));

    std::string settings = ReadFile(install.settingsFile());
    EXPECT_TRUE(Contains(settings, "ProxyPass=enc1:"));
    EXPECT_FALSE(Contains(settings, repoSecret));
    EXPECT_FALSE(Contains(settings, proxySecret));

    std::string seen = host.Log();
    for (const auto& box : host.boxes)
        seen += box.text;
    EXPECT_FALSE(Contains(seen, repoSecret));
    EXPECT_FALSE(Contains(seen, proxySecret));
}
