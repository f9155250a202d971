#include "drivepick/connection_settings.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <optional>
#include <string_view>

namespace drivepick {

namespace {

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

// Optional white space, optional sign, digits; nullopt when there are no digits.
std::optional<int> DecimalInteger(std::string_view s)
{
    s = TrimLeft(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long value = 0;
    bool any = false;
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s.front()))) {
        any = true;
        if (value < INT_MAX)
            value = value * 10 + (s.front() - '0');
        s.remove_prefix(1);
    }
    if (!any)
        return std::nullopt;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(negative ? -value : value);
}

// Cuts the text up to `sep` off `rest`; false when `sep` is missing.
bool TakeField(std::string_view& rest, char sep, std::string_view& field)
{
    const auto at = rest.find(sep);
    if (at == std::string_view::npos)
        return false;
    field = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    return true;
}

} // namespace

bool ParseConnectionText(const std::string& text, CConnectionSettings& settings)
{
    std::string_view rest = TrimLeft(text);
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos || colon + 1 >= rest.size())
        return false;
    rest = TrimLeft(rest.substr(colon + 1));

    std::string_view field;
    if (!TakeField(rest, ',', field))
        return false;
    if (auto v = DecimalInteger(field))
        settings.address = *v;
    if (!TakeField(rest, ',', field)) // the protocol field nobody reads
        return false;
    if (!TakeField(rest, ':', field))
        return false;
    if (!TakeField(rest, ',', field))
        return false;
    if (auto v = DecimalInteger(field))
        settings.port = *v;
    if (!TakeField(rest, ',', field))
        return false;
    if (auto v = DecimalInteger(field))
        settings.baudRate = *v;
    if (!TakeField(rest, ',', field))
        return false;
    const char p = field.empty() ? '\0' : field.front();
    settings.parity = p == 'E' ? kParityEven : p == 'O' ? kParityOdd : kParityNone;
    if (!TakeField(rest, ',', field))
        return false;
    if (auto v = DecimalInteger(field))
        settings.dataBits = *v == 7 ? 7 : 8;
    if (auto v = DecimalInteger(rest))
        settings.stopBits = *v == 2 ? 2 : 0;
    return true;
}

std::string FormatComText(const CConnectionSettings& settings)
{
    const char* parity = settings.parity == kParityOdd ? "O" : settings.parity == kParityEven ? "E" : "N";
    const char* dataBits = settings.dataBits == 7 ? "7" : "8";
    const char* stopBits = settings.stopBits == 2 ? "2" : "1";
    char text[96];
    std::snprintf(text, sizeof text, "COM:%d,%d,%s,%s,%s", settings.port, settings.baudRate, parity, dataBits,
                  stopBits);
    return text;
}

} // namespace drivepick
