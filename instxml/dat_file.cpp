#include "instxml/dat_file.h"

#include "support/utf8.h"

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

// Characters that XML 1.0 does not allow in a document at all.
bool XmlForbidden(char32_t c) {
    if (c < 0x20)
        return c != 0x09 && c != 0x0A && c != 0x0D;
    return c == 0xFFFE || c == 0xFFFF;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    char32_t c = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = support::DecodeUtf8(bytes, i, c);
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
            const size_t n = support::DecodeUtf8(bytes, i, c);
            if (XmlForbidden(c))
                support::AppendUtf8(out, 0xFFFD);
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
        support::AppendUtf8(out, XmlForbidden(c) ? char32_t(0xFFFD) : c);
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
