// The main window's rules as pure functions: lists to settings and back, the
// command line, and the choice of the start-up settings.
#include "drivepick/dialog_rules.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace drivepick;

TEST(DialogRulesTest, BaudListBothWays) {
    // index -> rate; the "115200" entry cannot select 115200.
    const std::pair<int, int> toRate[] = {{0, 9600},  {1, 19200}, {2, 38400},
                                          {3, 57600}, {4, 38400}, {-1, 38400}};
    for (auto [index, rate] : toRate)
        EXPECT_EQ(BaudFromIndex(index), rate) << index;
    const std::pair<int, int> toIndex[] = {{9600, 0},  {19200, 1},  {38400, 2},
                                           {57600, 3}, {115200, 2}, {4800, 2}};
    for (auto [rate, index] : toIndex)
        EXPECT_EQ(BaudIndex(rate), index) << rate;
}

TEST(DialogRulesTest, FrameListBothWaysForEveryEntry) {
    struct Row {
        int index;
        std::uint8_t parity;
        int dataBits;
    };
    // "N,8,1", "E,8,1", "O,8,1", "N,7,1", "E,7,1", "O,7,1".
    const Row rows[] = {{0, kParityNone, 8}, {1, kParityEven, 8}, {2, kParityOdd, 8},
                        {3, kParityNone, 7}, {4, kParityEven, 7}, {5, kParityOdd, 7}};
    for (const Row& row : rows) {
        CConnectionSettings s;
        s.parity = 9;
        s.dataBits = 0;
        FrameFromIndex(row.index, s);
        EXPECT_EQ(s.parity, row.parity) << row.index;
        EXPECT_EQ(s.dataBits, row.dataBits) << row.index;
        EXPECT_EQ(FrameIndex(row.parity, row.dataBits), row.index);
    }
    CConnectionSettings other;
    FrameFromIndex(6, other);
    EXPECT_EQ(other.parity, kParityNone);
    EXPECT_EQ(other.dataBits, 8);
}

TEST(DialogRulesTest, ControlsAndSettingsRoundTripWithOneStopBit) {
    CConnectionSettings s;
    s.stopBits = 2;
    ControlValuesToSettings({3, 4, 4, 5, 17}, s);
    EXPECT_EQ(s, (CConnectionSettings{5, 38400, kParityOdd, 7, 0, 17, 3}));
    // A rate the list cannot show shows as 38400.
    s.baudRate = 115200;
    EXPECT_EQ(SettingsToControlValues(s), (CControlValues{3, 4, 2, 5, 17}));
}

TEST(DialogRulesTest, CommandLineSplitsAtTheFirstBlank) {
    struct Row {
        const char* line;
        bool blank;
        const char* text;
        const char* code;
    };
    const Row rows[] = {
        {"Modbus:1,1,M#COM:2,9600,N,8,1 IT", true, "Modbus:1,1,M#COM:2,9600,N,8,1", "IT"},
        {"  Modbus:1 \t DE", true, "Modbus:1", "DE"},
        {"Modbus:1", false, "Modbus:1", ""},
        {"", false, "", ""},
        {"/Embedding", false, "/Embedding", ""},
        {"a b c", true, "a", "b c"},
    };
    for (const Row& row : rows) {
        const CCommandLine c = SplitCommandLine(row.line);
        EXPECT_EQ(c.hasBlank, row.blank) << row.line;
        EXPECT_EQ(c.connectionText, row.text) << row.line;
        EXPECT_EQ(c.languageCode, row.code) << row.line;
    }
}

TEST(DialogRulesTest, StartupSettingsFromTheCommandLineOrTheIniFile) {
    const std::string text = "Modbus:7,1000,M#COM:3,115200,E,7,2";
    CConnectionSettings fromControls;
    fromControls.language = 2;

    // A full command line connects with its own rate and stop bits.
    auto started = ChooseStartupSettings(text + " DE", fromControls, "Modbus:9,1,M#COM:5,9600,N,8,1");
    EXPECT_TRUE(started.startedWithConnection);
    EXPECT_EQ(started.settings, (CConnectionSettings{3, 115200, kParityEven, 7, 2, 7, 3}));
    // A lower-case code means English.
    EXPECT_EQ(ChooseStartupSettings(text + " it", fromControls, "").settings.language, 0);

    // No blank: the ini file's settings, no connection, the language kept.
    auto fromIni = ChooseStartupSettings(text, fromControls, "Modbus:9,1,M#COM:5,9600,N,8,1");
    EXPECT_FALSE(fromIni.startedWithConnection);
    EXPECT_EQ(fromIni.settings, (CConnectionSettings{5, 9600, kParityNone, 8, 0, 9, 2}));

    // A connection text that does not parse sets language 0 as well.
    auto broken = ChooseStartupSettings("Modbus:7 FR", fromControls, "Modbus:9,1,M#COM:5,9600,O,8,1");
    EXPECT_FALSE(broken.startedWithConnection);
    EXPECT_EQ(broken.settings, (CConnectionSettings{5, 9600, kParityOdd, 8, 0, 9, 0}));

    // Neither: the defaults of the settings table.
    auto none = ChooseStartupSettings("", fromControls, "not a connection");
    EXPECT_EQ(none.settings, CConnectionSettings{});
}

TEST(DialogRulesTest, ParamDeskIsReadFromTheSettingsFolderAndCutAt127) {
    char pattern[] = "/tmp/drivepick-rules-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("APPDATA", pattern, 1);
    const std::string ini = ParamDeskIniPath();
    EXPECT_EQ(ini, std::string(pattern) + "/ParamDesk.ini");
    EXPECT_EQ(ReadParamDeskCommConf(ini), "");
    ASSERT_TRUE(platform::ProfileWriteString(ini, "Settings", "CommConf", std::string(130, 'a')));
    EXPECT_EQ(ReadParamDeskCommConf(ini), std::string(127, 'a'));
    std::filesystem::remove_all(pattern);
    unsetenv("APPDATA");
}
