#include "instxml/dat_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes map to the C1 controls
// of the same value, as Windows itself converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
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

// Characters that XML 1.0 does not allow in a document at all.
bool XmlForbidden(char32_t c) {
    if (c < 0x20)
        return c != 0x09 && c != 0x0A && c != 0x0D;
    return c == 0xFFFE || c == 0xFFFF;
}

// Decodes one UTF-8 sequence at i; 0 when there is none valid there.
size_t DecodeOne(std::string_view s, size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    size_t len = 0;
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
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    char32_t c = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = DecodeOne(bytes, i, c);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string DecodeDatLine(std::string_view bytes) {
    std::string text;
    DecodeDatLine(bytes, text);
    return text;
}

void DecodeDatLine(std::string_view bytes, std::string& out) {
    // Most lines are plain printable ASCII and stay as they are.
    bool plain = true;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 || (b < 0x20 && b != '\t' && b != '\r')) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out.assign(bytes);
        return;
    }
    out.clear();
    out.reserve(bytes.size());
    if (IsValidUtf8(bytes)) {
        char32_t c = 0;
        for (size_t i = 0; i < bytes.size();) {
            const size_t n = DecodeOne(bytes, i, c);
            if (XmlForbidden(c))
                AppendUtf8(out, 0xFFFD);
            else
                out.append(bytes.substr(i, n));
            i += n;
        }
        return;
    }
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t c = b;
        if (b >= 0x80 && b <= 0x9F)
            c = kCp1252High[b - 0x80];
        AppendUtf8(out, XmlForbidden(c) ? char32_t(0xFFFD) : c);
    }
}

bool CDatFile::Open(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    m_bytes.clear();
    m_bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        m_bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    // Editors on Windows like to start UTF-8 files with a byte order mark;
    // it is no part of the device description.
    if (m_bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        m_bytes.erase(0, 3);
    m_pos = 0;
    return true;
}

bool CDatFile::ReadLine(std::string& line) {
    if (m_pos >= m_bytes.size())
        return false;
    const size_t lf = m_bytes.find('\n', m_pos);
    const size_t end = lf == std::string::npos ? m_bytes.size() : lf;
    std::string_view raw(m_bytes.data() + m_pos, end - m_pos);
    if (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    m_pos = lf == std::string::npos ? m_bytes.size() : lf + 1;
    DecodeDatLine(raw, line);
    return true;
}

bool CDatFile::SkipLine() {
    if (m_pos >= m_bytes.size())
        return false;
    const size_t lf = m_bytes.find('\n', m_pos);
    m_pos = lf == std::string::npos ? m_bytes.size() : lf + 1;
    return true;
}

bool CDatFile::SameFile(const std::string& path) const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode;
}

long CountLines(CDatFile& input) {
    input.Rewind();
    long count = 0;
    while (input.SkipLine())
        ++count;
    return count;
}
