#include "instxml/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Literal text of a form ("%%" doubled) as it prints.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%')
            ++i; // the pair "%%" prints one
    }
    return out;
}

// Reads up to three digits; false when there are more.
bool ReadSmallNumber(std::string_view form, size_t& i, std::string& directive) {
    size_t digits = 0;
    while (i < form.size() && IsDigit(form[i])) {
        directive += form[i++];
        if (++digits > 3)
            return false;
    }
    return true;
}

int64_t TruncateToInt64(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

template <typename T> std::string Print(const std::string& format, T value) {
    // The format was rebuilt from checked parts: literal text and one
    // conversion whose length modifier matches T.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    char small[128];
    const int needed = std::snprintf(small, sizeof small, format.c_str(), value);
    if (needed <= 0)
        return std::string();
    if (static_cast<size_t>(needed) < sizeof small)
        return std::string(small, static_cast<size_t>(needed));
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), value);
#pragma GCC diagnostic pop
    out.resize(static_cast<size_t>(needed));
    return out;
}

} // namespace

int32_t ReadInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(1) << 31)
            value = int64_t(1) << 31; // stays past the range; only the clamp below matters
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

double ReadReal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    // Only the checked token reaches strtod, so "inf", "nan" and hex forms are
    // never taken; the program keeps the C locale, whose decimal point is ".".
    const std::string token(text.substr(start, i - start));
    return std::strtod(token.c_str(), nullptr);
}

std::optional<CValueForm> CValueForm::Parse(std::string_view form) {
    CValueForm parsed;
    bool seen = false;
    size_t literalStart = 0;
    std::string prefix, directive;
    char conversion = 0;
    for (size_t i = 0; i < form.size();) {
        if (form[i] != '%') {
            ++i;
            continue;
        }
        if (i + 1 < form.size() && form[i + 1] == '%') {
            i += 2;
            continue;
        }
        if (seen)
            return std::nullopt;
        seen = true;
        prefix.assign(form.substr(literalStart, i - literalStart));
        directive.assign(1, '%');
        ++i;
        while (i < form.size() &&
               (form[i] == '-' || form[i] == '+' || form[i] == ' ' || form[i] == '#' || form[i] == '0'))
            directive += form[i++];
        if (!ReadSmallNumber(form, i, directive))
            return std::nullopt;
        if (i < form.size() && form[i] == '.') {
            directive += form[i++];
            if (!ReadSmallNumber(form, i, directive))
                return std::nullopt;
        }
        ELength length = ELength::None;
        bool longDouble = false;
        if (form.substr(i, 2) == "hh") {
            length = ELength::Char;
            i += 2;
        } else if (form.substr(i, 2) == "ll") {
            length = ELength::LongLong;
            i += 2;
        } else if (i < form.size() && form[i] == 'h') {
            length = ELength::Short;
            ++i;
        } else if (i < form.size() && form[i] == 'l') {
            length = ELength::Long;
            ++i;
        } else if (i < form.size() && form[i] == 'L') {
            longDouble = true;
            ++i;
        }
        if (i >= form.size())
            return std::nullopt;
        conversion = form[i++];
        switch (conversion) {
        case 'd':
        case 'i':
            parsed.m_kind = EKind::Signed;
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            parsed.m_kind = EKind::Unsigned;
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // "l" is allowed and means nothing for reals; "hh", "h", "ll" are not.
            if (length == ELength::Char || length == ELength::Short || length == ELength::LongLong)
                return std::nullopt;
            parsed.m_kind = EKind::Real;
            break;
        default:
            return std::nullopt;
        }
        if (longDouble && parsed.m_kind != EKind::Real)
            return std::nullopt;
        parsed.m_length = length;
        literalStart = i;
    }
    if (!seen) {
        parsed.m_text = Unescape(form);
        return parsed;
    }
    // The printed type decides the length modifier, whatever the form said.
    const char* modifier = "";
    switch (parsed.m_length) {
    case ELength::Char:
        modifier = "hh";
        break;
    case ELength::Short:
        modifier = "h";
        break;
    case ELength::LongLong:
        modifier = "ll";
        break;
    case ELength::None:
    case ELength::Long:
        modifier = parsed.m_kind == EKind::Signed ? "ll" : "";
        break;
    }
    if (parsed.m_kind == EKind::Real)
        modifier = "";
    parsed.m_format = prefix + directive + modifier + conversion + std::string(form.substr(literalStart));
    if (prefix.empty() && literalStart == form.size()) {
        if (directive == "%" && parsed.m_kind == EKind::Signed && parsed.m_length != ELength::Char &&
            parsed.m_length != ELength::Short) {
            parsed.m_plain = true;
        } else if (conversion == 'f' && (directive == "%" || (directive.size() > 2 && directive[1] == '.'))) {
            parsed.m_plain = true;
            parsed.m_precision = directive == "%" ? 6 : std::atoi(directive.c_str() + 2);
        } else if (conversion == 'f' && directive == "%.") {
            parsed.m_plain = true;
            parsed.m_precision = 0;
        }
    }
    return parsed;
}

std::string CValueForm::FormatInteger(int64_t value) const {
    return Apply(value, static_cast<double>(value));
}

std::string CValueForm::FormatReal(double value) const {
    return Apply(TruncateToInt64(value), value);
}

std::string PrintFixed(double value, int precision) {
    if (std::isfinite(value)) {
        char buffer[128];
        const auto [end, error] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
        if (error == std::errc())
            return std::string(buffer, end);
    }
    return Print("%." + std::to_string(precision) + "f", value);
}

std::string CValueForm::Apply(int64_t integerValue, double realValue) const {
    if (m_plain) {
        if (m_kind == EKind::Real)
            return PrintFixed(realValue, m_precision);
        char buffer[24];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, integerValue);
        return std::string(buffer, end);
    }
    switch (m_kind) {
    case EKind::Text:
        return m_text;
    case EKind::Real:
        return Print(m_format, realValue);
    case EKind::Signed:
        switch (m_length) {
        case ELength::Char:
            return Print(m_format, static_cast<signed char>(integerValue));
        case ELength::Short:
            return Print(m_format, static_cast<short>(integerValue));
        default:
            // Values are 32-bit quotients; the one that is not (-2^31 / -1)
            // and reals past the 32-bit range print as the number they are.
            return Print(m_format, static_cast<long long>(integerValue));
        }
    case EKind::Unsigned:
        switch (m_length) {
        case ELength::Char:
            return Print(m_format, static_cast<unsigned char>(integerValue));
        case ELength::Short:
            return Print(m_format, static_cast<unsigned short>(integerValue));
        case ELength::LongLong:
            return Print(m_format, static_cast<unsigned long long>(integerValue));
        default:
            // A 32-bit unsigned, as the form means it where these files come from.
            return Print(m_format, static_cast<unsigned int>(static_cast<uint32_t>(integerValue)));
        }
    }
    return std::string();
}
