// Manual files to dictionary: cutting the lines into parts, keys, entry texts and
// the program's flow.

#include "lexmake/lexmake.h"

#include <array>
#include <climits>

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

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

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

void AppendEntryText(std::string_view latin1Part, std::string& out) {
    // Trimming first and collapsing the rest gives the same text as collapsing
    // first: the kept middle starts and ends with a character that is not blank.
    std::size_t begin = 0;
    std::size_t end = latin1Part.size();
    while (begin < end && IsWhiteSpace(latin1Part[begin]))
        ++begin;
    while (end > begin && IsWhiteSpace(latin1Part[end - 1]))
        --end;

    const std::size_t old = out.size();
    out.resize(old + 2 * (end - begin));
    char* p = out.data() + old;
    for (std::size_t i = begin; i < end; ++i) {
        const auto c = static_cast<unsigned char>(latin1Part[i]);
        if (c == ' ' && latin1Part[i + 1] == ' ')
            continue; // i + 1 < end holds: the kept middle ends in a character that is not blank
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string MakeEntryText(std::string_view latin1Part) {
    std::string out;
    AppendEntryText(latin1Part, out);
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
    std::int32_t group = 0;
    std::string text;
    std::string_view line;
    while (reader.NextLine(line)) {
        SEntry entry;
        if (!CutEntry(line, true, group, entry))
            continue;
        text.clear();
        AppendEntryText(entry.textPart, text);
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
    std::string printed;
    while (reader.NextLine(line)) {
        SEntry entry;
        if (!CutEntry(line, false, group, entry))
            continue;
        std::string_view english;
        if (!map.Find(entry.key, english))
            return false;
        translated.clear();
        AppendEntryText(entry.textPart, translated);

        printed.assign(1, '<');
        printed.append(english);
        PrintDicLine(out, printed);
        printed.assign(1, '>');
        printed.append(translated);
        PrintDicLine(out, printed);
        if (out.Failed())
            return false; // nowhere to write to; the caller reports the output failure
    }
    return !reader.Failed();
}

void PrintDicLine(CDicOutput& out, std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    if (begin == end)
        return;
    // The whole line goes out however long it is: a translator needs the entire
    // entry, and a shortened one would silently pair a wrong text.
    std::size_t run = begin;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] != '\t' && text[i] != '\n')
            continue;
        out.Write(text.substr(run, i - run));
        out.Write(text[i] == '\t' ? "\\t" : "\\n");
        run = i + 1;
    }
    out.Write(text.substr(run, end - run));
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
