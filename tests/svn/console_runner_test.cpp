// CConsoleRunner: capture, listener, line trace and the wait, on real children.

#include "catsync/svn/console_runner.h"
#include "svn_test_support.h"

#include <gtest/gtest.h>

using svn_test::CTraceCapture;

namespace {

::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new svn_test::CPrivateHome);

// Records every chunk handed to OnOutput, so tests can compare the chunking with the capture
// buffer and the trace.
class CListener : public COutputListener {
public:
    std::vector<std::string> chunks;
    void OnOutput(std::string_view text) override { chunks.emplace_back(text); }
};

// Counts the PumpMessages calls made during a wait.
class CCountingPump : public CMessagePump {
public:
    int calls = 0;
    void PumpMessages() override { ++calls; }
};

// Returns up to count trace lines starting at the first line equal to first, or an empty vector if
// no line matches; for example, with lines x, a, b and first "a", count 3 gives a and b, cut short
// at the end.
std::vector<std::string> TraceOf(const CTraceCapture& trace, const std::string& first, std::size_t count) {
    auto lines = trace.Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == first)
            return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                            lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), i + count)));
    return {};
}

} // namespace

TEST(ConsoleRunner, OneChunkWithCarriageReturnGivesTwoTraceLines) {
    CTraceCapture trace;
    CConsoleRunner runner;
    CListener listener;
    runner.listener = &listener;
    // The helper receives literal backslash sequences; the capture shows they reach the output as
    // a real carriage return and line feed.
    ASSERT_TRUE(runner.RunRedirectedProcess({CHILD_HELPER, "pieces", "0", "a\\r\\nb"}));
    EXPECT_EQ(runner.WaitForExit(false), 0u);
    EXPECT_EQ(runner.CaptureBuffer(), "a\r\nb");
    EXPECT_EQ(listener.chunks, (std::vector<std::string>{"a\r\nb"}));
    // A single chunk holding CR LF is traced as two lines, followed by the exit code line.
    EXPECT_EQ(TraceOf(trace, "a", 3), (std::vector<std::string>{"a", "b", "Command exit code: 0"}));
}

TEST(ConsoleRunner, ALineSplitOverTwoChunksGivesTwoTraceLines) {
    CTraceCapture trace;
    CConsoleRunner runner;
    CListener listener;
    runner.listener = &listener;
    ASSERT_TRUE(runner.RunRedirectedProcess({CHILD_HELPER, "pieces", "300", "a", "b\\n"}));
    runner.WaitForExit(false);
    EXPECT_EQ(runner.CaptureBuffer(), "ab\n");
    // The child's pieces arrive as two separate chunks, while the capture buffer joins them and
    // the trace still shows one line per piece.
    EXPECT_EQ(listener.chunks, (std::vector<std::string>{"a", "b\n"}));
    EXPECT_EQ(TraceOf(trace, "a", 2), (std::vector<std::string>{"a", "b"}));
}

TEST(ConsoleRunner, OutputIsNotTracedWhenMask4IsOff) {
    CTraceCapture trace;
    // Mask 3 clears bit 4, so the child's output is left out of the trace while the exit code line
    // is still written.
    ZntSetTraceMask(3);
    CConsoleRunner runner;
    ASSERT_TRUE(runner.RunRedirectedProcess({CHILD_HELPER, "pieces", "0", "secret-ish output\\n"}));
    EXPECT_EQ(runner.WaitForExit(false), 0u);
    EXPECT_EQ(trace.Text().find("secret-ish"), std::string::npos);
    EXPECT_TRUE(trace.Has("Command exit code: 0"));
}

TEST(ConsoleRunner, WaitForExitReturnsTheCodePumpsOnlyWhenAskedAndReleases) {
    CTraceCapture trace;
    CConsoleRunner runner;
    CCountingPump pump;
    runner.messagePump = &pump;
    ASSERT_TRUE(runner.RunRedirectedProcess({CHILD_HELPER, "sleep", "350"}));
    EXPECT_EQ(runner.WaitForExit(false), 0u);
    // Waiting with false never calls the pump.
    EXPECT_EQ(pump.calls, 0);

    // Starting a second process on the same runner works because the earlier wait released the
    // first one.
    ASSERT_TRUE(runner.RunRedirectedProcess({CHILD_HELPER, "pieces", "350", "x", "y"})) << "released by the wait";
    EXPECT_EQ(runner.WaitForExit(true), 0u);
    // Waiting with true pumps repeatedly while the child is still running.
    EXPECT_GE(pump.calls, 3);

    ASSERT_TRUE(runner.RunRedirectedProcess({CHILD_HELPER, "exit", "5"}));
    // The child's exit code comes back unchanged as the wait's unsigned result.
    EXPECT_EQ(runner.WaitForExit(true), 5u);
    EXPECT_TRUE(trace.Has("Command exit code: 5"));
    // The capture buffer holds what printed since each command started; the
    // runner itself keeps appending, SVNClient empties it per command.
    EXPECT_EQ(runner.CaptureBuffer(), "xy");
}
