#include "support/xml/xml_encoding.h"

#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace support {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The labels web browsers read as Windows-1252.
constexpr std::array<std::string_view, 17> kWindows1252Labels = {
    "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
    "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
    "us-ascii",       "windows-1252", "x-cp1252",
};
constexpr std::array<std::string_view, 3> kUtf8Labels = {"utf-8", "utf8", "unicode-1-1-utf-8"};

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A byte order mark of UTF-16 or UTF-32, or the start "<?" in one of them.
bool LooksLikeWideUnicode(std::string_view b) {
    auto starts = [b](std::string_view prefix) { return b.substr(0, prefix.size()) == prefix; };
    using namespace std::string_view_literals;
    return starts("\xFE\xFF"sv) || starts("\xFF\xFE"sv) || starts("\x00\x00\xFE\xFF"sv) ||
           starts("\x00<\x00?"sv) || starts("<\x00?\x00"sv) || starts("\x00\x00\x00<"sv) ||
           starts("<\x00\x00\x00"sv);
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template <std::size_t N>
bool IsOneOf(const std::string& label, const std::array<std::string_view, N>& labels) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

} // namespace

std::string XmlDeclaredEncoding(std::string_view b) {
    if (b.substr(0, 5) != "<?xml" || b.size() < 6 || !IsXmlSpace(b[5]))
        return {};
    const std::size_t end = b.find("?>");
    const std::string_view decl =
        b.substr(5, end == std::string_view::npos ? std::string_view::npos : end - 5);
    // Pseudo-attributes: name, optional blanks, "=", optional blanks, a quoted value.
    std::size_t i = 0;
    while (i < decl.size()) {
        while (i < decl.size() && IsXmlSpace(decl[i]))
            ++i;
        const std::size_t nameStart = i;
        while (i < decl.size() && !IsXmlSpace(decl[i]) && decl[i] != '=')
            ++i;
        const std::string_view name = decl.substr(nameStart, i - nameStart);
        while (i < decl.size() && IsXmlSpace(decl[i]))
            ++i;
        if (name.empty() || i >= decl.size() || decl[i] != '=')
            return {};
        ++i;
        while (i < decl.size() && IsXmlSpace(decl[i]))
            ++i;
        if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
            return {};
        const char quote = decl[i++];
        const std::size_t close = decl.find(quote, i);
        if (close == std::string_view::npos)
            return {};
        if (name == "encoding")
            return std::string(decl.substr(i, close - i));
        i = close + 1;
    }
    return {};
}

EXmlEncoding DetectXmlEncoding(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        // The byte order mark says UTF-8 whatever the declaration says.
        bytes.remove_prefix(kUtf8Bom.size());
        return IsValidUtf8(bytes) ? EXmlEncoding::Utf8 : EXmlEncoding::Windows1252;
    }
    if (LooksLikeWideUnicode(bytes))
        return EXmlEncoding::Unicode;
    std::string label = Lower(XmlDeclaredEncoding(bytes));
    label.erase(0, label.find_first_not_of(" \t\r\n"));
    label.erase(label.find_last_not_of(" \t\r\n") + 1);
    if (IsOneOf(label, kWindows1252Labels))
        return EXmlEncoding::Windows1252;
    if (!label.empty() && !IsOneOf(label, kUtf8Labels))
        return EXmlEncoding::Unsupported;
    // UTF-8 by declaration or by default; bytes that are not UTF-8 come from
    // an editor that saved in the code page without saying so.
    return IsValidUtf8(bytes) ? EXmlEncoding::Utf8 : EXmlEncoding::Windows1252;
}

bool DecodeXmlToUtf8(std::string& bytes, EXmlEncoding& encoding) {
    encoding = DetectXmlEncoding(bytes);
    switch (encoding) {
    case EXmlEncoding::Unsupported:
        return false;
    case EXmlEncoding::Unicode:
        return true;
    case EXmlEncoding::Utf8:
        if (bytes.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0)
            bytes.erase(0, kUtf8Bom.size());
        return true;
    case EXmlEncoding::Windows1252:
        break;
    }
    std::string_view source(bytes);
    if (source.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        source.remove_prefix(kUtf8Bom.size());
    std::string decoded;
    decoded.reserve(source.size() + source.size() / 4);
    AppendWindows1252(decoded, source);
    bytes.swap(decoded);
    return true;
}

} // namespace support
