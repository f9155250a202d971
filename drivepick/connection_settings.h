#pragma once
// The connection settings of the main window and the connection-text parser
// ("Modbus:<address>,<x>,<x>#COM:<port>,<baud>,<parity>,<data bits>,<stop bits>").

#include <cstdint>
#include <string>

namespace drivepick {

enum EParity : std::uint8_t { kParityNone = 0, kParityOdd = 1, kParityEven = 2 };

struct CConnectionSettings {
    int port = 1;             // 1 to 8
    int baudRate = 38400;     // 9600, 19200, 38400, 57600 (a command line may give others)
    std::uint8_t parity = kParityNone;
    int dataBits = 8;         // 7 or 8
    int stopBits = 0;         // 0 one stop bit, 2 two stop bits
    int address = 1;          // slave address as typed
    int language = 0;         // 0 to 4

    bool operator==(const CConnectionSettings&) const = default;
};

// Parses a connection text into `settings`. Settings assigned before a missing
// separator keep their new values; a field without digits keeps the old value.
bool ParseConnectionText(const std::string& text, CConnectionSettings& settings);

// The open text of the link component: "COM:%d,%d,%s,%s,%s".
std::string FormatComText(const CConnectionSettings& settings);

} // namespace drivepick
