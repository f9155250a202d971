#pragma once
// How instxml reads numbers from text and writes converted values with the
// template's printf-style "form". The form comes from a file, so it is never
// handed to printf as it stands: it is parsed, and only a form with at most
// one numeric conversion is accepted and rebuilt for the value's real type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The leading decimal integer after optional blanks and sign; 0 when there is
// none; held to the 32-bit range.
int32_t ReadInteger(std::string_view text);

// The leading real number (decimal point and exponent allowed) after
// optional blanks and sign; 0 when there is none.
double ReadReal(std::string_view text);

// "%f" of value, as printf writes it.
std::string PrintFixed(double value, int precision = 6);

// A parsed form: literal text around at most one conversion.
class CValueForm {
  public:
    // nullopt when the form is not acceptable: more than one conversion, "*",
    // "%n", "%s", "%c", an unknown or unfinished conversion, or a width or
    // precision above 999.
    static std::optional<CValueForm> Parse(std::string_view form);

    // The form applied to an integer value. A real conversion gets the value
    // as a real number; "h"/"hh" narrow it and an unsigned conversion without
    // "ll" takes it modulo 2^32, as a 32-bit printf would.
    std::string FormatInteger(int64_t value) const;

    // The form applied to a real value. An integer conversion gets the value
    // truncated toward zero (held to the 64-bit range, NaN as 0).
    std::string FormatReal(double value) const;

  private:
    enum class EKind { Text, Signed, Unsigned, Real };
    enum class ELength { None, Char, Short, Long, LongLong };

    std::string Apply(int64_t integerValue, double realValue) const;

    EKind m_kind = EKind::Text;
    ELength m_length = ELength::None;
    std::string m_text;   // Text: what the form prints
    std::string m_format; // the form rebuilt with the length modifier of the printed type
    // The plain forms "%d", "%i", "%f" and "%.Nf" print through std::to_chars,
    // which writes the same text as printf in the C locale, only faster.
    bool m_plain = false;
    int m_precision = 6;
};
