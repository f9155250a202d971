// CatSync's start-up: tracing, folders, the automatic-check gate, translation,
// automation registration and the elevated restart through a recording pkexec.

#include "catsync/process_check.h"
#include "catsync/strings.h"
#include "catsync_test_support.h"
#include "support/global_objects.h"

using namespace cstest;

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(install.catalog());
        install.WriteSettings("/usr/bin", true, "[Trace]\nTraceEnable=1\n");
    }
    std::unique_ptr<CCatSyncApp> MakeApp(std::vector<std::string> params) {
        auto app =
            std::make_unique<CCatSyncApp>(install.programPath().string(), std::move(params), host, clock);
        app->SetAdminOverride(true);
        return app;
    }
    std::string Trace() { return ReadFile(install.root / "state" / "CATSYNC.trace"); }
    fs::path LinkHelper(const std::string& name) {
        fs::path link = install.root / "helpers" / name;
        fs::create_directories(link.parent_path());
        fs::create_symlink(CATSYNC_TEST_HELPER, link);
        return link;
    }

    CTempInstall install;
    CRecordingHost host;
    CFakeClock clock;
};

TEST_F(AppTest, StartsTracingAndEntersTheCatalogBesideTheProgram) {
    auto app = MakeApp({"/P:4660", "/PN:Prog"});
    ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    EXPECT_EQ(app->ApplicationFolder(), install.programFolder().string() + "/");
    EXPECT_EQ(app->CatalogPath(), install.catalog().string());
    EXPECT_EQ(fs::current_path(), install.catalog());
    EXPECT_TRUE(app->Settings().loaded);
    EXPECT_EQ(app->ExitInstance(), 1);
    std::string trace = Trace();
    for (std::string line :
         {std::string("CatSync startup"), std::string("Tracing base level"),
          std::string("Tracing SVN commands"), std::string("Tracing SVN commands output"),
          std::string("Command line is /P:4660 /PN:Prog"),
          "Application start path " + install.programFolder().string() + "/",
          "Catalog path is " + install.catalog().string(), std::string("INI loaded"),
          std::string("IsUserAdmin: 1     Elevation required: 0"), std::string("CatSync is exiting")})
        EXPECT_NE(trace.find(line + "\n"), std::string::npos) << line;
}

TEST_F(AppTest, TracingNeedsEnableMaskAndSize) {
    for (const char* section : {"[Trace]\nTraceEnable=1\nTracemask=0\n",
                                "[Trace]\nTraceEnable=1\nTracesize=0\n", "[Trace]\nTraceEnable=0\n"}) {
        install.WriteSettings("/usr/bin", true, section);
        auto app = MakeApp({});
        app->InitInstance();
        EXPECT_EQ(ZntTraceFilePath(), "") << section;
        ZntStopTrace();
    }
    // Only the masks asked for are recorded.
    install.WriteSettings("/usr/bin", true, "[Trace]\nTraceEnable=1\nTracemask=2\n");
    MakeApp({})->InitInstance();
    std::string trace = Trace();
    EXPECT_NE(trace.find("Tracing SVN commands\n"), std::string::npos);
    EXPECT_EQ(trace.find("Tracing base level"), std::string::npos);
}

TEST_F(AppTest, CatalogPathFromTheCommandLineAndAFolderThatCannotBeEntered) {
    fs::path other = install.root / "other catalog";
    fs::create_directories(other);
    auto app = MakeApp({"/C:" + other.string()});
    EXPECT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    EXPECT_EQ(app->CatalogPath(), other.string());
    EXPECT_NE(Trace().find("Using command line catalog path (" + other.string() + ")"), std::string::npos);

    // A relative path is taken from the folder CatSync was started in.
    fs::current_path(install.root);
    auto relative = MakeApp({"/C:other catalog/"});
    EXPECT_EQ(relative->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    EXPECT_EQ(relative->CatalogPath(), other.string() + "/");
    EXPECT_EQ(fs::current_path(), other);

    ZntStopTrace();
    fs::remove_all(install.catalog());
    auto missing = MakeApp({});
    EXPECT_EQ(missing->InitInstance(), CCatSyncApp::StartResult::End);
    EXPECT_NE(Trace().find("Unable to change directory to " + install.catalog().string()), std::string::npos);
    EXPECT_TRUE(host.boxes.empty()); // silent
}

TEST_F(AppTest, AutomaticChecksOffEndsRunsWithoutTheFullRunSwitch) {
    install.WriteSettings("/usr/bin", false, "[Trace]\nTraceEnable=1\n");
    EXPECT_EQ(MakeApp({})->InitInstance(), CCatSyncApp::StartResult::End);
    EXPECT_NE(Trace().find("Automatic updates disabled, exiting ..."), std::string::npos);
    EXPECT_EQ(MakeApp({"/A"})->InitInstance(), CCatSyncApp::StartResult::RunDialog);

    // Without a settings file the defaults turn the checks on.
    fs::remove(install.settingsFile());
    EXPECT_EQ(MakeApp({})->InitInstance(), CCatSyncApp::StartResult::RunDialog);
}

TEST_F(AppTest, DictionaryOfTheLanguageCodeTranslatesTheStrings) {
    WriteFile(
        install.catalog() / "Common" / "Dict" / "de.dic",
        "<The catalog is up to date\n>Der Katalog ist aktuell\n<%s is running.\\n\\nPlease close it before "
        "proceeding.\n>%s läuft.\\n\\nBitte vorher schließen.\n");
    auto app = MakeApp({"/L:de"});
    ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    ASSERT_NE(app->Dictionary(), nullptr);
    EXPECT_EQ(CGlobalObjectsCollection::GetObject("DICTIONARY"), app->Dictionary());
    EXPECT_EQ(CatSyncText(kStrCatalogUpToDate), "Der Katalog ist aktuell");
    // Arguments stay plain text, even when they look like formats.
    EXPECT_EQ(FormatCatSyncText(kStrCloseCallerFirst, {"%s%n"}), "%s%n läuft.\n\nBitte vorher schließen.");
    EXPECT_NE(Trace().find("Loading dictionary for de"), std::string::npos);
    app->ExitInstance();
    EXPECT_EQ(CGlobalObjectsCollection::GetObject("DICTIONARY"), nullptr);
    EXPECT_EQ(CatSyncText(kStrCatalogUpToDate), "The catalog is up to date");

    // A missing dictionary leaves the texts untranslated.
    auto other = MakeApp({"/L:fr"});
    EXPECT_EQ(other->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    EXPECT_EQ(CatSyncText(kStrNoReleaseInfo), "No release info available");
}

TEST_F(AppTest, AutomationRegistration) {
    fs::path service = install.root / "data" / "dbus-1" / "services" / "CatSync.Application.service";
    EXPECT_EQ(MakeApp({"/RegServer"})->InitInstance(), CCatSyncApp::StartResult::End);
    std::string text = ReadFile(service);
    EXPECT_NE(text.find("Name=CatSync.Application\n"), std::string::npos);
    EXPECT_NE(text.find("Exec='" + install.programPath().string() + "' /Automation"), std::string::npos);
    EXPECT_NE(ReadFile(install.root / "data" / "dbus-1" / "interfaces" / "CatSync.ICatSync.xml")
                  .find("{EEEE3FE3-C0B8-48A1-8F30-C0CEA2206694}"),
              std::string::npos);
    EXPECT_EQ(MakeApp({"/Unregserver"})->InitInstance(), CCatSyncApp::StartResult::End);
    EXPECT_FALSE(fs::exists(service));
    EXPECT_FALSE(fs::exists(install.root / "data" / "dbus-1" / "interfaces" / "CatSync.ICatSync.xml"));
    // An ordinary run updates the registration and goes on; so does one for automation.
    EXPECT_EQ(MakeApp({})->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    EXPECT_TRUE(fs::exists(service));
    EXPECT_EQ(MakeApp({"/Automation"})->InitInstance(), CCatSyncApp::StartResult::RunDialog);
}

class ElevationTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // A machine store that cannot be written makes elevation necessary.
        setenv("VORLAN_MACHINE_STORE", (install.root / "no such folder" / "machine.ini").c_str(), 1);
        setenv("CATSYNC_RECORD_FILE", record.c_str(), 1);
        setenv("CATSYNC_EXIT_CODE", "1", 1);
    }
    void TearDown() override {
        unsetenv("CATSYNC_RECORD_FILE");
        unsetenv("CATSYNC_EXIT_CODE");
    }
    std::unique_ptr<CCatSyncApp> MakeUserApp(std::vector<std::string> params) {
        auto app = MakeApp(std::move(params));
        app->SetAdminOverride(false);
        app->SetElevationProgram(elevator.string());
        return app;
    }
    // The switches that pass this user's context on to the elevated instance.
    std::string HandOver() const {
        return "|/US:" + install.settingsFile().string() +
               "|/UM:" + (install.root / "no such folder" / "machine.ini").string() +
               "|/UT:" + (install.root / "state").string();
    }
    fs::path record = install.root / "pkexec.txt";
    fs::path elevator = LinkHelper("pkexec");
};

TEST_F(ElevationTest, FullRunRestartsThroughPkexecWithTheSameParameters) {
    auto app = MakeUserApp({"/A", "/P:77", "/PN:Meter Lab"});
    EXPECT_EQ(app->InitInstance(), CCatSyncApp::StartResult::End);
    EXPECT_TRUE(app->ElevationNeeded());
    EXPECT_EQ(ReadFile(record),
              install.programPath().string() + "|/A|/P:77|/PN:Meter Lab" + HandOver() + "\n");
    EXPECT_TRUE(host.boxes.empty());
    std::string trace = Trace();
    EXPECT_NE(trace.find("IsUserAdmin: 0     Elevation required: 1"), std::string::npos);
    EXPECT_NE(trace.find("Restarting CatSync as Administrator !"), std::string::npos);

    // Without /A the dialog runs first; its restart adds the switch.
    fs::remove(record);
    auto plain = MakeUserApp({"/PN:X"});
    EXPECT_EQ(plain->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    EXPECT_TRUE(plain->RestartElevated(true));
    EXPECT_EQ(ReadFile(record), install.programPath().string() + "|/PN:X|/A" + HandOver() + "\n");

    // A relative Catalog path reaches the elevated instance as an absolute one.
    fs::remove(record);
    fs::current_path(install.root / "inst");
    auto relative = MakeUserApp({"-C:Catalog", "/PN:X"});
    EXPECT_EQ(relative->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    EXPECT_TRUE(relative->RestartElevated(true));
    EXPECT_EQ(ReadFile(record), install.programPath().string() + "|-C:" + install.catalog().string() +
                                    "|/PN:X|/A" + HandOver() + "\n");

    // The calling program's start mark goes along; hand-over switches the
    // user put on the command line do not.
    fs::remove(record);
    pid_t self = getpid();
    auto withCaller = MakeUserApp({"/P:" + std::to_string(self), "/US:/etc/shadow"});
    EXPECT_EQ(withCaller->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    EXPECT_TRUE(withCaller->RestartElevated(true));
    EXPECT_EQ(ReadFile(record), install.programPath().string() + "|/P:" + std::to_string(self) + "|/A" +
                                    HandOver() + "|/PS:" + std::to_string(*ProcessStartMark(self)) + "\n");

    // A writable store and Catalog need no elevation.
    setenv("VORLAN_MACHINE_STORE", install.machineStore().c_str(), 1);
    auto writable = MakeUserApp({"/A"});
    EXPECT_EQ(writable->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    EXPECT_FALSE(writable->ElevationNeeded());
}

TEST_F(ElevationTest, RefusedOrImpossibleRestartShowsTheError) {
    // pkexec's refusals, and an elevated instance that did not end as CatSync
    // ends (its window could not open, it crashed).
    for (const char* code : {"126", "127", "0", "134"}) {
        setenv("CATSYNC_EXIT_CODE", code, 1);
        auto app = MakeUserApp({});
        app->InitInstance();
        host.boxes.clear();
        EXPECT_FALSE(app->RestartElevated(true)) << code;
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "ERROR executing CatSync as Administrator !");
        EXPECT_EQ(host.boxes[0].icon, CMsgIcon::Error);
    }
    auto app = MakeUserApp({});
    app->SetElevationProgram((install.root / "no-pkexec").string());
    host.boxes.clear();
    EXPECT_FALSE(app->RestartElevated(false));
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(Trace().find("ERROR executing CatSync as Administrator !"), std::string::npos);
}
