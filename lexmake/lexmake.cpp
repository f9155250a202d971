// Manual files to dictionary: cutting the lines into parts, keys, entry texts and
// the program's flow.

#include "lexmake/lexmake.h"

#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace lexmake {

namespace {

// A set of delimiter characters for cutting a line into parts.
class CDelims {
  public:
    constexpr explicit CDelims(std::string_view chars) {
        for (const char c : chars)
            m_is[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool Has(char c) const { return m_is[static_cast<unsigned char>(c)]; }

  private:
    std::array<bool, 256> m_is{};
};

// Delimiters of each part. The English file also splits numbers at ">" and blanks;
// the translated file splits its group number at ">" and comma and its item number
// at comma only.
constexpr CDelims kEnglishNumber(">, ");
constexpr CDelims kTranslatedGroup(">,");
constexpr CDelims kComma(",");
constexpr CDelims kQuote("\"");

// Cuts a line into parts the way the manual format was always read: skip a run of
// the part's delimiters, take everything up to the next one, and start the next
// part right after that single delimiter. A part that is not there is empty, and
// so is every part after it.
class CPartCutter {
  public:
    explicit CPartCutter(std::string_view line) : m_rest(line) {}

    std::string_view Next(const CDelims& delims) {
        std::size_t begin = 0;
        while (begin < m_rest.size() && delims.Has(m_rest[begin]))
            ++begin;
        std::size_t end = begin;
        while (end < m_rest.size() && !delims.Has(m_rest[end]))
            ++end;
        const std::string_view part = m_rest.substr(begin, end - begin);
        m_rest = end < m_rest.size() ? m_rest.substr(end + 1) : std::string_view{};
        return part;
    }

  private:
    std::string_view m_rest;
};

// Beyond this the arena grows as it fills rather than reserving up front.
constexpr std::size_t kMostReservedText = std::size_t{1} << 30;

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// The high bit of every byte of the word that is a blank (exact for any byte).
std::uint64_t BlankBytes(std::uint64_t word) {
    const std::uint64_t x = word ^ 0x2020202020202020ull;
    return ~(((x & kLowBits) + kLowBits) | x | kLowBits);
}

// The UTF-8 forms of the Windows-1252 characters at 0x80..0x9F, made once.
struct SUtf8Form {
    char bytes[3];
    unsigned char length;
};
constexpr std::array<SUtf8Form, 32> MakeWindows1252Punctuation() {
    std::array<SUtf8Form, 32> forms{};
    for (std::size_t b = 0; b < 32; ++b) {
        const char32_t c = support::kWindows1252High[b];
        SUtf8Form& f = forms[b];
        if (c < 0x800) {
            f.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            f.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            f.length = 2;
        } else {
            f.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            f.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            f.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            f.length = 3;
        }
    }
    return forms;
}
constexpr std::array<SUtf8Form, 32> kWindows1252Punctuation = MakeWindows1252Punctuation();

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::uint32_t ItemKey(std::int32_t group, std::int32_t item) {
    // Unsigned arithmetic: negative or huge numbers wrap as the 32-bit key always did.
    return static_cast<std::uint32_t>(group) * 65536u + static_cast<std::uint32_t>(item);
}

// One entry cut from a line that matters.
struct SEntry {
    std::uint32_t key = 0;
    std::string_view textPart;
};

// Cuts a group line (">") or an item line ('"'); false for every other line. A
// group line sets the current group.
bool CutEntry(std::string_view line, bool english, std::int32_t& group, SEntry& entry) {
    if (line.empty())
        return false;
    CPartCutter cutter(line);
    if (line[0] == '>') {
        const std::string_view number = cutter.Next(english ? kEnglishNumber : kTranslatedGroup);
        cutter.Next(kComma);
        entry.textPart = cutter.Next(kQuote);
        group = ReadNumber(number);
        entry.key = static_cast<std::uint32_t>(group);
        return true;
    }
    if (line[0] == '"') {
        entry.textPart = cutter.Next(kQuote);
        const std::string_view number = cutter.Next(english ? kEnglishNumber : kComma);
        entry.key = ItemKey(group, ReadNumber(number));
        return true;
    }
    return false;
}

// Writes a text with tabs and line feeds escaped, without the line end.
void WriteEscaped(CDicOutput& out, std::string_view text) {
    if (std::memchr(text.data(), '\t', text.size()) == nullptr &&
        std::memchr(text.data(), '\n', text.size()) == nullptr) {
        out.Write(text);
        return;
    }
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\t' && text[i] != '\n')
            continue;
        out.Write(text.substr(run, i - run));
        out.Write(text[i] == '\t' ? "\\t" : "\\n");
        run = i + 1;
    }
    out.Write(text.substr(run));
}

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// PrintDicLine of the marker followed by the text, without joining them first. The
// marker is not blank, so the line is never empty and only the text's end is trimmed.
void PrintMarkedLine(CDicOutput& out, char marker, std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlankOrTab(text[end - 1]))
        --end;
    out.Write(std::string_view(&marker, 1));
    WriteEscaped(out, text.substr(0, end));
    out.EndLine();
}

} // namespace

std::string CollapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

void AppendEntryText(std::string_view part, std::string& out, EManEncoding encoding) {
    // Trimming first and collapsing the rest gives the same text as collapsing
    // first: the kept middle starts and ends with a character that is not blank.
    std::size_t begin = 0;
    std::size_t end = part.size();
    while (begin < end && IsWhiteSpace(part[begin]))
        ++begin;
    while (end > begin && IsWhiteSpace(part[end - 1]))
        --end;

    const std::size_t count = end - begin;
    if (count == 0)
        return;
    const bool utf8 = encoding == EManEncoding::Utf8;
    // Character i starts at most at 3 i of the output, so 3 * count bytes always
    // suffice, and writing three bytes for every character stays inside them.
    const auto* in = reinterpret_cast<const unsigned char*>(part.data()) + begin;
    const std::size_t old = out.size();
    out.resize(old + (utf8 ? count : 3 * count));
    char* p = out.data() + old;
    std::size_t i = 0;
    while (i < count) {
        // Eight characters without two blanks in a row are copied as they are when
        // they are plain ASCII, or bytes of UTF-8; reading in[i + 8] is safe because
        // i + 8 < count.
        if (i + 8 < count) {
            std::uint64_t word = 0;
            std::uint64_t next = 0;
            std::memcpy(&word, in + i, 8);
            std::memcpy(&next, in + i + 1, 8);
            if ((utf8 || (word & kHighBits) == 0) && (BlankBytes(word) & BlankBytes(next)) == 0) {
                std::memcpy(p, &word, 8);
                p += 8;
                i += 8;
                continue;
            }
        }
        // One character (a UTF-8 byte counts as one: blanks never occur inside a
        // sequence). A blank followed by a blank is left out; the kept middle ends
        // in a character that is not blank, so in[i + 1] exists whenever in[i] is a
        // blank.
        const unsigned c = in[i];
        if (c == ' ' && in[i + 1] == ' ') {
            ++i;
            continue;
        }
        if (utf8 || c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c < 0xA0) {
            const SUtf8Form& form = kWindows1252Punctuation[c - 0x80];
            std::memcpy(p, form.bytes, 3);
            p += form.length;
        } else {
            p[0] = static_cast<char>(0xC0 | (c >> 6));
            p[1] = static_cast<char>(0x80 | (c & 0x3F));
            p += 2;
        }
        ++i;
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string MakeEntryText(std::string_view part, EManEncoding encoding) {
    std::string out;
    AppendEntryText(part, out, encoding);
    return out;
}

std::int32_t ReadNumber(std::string_view part) {
    std::size_t i = 0;
    while (i < part.size() && IsWhiteSpace(part[i]))
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
        negative = part[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        value = value * 10 + (part[i] - '0');
        if (value > std::int64_t{INT_MAX} + 1)
            value = std::int64_t{INT_MAX} + 1; // keeps going through the digits without overflow
    }
    if (negative)
        return value > INT_MAX ? INT_MIN : static_cast<std::int32_t>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<std::int32_t>(value);
}

bool ReadManFile(const std::string& path, CManMap& map) {
    CLineReader reader;
    if (!reader.Open(path))
        return false;
    // Sized from the file (an entry line is rarely shorter than 64 bytes, and the
    // texts take about as many bytes as the file) so the map is not copied as it
    // grows; room that stays unused is never touched and costs nothing.
    const std::size_t textBytes = std::min(reader.FileSize() + reader.FileSize() / 4, kMostReservedText);
    map.Reserve(reader.FileSize() / 64, textBytes);
    std::int32_t group = 0;
    std::string text;
    std::string_view line;
    while (reader.NextLine(line)) {
        SEntry entry;
        if (!CutEntry(line, true, group, entry))
            continue;
        text.clear();
        AppendEntryText(entry.textPart, text, reader.Encoding());
        map.Set(entry.key, text);
    }
    return !reader.Failed();
}

bool WriteDictionary(const std::string& path, const CManMap& map, CDicOutput& out) {
    CLineReader reader;
    if (!reader.Open(path))
        return false;
    std::string_view line;
    // The first group line is a header: it is skipped and its number is not taken.
    bool header = false;
    while (!header && reader.NextLine(line))
        header = !line.empty() && line[0] == '>';
    if (!header)
        return !reader.Failed();

    std::int32_t group = 0;
    std::string translated;
    while (reader.NextLine(line)) {
        SEntry entry;
        if (!CutEntry(line, false, group, entry))
            continue;
        std::string_view english;
        if (!map.Find(entry.key, english))
            return false;
        translated.clear();
        AppendEntryText(entry.textPart, translated, reader.Encoding());

        PrintMarkedLine(out, '<', english);
        PrintMarkedLine(out, '>', translated);
        if (out.Failed())
            return false; // nowhere to write to; the caller reports the output failure
    }
    return !reader.Failed();
}

void PrintDicLine(CDicOutput& out, std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankOrTab(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrTab(text[end - 1]))
        --end;
    if (begin == end)
        return;
    // The whole line goes out however long it is: a translator needs the entire
    // entry, and a shortened one would silently pair a wrong text.
    WriteEscaped(out, text.substr(begin, end - begin));
    out.EndLine();
}

int RunLexmake(int argc, const char* const* argv, CDicOutput& out) {
    int status = kExitOk;
    CManMap map;
    if (argc < 2 || !ReadManFile(argv[1], map)) {
        PrintDicLine(out, kOpenErrorText);
        status = kExitFileError;
    } else if (argc < 3 || !WriteDictionary(argv[2], map, out)) {
        PrintDicLine(out, kWriteErrorText);
        status = kExitFileError;
    }
    if (!out.Flush())
        return kExitOutputError;
    return status;
}

} // namespace lexmake
