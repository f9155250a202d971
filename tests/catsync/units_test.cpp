// The pure rules of CatSync's core: versions, release records, dates, the
// change-log line rule, folder-list lines, paths, ports and the command line.

#include "catsync/catalog_update_task.h"
#include "catsync/catsync_app.h"
#include "catsync/catsync_core.h"
#include "catsync/command_line.h"
#include "catsync/next_run.h"
#include "catsync/settings.h"
#include "catsync/version_number.h"
#include "catsync_test_support.h"

#include <climits>

using namespace cstest;

TEST(VersionNumber, ComparesPartByPartAsSignedNumbers) {
    struct Case {
        const char* installed;
        const char* required;
        int expected;
    };
    const Case cases[] = {
        {"1.2", "1.2.0.0", 0},
        {"1.10", "1.9", 1},
        {"2.0.9.9", "2.1.0.0", -1},
        {"1.5", "1.5.0.0", 0},
        {"1.2.3.4.9", "1.2.3.4", 0}, // a fifth part is not read
        {"-1", "0", -1},
        {" 7", "7", 0},
        {"x", "0", 0},
        {"1.2a", "1.2", 0},
        {"", "0.0.0.0", 0},
        {"99999999999", "2147483647", 0},
        {"3..1", "3.0.1", 0},
        {"1.+5", "1.5", 0},
        {"0.0.0.1", "0", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVersions(c.installed, c.required), c.expected)
            << c.installed << " vs " << c.required;
        EXPECT_EQ(CompareVersions(c.required, c.installed), -c.expected)
            << c.required << " vs " << c.installed;
    }
    CVersionNumber v("4.3");
    EXPECT_EQ(v.Text(), "4.3");
    EXPECT_EQ(v.Part(0), 4);
    EXPECT_EQ(v.Part(1), 3);
    EXPECT_EQ(v.Part(3), 0);
    EXPECT_EQ(ParseDecimalPrefix("-99999999999"), INT_MIN);
}

TEST(ReleaseRecords, VersionAndChangeTextFollowTheDollarRule) {
    EXPECT_EQ(ReleaseRecordVersion("$2.0 fixes"), "2.0");
    EXPECT_EQ(ReleaseRecordVersion("$2.0\tfixes"), "2.0");
    EXPECT_EQ(ReleaseRecordVersion("$2.0\r\nfixes"), "2.0");
    EXPECT_EQ(ReleaseRecordVersion("$2.0"), std::nullopt);  // no separator behind the version
    EXPECT_EQ(ReleaseRecordVersion("$ 2.0"), std::nullopt); // nothing before the separator
    EXPECT_EQ(ReleaseRecordVersion("2.0 fixes"), std::nullopt);
    EXPECT_EQ(ReleaseRecordVersion(""), std::nullopt);

    std::vector<SVNLogEntry> log = {
        {9, "", "2011-03-04", "$2.1 newest\nsecond line"},
        {8, "", "2011-03-03", "$2.0"},         // no separator: adds nothing
        {7, "", "2011-03-02", "plain commit"}, // no record
        {6, "", "2011-03-01", "$1.6\tsix"},
        {5, "", "2011-02-01", "$1.5.0.0 same as current"},
        {4, "", "2011-01-01", "$1.4 older"},
    };
    EXPECT_EQ(CollectChangeText(log, "1.5"), "newest\nsecond line\nsix");
    EXPECT_EQ(CollectChangeText(log, "9.0"), "");
}

TEST(ChangeLogLines, LineFeedEndsLinesAndCarriageReturnIsDropped) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitLogText("a\r\nb"), (V{"a", "b"}));
    EXPECT_EQ(SplitLogText("a\n\nb\n"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitLogText("\n"), (V{""}));
    EXPECT_EQ(SplitLogText(""), V{});
    EXPECT_EQ(SplitLogText("\r"), V{});
}

TEST(NextRun, DateRules) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        CNextRunDate stored;
        CNextRunDate normalised;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1990, 1, 1}},        {{1989, 13, 32}, {1990, 1, 1}}, {{2011, 2, 30}, {2011, 2, 30}},
        {{2030, 12, 31}, {2030, 12, 31}}, {{2020, -1, -5}, {2020, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeNextRun(c.stored), c.normalised);

    // 2011, 2, 30 names the 2nd of March 2011.
    auto t = NextRunTime({2011, 2, 30});
    ASSERT_TRUE(t);
    std::tm tm{};
    gmtime_r(&*t, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2011);
    EXPECT_EQ(tm.tm_mon + 1, 3);
    EXPECT_EQ(tm.tm_mday, 2);
    EXPECT_EQ(tm.tm_hour, 0);

    // A week after the 28th of December is in the next year.
    std::tm dec{};
    dec.tm_year = 2024 - 1900;
    dec.tm_mon = 11;
    dec.tm_mday = 28;
    dec.tm_hour = 15;
    EXPECT_EQ(DateAfterOneWeek(timegm(&dec)), (CNextRunDate{2025, 1, 4}));
}

TEST(FolderLists, LinesMayUseEitherSeparator) {
    EXPECT_EQ(ListedFolderUrl("file:///r/tags/1.2", "Common\\Dict"), "file:///r/tags/1.2/Common/Dict");
    EXPECT_EQ(ListedFolderUrl("file:///r/tags/1.2", "Common/Dict"), "file:///r/tags/1.2/Common/Dict");
    EXPECT_EQ(ListedFolderPath("Common\\Dict"), "Common/Dict");
    EXPECT_EQ(ListedFolderPath("Data"), "Data");
    // With no release chosen the URL is empty and the switch fails in svn.
    EXPECT_EQ(ListedFolderUrl("", "Common"), "/Common");
}

TEST(StartupPaths, CatalogBesideProgramAndDictionaryFolderRule) {
    EXPECT_EQ(DefaultCatalogPath("/opt/vorlan/CatSync/"), "/opt/vorlan/Catalog");
    EXPECT_EQ(DictionaryFolder("/opt/vorlan/Catalog"), "/opt/vorlan/Catalog/Common/Dict");
    EXPECT_EQ(DictionaryFolder("/data/Catalog/"), "/data/Catalog/../Common/Dict");

    std::vector<std::string> params{"/P:12", "/PN:Prog One"};
    EXPECT_EQ(ElevatedCommand("pkexec", "/opt/v/CatSync/CatSync", params, true),
              (std::vector<std::string>{"pkexec", "/opt/v/CatSync/CatSync", "/P:12", "/PN:Prog One", "/A"}));
    EXPECT_EQ(ElevatedCommand("pkexec", "/p", {}, false), (std::vector<std::string>{"pkexec", "/p"}));
}

TEST(SettingsDialog, PortMustBeADecimalNumberOtherThanZero) {
    const std::pair<const char*, bool> cases[] = {
        {"8080", true}, {"1", true},    {"65535", true},  {"0", false},  {"", false},    {"80x", false},
        {"-80", false}, {" 80", false}, {"65536", false}, {"00", false}, {"+80", false}, {"0080", true},
    };
    for (auto [port, valid] : cases)
        EXPECT_EQ(IsValidPort(port), valid) << "'" << port << "'";
}

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZntCreateTraceArea("CATSYNC", 64);
        ZntSetTraceMask(1);
        ZntStartTrace();
    }
    void TearDown() override { ZntStopTrace(); }
    std::string Trace() { return ReadFile(ZntTraceFilePath()); }
    CTempInstall install;
};

TEST_F(CommandLineTest, EverySwitchWithItsConditionAndTrace) {
    CCatSyncCommandLineInfo info;
    info.Parse(
        {"/A", "-C:/data/Catalog", "/L:DE", "/P:4660", "/PN:Meter Lab", "/PV:1.5.4", "/W:255", "plain"});
    EXPECT_TRUE(info.m_fullRun);
    EXPECT_EQ(info.m_catalogPath, "/data/Catalog");
    EXPECT_EQ(info.m_langCode, "DE");
    EXPECT_EQ(info.m_callingPid, 4660);
    EXPECT_EQ(info.m_callingName, "Meter Lab");
    EXPECT_EQ(info.m_callingRelease, "1.5.4");
    EXPECT_EQ(info.m_callingWindow, 255);
    std::string trace = Trace();
    for (const char* line :
         {"Line switch: full run", "Line switch: catalog path = /data/Catalog", "Line switch: lang code = DE",
          "Line switch: parent PID = 00001234", "Line switch: parent process name = Meter Lab",
          "Line switch: parent release = 1.5.4", "Line switch: parent window = 000000FF"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    EXPECT_EQ(trace.find("plain"), std::string::npos); // not a switch
}

TEST_F(CommandLineTest, UnmanagedSwitches) {
    CCatSyncCommandLineInfo info;
    info.Parse({"/a", "/C:", "-AA", "/X", "/P:"});
    EXPECT_FALSE(info.m_fullRun);
    EXPECT_TRUE(info.m_catalogPath.empty());
    EXPECT_EQ(info.m_callingPid, -1);
    std::string trace = Trace();
    for (const char* line :
         {"Unmanaged line switch: a\n", "Unmanaged line switch: C:\n", "Unmanaged line switch: AA\n",
          "Unmanaged line switch: X\n", "Unmanaged line switch: P:\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;

    CCatSyncCommandLineInfo dash;
    dash.Parse({"-A"});
    EXPECT_TRUE(dash.m_fullRun);
}

TEST_F(CommandLineTest, AutomationSwitchesGoToTheFrameworkToo) {
    using A = CCatSyncCommandLineInfo::Automation;
    const std::pair<const char*, A> cases[] = {
        {"/Embedding", A::Embedding},
        {"-automation", A::Automation},
        {"/RegServer", A::Register},
        {"/Register", A::Register},
        {"/unregserver", A::Unregister},
        {"/Unregister", A::Unregister},
        {"/A", A::None},
    };
    for (auto [param, expected] : cases) {
        CCatSyncCommandLineInfo info;
        info.Parse({param});
        EXPECT_EQ(info.m_automation, expected) << param;
    }
}
