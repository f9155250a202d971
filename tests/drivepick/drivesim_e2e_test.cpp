// End-to-end runs of the procedure through the real serial component against
// drivesim on a pseudo-terminal. Pauses run at a hundredth of their length;
// drivesim's restart silence is short to match.

#include "drivepick/drivepick_core.h"
#include "drivepick/drivepick_texts.h"
#include "drivepick/serial_field_link.h"
#include "platform/profile.h"
#include "tools/drivesim/drivesim_process.h"

#include "test_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace drivepick;
using namespace drivepick::test;

namespace {

struct DriveSimFixture : ::testing::Test {
    std::filesystem::path folder;
    std::unique_ptr<drivesim::CDriveSimProcess> sim;
    COpenLatch latch;
    CRecordingHost host;
    CScaledClock clock{100};
    std::unique_ptr<CDrivePickCore> core;

    void SetUp() override
    {
        char pattern[] = "/tmp/drivepick-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        for (const char* name : {"APPDATA", "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            setenv(name, folder.c_str(), 1);
        unsetenv("HOMEDRIVE");
        unsetenv("HOMEPATH");
        core = std::make_unique<CDrivePickCore>(host, clock, CFieldLinkComponentFactory::Default(), latch);
    }

    void TearDown() override
    {
        core.reset();
        sim.reset();
        std::filesystem::remove_all(folder);
    }

    std::string LogPath() const { return (folder / "drive.log").string(); }

    void StartDrive(std::vector<std::string> args)
    {
        for (const char* a : {"--restart-ms", "30", "--log"})
            args.push_back(a);
        args.push_back(LogPath());
        sim = std::make_unique<drivesim::CDriveSimProcess>(DRIVESIM_PATH, args);
        ASSERT_TRUE(platform::ProfileWriteString((folder / "FieldLink.ini").string(), "Ports", "COM1", sim->Device()));
        ASSERT_EQ(SerialDeviceForPort(1), sim->Device());
    }

    // What the drive received, in short form.
    std::vector<std::string> DriveSaw() const
    {
        std::vector<std::string> out;
        std::ifstream in(LogPath());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream hex(line);
            Bytes bytes;
            unsigned v = 0;
            while (hex >> std::hex >> v)
                bytes.push_back(static_cast<std::uint8_t>(v));
            out.push_back(DescribeRequest(bytes));
        }
        return out;
    }

    long Count(const std::string& prefix) const
    {
        const auto saw = DriveSaw();
        return std::count_if(saw.begin(), saw.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }

    void Connect()
    {
        core->ConnectDrive();
        ASSERT_TRUE(core->Connected()) << ::testing::PrintToString(host.events);
        host.events.clear();
        host.progress.clear();
    }
};

const std::vector<std::string> kFullRun{"read", "svc9", "read",                                  // connect
                                        "read", "mem A8020000", "svc7=3", "w582=1",             // series
                                        "svc9", "read",                                          // reconnect
                                        "w558=1", "w550=1", "w582=1", "svc9",                     // application
                                        "w580=1", "w550=1", "w582=1", "svc9", "read"};            // defaults

} // namespace

TEST_F(DriveSimFixture, DeviceMappingFallsBackToTheStandardPorts)
{
    EXPECT_EQ(SerialDeviceForPort(3), "/dev/ttyS2");
}

TEST_F(DriveSimFixture, ConnectReadsTheDrivesSeries)
{
    StartDrive({"--series", "4"});
    core->ConnectDrive();
    EXPECT_TRUE(core->Connected());
    EXPECT_EQ(core->SeriesCode(), 4u);
    EXPECT_EQ(host.refreshes.back().ledText, *SeriesName(4));
    EXPECT_EQ(DriveSaw(), (std::vector<std::string>{"read", "svc9", "read"}));
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(DriveSimFixture, AsySelectsAC4AndTheApplication)
{
    StartDrive({"--series", "4"});
    Connect();
    EXPECT_EQ(core->OnAsy(), kResultOk);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 9 info"}));
    EXPECT_EQ(core->SeriesCode(), 3u);
    EXPECT_TRUE(core->Connected());
    EXPECT_EQ(DriveSaw(), kFullRun);
    EXPECT_EQ(host.progress.back(), 100);
    EXPECT_EQ(clock.NowMs(), 7 * 1000 + 2 * 500 + 3 * 10000);
}

TEST_F(DriveSimFixture, SynSelectsBR4WithApplicationTwo)
{
    StartDrive({"--series", "13"});
    Connect();
    host.application = 2;
    EXPECT_EQ(core->OnSyn(), kResultOk);
    EXPECT_EQ(core->SeriesCode(), 14u);
    EXPECT_EQ(host.refreshes.back().ledText, *SeriesName(14));
    const auto saw = DriveSaw();
    EXPECT_NE(std::find(saw.begin(), saw.end(), "mem A8220000"), saw.end());
    EXPECT_NE(std::find(saw.begin(), saw.end(), "svc7=14"), saw.end());
    EXPECT_NE(std::find(saw.begin(), saw.end(), "w558=2"), saw.end());
}

TEST_F(DriveSimFixture, ADriveAlreadyAtItsTargetIsLeftAloneOnNo)
{
    StartDrive({"--series", "3"});
    Connect();
    host.answers = {true, false};
    EXPECT_EQ(core->OnAsy(), kResultOk);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "ask 4", "msg 9 info"}));
    EXPECT_EQ(DriveSaw(), (std::vector<std::string>{"read", "svc9", "read", "read", "read"}));
    EXPECT_EQ(core->SeriesCode(), 3u);
}

TEST_F(DriveSimFixture, BlankFirmwareEndsWithMessageTwelveAndNothingWritten)
{
    StartDrive({"--series", "4", "--blank", "first"});
    Connect();
    EXPECT_EQ(core->OnAsy(), 2);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 12 error", "msg 10 error"}));
    EXPECT_EQ(Count("svc7"), 0);
    EXPECT_EQ(Count("w"), 0);
    EXPECT_EQ(core->SeriesCode(), 0u);
}

TEST_F(DriveSimFixture, ALinkFailureInTheApplicationPhaseReportsAndCloses)
{
    StartDrive({"--series", "4", "--fault", "silent@w558"});
    Connect();
    EXPECT_EQ(core->OnAsy(), kResultFailed);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 0 error", "msg 10 error"}));
    EXPECT_EQ(Count("w558"), 5);
    EXPECT_EQ(DriveSaw().back(), "w558=1");
    EXPECT_FALSE(core->Connected());
    EXPECT_FALSE(core->Link().IsOpen());
    EXPECT_EQ(host.progress, (std::vector<int>{0, 0, 5, 10, 15, 20, 25, 30, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95,
                                               100}));
}

TEST_F(DriveSimFixture, LineFaultsAreRetriedAndAnOverlongReplyIsDrained)
{
    StartDrive({"--series", "4", "--fault", "long@read*1", "--fault", "crc@svc9*2", "--fault", "garbage@read*1"});
    core->ConnectDrive();
    EXPECT_TRUE(core->Connected());
    EXPECT_EQ(core->SeriesCode(), 4u);
    EXPECT_EQ(DriveSaw(), (std::vector<std::string>{"read", "read", "read", "svc9", "svc9", "svc9", "read"}));
}

TEST_F(DriveSimFixture, ExceptionRepliesAndAFailedMemoryStatusGiveTheirCodes)
{
    StartDrive({"--series", "4", "--fault", "exception=2@w558*1", "--fault", "exception=3@w558*1", "--fault",
                "badstatus@mem*1", "--fault", "announce@mem*1"});
    Connect();
    CFieldLinkDriver& link = core->Link();
    EXPECT_EQ(link.WriteParameter(558, 1, 1), 4);
    EXPECT_EQ(link.WriteParameter(558, 1, 1), 3);
    EXPECT_EQ(link.WriteParameter(558, 1, 1), kResultOk);
    std::array<std::uint8_t, 16> data{};
    std::uint8_t status = 0;
    EXPECT_EQ(link.ReadMemory(kFirmwareAreaFirst, 1, data, status), 2);
    EXPECT_EQ(link.ReadMemory(kFirmwareAreaFirst, 1, data, status), kResultFailed) << "length beyond the reply";
    EXPECT_EQ(link.ReadMemory(kFirmwareAreaFirst, 1, data, status), kResultOk);
    EXPECT_EQ(status, 0xAA);
    EXPECT_EQ(link.WriteParameter(123, 1, 1), 4) << "an unknown parameter is an illegal address";
}

TEST_F(DriveSimFixture, ADriveThatHangsUpEndsTheRunAsALinkFailure)
{
    StartDrive({"--series", "4", "--fault", "hangup@w558"});
    Connect();
    EXPECT_EQ(core->OnAsy(), kResultFailed);
    EXPECT_FALSE(core->Connected());
    EXPECT_FALSE(core->Link().IsOpen());
    const auto messages = host.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.back(), "msg 10 error");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "msg 0 error"), 1);
    EXPECT_TRUE(sim->WaitForExit(5000)) << "the drive hung up";
}

// A reply that comes after its request gave up must not be taken for the
// answer to a later request.
TEST_F(DriveSimFixture, ALateReplyIsNotTakenForTheNextRequestsAnswer)
{
    StartDrive({"--series", "4", "--fault", "delay=1300@w558*1"});
    Connect();
    CFieldLinkDriver& link = core->Link();
    EXPECT_EQ(link.WriteParameter(558, 1, 2), kResultFailed) << "the reply comes after the 1 s timeout";
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // the late echo lands in the input queue
    std::uint32_t code = 0;
    EXPECT_EQ(link.ReadSeriesCode(1, code), kResultOk);
    EXPECT_EQ(code, 4u);
}

// A pseudo-terminal keeps 8 data bits without parity; framing it cannot take
// must not make the port unusable.
TEST_F(DriveSimFixture, FramingAPseudoTerminalCannotTakeStillConnects)
{
    StartDrive({"--series", "4"});
    host.controls.parity = kParityEven;
    host.controls.dataBits = 7;
    core->ConnectDrive();
    EXPECT_TRUE(core->Connected());
    EXPECT_EQ(core->SeriesCode(), 4u);
}

TEST_F(DriveSimFixture, APortThatCannotBeOpenedLatchesUntilRestart)
{
    StartDrive({"--series", "4"});
    ASSERT_TRUE(platform::ProfileWriteString((folder / "FieldLink.ini").string(), "Ports", "COM2",
                                             (folder / "no-such-device").string()));
    host.controls.port = 2;
    core->ConnectDrive();
    EXPECT_FALSE(core->Connected());
    EXPECT_TRUE(latch.IsSet());
    host.controls.port = 1; // a port that works now
    core->ConnectDrive();
    EXPECT_FALSE(core->Connected());
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"msg 1 error", "msg 1 error"}));
    EXPECT_TRUE(DriveSaw().empty());
}

TEST_F(DriveSimFixture, AfterTheSeriesWriteTheLinkReachesTheDriveAtAddressOne)
{
    // A drive at address 5 that answers at 1 once its new series is in effect:
    // the reconnect with address 1 finds it and the run ends well.
    StartDrive({"--series", "4", "--address", "5", "--address-one-after-series-change"});
    host.controls.address = 5;
    Connect();
    EXPECT_EQ(core->OnAsy(), kResultOk);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 9 info"}));
    EXPECT_EQ(core->Settings().address, 1);
    EXPECT_EQ(host.controls.address, 1); // shown in the address box too
    EXPECT_EQ(core->SeriesCode(), 3u);
    EXPECT_EQ(DriveSaw(), kFullRun);
    // Slave addresses on the line: 5 up to the restart after the series write, then 1.
    std::vector<int> slaves;
    std::ifstream in(LogPath());
    for (std::string line; std::getline(in, line);)
        slaves.push_back(std::stoi(line.substr(0, 2), nullptr, 16));
    ASSERT_EQ(slaves.size(), kFullRun.size());
    EXPECT_TRUE(std::all_of(slaves.begin(), slaves.begin() + 7, [](int a) { return a == 5; }));
    EXPECT_TRUE(std::all_of(slaves.begin() + 7, slaves.end(), [](int a) { return a == 1; }));

    // A drive that keeps its address is lost after the reconnect.
    core->CloseLink();
    sim.reset();
    StartDrive({"--series", "4", "--address", "5"});
    host.controls.address = 5;
    host.events.clear();
    Connect();
    EXPECT_EQ(core->OnAsy(), kResultFailed);
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"ask 2", "msg 0 error", "msg 10 error"}));
    EXPECT_EQ(Count("w558"), 0);
    EXPECT_FALSE(core->Connected());
}

int main(int argc, char** argv)
{
    // The serial port needs a Qt application object for its notifiers.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
