#include "drivepick/field_link_driver.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace drivepick;
using namespace drivepick::test;

namespace {

struct DriverFixture : ::testing::Test {
    std::optional<Bytes> nextReply;
    CScriptedFactory scripted{[this](const Bytes&) { return nextReply; }};
    COpenLatch latch;
    CFieldLinkDriver link{scripted.factory, latch};
    std::vector<std::string> boxes;

    void SetUp() override
    {
        link.SetMessageBox([this](const std::string& t) { boxes.push_back(t); });
    }
    void OpenLink()
    {
        ASSERT_TRUE(link.Open(CConnectionSettings{}));
        scripted.record->members.clear();
        scripted.record->receiveTimeouts.clear();
    }
};

Bytes Exception(std::uint8_t function, std::uint8_t code)
{
    return WithCrc({0x01, static_cast<std::uint8_t>(function | 0x80), code});
}

} // namespace

TEST_F(DriverFixture, OpensWithTheComTextAndTwentyMillisecondSilence)
{
    CConnectionSettings s;
    s.port = 3;
    s.baudRate = 19200;
    s.parity = kParityOdd;
    s.dataBits = 7;
    s.stopBits = 2;
    ASSERT_TRUE(link.Open(s));
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.InterCharTimeout(), 20);
    EXPECT_EQ(scripted.record->openTexts, std::vector<std::string>{"COM:3,19200,O,7,2"});

    CConnectionSettings d;
    d.parity = kParityEven;
    d.baudRate = 115200;
    EXPECT_EQ(FormatComText(d), "COM:1,115200,E,8,1");
}

TEST_F(DriverFixture, AMissingComponentIsReportedAndTheLinkStaysClosed)
{
    scripted.factory.Unregister(kFieldLinkProgId);
    EXPECT_FALSE(link.Open(CConnectionSettings{}));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(boxes, std::vector<std::string>{"FieldLink.FieldLink2 component not found"});
    EXPECT_FALSE(latch.IsSet());
}

TEST_F(DriverFixture, ARefusedOpenLatchesEveryLaterOpen)
{
    scripted.failOpen = true;
    EXPECT_FALSE(link.Open(CConnectionSettings{}));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(latch.IsSet());
    EXPECT_EQ(scripted.record->created, 1);

    scripted.failOpen = false;
    EXPECT_FALSE(link.Open(CConnectionSettings{}));
    EXPECT_EQ(scripted.record->created, 1) << "no component is even created once latched";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DriverFixture, ARequestCallsTheMembersInOrderAndEndsOnSilence)
{
    OpenLink();
    nextReply = WithCrc({0x01, 0x03, 0x02, 0x00, 0x04});
    CFrame reply;
    EXPECT_EQ(link.Request(BuildReadSeriesCodeFrame(1), 1000, reply), CFieldLinkDriver::kReplyReceived);
    EXPECT_EQ(reply.count, 7u);
    // 4, 3, 7, then 6 once per character plus the silent one, then 5.
    const std::vector<int> expected{4, 3, 7, 6, 6, 6, 6, 6, 6, 6, 6, 5};
    EXPECT_EQ(scripted.record->members, expected);
    ASSERT_EQ(scripted.record->receiveTimeouts.size(), 8u);
    EXPECT_EQ(scripted.record->receiveTimeouts.front(), 1000);
    for (std::size_t i = 1; i < 8; ++i)
        EXPECT_EQ(scripted.record->receiveTimeouts[i], 20);
}

TEST_F(DriverFixture, ReaderResultsForNoReplyAndAClosedLink)
{
    CFrame reply;
    EXPECT_EQ(link.Request(BuildReadSeriesCodeFrame(1), 1000, reply), CFieldLinkDriver::kLinkNotOpen);
    EXPECT_TRUE(scripted.record->members.empty());
    std::uint32_t code = 9;
    EXPECT_EQ(link.ReadSeriesCode(1, code), kResultFailed);

    OpenLink();
    nextReply.reset();
    EXPECT_EQ(link.Request(BuildReadSeriesCodeFrame(1), 1000, reply), CFieldLinkDriver::kNoReply);
    EXPECT_EQ(reply.count, 0u);
    EXPECT_EQ(scripted.record->members.back(), kMemberRequestEnd);
}

TEST_F(DriverFixture, AnOverlongReplyFailsAndIsDrainedOffTheLine)
{
    OpenLink();
    Bytes longReply = WithCrc({0x01, 0x03, 0x02, 0x00, 0x04});
    longReply.resize(300, 0x55);
    nextReply = longReply;
    std::uint32_t code = 7;
    EXPECT_EQ(link.ReadSeriesCode(1, code), kResultFailed);
    // Every character was taken off the line, then one silent call.
    int receives = 0;
    for (int m : scripted.record->members)
        receives += m == kMemberReceive;
    EXPECT_EQ(receives, 301);

    nextReply = WithCrc({0x01, 0x03, 0x02, 0x00, 0x03});
    EXPECT_EQ(link.ReadSeriesCode(1, code), kResultOk);
    EXPECT_EQ(code, 3u);
}

TEST_F(DriverFixture, SeriesCodeComesFromBytesThreeAndFour)
{
    OpenLink();
    struct Case {
        const char* what;
        Bytes reply;
        int result;
        std::uint32_t code;
    };
    Bytes badCrc = WithCrc({0x01, 0x03, 0x02, 0x00, 0x04});
    badCrc[4] = 0x05;
    const Case cases[] = {
        {"plain", WithCrc({0x01, 0x03, 0x02, 0x00, 0x04}), 1, 4},
        {"count field ignored", WithCrc({0x01, 0x03, 0x09, 0x01, 0x02}), 1, 0x0102},
        {"CRC error", badCrc, 0, 0},
        {"exception 2", Exception(0x03, 2), 4, 0},
        {"exception 3", Exception(0x03, 3), 3, 0},
        {"exception 1", Exception(0x03, 1), 2, 0},
        {"exception 4", Exception(0x03, 4), 2, 0},
    };
    for (const Case& c : cases) {
        nextReply = c.reply;
        std::uint32_t code = 99;
        EXPECT_EQ(link.ReadSeriesCode(1, code), c.result) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
    EXPECT_EQ(scripted.record->sent.back(), WithCrc({0x01, 0x03, 0x01, 0xDF, 0x00, 0x01}));
}

TEST_F(DriverFixture, WriteParameterWaitsLongerForSaveAndDefaults)
{
    OpenLink();
    for (int parameter : {550, 580, 558, 582}) {
        scripted.record->receiveTimeouts.clear();
        nextReply = WithCrc({0x01, 0x06, 0x00, 0x00, 0x00, 0x01}); // the echo is not compared
        EXPECT_EQ(link.WriteParameter(parameter, 1, 1), kResultOk);
        EXPECT_EQ(scripted.record->receiveTimeouts.front(), parameter == 550 || parameter == 580 ? 9000 : 1000);
    }
    for (std::uint8_t code : {1, 2, 3, 4}) {
        nextReply = Exception(0x06, code);
        EXPECT_EQ(link.WriteParameter(558, 1, 1), ExceptionResult(code));
    }
    nextReply.reset();
    EXPECT_EQ(link.WriteParameter(558, 1, 1), kResultFailed);
}

TEST_F(DriverFixture, MemoryReadChecksItsStatusAndItsBlock)
{
    OpenLink();
    Bytes good{0x01, 0x64, 0x02, 17};
    for (int i = 0; i < 16; ++i)
        good.push_back(static_cast<std::uint8_t>(i));
    good.push_back(0xAA);

    std::array<std::uint8_t, 16> data{};
    std::uint8_t status = 0;
    nextReply = WithCrc(good);
    EXPECT_EQ(link.ReadMemory(0xA8020000, 1, data, status), kResultOk);
    EXPECT_EQ(status, 0xAA);
    EXPECT_EQ(data[15], 15);
    EXPECT_EQ(scripted.record->sent.back(),
              WithCrc({0x01, 0x64, 0x00, 0x07, 0x02, 0x00, 0x00, 0x02, 0xA8, 0x10, 0x00}));

    Bytes badStatus = good;
    badStatus[20] = 0x55;
    nextReply = WithCrc(badStatus);
    EXPECT_EQ(link.ReadMemory(0xA8020000, 1, data, status), 2);
    EXPECT_EQ(status, 0);

    // Announcing more than the reply or the 16-byte block holds fails and copies nothing.
    data.fill(0x11);
    Bytes beyondFrame = good;
    beyondFrame[3] = 0x40;
    nextReply = WithCrc(beyondFrame);
    EXPECT_EQ(link.ReadMemory(0xA8020000, 1, data, status), kResultFailed);
    Bytes beyondBlock{0x01, 0x64, 0x02, 21};
    beyondBlock.resize(24, 0x00);
    beyondBlock.push_back(0xAA);
    nextReply = WithCrc(beyondBlock);
    EXPECT_EQ(link.ReadMemory(0xA8020000, 1, data, status), kResultFailed);
    EXPECT_EQ(data[0], 0x11);

    // A short block reads as erased memory beyond what came.
    nextReply = WithCrc({0x01, 0x64, 0x02, 3, 0x12, 0x34, 0xAA});
    EXPECT_EQ(link.ReadMemory(0xA8020000, 1, data, status), kResultOk);
    EXPECT_EQ(data[0], 0x12);
    EXPECT_EQ(data[2], 0xFF);
}

TEST_F(DriverFixture, ServiceReplyOverwritesHeaderAndDataWithinItsBlock)
{
    OpenLink();
    std::array<std::uint8_t, 4> header{0x40, 0x09, 0x0A, 0x00};
    std::array<std::uint8_t, 10> data{0x78, 0x05, 0x07, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t status = 0xEE;
    CFrame request, reply;
    nextReply = WithCrc({0x01, 0x64, 0x00, 0x07, 0x05, 0x40, 0x09, 0x02, 0x00, 0xAB, 0xCD});
    EXPECT_EQ(link.ServiceRequest(1, header, data, status, request, reply), kResultOk);
    EXPECT_EQ(status, 0x05);
    EXPECT_EQ(header[2], 0x02);
    EXPECT_EQ(data[0], 0xAB);
    EXPECT_EQ(data[1], 0xCD);
    EXPECT_EQ(data[2], 0x07);
    ASSERT_EQ(scripted.record->receiveTimeouts.front(), 4000);
    EXPECT_EQ(request.count, 21u); // address, function, length, sub-function, header, 10 data, CRC

    // 0x00FF data bytes announced: more than the frame and the block hold.
    header = {0x40, 0x09, 0x0A, 0x00};
    nextReply = WithCrc({0x01, 0x64, 0x00, 0x0F, 0x00, 0x40, 0x09, 0xFF, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(link.ServiceRequest(1, header, data, status, request, reply), kResultFailed);
    EXPECT_EQ(header[2], 0x0A) << "a failed reply overwrites nothing";
    // Twelve bytes announced and present, but the check block holds ten.
    Bytes twelve{0x01, 0x64, 0x00, 0x11, 0x00, 0x40, 0x09, 0x0C, 0x00};
    twelve.resize(21, 0x77);
    nextReply = WithCrc(twelve);
    EXPECT_EQ(link.ServiceRequest(1, header, data, status, request, reply), kResultFailed);
    EXPECT_EQ(data[0], 0xAB);
}

TEST_F(DriverFixture, CloseReleasesTheComponentEvenWhenItsMemberRaises)
{
    scripted.failClose = true;
    ASSERT_TRUE(link.Open(CConnectionSettings{}));
    EXPECT_THROW(link.Close(), CDispatchError);
    EXPECT_FALSE(link.IsOpen());
    CFrame reply;
    EXPECT_EQ(link.Request(BuildReadSeriesCodeFrame(1), 1000, reply), CFieldLinkDriver::kLinkNotOpen);
}

TEST_F(DriverFixture, ASendErrorReachesTheCallerAndStillEndsTheRequest)
{
    scripted.failSend = true;
    OpenLink();
    CFrame reply;
    EXPECT_THROW(link.Request(BuildReadSeriesCodeFrame(1), 1000, reply), CDispatchError);
    EXPECT_EQ(scripted.record->members, (std::vector<int>{4, 3, 7, 5}));
}
