// The spawn primitive against real child processes.

#include "platform/child_process.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using platform::CChildProcess;
using namespace runner_test;

namespace {

std::string ReadAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

int WaitEnded(CChildProcess& child) {
    int code = -1;
    EXPECT_TRUE(WaitUntil([&] { return child.HasEnded(&code); }));
    return code;
}

} // namespace

TEST(ChildProcess, StdoutAndStderrShareOnePipeInWriteOrder) {
    CChildProcess child;
    ASSERT_TRUE(child.Spawn({CHILD_HELPER, "interleave", "3"}));
    EXPECT_EQ(ReadAll(child.OutputFd()), "out 0\nerr 0\nout 1\nerr 1\nout 2\nerr 2\n");
    EXPECT_EQ(WaitEnded(child), 0);
    child.Release();
    EXPECT_FALSE(child.Held());
}

TEST(ChildProcess, ExitCodesAndSignals) {
    struct Case {
        std::vector<std::string> argv;
        int code;
    };
    for (const Case& c : {Case{{CHILD_HELPER, "exit", "0"}, 0}, Case{{CHILD_HELPER, "exit", "7"}, 7},
                          Case{{CHILD_HELPER, "exit", "255"}, 255}, Case{{CHILD_HELPER, "signal", "9"}, 128 + 9}}) {
        CChildProcess child;
        ASSERT_TRUE(child.Spawn(c.argv));
        EXPECT_EQ(WaitEnded(child), c.code) << c.argv[1] << " " << c.argv[2];
        child.Release();
    }
}

TEST(ChildProcess, HasEndedDoesNotBlockAndKillEndsTheChild) {
    CChildProcess child;
    ASSERT_TRUE(child.Spawn({CHILD_HELPER, "sleep", "20000"}));
    EXPECT_FALSE(child.HasEnded());
    EXPECT_TRUE(child.KillGroup(SIGKILL));
    EXPECT_EQ(WaitEnded(child), 128 + SIGKILL);
    child.Release();
}

TEST(ChildProcess, ProgramThatCannotStartGivesFalseAndHoldsNothing) {
    CChildProcess child;
    std::string error;
    EXPECT_FALSE(child.Spawn({"/nonexistent/program"}, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(child.Held());
    EXPECT_EQ(child.OutputFd(), -1);
    EXPECT_FALSE(child.Spawn({}));
    // The same object starts a good program afterwards.
    ASSERT_TRUE(child.Spawn({CHILD_HELPER, "exit", "0"}));
    EXPECT_FALSE(child.Spawn({CHILD_HELPER, "exit", "0"})) << "one child at a time";
    WaitEnded(child);
}

TEST(ChildProcess, ChildLeadsItsOwnGroupAndKillGroupReachesWhatItLeftBehind) {
    CTempDir dir;
    CChildProcess child;
    ASSERT_TRUE(child.Spawn({CHILD_HELPER, "background", dir / "pid"}));
    EXPECT_EQ(::getpgid(child.Pid()), child.Pid());
    EXPECT_NE(::getpgid(child.Pid()), ::getpgid(0));
    pid_t left = ReadPidFile(dir / "pid");
    ASSERT_GT(left, 0);
    CKillOnExit guard(left);
    EXPECT_EQ(WaitEnded(child), 0);
    EXPECT_FALSE(ProcessGone(left));
    EXPECT_EQ(::getpgid(left), child.Pid());
    EXPECT_TRUE(child.KillGroup(SIGKILL));
    child.Release();
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(left); }));
    // With every writer gone the pipe reports its end.
    EXPECT_EQ(ReadAll(child.OutputFd()), "parent done\n");
}

TEST(ChildProcess, ChildGetsOnlyItsThreeStandardDescriptors) {
    int leaked = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(leaked, 0);
    CChildProcess child;
    ASSERT_TRUE(child.Spawn({"ls", "/proc/self/fd"}));
    std::string listing = ReadAll(child.OutputFd());
    ::close(leaked);
    EXPECT_EQ(WaitEnded(child), 0);
    // 3 is the folder ls itself opens to list it.
    EXPECT_EQ(listing, "0\n1\n2\n3\n");
}

TEST(ChildProcess, WorkingFolderEnvironmentAndStandardInput) {
    CTempDir dir;
    {
        CChildProcess child;
        platform::ChildSpawnOptions options;
        options.workingFolder = dir.Path();
        ASSERT_TRUE(child.Spawn({CHILD_HELPER, "pwd"}, options));
        EXPECT_EQ(ReadAll(child.OutputFd()), std::filesystem::canonical(dir.Path()).string() + "\n");
        WaitEnded(child);
    }
    {
        // A relative program path is taken from our folder, not the child's.
        std::filesystem::path helper(CHILD_HELPER);
        std::string cwd = std::filesystem::current_path();
        std::filesystem::current_path(helper.parent_path().parent_path());
        CChildProcess child;
        platform::ChildSpawnOptions options;
        options.workingFolder = dir.Path();
        bool started = child.Spawn({(helper.parent_path().filename() / helper.filename()).string(), "pwd"}, options);
        std::filesystem::current_path(cwd);
        ASSERT_TRUE(started);
        EXPECT_EQ(ReadAll(child.OutputFd()), std::filesystem::canonical(dir.Path()).string() + "\n");
        WaitEnded(child);
    }
    {
        CChildProcess child;
        platform::ChildSpawnOptions options;
        options.environment = std::vector<std::string>{"ONLY=this one"};
        ASSERT_TRUE(child.Spawn({"/usr/bin/env"}, options));
        EXPECT_EQ(ReadAll(child.OutputFd()), "ONLY=this one\n");
        WaitEnded(child);
    }
    {
        CChildProcess child;
        ASSERT_TRUE(child.Spawn({CHILD_HELPER, "cat"}));
        EXPECT_TRUE(platform::WritePipeAll(child.InputFd(), "hello", 5));
        child.CloseInput();
        EXPECT_EQ(ReadAll(child.OutputFd()), "hello");
        EXPECT_EQ(WaitEnded(child), 0);
    }
}

TEST(ChildProcess, WritingToAGoneReaderFailsWithoutSigpipe) {
    CChildProcess child;
    ASSERT_TRUE(child.Spawn({CHILD_HELPER, "sleep", "20000"}));
    EXPECT_TRUE(platform::WritePipeAll(child.InputFd(), "", 0)) << "probe while the reader lives";
    child.KillGroup(SIGKILL);
    WaitEnded(child);
    // Our process would die of SIGPIPE here if it were not kept back.
    EXPECT_FALSE(platform::WritePipeAll(child.InputFd(), "x", 1));
    EXPECT_FALSE(platform::WritePipeAll(child.InputFd(), "", 0)) << "the probe sees the reader gone";
    ::fcntl(child.InputFd(), F_SETFL, O_NONBLOCK);
    EXPECT_EQ(platform::WritePipeSome(child.InputFd(), "x", 1), -1);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}
