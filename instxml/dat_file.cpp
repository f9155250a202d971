#include "instxml/dat_file.h"

#include "support/utf8.h"
#include "support/whole_file.h"

#include <sys/stat.h>

namespace {

// Characters that XML 1.0 does not allow in a document at all.
bool XmlForbidden(char32_t c) {
    if (c < 0x20)
        return c != 0x09 && c != 0x0A && c != 0x0D;
    return c == 0xFFFE || c == 0xFFFF;
}

} // namespace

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
    if (support::IsValidUtf8(bytes)) {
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
        const char32_t c = support::Windows1252ToUnicode(b);
        support::AppendUtf8(out, XmlForbidden(c) ? char32_t(0xFFFD) : c);
    }
}

bool CDatFile::Open(const std::string& path) {
    struct stat st {};
    if (support::ReadWholeFile(path, kMaxDatBytes, m_bytes, &st) != support::EWholeFile::Read)
        return false;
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
