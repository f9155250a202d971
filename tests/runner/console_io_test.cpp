// CConsoleIO against real child processes.

#include "support/console_io.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace runner_test;

namespace {

class CRecordingIO : public CConsoleIO {
public:
    std::vector<std::string> chunks;
    std::vector<std::string> answers; // handed out one per Input call
    int inputCalls = 0;

    std::string All() const {
        std::string s;
        for (const auto& c : chunks)
            s += c;
        return s;
    }
    // Polls the way the runner does, until the child has ended.
    void Wait() {
        while (ProcessRunning())
            WaitForActivity(100);
    }

protected:
    void Output(const char* chars, unsigned long count) override { chunks.emplace_back(chars, count); }
    bool Input(char* buffer, unsigned long* count) override {
        ++inputCalls;
        if (answers.empty())
            return false;
        std::string a = answers.front();
        answers.erase(answers.begin());
        a.copy(buffer, a.size());
        *count = a.size();
        return true;
    }
};

bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        i += n;
    }
    return true;
}

} // namespace

TEST(ConsoleIO, EveryChunkArrivesBeforeProcessRunningTurnsFalse) {
    CRecordingIO io;
    ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "interleave", "5000"}));
    io.Wait();
    std::string expected;
    for (int i = 0; i < 5000; ++i)
        expected += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
    EXPECT_EQ(io.All(), expected);
    EXPECT_EQ(io.GetExitCode(), 0u);
    io.TerminateProcess();
}

TEST(ConsoleIO, ExitCodeStartFailureAndOneRunAtATime) {
    CRecordingIO io;
    EXPECT_FALSE(io.RunRedirectedProcess({"/nonexistent/svn"}));
    ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "exit", "42"}));
    EXPECT_FALSE(io.RunRedirectedProcess({CHILD_HELPER, "exit", "0"})) << "still held";
    io.Wait();
    EXPECT_EQ(io.GetExitCode(), 42u);
    EXPECT_FALSE(io.ProcessRunning());
    io.TerminateProcess();
    ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "signal", "15"}));
    io.Wait();
    EXPECT_EQ(io.GetExitCode(), 128u + 15u);
    io.TerminateProcess();
    EXPECT_TRUE(io.chunks.empty());
}

TEST(ConsoleIO, MultiByteCharacterSplitBetweenReadsArrivesWhole) {
    CRecordingIO io;
    // The euro sign's three bytes come in two writes 100 ms apart.
    ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "pieces", "100", "a\\xE2\\x82", "\\xAC b", "\\xF0\\x9F", "\\x98\\x80"}));
    io.Wait();
    io.TerminateProcess();
    EXPECT_EQ(io.All(), "a\xE2\x82\xAC b\xF0\x9F\x98\x80");
    ASSERT_GE(io.chunks.size(), 2u);
    for (const auto& c : io.chunks)
        EXPECT_TRUE(ValidUtf8(c)) << c;
}

TEST(ConsoleIO, StandardInputIsFedThenClosed) {
    {
        CRecordingIO io;
        CConsoleIO::RunOptions options;
        options.input = "first\n";
        io.answers = {"sec", "ond\n"};
        ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "answer", "2"}, options));
        io.Wait();
        io.TerminateProcess();
        EXPECT_EQ(io.All(), "question 0?\nanswer 0: first\nquestion 1?\nanswer 1: second\n");
        EXPECT_EQ(io.GetExitCode(), 0u);
    }
    {
        // Without input the child reads end-of-file at once instead of hanging.
        CRecordingIO io;
        ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "answer", "1"}));
        io.Wait();
        io.TerminateProcess();
        EXPECT_EQ(io.All(), "question 0?\nno answer\n");
        EXPECT_EQ(io.GetExitCode(), 3u);
        EXPECT_EQ(io.inputCalls, 1);
    }
}

TEST(ConsoleIO, TerminateProcessEndsARunningChild) {
    CRecordingIO io;
    ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "sleep", "30000"}));
    EXPECT_TRUE(io.ProcessRunning());
    auto start = std::chrono::steady_clock::now();
    io.TerminateProcess();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(io.ProcessRunning());
    ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "exit", "0"})) << "released";
    io.Wait();
}

TEST(ConsoleIO, ChildLeavingABackgroundProcessStillEnds) {
    CTempDir dir;
    CRecordingIO io;
    ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "background", dir / "pid"}));
    pid_t left = ReadPidFile(dir / "pid");
    CKillOnExit guard(left);
    // The background process keeps the pipe open; the wait must end anyway.
    EXPECT_TRUE(WaitUntil([&] { return !io.ProcessRunning(); }));
    EXPECT_EQ(io.All(), "parent done\n");
    io.TerminateProcess();
}

TEST(ConsoleIO, RunsInTheGivenFolder) {
    CTempDir dir;
    CRecordingIO io;
    CConsoleIO::RunOptions options;
    options.workingFolder = dir.Path();
    ASSERT_TRUE(io.RunRedirectedProcess({CHILD_HELPER, "pwd"}, options));
    io.Wait();
    io.TerminateProcess();
    EXPECT_EQ(io.All(), std::filesystem::canonical(dir.Path()).string() + "\n");
}
