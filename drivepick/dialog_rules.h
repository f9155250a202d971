#pragma once
// The main window's rules without the window: how the lists and the address
// box turn into connection settings and back, how the command line splits into
// connection text and language code, and how the start-up settings are chosen
// from the command line and the configurator's ini file.

#include "drivepick/connection_settings.h"

#include <optional>
#include <string>

namespace drivepick {

// What the controls hold: the list indexes and the address box.
struct CControlValues {
    int languageIndex = 0; // control 1013
    int portIndex = 0;     // control 1010, "COM 1" to "COM 8"
    int baudIndex = 2;     // control 1011, "9600" ... "115200"
    int frameIndex = 0;    // control 1012, "N,8,1" ... "O,7,1"
    int address = 1;       // control 1000

    bool operator==(const CControlValues&) const = default;
};

// Baud list index to rate: 0 9600, 1 19200, 3 57600, any other (2, and the
// "115200" entry 4) 38400.
int BaudFromIndex(int index);
// Rate to baud list index: 9600 0, 19200 1, 57600 3, any other 2.
int BaudIndex(int baudRate);
// Frame list index to parity and data bits: 1 even/8, 2 odd/8, 3 none/7,
// 4 even/7, 5 odd/7, any other none/8.
void FrameFromIndex(int index, CConnectionSettings& settings);
// Parity and data bits to the frame list index.
int FrameIndex(std::uint8_t parity, int dataBits);

// The controls into the settings: stop bits become one (the controls have no
// entry for them).
void ControlValuesToSettings(const CControlValues& controls, CConnectionSettings& settings);
// The settings into the controls: a rate the baud list cannot select (such as
// 115200 from a command line) shows as 38400.
CControlValues SettingsToControlValues(const CConnectionSettings& settings);

// The command line split at its first blank, after leading white space:
// connection text before, language code after (leading white space removed).
struct CCommandLine {
    bool hasBlank = false;
    std::string connectionText;
    std::string languageCode;
};
CCommandLine SplitCommandLine(const std::string& commandLine);

// The settings the window starts with. `settings` holds what the controls
// gave; `iniCommConf` reads the configurator's connection text when asked (it
// is asked only when the command line brings none).
struct CStartupSettings {
    CConnectionSettings settings;
    bool startedWithConnection = false;
};
CStartupSettings ChooseStartupSettings(const std::string& commandLine, CConnectionSettings settings,
                                       const std::string& iniCommConf);

// The configurator's file: ParamDesk.ini in the per-user settings folder.
std::string ParamDeskIniPath();
// Its connection text: section "Settings", key "CommConf", at most 127
// characters, empty when missing. The file is only read.
std::string ReadParamDeskCommConf(const std::string& iniPath);

} // namespace drivepick
