#include "drivepick/connection_settings.h"

#include <gtest/gtest.h>

using namespace drivepick;

TEST(ConnectionText, ParsesEveryField)
{
    CConnectionSettings s;
    ASSERT_TRUE(ParseConnectionText("  Modbus: 5,1000,M#COM:3,19200,O,7,2", s));
    EXPECT_EQ(s.address, 5);
    EXPECT_EQ(s.port, 3);
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.parity, kParityOdd);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.stopBits, 2);

    ASSERT_TRUE(ParseConnectionText("Modbus:1,1000,M#COM:2,115200,E,9,1", s));
    EXPECT_EQ(s.baudRate, 115200);
    EXPECT_EQ(s.parity, kParityEven);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.stopBits, 0);
}

// The fixed reconnect text separates port and baud rate with ";": it sets the
// address to 1 and the parity to none, keeps the rest and reports failure.
TEST(ConnectionText, TheReconnectTextSetsAddressAndParityThenFails)
{
    CConnectionSettings s;
    s.address = 9;
    s.port = 4;
    s.baudRate = 57600;
    s.parity = kParityEven;
    s.dataBits = 7;
    s.stopBits = 2;
    EXPECT_FALSE(ParseConnectionText("Modbus:1,1000,M#COM:1;38400,N,8,1", s));
    EXPECT_EQ(s.address, 1);
    EXPECT_EQ(s.port, 1);
    EXPECT_EQ(s.baudRate, 57600);
    EXPECT_EQ(s.parity, kParityNone);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.stopBits, 2);
}

TEST(ConnectionText, FailsOnMissingSeparatorsAndKeepsFieldsWithoutDigits)
{
    CConnectionSettings s;
    EXPECT_FALSE(ParseConnectionText("no colon here", s));
    EXPECT_FALSE(ParseConnectionText("Modbus:", s));
    EXPECT_EQ(s, CConnectionSettings{});
    EXPECT_FALSE(ParseConnectionText("Modbus:7", s));
    EXPECT_EQ(s.address, 1) << "the address field ends at a comma that is missing";
    ASSERT_TRUE(ParseConnectionText("Modbus:x,1000,M#COM:,abc,N,8,", s));
    EXPECT_EQ(s, CConnectionSettings{});
}
