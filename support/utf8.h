#pragma once
// UTF-8 rules shared by the readers, the process runners and the trace.
// The functions the byte loops call are inline here: they run once per
// character on the conversion and output paths, and the libraries that use
// them need nothing but this header.

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// Appends the UTF-8 form of c; a surrogate or a value above U+10FFFF
// becomes U+FFFD.
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        return;
    }
    // Checked only here: the one- and two-byte forms are always characters.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline bool IsUtf8Continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the sequence a byte starts: 1 for ASCII, 2..4 for the lead
// bytes C2..F4, 0 for a byte no well-formed sequence starts with
// (a continuation byte, C0, C1, F5..FF).
inline std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Decodes the character at pos: its length (1..4) with the value in out, or
// 0 when no well-formed character starts there (pos at or past the end, a
// byte that cannot lead, a missing or wrong continuation byte, an overlong
// form, a surrogate, a value above U+10FFFF). out is unspecified after 0.
inline std::size_t DecodeUtf8(std::string_view s, std::size_t pos, char32_t& out) {
    if (pos >= s.size())
        return 0;
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (len > s.size() - pos)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[pos + k]);
        if (!IsUtf8Continuation(b))
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    out = c;
    return len;
}

// How many bytes at the end of s are a character still waiting for the rest
// of its bytes: a lead byte C2..F4 followed by fewer continuation bytes than
// it announces. Only the lead byte is judged, so a tail that will turn out
// malformed (E0 80) is held back as well; 0 when s ends on a whole character
// or on bytes that no later byte can complete.
inline std::size_t IncompleteUtf8Tail(std::string_view s) {
    const std::size_t n = s.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(s[n - back]);
        if (IsUtf8Continuation(b))
            continue;
        return Utf8SequenceLength(b) > back ? back : 0;
    }
    return 0;
}

// True when bytes are well-formed UTF-8 throughout (no overlong forms, no
// surrogates, nothing above U+10FFFF, no character cut at the end).
inline bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // Runs of ASCII, the bulk of every file these programs read, in one step each.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(bytes, i, c);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Appends bytes that should be UTF-8: every well-formed character as it is,
// every ill-formed part as one U+FFFD (a byte that cannot lead, or a lead byte
// with the continuation bytes that follow it up to a wrong or missing one).
inline void AppendValidUtf8(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(bytes, i, c);
        if (length != 0) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        const std::size_t need = Utf8SequenceLength(static_cast<unsigned char>(bytes[i]));
        std::size_t have = 1;
        while (have < need && i + have < bytes.size() &&
               IsUtf8Continuation(static_cast<unsigned char>(bytes[i + have])))
            ++have;
        AppendUtf8(out, 0xFFFD);
        i += have;
    }
}

// The characters of Windows-1252 at 0x80..0x9F: quotes, dashes, the euro sign
// and a few letters. Every other byte is the character of the same code, as in
// ISO 8859-1; the five bytes the code page leaves unassigned stay the C1
// controls of their value, as Windows itself converts them.
inline constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline char32_t Windows1252ToUnicode(unsigned char b) {
    return b >= 0x80 && b <= 0x9F ? char32_t(kWindows1252High[b - 0x80]) : char32_t(b);
}

// Appends bytes read as Windows-1252, as UTF-8.
inline void AppendWindows1252(std::string& out, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            AppendUtf8(out, Windows1252ToUnicode(b));
    }
}

// 8-bit text as UTF-8 by the suite's one rule: text that is valid UTF-8 stays
// as it is, any other is read as Windows-1252 (the code page these files and
// programs come from).
inline std::string TextToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    AppendWindows1252(out, bytes);
    return out;
}

// The longest start of text of at most maxBytes bytes that does not end in
// the middle of a character (the cut backs off over continuation bytes).
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

} // namespace support
