#include "profile.h"

#include "user_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct Line {
    std::string text; // without its line end
};

struct IniFile {
    std::vector<Line> lines;
    bool crlf = false;        // the file's own line end, kept for lines we add
    bool endsWithBreak = true;
};

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80) {
            if (std::tolower(x) != std::tolower(y))
                return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r";
    auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos)
        return {};
    auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    auto t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    auto close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

bool IsComment(std::string_view t) { return !t.empty() && (t.front() == ';' || t.front() == '#'); }

// The key of a "key=value" line, or nullopt.
std::optional<std::string_view> KeyName(std::string_view line) {
    auto t = Trim(line);
    if (t.empty() || IsComment(t) || t.front() == '[')
        return std::nullopt;
    auto eq = t.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return Trim(t.substr(0, eq));
}

bool Load(const std::string& path, IniFile& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str();
    std::size_t pos = 0;
    bool first = true;
    while (pos < all.size()) {
        auto nl = all.find('\n', pos);
        std::string line = all.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (nl == std::string::npos)
            out.endsWithBreak = false;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (first)
                out.crlf = true;
        }
        first = false;
        out.lines.push_back({std::move(line)});
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return true;
}

// Index range [begin, end) of the body of the first section with that name;
// begin is the header line. nullopt when missing.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const IniFile& f, std::string_view section) {
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        auto name = SectionName(f.lines[i].text);
        if (name && EqualNoCase(*name, section)) {
            std::size_t end = i + 1;
            while (end < f.lines.size() && !SectionName(f.lines[end].text))
                ++end;
            return std::make_pair(i, end);
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const IniFile& f, std::pair<std::size_t, std::size_t> range,
                                   std::string_view key) {
    for (std::size_t i = range.first + 1; i < range.second; ++i) {
        auto k = KeyName(f.lines[i].text);
        if (k && EqualNoCase(*k, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> RawValue(const std::string& file, std::string_view section, std::string_view key) {
    IniFile f;
    if (!Load(file, f))
        return std::nullopt;
    auto range = FindSection(f, section);
    if (!range)
        return std::nullopt;
    auto idx = FindKey(f, *range, key);
    if (!idx)
        return std::nullopt;
    std::string_view line = f.lines[*idx].text;
    auto value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Cuts a text to at most n bytes without splitting a UTF-8 sequence.
std::string CutTo(std::string s, std::size_t n) {
    if (s.size() <= n)
        return s;
    std::size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    s.resize(cut);
    return s;
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The real file behind a link, so that replacing it keeps the link.
std::string ResolveTarget(const std::string& path) {
    char buf[PATH_MAX];
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), buf))
        return buf;
    return path;
}

bool Save(const std::string& requested, const IniFile& f, unsigned mode) {
    const std::string path = ResolveTarget(requested);
    const std::string folder = FolderOf(path);
    MakeFolders(folder);

    struct stat st {};
    unsigned finalMode = mode;
    if (finalMode == 0)
        finalMode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;

    std::string tmpl = path + ".XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    std::string body;
    const char* eol = f.crlf ? "\r\n" : "\n";
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        body += f.lines[i].text;
        if (i + 1 < f.lines.size() || f.endsWithBreak)
            body += eol;
    }
    bool ok = fchmod(fd, finalMode) == 0;
    std::size_t done = 0;
    while (ok && done < body.size()) {
        ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(tmpl.c_str());
    return ok;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

} // namespace

std::string ProfileGetString(const std::string& file, std::string_view section, std::string_view key,
                             std::string_view def, std::size_t bufferSize) {
    if (bufferSize == 0)
        return {};
    auto v = RawValue(file, section, key);
    return CutTo(v ? *v : std::string(def), bufferSize - 1);
}

int ProfileGetInt(const std::string& file, std::string_view section, std::string_view key, int def) {
    auto v = RawValue(file, section, key);
    if (!v)
        return def;
    std::string_view s = Trim(*v);
    bool neg = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
        return def;
    long long n = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        n = std::min<long long>(n * 10 + (s[i] - '0'), 1LL << 32);
    n = neg ? -n : n;
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

bool ProfileHasSection(const std::string& file, std::string_view section) {
    IniFile f;
    return Load(file, f) && FindSection(f, section).has_value();
}

std::vector<std::string> ProfileGetKeys(const std::string& file, std::string_view section) {
    std::vector<std::string> keys;
    IniFile f;
    if (!Load(file, f))
        return keys;
    auto range = FindSection(f, section);
    if (!range)
        return keys;
    for (std::size_t i = range->first + 1; i < range->second; ++i)
        if (auto k = KeyName(f.lines[i].text))
            keys.emplace_back(*k);
    return keys;
}

bool ProfileWriteSection(const std::string& file, std::string_view section,
                         const std::vector<ProfileEntry>& entries, ProfileWriteOptions options) {
    // A name that would not read back as written (blanks around it, a key
    // that reads as a comment or a section header) is refused, not stored.
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos ||
        Trim(section).size() != section.size())
        return false;
    for (const auto& [key, value] : entries) {
        if (key.empty() || HasLineBreak(key) || key.find('=') != std::string::npos ||
            Trim(key).size() != key.size() || IsComment(key) || key.front() == '[')
            return false;
        if (value && HasLineBreak(*value))
            return false;
    }
    IniFile f;
    if (!Load(file, f) && Exists(file))
        return false;
    if (!f.endsWithBreak && !f.lines.empty())
        f.endsWithBreak = true;

    auto range = FindSection(f, section);
    if (!range) {
        bool anyWrite = std::any_of(entries.begin(), entries.end(), [](auto& e) { return e.second.has_value(); });
        if (!anyWrite && !entries.empty())
            return true;
        std::string header(1, '[');
        header.append(section).push_back(']');
        f.lines.push_back({std::move(header)});
        range = std::make_pair(f.lines.size() - 1, f.lines.size());
    }
    for (const auto& [key, value] : entries) {
        auto idx = FindKey(f, *range, key);
        if (idx && value) {
            f.lines[*idx].text = key + "=" + *value;
            continue;
        }
        if (idx) {
            // Every copy of the key goes, so a removed key never reads again.
            for (; idx; idx = FindKey(f, *range, key)) {
                f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(*idx));
                --range->second;
            }
            continue;
        }
        if (!value)
            continue;
        // New keys follow the section's last key, ahead of any blank lines
        // that separate it from the next section.
        std::size_t at = range->second;
        while (at > range->first + 1 && Trim(f.lines[at - 1].text).empty())
            --at;
        f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), Line{key + "=" + *value});
        ++range->second;
    }
    return Save(file, f, options.mode);
}

bool ProfileWriteString(const std::string& file, std::string_view section, std::string_view key,
                        const std::optional<std::string>& value, ProfileWriteOptions options) {
    return ProfileWriteSection(file, section, {{std::string(key), value}}, options);
}

bool ProfileDeleteSection(const std::string& file, std::string_view section) {
    IniFile f;
    if (!Load(file, f))
        return !Exists(file);
    auto range = FindSection(f, section);
    if (!range)
        return true;
    f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(range->first),
                  f.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
    return Save(file, f, 0);
}

} // namespace platform
