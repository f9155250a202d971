#include "drivepick/drivepick_core.h"
#include "drivepick/drivepick_texts.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

using namespace drivepick;
using namespace drivepick::test;

namespace {

// A drive behind the scripted link: answers the requests the procedure makes
// and records what it was asked, in a short form ("read", "w558=2",
// "mem A8020000", "svc9", "svc7=3").
struct CScriptedDrive {
    int series = 4;
    bool blankFirst = false;
    bool blankSecond = false;
    std::optional<int> pending;
    std::map<std::string, int> answeredFirst; // request kind -> frames answered before `silent` applies
    std::map<std::string, int> silent;     // request kind -> frames left unanswered (-1: all)
    std::optional<std::array<std::uint8_t, 16>> memory; // what a memory read gives, when set
    std::map<std::string, int> crcErrors;  // request kind -> replies sent with a broken CRC
    std::map<std::string, std::uint8_t> exceptionCode; // request kind -> exception reply
    std::vector<std::string> seen;
    std::vector<int> slaves;

    static std::string KindOf(const Bytes& f)
    {
        std::string d = DescribeRequest(f);
        return d.substr(0, std::min(d.find('='), d.find(' ')));
    }

    static bool Take(std::map<std::string, int>& m, const std::string& kind)
    {
        auto it = m.find(kind);
        if (it == m.end() || it->second == 0)
            return false;
        if (it->second > 0)
            --it->second;
        return true;
    }

    std::optional<Bytes> Answer(const Bytes& f)
    {
        const std::string kind = KindOf(f);
        slaves.push_back(f[0]);
        seen.push_back(DescribeRequest(f));
        if (auto e = exceptionCode.find(kind); e != exceptionCode.end())
            return WithCrc({f[0], static_cast<std::uint8_t>(f[1] | 0x80), e->second});
        if (!Take(answeredFirst, kind) && Take(silent, kind))
            return std::nullopt;

        Bytes r;
        if (kind == "read") {
            r = {f[0], 0x03, 0x02, static_cast<std::uint8_t>(series >> 8), static_cast<std::uint8_t>(series)};
        } else if (kind[0] == 'w') {
            r.assign(f.begin(), f.begin() + 6);
            if (kind == "w582" && pending) {
                series = *pending;
                pending.reset();
            }
        } else if (kind == "mem") {
            const bool first = f[7] == 0x02;
            const bool blank = first ? blankFirst : blankSecond;
            r = {f[0], 0x64, 0x02, 17};
            for (int i = 0; i < 16; ++i)
                r.push_back(memory ? (*memory)[i] : blank ? 0xFF : static_cast<std::uint8_t>(0x10 + i));
            r.push_back(0xAA);
        } else {
            if (kind == "svc7")
                pending = f[17];
            r.assign(f.begin(), f.end() - 2);
            r[4] = 0x00; // status in place of the sub-function
        }
        r = WithCrc(r);
        if (Take(crcErrors, kind))
            r.back() ^= 0xFF;
        return r;
    }

    long Count(const std::string& prefix) const
    {
        return std::count_if(seen.begin(), seen.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
};

struct ProcedureFixture : ::testing::Test {
    CScriptedDrive drive;
    CScriptedFactory scripted{[this](const Bytes& f) { return drive.Answer(f); }};
    COpenLatch latch;
    CRecordingHost host;
    CFakeClock clock;
    CDrivePickCore core{host, clock, scripted.factory, latch};
    std::vector<std::string> linkBoxes;

    void SetUp() override
    {
        core.Link().SetMessageBox([this](const std::string& t) { linkBoxes.push_back(t); });
    }

    void Connect()
    {
        core.ConnectDrive();
        ASSERT_TRUE(core.Connected());
        drive.seen.clear();
        drive.slaves.clear();
        host.events.clear();
        host.progress.clear();
        clock.sleeps.clear();
        clock.now = 0;
        host.dispatches = 0;
    }

    std::vector<int> FullProgress() const
    {
        std::vector<int> p{0, 0, 5, 10, 15, 20, 25, 30, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
        return p;
    }
};

} // namespace

TEST_F(ProcedureFixture, ConnectReadsTheCodeChecksTheChannelAndShowsTheName)
{
    host.controls.port = 2;
    host.controls.address = 1;
    core.ConnectDrive();
    EXPECT_TRUE(core.Connected());
    EXPECT_EQ(core.SeriesCode(), 4u);
    EXPECT_EQ(drive.seen, (std::vector<std::string>{"read", "svc9", "read"}));
    EXPECT_EQ(scripted.record->openTexts.back(), "COM:2,38400,N,8,1");
    ASSERT_FALSE(host.refreshes.empty());
    const CDriveDisplay& d = host.refreshes.back();
    EXPECT_TRUE(d.connected);
    EXPECT_EQ(d.ledText, "LF40 BR4" + std::string(13, ' '));
    EXPECT_EQ(d.litColour, (CRgb{0, 255, 50}));
    EXPECT_EQ(d.unlitColour, (CRgb{0, 103, 30}));

    // Pressed again, it disconnects.
    core.ConnectDrive();
    EXPECT_FALSE(core.Connected());
    EXPECT_EQ(core.SeriesCode(), 0u);
    EXPECT_FALSE(core.Link().IsOpen());
    EXPECT_EQ(host.refreshes.back().litColour, (CRgb{255, 60, 0}));
    EXPECT_EQ(host.refreshes.back().unlitColour, (CRgb{103, 30, 0}));
}

TEST_F(ProcedureFixture, ConnectToASilentDriveTriesFiveTimesThenReportsTheLink)
{
    drive.silent["read"] = -1;
    core.ConnectDrive();
    EXPECT_FALSE(core.Connected());
    EXPECT_FALSE(core.Link().IsOpen());
    EXPECT_EQ(drive.Count("read"), 5);
    EXPECT_EQ(host.Messages(), std::vector<std::string>{"msg 0 error"});
    EXPECT_EQ(host.events.back(), "refresh not connected");
}

TEST_F(ProcedureFixture, RetriesStopAtTheFirstGoodReply)
{
    drive.crcErrors["read"] = 4;
    core.ConnectDrive();
    EXPECT_TRUE(core.Connected());
    EXPECT_EQ(drive.Count("read"), 6); // 4 broken + 1 good, then the second read
}

TEST_F(ProcedureFixture, AMissingComponentShowsItsBoxThenMessageOne)
{
    scripted.factory.Unregister(kFieldLinkProgId);
    core.ConnectDrive();
    EXPECT_EQ(linkBoxes, std::vector<std::string>{"FieldLink.FieldLink2 component not found"});
    EXPECT_EQ(host.Messages(), std::vector<std::string>{"msg 1 error"});
    EXPECT_FALSE(core.Connected());
}

TEST_F(ProcedureFixture, ARefusedPortFailsEveryLaterConnectAtOnce)
{
    scripted.failOpen = true;
    core.ConnectDrive();
    scripted.failOpen = false;
    core.ConnectDrive();
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"msg 1 error", "msg 1 error"}));
    EXPECT_EQ(scripted.record->created, 1);
    EXPECT_FALSE(core.Connected());
}

TEST_F(ProcedureFixture, AsyFromBR4WritesAC4AndTheApplicationWithEveryStepAndWait)
{
    Connect();
    host.application = 2;
    host.controls.language = 2; // the language list is read by the command
    EXPECT_EQ(core.OnAsy(), kResultOk);

    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 9 info"}));
    EXPECT_EQ(drive.seen, (std::vector<std::string>{
                              "read", "mem A8020000", "svc7=3", "w582=1",          // series write and restart
                              "svc9", "read",                                      // after the reconnect
                              "w558=2", "w550=1", "w582=1", "svc9",                // application, save, restart
                              "w580=1", "w550=1", "w582=1", "svc9", "read"}));     // defaults, save, restart
    EXPECT_EQ(host.progress, FullProgress());
    EXPECT_EQ(core.SeriesCode(), 3u);
    EXPECT_TRUE(core.Connected());
    EXPECT_EQ(core.Language(), 2);
    EXPECT_EQ(core.StepText(), StepName(2, kStepEnd));
    EXPECT_EQ(core.ApplicationText(), ApplicationName(2, 2));

    // Steps 0, 1, 2, 3, 4, 5, 6 (10 x 100 ms), applications 0 and 2 (10 x 50 ms),
    // three restarts (10 x 1 s), one message dispatched after each pause.
    EXPECT_EQ(clock.now, 7 * 1000 + 2 * 500 + 3 * 10000);
    EXPECT_EQ(host.dispatches, 7 * 10 + 2 * 10 + 3 * 10);
    std::vector<std::string> shown;
    for (const auto& e : host.events)
        if (e.rfind("step", 0) == 0 || e.rfind("appl", 0) == 0)
            shown.push_back(e);
    EXPECT_EQ(shown, (std::vector<std::string>{"step 0", "step 1", "appl 0", "appl 2", "step 2", "step 3",
                                               "step 4", "step 5", "step 6"}));
    EXPECT_EQ(host.refreshes.back().ledText, "LF40 AC4" + std::string(13, ' '));
}

TEST_F(ProcedureFixture, TheLinkIsReopenedWithSlaveAddressOneAfterTheSeriesWrite)
{
    host.controls.address = 7;
    host.controls.port = 3;
    host.controls.baudRate = 19200;
    host.controls.parity = kParityEven;
    Connect();
    EXPECT_EQ(core.OnAsy(), kResultOk);

    const auto restart = std::find(drive.seen.begin(), drive.seen.end(), "w582=1") - drive.seen.begin();
    for (long i = 0; i <= restart; ++i)
        EXPECT_EQ(drive.slaves[i], 7) << drive.seen[i];
    for (std::size_t i = restart + 1; i < drive.slaves.size(); ++i)
        EXPECT_EQ(drive.slaves[i], 1) << drive.seen[i];
    // Port kept, parity none, baud rate untouched by the reconnect text.
    EXPECT_EQ(scripted.record->openTexts.back(), "COM:3,19200,N,8,1");
    const auto parse = std::find(host.events.begin(), host.events.end(), "parse Modbus:1,1000,M#COM:1;38400,N,8,1");
    ASSERT_NE(parse, host.events.end());
    EXPECT_EQ(*(parse + 1), "settings to controls");
    EXPECT_EQ(*(parse + 2), "controls to settings");
    EXPECT_EQ(host.controls.address, 1);
}

TEST_F(ProcedureFixture, SynFindsTheDriveAlreadyAtItsTargetAndNoWritesNothing)
{
    Connect();
    host.answers = {true, false};
    EXPECT_EQ(core.OnSyn(), kResultOk);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 3", "ask 4", "msg 9 info"}));
    EXPECT_EQ(drive.seen, (std::vector<std::string>{"read", "read"}));
    EXPECT_FALSE(core.Confirmed());
    EXPECT_EQ(core.SeriesCode(), 4u);
    EXPECT_TRUE(core.Connected());
}

TEST_F(ProcedureFixture, SynAtTargetAnsweredYesChecksTheSecondArea)
{
    Connect();
    EXPECT_EQ(core.OnSyn(), kResultOk);
    EXPECT_EQ(drive.seen[1], "mem A8220000");
    EXPECT_EQ(drive.seen[2], "svc7=4");
}

TEST_F(ProcedureFixture, TargetsOfACodeWithoutName)
{
    drive.series = 17;
    core.ConnectDrive();
    EXPECT_EQ(host.refreshes.back().ledText, MessageText(0, kMsgUnknownSeries));
    drive.seen.clear();
    EXPECT_EQ(core.OnAsy(), kResultOk);
    EXPECT_EQ(drive.seen[1], "mem A8020000");
    EXPECT_EQ(drive.seen[2], "svc7=1");

    EXPECT_EQ(SelectionTarget(17, 0), 1);
    EXPECT_EQ(SelectionTarget(17, 1), 2);
    EXPECT_EQ(SelectionTarget(4, 0), 3);
    EXPECT_EQ(SelectionTarget(22, 1), 23);
    EXPECT_EQ(SelectionTarget(0, 1), 2);
    EXPECT_EQ(FirmwareArea(24), kFirmwareAreaFirst);
    EXPECT_EQ(FirmwareArea(25), kFirmwareAreaSecond);
}

TEST_F(ProcedureFixture, ABlankFirmwareAreaStopsBeforeAnyWrite)
{
    drive.blankFirst = true;
    Connect();
    EXPECT_EQ(core.OnAsy(), 2);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 12 error", "msg 10 error"}));
    EXPECT_EQ(drive.seen, (std::vector<std::string>{"read", "mem A8020000"}));
    EXPECT_EQ(core.SeriesCode(), 0u);
    EXPECT_TRUE(core.Link().IsOpen());
    EXPECT_EQ(host.refreshes.back().ledText, MessageText(0, kMsgUnknownSeries));
    EXPECT_EQ(host.progress, (std::vector<int>{0, 0, 5, 10, 15, 20, 25, 30, 50, 100}));
}

TEST_F(ProcedureFixture, AnUnreadableFirmwareAreaCountsAsMissing)
{
    drive.silent["mem"] = -1;
    Connect();
    EXPECT_EQ(core.OnAsy(), 2);
    EXPECT_EQ(drive.Count("mem"), 5);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 12 error", "msg 10 error"}));
}

TEST_F(ProcedureFixture, NoToTheFirstQuestionAsksAndWritesNothing)
{
    Connect();
    host.answers = {false};
    EXPECT_EQ(core.OnAsy(), kResultOk);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 9 info"}));
    EXPECT_TRUE(drive.seen.empty());
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "choose application"), 0);
    EXPECT_EQ(host.progress, (std::vector<int>{0, 0, 100}));
    EXPECT_EQ(core.StepText(), StepName(0, kStepEnd));
}

TEST_F(ProcedureFixture, ALinkFailureAtTheFirstApplicationWriteSkipsTheRest)
{
    drive.silent["w558"] = -1;
    Connect();
    EXPECT_EQ(core.OnAsy(), kResultFailed);
    EXPECT_EQ(drive.Count("w558"), 5);
    EXPECT_EQ(drive.seen.back(), "w558=1");
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 0 error", "msg 10 error"}));
    EXPECT_EQ(host.progress, FullProgress());
    EXPECT_FALSE(core.Connected());
    EXPECT_EQ(core.SeriesCode(), 0u);
    EXPECT_FALSE(core.Link().IsOpen());
}

TEST_F(ProcedureFixture, ARestartThatIsNotAnsweredStillWaitsTenSeconds)
{
    drive.silent["w582"] = -1;
    Connect();
    EXPECT_EQ(core.OnAsy(), kResultFailed);
    EXPECT_EQ(drive.Count("w582"), 5);
    EXPECT_EQ(clock.now, 4 * 1000 + 2 * 500 + 10000); // steps 0, 1, 2, 6; appl 0, 1; one wait
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 0 error", "msg 10 error"}));
}

TEST_F(ProcedureFixture, AnExceptionReplyToTheSeriesWriteIsALinkFailure)
{
    Connect();
    drive.exceptionCode["svc7"] = 3;
    EXPECT_EQ(core.OnAsy(), 3);
    EXPECT_EQ(drive.Count("svc7"), 5);
    EXPECT_EQ(drive.Count("w582"), 0);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 0 error", "msg 10 error"}));
}

TEST_F(ProcedureFixture, APortThatBreaksMidRunDropsTheLinkInsteadOfHanging)
{
    Connect();
    scripted.failSend = true; // takes effect with the next component
    core.Link().Close();
    ASSERT_TRUE(core.Link().Open(core.Settings()));
    EXPECT_EQ(core.OnAsy(), kResultFailed);
    EXPECT_FALSE(core.Connected());
    EXPECT_FALSE(core.Link().IsOpen());
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 0 error", "msg 10 error"}));
    EXPECT_EQ(host.progress.back(), 100);
}

TEST_F(ProcedureFixture, ServiceStateFollowsTheLastReply)
{
    Connect();
    EXPECT_EQ(core.WriteSeriesCode(0x01020304), kResultOk);
    EXPECT_EQ(core.HeaderLength(), 4u);
    EXPECT_EQ(core.DataLength(), 12u);
    EXPECT_EQ(core.Header(), (std::array<std::uint8_t, 4>{0x40, 0x07, 0x0C, 0x00}));
    EXPECT_EQ(core.SeriesData(),
              (std::array<std::uint8_t, 12>{0xA1, 0x01, 0, 0, 0x04, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(core.RequestFrame().count, 23u);
    EXPECT_EQ(core.CheckServiceChannel(), kResultOk);
    EXPECT_EQ(core.DataLength(), 10u);
    EXPECT_EQ(core.CheckData(), (std::array<std::uint8_t, 10>{0x78, 0x05, 0x07, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(core.ServiceStatus(), 0);
}

TEST_F(ProcedureFixture, CheckFirmwareNeedsOneByteThatIsNotErased)
{
    Connect();
    EXPECT_EQ(core.CheckFirmware(kFirmwareAreaFirst), 1);
    drive.blankSecond = true;
    EXPECT_EQ(core.CheckFirmware(kFirmwareAreaSecond), 0);
    EXPECT_EQ(drive.Count("mem"), 2) << "a blank area is a good reply, not a retry";
}

TEST_F(ProcedureFixture, StartupConnectionRunsTheFirstFourSteps)
{
    EXPECT_TRUE(core.ConnectAtStartup());
    EXPECT_TRUE(core.Connected());
    EXPECT_EQ(drive.seen, (std::vector<std::string>{"read", "svc9"}));
    EXPECT_TRUE(host.refreshes.empty());
    core.CloseLink();
    EXPECT_FALSE(core.Connected());
    EXPECT_FALSE(core.Link().IsOpen());
}

TEST_F(ProcedureFixture, CommandsDuringARunAreRefusedAndTheDriveIsWrittenOnce)
{
    Connect();
    // "Syn", Connect and closing the window all arrive in the first pause of "Asy".
    std::vector<int> nested;
    bool closeRefused = false, connectRefused = false, pressed = false;
    host.onDispatch = [&] {
        if (pressed)
            return;
        pressed = true;
        EXPECT_TRUE(core.Busy());
        nested.push_back(core.OnSyn());
        connectRefused = !core.ConnectDrive();
        closeRefused = !core.CloseLink();
    };
    EXPECT_EQ(core.OnAsy(), kResultOk);
    EXPECT_EQ(nested, std::vector<int>{CDrivePickCore::kRefused});
    EXPECT_TRUE(connectRefused);
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(drive.Count("svc7"), 1);
    EXPECT_EQ(drive.Count("w558"), 1);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 9 info"}));
    EXPECT_TRUE(core.Connected());
    EXPECT_FALSE(core.Busy());
    // Once the run is over, commands run again.
    host.onDispatch = nullptr;
    EXPECT_TRUE(core.CloseLink());
}

TEST_F(ProcedureFixture, AServiceChannelThatNeverAnswersIsALinkFailureWhereverItIsChecked)
{
    struct Case {
        const char* where;
        int answeredBefore; // svc9 frames answered before the channel goes silent
        bool connectFirst;
        std::vector<std::string> messages;
        long writes558;
    };
    const Case cases[] = {
        {"connect", 0, false, {"msg 0 error"}, 0},
        {"selection", 0, true, {"ask 2", "msg 0 error", "msg 10 error"}, 0},
        {"application phase", 1, true, {"ask 2", "msg 0 error", "msg 10 error"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        CScriptedDrive fresh;
        drive = fresh;
        host.events.clear();
        if (c.connectFirst)
            Connect();
        drive.answeredFirst["svc9"] = c.answeredBefore;
        drive.silent["svc9"] = -1;
        if (c.connectFirst)
            core.OnAsy();
        else
            core.ConnectDrive();
        EXPECT_EQ(drive.Count("svc9"), c.answeredBefore + 5);
        EXPECT_EQ(host.Messages(), c.messages);
        EXPECT_EQ(drive.Count("w558"), c.writes558);
        EXPECT_EQ(drive.Count("w580"), 0);
        EXPECT_FALSE(core.Connected());
        EXPECT_FALSE(core.Link().IsOpen());
        EXPECT_EQ(core.SeriesCode(), 0u);
    }
}

TEST_F(ProcedureFixture, AFailedSeriesReadIsALinkFailureAtEachOfItsSteps)
{
    struct Case {
        const char* where;
        int readsBefore; // reads answered before the drive stops answering them
        bool connectFirst;
        std::vector<std::string> messages;
        long memoryReads;
        long seriesWrites;
    };
    const Case cases[] = {
        {"connect step 5", 1, false, {"msg 0 error"}, 0, 0},
        {"selection step 4", 0, true, {"ask 2", "msg 0 error", "msg 10 error"}, 0, 0},
        {"selection step 11", 1, true, {"ask 2", "msg 0 error", "msg 10 error"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        CScriptedDrive fresh;
        drive = fresh;
        host.events.clear();
        if (c.connectFirst)
            Connect();
        drive.answeredFirst["read"] = c.readsBefore;
        drive.silent["read"] = -1;
        if (c.connectFirst)
            core.OnAsy();
        else
            core.ConnectDrive();
        EXPECT_EQ(drive.Count("read"), c.readsBefore + 5);
        EXPECT_EQ(host.Messages(), c.messages);
        EXPECT_EQ(drive.Count("mem"), c.memoryReads);
        EXPECT_EQ(drive.Count("svc7"), c.seriesWrites);
        EXPECT_EQ(drive.Count("w558"), 0); // the application phase never starts
        EXPECT_FALSE(core.Connected());
        EXPECT_FALSE(core.Link().IsOpen());
        EXPECT_EQ(core.SeriesCode(), 0u);
    }
}

TEST_F(ProcedureFixture, OneProgrammedByteAmongFifteenErasedOnesCountsAsFirmware)
{
    Connect();
    for (int at : {0, 7, 15}) {
        std::array<std::uint8_t, 16> block;
        block.fill(0xFF);
        block[at] = 0xFE;
        drive.memory = block;
        EXPECT_EQ(core.CheckFirmware(kFirmwareAreaFirst), 1) << at;
    }
    drive.memory->fill(0xFF);
    EXPECT_EQ(core.CheckFirmware(kFirmwareAreaFirst), 0);
}

TEST_F(ProcedureFixture, TheMemoryReadWaitsOneSecondForItsFirstCharacter)
{
    Connect();
    scripted.record->receiveTimeouts.clear();
    EXPECT_EQ(core.CheckFirmware(kFirmwareAreaSecond), 1);
    ASSERT_GT(scripted.record->receiveTimeouts.size(), 2u);
    EXPECT_EQ(scripted.record->receiveTimeouts.front(), 1000);
    EXPECT_EQ(scripted.record->receiveTimeouts[1], 20);
}
