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

std::string Helper() {
    return CRedirectedProcess::QuoteArgument(CHILD_HELPER);
}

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
    const std::vector<std::string> args = {
        "plain", "two words", "with \"quote\"", "/tmp/dir with space/", "trailing\\", "back\\\\slashes\\\"",
        "",      "tab\there", "@/x/y.xml"};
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
    // A character cut between reads would show as two 8-bit characters in its
    // place; the last byte is no UTF-8, so it is read in the locale's code set
    // (Windows-1252 under a UTF-8 or plain C locale).
    ASSERT_TRUE(WaitUntil([&] { return joined().size() >= 4; }));
    EXPECT_EQ(joined(), L"x\u20AC\U0001F600\u00FF");
    EXPECT_GE(p.Chunks().size(), 3u) << "the pieces came in separate reads";
}

TEST(RedirectedProcessW, DecodeUtf8) {
    // What is not UTF-8 is read byte by byte as Windows-1252 (the table of a
    // UTF-8 locale), so Latin-1 and Windows output shows its letters.
    const auto table = CRedirectedProcessW::MakeEightBitTable("UTF-8");
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    const Case cases[] = {
        {"abc", L"abc"},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {"D\xFCse caf\xE9", L"D\u00FCse caf\u00E9"},                   // Latin-1 letters
        {"it\x92s \x93x\x94 \x80", L"it\u2019s \u201Cx\u201D \u20AC"}, // Windows punctuation
        {"\xC0\xAF", L"\u00C0\u00AF"},                                 // overlong
        {"\xED\xA0\x80", L"\u00ED\u00A0\u20AC"},                       // surrogate
        {"\xE2\x82x", L"\u00E2\u201Ax"},                               // cut short by an ASCII byte
        {"\x81z", L"\u0081z"},                                         // unassigned in Windows-1252
    };
    for (const auto& c : cases) {
        std::string carry;
        std::wstring out;
        CRedirectedProcessW::DecodeUtf8(c.bytes.data(), c.bytes.size(), carry, out, true, &table);
        EXPECT_EQ(out, c.text) << c.bytes;
        EXPECT_TRUE(carry.empty());
    }
    // Fed one byte at a time, a four-byte character comes out once, whole.
    std::string carry;
    std::wstring out;
    for (char b : std::string("\xF0\x9F\x98\x80"))
        CRedirectedProcessW::DecodeUtf8(&b, 1, carry, out, false, &table);
    EXPECT_EQ(out, L"\U0001F600");
    // A stream that ends inside a character gives its bytes as 8-bit characters.
    out.clear();
    CRedirectedProcessW::DecodeUtf8("\xE2\x82", 2, carry, out, false, &table);
    EXPECT_TRUE(out.empty());
    CRedirectedProcessW::DecodeUtf8(nullptr, 0, carry, out, true, &table);
    EXPECT_EQ(out, L"\u00E2\u201A");
}

TEST(RedirectedProcessW, EightBitTableFollowsTheLocalesCodeSet) {
    for (const char* utf8OrAscii : {"UTF-8", "utf8", "ANSI_X3.4-1968", "", "NO-SUCH-CODE-SET"}) {
        const auto table = CRedirectedProcessW::MakeEightBitTable(utf8OrAscii);
        EXPECT_EQ(table[0x92 - 0x80], U'\u2019') << utf8OrAscii;
        EXPECT_EQ(table[0xE9 - 0x80], U'\u00E9') << utf8OrAscii;
    }
    const auto cyrillic = CRedirectedProcessW::MakeEightBitTable("ISO-8859-5");
    EXPECT_EQ(cyrillic[0xD0 - 0x80], U'\u0430');
    const auto latin9 = CRedirectedProcessW::MakeEightBitTable("ISO-8859-15");
    EXPECT_EQ(latin9[0xA4 - 0x80], U'\u20AC');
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
