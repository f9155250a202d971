#include "drivepick/modbus_frame.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace drivepick;
using drivepick::test::Bytes;
using drivepick::test::Hex;

namespace {

Bytes ToBytes(const CFrame& f)
{
    return Bytes(f.bytes.begin(), f.bytes.begin() + f.count);
}

CFrame FromBytes(const Bytes& b)
{
    CFrame f;
    for (auto x : b)
        f.Push(x);
    return f;
}

} // namespace

// Published vectors: the CRC catalogue's check value, and request/reply frames
// from the Modbus application protocol and serial-line documents.
TEST(Crc16Modbus, MatchesPublishedVectors)
{
    struct Case {
        Bytes data;
        std::uint16_t crc;
    };
    const std::string digits = "123456789";
    const Case cases[] = {
        {Bytes(digits.begin(), digits.end()), 0x4B37},
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xCDC5},                   // wire: C5 CD
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x0A84},                   // wire: 84 0A
        {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x8776},                   // wire: 76 87
        {{0x11, 0x03, 0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40}, 0xAD49}, // wire: 49 AD
        {{0x11, 0x06, 0x00, 0x01, 0x00, 0x03}, 0x9B9A},                   // wire: 9A 9B
        {{}, 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc16Modbus(c.data), c.crc) << Hex(c.data);
}

TEST(Crc16Modbus, AppendsLowByteFirstAndAWholeFrameChecksToZero)
{
    CFrame f = FromBytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
    ASSERT_TRUE(AppendCrc(f));
    EXPECT_EQ(Hex(ToBytes(f)), "01 03 00 00 00 0A C5 CD");
    EXPECT_EQ(Crc16Modbus(f.View()), 0);

    CFrame full;
    full.count = CFrame::kCapacity - 1;
    EXPECT_FALSE(AppendCrc(full));
    EXPECT_EQ(full.count, CFrame::kCapacity - 1);
}

TEST(RequestFrames, HaveTheDrivesLayout)
{
    EXPECT_EQ(Hex(ToBytes(BuildReadSeriesCodeFrame(1))).substr(0, 17), "01 03 01 DF 00 01");
    // Parameter 558 goes out as register 557.
    EXPECT_EQ(Hex(ToBytes(BuildWriteParameterFrame(558, 1, 2))).substr(0, 17), "01 06 02 2D 00 02");
    EXPECT_EQ(Hex(ToBytes(BuildWriteParameterFrame(582, 0x05, 1))).substr(0, 17), "05 06 02 45 00 01");
    EXPECT_EQ(Hex(ToBytes(BuildReadMemoryFrame(0xA8220000, 1))).substr(0, 32), "01 64 00 07 02 00 00 22 A8 10 00");

    const std::array<std::uint8_t, 4> header{0x40, 0x09, 0x0A, 0x00};
    const Bytes data{0x78, 0x05, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const CFrame service = BuildServiceRequestFrame(1, header, data);
    EXPECT_EQ(service.count, 21u);
    EXPECT_EQ(Hex(ToBytes(service)).substr(0, 56), "01 64 00 0F 30 40 09 0A 00 78 05 07 00 00 00 00 00 00 00");
    for (const CFrame& f : {BuildReadSeriesCodeFrame(1), BuildWriteParameterFrame(550, 1, 1),
                            BuildReadMemoryFrame(0xA8020000, 1), service})
        EXPECT_EQ(Crc16Modbus(f.View()), 0) << Hex(ToBytes(f));
}

TEST(RequestFrames, SavingAndLoadingDefaultsWaitNineSeconds)
{
    EXPECT_EQ(WriteParameterTimeout(550), 9000);
    EXPECT_EQ(WriteParameterTimeout(580), 9000);
    EXPECT_EQ(WriteParameterTimeout(558), 1000);
    EXPECT_EQ(WriteParameterTimeout(582), 1000);
}

TEST(CheckReply, GivesTheResultCodes)
{
    using drivepick::test::WithCrc;
    struct Case {
        const char* what;
        Bytes reply;
        int result;
    };
    Bytes badCrc = WithCrc({0x01, 0x03, 0x02, 0x00, 0x04});
    badCrc.back() ^= 1;
    const Case cases[] = {
        {"plain reply", WithCrc({0x01, 0x03, 0x02, 0x00, 0x04}), kResultOk},
        {"empty", {}, kResultFailed},
        {"CRC error", badCrc, kResultFailed},
        {"exception 1", WithCrc({0x01, 0x83, 0x01}), 2},
        {"exception 2", WithCrc({0x01, 0x83, 0x02}), 4},
        {"exception 3", WithCrc({0x01, 0x83, 0x03}), 3},
        {"exception 4", WithCrc({0x01, 0x83, 0x04}), 2},
        {"exception 11", WithCrc({0x01, 0x86, 0x0B}), 2},
        {"shorter than the caller reads", WithCrc({0x01, 0x03, 0x02}), kResultFailed},
        {"too short to hold an exception code", WithCrc({0x01, 0x83}), kResultFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckReply(FromBytes(c.reply), 7), c.result) << c.what;
}
