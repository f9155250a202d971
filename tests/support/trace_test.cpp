#include "support/trace.h"

#include "temp_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class TraceTest : public ::testing::Test {
protected:
    void TearDown() override { ZntStopTrace(); }
    CTempEnv env;
};

TEST_F(TraceTest, NothingHappensUntilTracingStarts) {
    // No area at all: starting does nothing either.
    ZntStartTrace();
    EXPECT_EQ(ZntTraceIn0(1, "lost"), 0);
    EXPECT_EQ(ZntTraceFilePath(), "");

    ASSERT_TRUE(ZntCreateTraceArea("CATSYNC", 2048));
    ZntSetTraceMask(65535);
    EXPECT_EQ(ZntTraceIn0(1, "CatSync startup"), 0);
    EXPECT_EQ(ZntTraceInN(1, "Command line is %s", "/A"), 0);
    EXPECT_FALSE(ZntIsLevelActive(1));
    EXPECT_EQ(ZntTraceFilePath(), "");
    EXPECT_FALSE(fs::exists(env.Root() / "state"));
}

TEST_F(TraceTest, AreaFileLiesInTheStateFolderAndKeepsEarlierEntries) {
    CTempEnv::Set("XDG_STATE_HOME", env.Root() / "deep" / "state");
    ASSERT_TRUE(ZntCreateTraceArea("CATSYNC", 64));
    ZntStartTrace();
    std::string path = ZntTraceFilePath();
    EXPECT_EQ(path, (env.Root() / "deep" / "state" / "CATSYNC.trace").string());
    EXPECT_EQ(ZntTraceIn0(1, "first run"), 1);
    ZntStopTrace();
    EXPECT_EQ(ZntTraceFilePath(), "");
    EXPECT_EQ(ZntTraceIn0(1, "after stop"), 0);

    ASSERT_TRUE(ZntCreateTraceArea("CATSYNC", 64));
    ZntStartTrace();
    EXPECT_EQ(ZntTraceIn0(1, "second run"), 1);
    EXPECT_EQ(ReadLines(path), (std::vector<std::string> {"first run", "second run"}));
}

TEST_F(TraceTest, AreaNamesThatLeaveTheFolderOrEmptyCapsAreRefused) {
    EXPECT_FALSE(ZntCreateTraceArea("../escape", 64));
    EXPECT_FALSE(ZntCreateTraceArea("", 64));
    EXPECT_FALSE(ZntCreateTraceArea(nullptr, 64));
    EXPECT_FALSE(ZntCreateTraceArea("CATSYNC", 0));
    ZntStartTrace();
    EXPECT_EQ(ZntTraceFilePath(), "");
}

TEST_F(TraceTest, OnlyEntriesSharingABitWithTheMaskAreRecorded) {
    ASSERT_TRUE(ZntCreateTraceArea("MASKS", 64));
    ZntSetTraceMask(5); // base level and command output, no commands
    ZntStartTrace();
    struct Case {
        unsigned long mask;
        bool kept;
    } cases[] = {{1, true}, {2, false}, {4, true}, {6, true}, {8, false}, {0, false}, {0xFFFF, true}};
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        std::string text = "entry with mask " + std::to_string(c.mask);
        EXPECT_EQ(ZntIsLevelActive(c.mask), c.kept) << c.mask;
        EXPECT_EQ(ZntTraceIn0(c.mask, text.c_str()), c.kept ? 1 : 0) << c.mask;
        if (c.kept)
            expected.push_back(text);
    }
    EXPECT_EQ(ReadLines(ZntTraceFilePath()), expected);

    ZntSetTraceMask(0);
    EXPECT_FALSE(ZntIsLevelActive(0xFFFFFFFF));
    EXPECT_EQ(ZntTraceIn0(1, "masked off"), 0);
}

TEST_F(TraceTest, FormattedEntriesAreOneLineAndArgumentsStayText) {
    ASSERT_TRUE(ZntCreateTraceArea("FORMAT", 64));
    ZntStartTrace();
    EXPECT_EQ(ZntTraceInN(1, "Checking parent process %08X", 0x1234u), 1);
    EXPECT_EQ(ZntTraceInN(4, "%s", "A    Common/x.vlt\nU    Common/y.vlt\n"), 1);
    EXPECT_EQ(ZntTraceInN(1, "Catalog path is %s", "/opt/100%s %n"), 1);
    EXPECT_EQ(ZntTraceIn0(1, "line\r\nend\r\n"), 1);
    EXPECT_EQ(ReadLines(ZntTraceFilePath()), (std::vector<std::string> {
                                                 "Checking parent process 00001234",
                                                 "A    Common/x.vlt\\nU    Common/y.vlt",
                                                 "Catalog path is /opt/100%s %n",
                                                 "line\\nend",
                                             }));
}

TEST_F(TraceTest, TimeStampsOnlyWhenAsked) {
    ASSERT_TRUE(ZntCreateTraceArea("TIME", 64));
    ZntStartTrace();
    ZntTraceIn0(1, "plain");
    ZntSetTraceTime(true);
    ZntTraceIn0(1, "stamped");
    auto lines = ReadLines(ZntTraceFilePath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "plain");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} stamped)")))
        << lines[1];
}

TEST_F(TraceTest, FileStaysUnderItsCapAndKeepsTheNewestWholeEntries) {
    ASSERT_TRUE(ZntCreateTraceArea("CAP", 1));
    ZntStartTrace();
    std::string path = ZntTraceFilePath();
    for (int i = 0; i < 300; ++i) {
        ZntTraceInN(1, "entry %04d with some text to fill the file", i);
        ASSERT_LE(fs::file_size(path), 1024u) << i;
    }
    auto lines = ReadLines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(lines.size(), 5u);
    // The newest entries, whole and in order, up to the last one written.
    int next = 300 - static_cast<int>(lines.size());
    for (const auto& line : lines) {
        char expected[80];
        std::snprintf(expected, sizeof expected, "entry %04d with some text to fill the file", next++);
        EXPECT_EQ(line, expected);
    }

    // An entry larger than the whole cap is cut, never past the cap, never
    // inside a character.
    std::string huge;
    for (int i = 0; i < 700; ++i)
        huge += "\xC3\xA8"; // è
    EXPECT_EQ(ZntTraceIn0(1, huge.c_str()), 1);
    EXPECT_LE(fs::file_size(path), 1024u);
    lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size() % 2, 0u);
    EXPECT_EQ(lines[0], huge.substr(0, lines[0].size()));
}

TEST_F(TraceTest, WorkerThreadsTraceWholeLines) {
    ASSERT_TRUE(ZntCreateTraceArea("THREADS", 2048));
    ZntStartTrace();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                ZntTraceInN(1, "worker %d entry %d", t, i);
        });
    for (auto& w : workers)
        w.join();
    auto lines = ReadLines(ZntTraceFilePath());
    ASSERT_EQ(lines.size(), 800u);
    std::regex whole(R"(worker \d entry \d+)");
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

} // namespace
