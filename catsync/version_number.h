#pragma once
// Release version texts: up to four "."-separated parts, each read as a signed
// decimal number from the start of the piece, absent parts counting as 0, so
// that 1.2 equals 1.2.0.0 and 1.10 is greater than 1.9.

#include <array>
#include <compare>
#include <string>
#include <string_view>

// The decimal value at the start of a piece: leading blanks, an optional sign,
// then digits; a piece that does not start so reads as 0. Values beyond the
// 32-bit range are held at its ends.
int ParseDecimalPrefix(std::string_view piece);

class CVersionNumber {
  public:
    CVersionNumber() = default;
    explicit CVersionNumber(std::string_view text);

    const std::string& Text() const { return m_text; }
    int Part(int index) const { return m_parts.at(static_cast<std::size_t>(index)); }

    std::strong_ordering operator<=>(const CVersionNumber& other) const { return m_parts <=> other.m_parts; }
    bool operator==(const CVersionNumber& other) const { return m_parts == other.m_parts; }

  private:
    std::string m_text;
    std::array<int, 4> m_parts{};
};

// 1 when the installed version is newer, -1 when it is older, 0 when equal.
int CompareVersions(std::string_view installed, std::string_view required);
