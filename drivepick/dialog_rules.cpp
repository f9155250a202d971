#include "drivepick/dialog_rules.h"

#include "drivepick/drivepick_texts.h"
#include "platform/profile.h"
#include "platform/user_folders.h"

#include <cctype>

namespace drivepick {

int BaudFromIndex(int index) {
    switch (index) {
    case 0:
        return 9600;
    case 1:
        return 19200;
    case 3:
        return 57600;
    default:
        return 38400;
    }
}

int BaudIndex(int baudRate) {
    switch (baudRate) {
    case 9600:
        return 0;
    case 19200:
        return 1;
    case 57600:
        return 3;
    default:
        return 2;
    }
}

void FrameFromIndex(int index, CConnectionSettings& settings) {
    switch (index) {
    case 1:
        settings.parity = kParityEven;
        settings.dataBits = 8;
        break;
    case 2:
        settings.parity = kParityOdd;
        settings.dataBits = 8;
        break;
    case 3:
        settings.parity = kParityNone;
        settings.dataBits = 7;
        break;
    case 4:
        settings.parity = kParityEven;
        settings.dataBits = 7;
        break;
    case 5:
        settings.parity = kParityOdd;
        settings.dataBits = 7;
        break;
    default:
        settings.parity = kParityNone;
        settings.dataBits = 8;
        break;
    }
}

int FrameIndex(std::uint8_t parity, int dataBits) {
    const bool seven = dataBits == 7;
    if (parity == kParityOdd)
        return seven ? 5 : 2;
    if (parity == kParityEven)
        return seven ? 4 : 1;
    return seven ? 3 : 0;
}

void ControlValuesToSettings(const CControlValues& controls, CConnectionSettings& settings) {
    settings.language = controls.languageIndex;
    settings.port = controls.portIndex + 1;
    settings.baudRate = BaudFromIndex(controls.baudIndex);
    FrameFromIndex(controls.frameIndex, settings);
    settings.stopBits = 0;
    settings.address = controls.address;
}

CControlValues SettingsToControlValues(const CConnectionSettings& settings) {
    CControlValues controls;
    controls.languageIndex = settings.language;
    controls.portIndex = settings.port - 1;
    controls.baudIndex = BaudIndex(settings.baudRate);
    controls.frameIndex = FrameIndex(settings.parity, settings.dataBits);
    controls.address = settings.address;
    return controls;
}

CCommandLine SplitCommandLine(const std::string& commandLine) {
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t start = 0;
    while (start < commandLine.size() && isSpace(commandLine[start]))
        ++start;
    CCommandLine out;
    const std::size_t blank = commandLine.find(' ', start);
    if (blank == std::string::npos) {
        out.connectionText = commandLine.substr(start);
        return out;
    }
    out.hasBlank = true;
    out.connectionText = commandLine.substr(start, blank - start);
    std::size_t code = blank + 1;
    while (code < commandLine.size() && isSpace(commandLine[code]))
        ++code;
    out.languageCode = commandLine.substr(code);
    return out;
}

namespace {

// Port 1, 38400 baud, no parity, 8 data bits, one stop bit, address 1.
void SetLinkDefaults(CConnectionSettings& settings) {
    settings.port = 1;
    settings.baudRate = 38400;
    settings.parity = kParityNone;
    settings.dataBits = 8;
    settings.stopBits = 0;
    settings.address = 1;
}

} // namespace

CStartupSettings ChooseStartupSettings(const std::string& commandLine, CConnectionSettings settings,
                                       const std::string& iniCommConf) {
    CStartupSettings out;
    const CCommandLine line = SplitCommandLine(commandLine);
    if (line.hasBlank && ParseConnectionText(line.connectionText, settings)) {
        settings.language = LanguageFromCode(line.languageCode);
        out.settings = settings;
        out.startedWithConnection = true;
        return out;
    }
    if (line.hasBlank)
        settings.language = 0; // the connection text failed to parse
    SetLinkDefaults(settings);
    if (!ParseConnectionText(iniCommConf, settings))
        settings = CConnectionSettings{};
    out.settings = settings;
    return out;
}

std::string ParamDeskIniPath() {
    return platform::UserSettingsPath("ParamDesk.ini");
}

std::string ReadParamDeskCommConf(const std::string& iniPath) {
    return platform::ProfileGetString(iniPath, "Settings", "CommConf", "", 128);
}

} // namespace drivepick
