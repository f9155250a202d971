// CRedirectedProcess against real child processes.

#include "frontends/runner/redirected_process.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

using namespace runner_test;

namespace {

class CRecordingProcess : public CRedirectedProcess {
public:
    ~CRecordingProcess() override { Shutdown(); }

    void OnOutput(const char* text, std::size_t count) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunks.emplace_back(text, count);
    }
    bool GetInput(char* buffer, std::size_t& length) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_answers.empty()) {
                std::string a = m_answers.front();
                m_answers.erase(m_answers.begin());
                a.copy(buffer, a.size());
                length = a.size();
                return true;
            }
        }
        return CRedirectedProcess::GetInput(buffer, length);
    }

    void Answer(const std::string& a) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(a);
    }
    std::vector<std::string> Chunks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_chunks;
    }
    std::string All() {
        std::string s;
        for (const auto& c : Chunks())
            s += c;
        return s;
    }
    bool WaitForText(const std::string& text) {
        return WaitUntil([&] { return All() == text; });
    }
    // The front-ends' cycle: poll until the child has ended, then Terminate.
    void RunToEnd() {
        ASSERT_TRUE(WaitUntil([&] { return !IsRunning(); }, 20000));
        Terminate();
        EXPECT_FALSE(IsHeld());
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_chunks;
    std::vector<std::string> m_answers;
};

std::string Helper() { return CRedirectedProcess::QuoteArgument(CHILD_HELPER); }

} // namespace

TEST(RedirectedProcess, StderrAndStdoutArriveInWriteOrder) {
    CRecordingProcess p;
    ASSERT_TRUE(p.Start(Helper() + " interleave 200"));
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
    p.RunToEnd();
    EXPECT_TRUE(p.WaitForText(expected)) << p.All();
    EXPECT_EQ(p.ExitCode(), 0u);
}

TEST(RedirectedProcess, ChunksAreAtMost1024BytesAndHandedOnAsRead) {
    CRecordingProcess p;
    std::string big(3000, 'x');
    // One write of 3000 bytes, then, after a pause, "a\r" and "\nb" separately.
    ASSERT_TRUE(p.Start(Helper() + " pieces 200 " + big + " a\\r \\nb"));
    p.RunToEnd();
    ASSERT_TRUE(p.WaitForText(big + "a\r\nb"));
    auto chunks = p.Chunks();
    for (const auto& c : chunks)
        EXPECT_LE(c.size(), CRedirectedProcess::kChunkSize);
    ASSERT_GE(chunks.size(), 5u);
    EXPECT_EQ(chunks[chunks.size() - 2], "a\r");
    EXPECT_EQ(chunks.back(), "\nb");
}

TEST(RedirectedProcess, SilentChildNeverCallsOnOutput) {
    CRecordingProcess p;
    ASSERT_TRUE(p.Start(Helper() + " exit 3"));
    p.RunToEnd();
    EXPECT_EQ(p.ExitCode(), 3u);
    EXPECT_TRUE(p.Chunks().empty());
}

TEST(RedirectedProcess, SecondStartIsRefusedAndLeavesTheFirstRunAlone) {
    CRecordingProcess p;
    ASSERT_TRUE(p.Start(Helper() + " pieces 300 first second"));
    EXPECT_FALSE(p.Start(Helper() + " args other"));
    EXPECT_TRUE(p.IsRunning());
    p.RunToEnd();
    EXPECT_TRUE(p.WaitForText("firstsecond")) << p.All();
    // Ended but not yet terminated also refuses.
    ASSERT_TRUE(p.Start(Helper() + " exit 0"));
    ASSERT_TRUE(WaitUntil([&] { return !p.IsRunning(); }));
    EXPECT_FALSE(p.Start(Helper() + " exit 0"));
    p.Terminate();
}

TEST(RedirectedProcess, StartAfterAFailedStartTriesAfresh) {
    CRecordingProcess p;
    EXPECT_FALSE(p.Start("/nonexistent/instxml a b"));
    EXPECT_FALSE(p.IsHeld());
    EXPECT_FALSE(p.IsRunning());
    EXPECT_FALSE(p.Start(""));
    ASSERT_TRUE(p.Start(Helper() + " args again"));
    p.RunToEnd();
    EXPECT_TRUE(p.WaitForText("[again]\n"));
}

TEST(RedirectedProcess, TerminateKillsWhatTheChildLeftBehind) {
    CTempDir dir;
    CRecordingProcess p;
    ASSERT_TRUE(p.Start(Helper() + " background " + CRedirectedProcess::QuoteArgument(dir / "pid")));
    pid_t left = ReadPidFile(dir / "pid");
    CKillOnExit guard(left);
    // IsRunning follows the child itself, not what it left behind.
    ASSERT_TRUE(WaitUntil([&] { return !p.IsRunning(); }));
    EXPECT_FALSE(ProcessGone(left));
    p.Terminate();
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(left); }));
    EXPECT_TRUE(p.WaitForText("parent done\n"));
    // The pipe broke, so the output thread has ended and a new run starts.
    ASSERT_TRUE(p.Start(Helper() + " args next"));
    p.RunToEnd();
}

TEST(RedirectedProcess, AnswersFromGetInputReachTheChild) {
    CRecordingProcess p;
    ASSERT_TRUE(p.Start(Helper() + " answer 2"));
    ASSERT_TRUE(p.WaitForText("question 0?\n"));
    p.Answer("yes\n");
    ASSERT_TRUE(p.WaitForText("question 0?\nanswer 0: yes\nquestion 1?\n"));
    p.Answer("no\n");
    p.RunToEnd();
    EXPECT_TRUE(p.WaitForText("question 0?\nanswer 0: yes\nquestion 1?\nanswer 1: no\n"));
    EXPECT_EQ(p.ExitCode(), 0u);
}

TEST(RedirectedProcess, QuotedArgumentsArriveWhole) {
    const std::vector<std::string> args = {"plain", "two words", "with \"quote\"", "/tmp/dir with space/",
                                           "trailing\\", "back\\\\slashes\\\"", "", "tab\there", "@/x/y.xml"};
    std::string line = Helper() + " args";
    std::string expected;
    for (const auto& a : args) {
        line += " " + CRedirectedProcess::QuoteArgument(a);
        expected += "[" + a + "]\n";
    }
    CRecordingProcess p;
    ASSERT_TRUE(p.Start(line));
    p.RunToEnd();
    EXPECT_TRUE(p.WaitForText(expected)) << p.All();
}

TEST(RedirectedProcess, CommandLineSplitting) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\"C:/Program Files/x\" \"@a b.xml\" \"d.dat\" ", {"C:/Program Files/x", "@a b.xml", "d.dat"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"a\\b\\\\c", {"a\\b\\\\c"}},
        {"\"\"", {""}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRedirectedProcess::SplitCommandLine(c.line), c.args) << c.line;
    for (std::string a : {"", "x", "a b", "q\"", "\\", "\\\\\"", "\" \\ \""})
        EXPECT_EQ(CRedirectedProcess::SplitCommandLine(CRedirectedProcess::QuoteArgument(a)),
                  std::vector<std::string>{a})
            << a;
}

namespace {

class CWideRecorder : public CRedirectedProcessW {
public:
    ~CWideRecorder() override { Shutdown(); }
    void OnOutput(const wchar_t* text, std::size_t count) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunks.emplace_back(text, count);
    }
    std::vector<std::wstring> Chunks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_chunks;
    }

private:
    std::mutex m_mutex;
    std::vector<std::wstring> m_chunks;
};

} // namespace

TEST(RedirectedProcessW, CharacterSplitBetweenReadsIsHandedOnWhole) {
    CWideRecorder p;
    std::wstring line = L"\"" + std::wstring(CHILD_HELPER, CHILD_HELPER + std::strlen(CHILD_HELPER)) +
                        L"\" pieces 200 x\\xE2\\x82 \\xAC \\xF0\\x9F\\x98 \\x80 \\xFF";
    ASSERT_TRUE(p.Start(line));
    ASSERT_TRUE(WaitUntil([&] { return !p.IsRunning(); }));
    p.Terminate();
    auto joined = [&] {
        std::wstring all;
        for (const auto& c : p.Chunks())
            all += c;
        return all;
    };
    // A character cut between reads would show as U+FFFD in its place.
    ASSERT_TRUE(WaitUntil([&] { return joined().size() >= 4; }));
    EXPECT_EQ(joined(), L"x\u20AC\U0001F600\uFFFD");
    EXPECT_GE(p.Chunks().size(), 3u) << "the pieces came in separate reads";
}

TEST(RedirectedProcessW, DecodeUtf8) {
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    const Case cases[] = {
        {"abc", L"abc"},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", L"\uFFFD"},             // surrogate
        {"\xE2\x82x", L"\uFFFDx"},                // cut short by an ASCII byte
        {"\x80z", L"\uFFFDz"},                    // stray continuation byte
        {"\xF4\x90\x80\x80", L"\uFFFD"},         // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        std::string carry;
        std::wstring out;
        CRedirectedProcessW::DecodeUtf8(c.bytes.data(), c.bytes.size(), carry, out, true);
        EXPECT_EQ(out, c.text) << c.bytes;
        EXPECT_TRUE(carry.empty());
    }
    // Fed one byte at a time, a four-byte character comes out once, whole.
    std::string carry;
    std::wstring out;
    for (char b : std::string("\xF0\x9F\x98\x80"))
        CRedirectedProcessW::DecodeUtf8(&b, 1, carry, out, false);
    EXPECT_EQ(out, L"\U0001F600");
    // A stream that ends inside a character gives U+FFFD for it.
    out.clear();
    CRedirectedProcessW::DecodeUtf8("\xE2\x82", 2, carry, out, false);
    EXPECT_TRUE(out.empty());
    CRedirectedProcessW::DecodeUtf8(nullptr, 0, carry, out, true);
    EXPECT_EQ(out, L"\uFFFD");
}

namespace {

// Counts output on the heap object; ASan reports any use after destruction.
class CBusyRecorder : public CRedirectedProcess {
public:
    explicit CBusyRecorder(std::atomic<int>& calls) : m_calls(calls) {}
    ~CBusyRecorder() override { Shutdown(); }
    void OnOutput(const char*, std::size_t count) override {
        m_bytes += count;
        ++m_calls;
    }

private:
    std::size_t m_bytes = 0;
    std::atomic<int>& m_calls;
};

} // namespace

TEST(RedirectedProcess, DestroyingDuringARunStopsEverything) {
    CTempDir dir;
    std::atomic<int> calls{0};
    auto* p = new CBusyRecorder(calls);
    std::vector<std::string> argv = {CHILD_HELPER, "pieces", "1"};
    for (int i = 0; i < 5000; ++i)
        argv.push_back("chunk");
    ASSERT_TRUE(p->Start(argv));
    ASSERT_TRUE(WaitUntil([&] { return calls > 10; }));
    delete p;
    int after = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(calls, after) << "no hook call after destruction";

    // A run that left a process behind is ended with the object, too.
    auto* q = new CBusyRecorder(calls);
    ASSERT_TRUE(q->Start(std::vector<std::string>{CHILD_HELPER, "background", dir / "pid"}));
    pid_t left = ReadPidFile(dir / "pid");
    CKillOnExit guard(left);
    delete q;
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(left); }));
}

TEST(RedirectedProcess, BaseDestructorAloneEndsARunWithDefaultHooks) {
    auto start = std::chrono::steady_clock::now();
    {
        CRedirectedProcess p;
        ASSERT_TRUE(p.Start(Helper() + " sleep 30000"));
        EXPECT_TRUE(p.IsRunning());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
