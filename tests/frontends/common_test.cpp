// The pieces the three front-ends share: output text rules, the batching sink
// and its Qt pump, the bare-name program search and the prompt seam.
#include "front_end_test_support.h"

#include "frontends/common/front_end_text.h"
#include "frontends/common/log_sink.h"

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace frontends;
using namespace fetest;

TEST(FrontEndText, LogTextDropsCarriageReturnsAndKeepsLineFeeds) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\nb", "a\nb"},
        {"lone\rcr", "lonecr"},
        {"\r", ""},
        {"\n", "\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToLogText(c.in), c.out) << c.in;
    // A CR at the end of one read and the LF at the start of the next.
    EXPECT_EQ(ToLogText("line\r") + ToLogText("\nnext"), "line\nnext");
}

TEST(FrontEndText, WideOutputBecomesUtf8WithoutCarriageReturns) {
    const std::wstring wide = L"D\u00fcse \u20ac\r\n\U0001F600";
    EXPECT_EQ(WideToLogText(wide.data(), wide.size()), "D\xC3\xBCse \xE2\x82\xAC\n\xF0\x9F\x98\x80");
}

TEST(FrontEndText, CompleteUtf8LengthHoldsBackACutCharacter) {
    const struct {
        std::string bytes;
        std::size_t whole;
    } cases[] = {
        {"abc", 3},      {"ab\xC3", 2},        {"ab\xC3\xBC", 4},
        {"\xE2\x82", 0}, {"x\xE2\x82\xAC", 4}, {"x\xF0\x9F\x98", 1},
        {"\x80\x80", 2}, // stray continuation bytes: nothing to wait for
        {"a\xFF", 2},    // invalid lead byte: passed on
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompleteUtf8Length(c.bytes), c.whole) << testing::PrintToString(c.bytes);
}

TEST(FrontEndText, TrimWhiteSpace) {
    EXPECT_EQ(TrimWhiteSpace("  \"a b\"  \t\n"), "\"a b\"");
    EXPECT_EQ(TrimWhiteSpace(" \t "), "");
    EXPECT_EQ(TrimWhiteSpace("x"), "x");
}

TEST(LogSink, NotifiesOncePerBatchAndTakesInBoundedPieces) {
    CLogSink sink;
    int notified = 0;
    sink.SetNotifier([&] { ++notified; });
    sink.Append("one ");
    sink.Append("two ");
    sink.Append("three");
    EXPECT_EQ(notified, 1);
    bool more = false;
    EXPECT_EQ(sink.Take(4, more), "one ");
    EXPECT_TRUE(more);
    sink.Append("!");
    EXPECT_EQ(notified, 1) << "no second post while the reader still has to come back";
    EXPECT_EQ(sink.Take(100, more), "two three!");
    EXPECT_FALSE(more);
    sink.Append("again");
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(sink.TakeAll(), "again");
}

TEST(LogSink, WriterWaitsAtHighWaterUntilDrainedOrClosed) {
    CLogSink sink(8);
    std::atomic<int> written{0};
    sink.Append("12345678"); // at the mark
    std::thread writer([&] {
        sink.Append("more");
        ++written;
        sink.Append("12345678");
        sink.Append("blocked until close");
        ++written;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(written.load(), 0) << "the writer must wait for the reader";
    EXPECT_EQ(sink.TakeAll(), "12345678");
    while (written.load() == 0)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(written.load(), 1);
    sink.Close();
    writer.join();
    EXPECT_EQ(written.load(), 2);
    sink.Append("after close");
    EXPECT_EQ(sink.TakeAll(), "");
}

TEST(LogSink, DropsAllButTheLastLinesOnlyWhenThatManyLinesWait) {
    CLogSink sink;
    sink.Append("one\ntwo\nthr");
    EXPECT_EQ(sink.DropAllButLastLines(3), 0u) << "two line ends wait: nothing to drop";
    sink.Append("ee\nfour");
    bool more = false;
    EXPECT_EQ(sink.Take(4, more), "one\n") << "taken from the front, as before";
    EXPECT_EQ(sink.DropAllButLastLines(3), 0u) << "the taken line end no longer counts";
    sink.Append("\n");
    EXPECT_EQ(sink.DropAllButLastLines(3), 4u) << "'two\n': up to the third line end from the end";
    EXPECT_EQ(sink.TakeAll(), "three\nfour\n");
    sink.Append("a\nb\n");
    EXPECT_EQ(sink.DropAllButLastLines(1), 4u);
    EXPECT_EQ(sink.Take(100, more), "");
    EXPECT_FALSE(more);
    sink.Append("x");
    EXPECT_EQ(sink.DropAllButLastLines(1), 0u);
    EXPECT_EQ(sink.TakeAll(), "x");
}

class BareProgramSearch : public CFrontEndTest {
  protected:
    fs::path MakeProgram(const fs::path& folder, const std::string& marker) {
        fs::create_directories(folder);
        const fs::path program = folder / "expgen";
        WriteFile(program, "#!/bin/sh\necho " + marker + "\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }
};

TEST_F(BareProgramSearch, OwnFolderFirstThenAbsolutePathEntriesNeverTheCurrentFolder) {
    const fs::path own = m_tmp / "own";
    const fs::path onPath = m_tmp / "bin";
    const fs::path current = m_tmp / "cwd";
    fs::create_directories(own);
    MakeProgram(onPath, "path");
    MakeProgram(current, "planted");
    fs::current_path(current);
    // Empty, "." and relative entries all name the current folder.
    m_env.Set("PATH", ":.:cwd:" + onPath.string());
    EXPECT_EQ(FindBareProgram("expgen", own.string()), (onPath / "expgen").string());
    MakeProgram(own, "own");
    EXPECT_EQ(FindBareProgram("expgen", own.string()), (own / "expgen").string());
    m_env.Set("PATH", ":.");
    fs::remove(own / "expgen");
    EXPECT_EQ(FindBareProgram("expgen", own.string()), "");
    // A file without the run bit is no program.
    const fs::path plain = MakeProgram(own, "plain");
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(FindBareProgram("expgen", own.string()), "");
    EXPECT_EQ(FindBareProgram("sub/expgen", own.string()), "");
}

class LogPump : public CFrontEndTest {};

TEST_F(LogPump, OutputFromAnotherThreadArrivesWholeAndAlwaysAtTheEnd) {
    QPlainTextEdit log;
    CLogSink sink(1024);
    auto* pump = new CQtLogPump(sink, &log);
    log.setPlainText("start\n");
    // The user put the caret at the top; output still goes to the end.
    QTextCursor top(log.document());
    top.movePosition(QTextCursor::Start);
    log.setTextCursor(top);

    const std::string piece = "D\xC3\xBCse \xE2\x82\xAC\n";
    std::string expected = "start\n";
    std::thread writer([&] {
        // Byte by byte, so characters are cut between appends.
        for (int i = 0; i < 200; ++i)
            for (char c : piece)
                sink.Append(std::string(1, c));
    });
    for (int i = 0; i < 200; ++i)
        expected += piece;
    const QString wanted = QString::fromUtf8(expected.data(), static_cast<qsizetype>(expected.size()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.toPlainText() == wanted; }, 10000));
    writer.join();
    pump->Drain();
    EXPECT_EQ(log.toPlainText().toStdString(), expected);
    EXPECT_EQ(log.textCursor().position(), log.document()->characterCount() - 1);
    delete pump;
    EXPECT_TRUE(sink.IsClosed());
}

TEST_F(LogPump, KeepsTheNewestLinesUpToItsLimit) {
    QPlainTextEdit log;
    CLogSink sink;
    CQtLogPump pump(sink, &log);
    const int lines = CQtLogPump::kMaxLines + 2500;
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += "line " + std::to_string(i) + "\n";
    // In pieces that cut lines, as a converter's output arrives.
    for (std::size_t at = 0; at < text.size(); at += 1000)
        sink.Append(std::string_view(text).substr(at, 1000));
    pump.Drain();
    EXPECT_LE(log.document()->blockCount(), CQtLogPump::kMaxLines);
    const QString shown = log.toPlainText();
    EXPECT_TRUE(shown.endsWith(QString("line %1\n").arg(lines))) << "the newest line is kept";
    EXPECT_FALSE(shown.contains("line 2500\n")) << "the oldest lines went";
    EXPECT_TRUE(shown.contains(QString("line %1\n").arg(lines - CQtLogPump::kMaxLines + 2)));
}

// The log shows exactly the newest kMaxLines lines of everything written,
// whether the output waited in one flood (the older text is skipped unread) or
// came in pieces the log took one by one (the oldest lines are removed).
TEST_F(LogPump, ShowsExactlyTheNewestLinesWhetherFloodedOrFedInPieces) {
    const int limit = CQtLogPump::kMaxLines;
    // A cut character waits in the pump when the flood arrives: it belongs to
    // the skipped text and must not reappear in front of the kept lines.
    const std::string head = "first \xC3\xBC\nsecond \xC3";
    std::string body = "\xBC\n";
    for (int i = 1; i <= limit + 700; ++i)
        body += "line \xE2\x82\xAC " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n");
    body += "unfinished";
    const std::string all = head + body;
    // Expected: the last kMaxLines blocks, line ends as the log shows them.
    std::string plain;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!(all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n'))
            plain += all[i];
    std::size_t cut = plain.size();
    for (int found = 0; found < limit; ++found)
        cut = plain.rfind('\n', cut - 1);
    const QString expected = QString::fromUtf8(plain.substr(cut + 1));

    for (const bool flood : {true, false}) {
        SCOPED_TRACE(flood ? "flood" : "pieces");
        QPlainTextEdit log;
        CLogSink sink;
        CQtLogPump pump(sink, &log);
        sink.Append(head);
        pump.Drain();
        if (flood) {
            sink.Append(body);
            pump.Drain();
        } else {
            for (std::size_t at = 0; at < body.size(); at += 5000) {
                sink.Append(std::string_view(body).substr(at, 5000));
                pump.Drain();
            }
        }
        EXPECT_EQ(log.document()->blockCount(), limit);
        EXPECT_TRUE(log.toPlainText() == expected) << log.toPlainText().left(80).toStdString();
        EXPECT_EQ(pump.TakenBytes(), all.size());
        EXPECT_FALSE(log.document()->isUndoRedoEnabled());
        EXPECT_EQ(log.textCursor().position(), log.document()->characterCount() - 1);
    }
}

TEST_F(LogPump, PromptSeamRecordsBoxesAndAnswersChoosers) {
    CUserPrompts::ShowError(nullptr, "caption", "text");
    CUserPrompts::QueueChoice(QString("/x/y.dat"));
    CUserPrompts::QueueChoice(std::nullopt);
    EXPECT_EQ(CUserPrompts::ChooseFile(nullptr, "Dat Files (*.dat)", CUserPrompts::EFileMode::ExistingFile),
              std::optional<QString>("/x/y.dat"));
    EXPECT_EQ(CUserPrompts::ChooseFolder(nullptr), std::nullopt);
    EXPECT_EQ(CUserPrompts::ChooseFolder(nullptr), std::nullopt) << "an unexpected chooser cancels";
    const auto messages = CUserPrompts::TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "caption");
    const auto requests = CUserPrompts::TakeChooserRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].filter, "Dat Files (*.dat)");
    EXPECT_EQ(requests[1].mode, CUserPrompts::EFileMode::Folder);
}
