// The plumbing under lexmake: the key map, the block-buffered output and the
// line reader. Sized for manuals of hundreds of megabytes.

#include "lexmake/lexmake.h"

#include "support/utf8.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace lexmake {

namespace {
constexpr std::size_t kOutputBlock = std::size_t{1} << 20;
constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr unsigned kFirstTableBits = 10;
// A reservation never asks for more than 2^24 slots (256 MiB of address space).
constexpr unsigned kMostReservedBits = 24;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
} // namespace

// ---- CManMap ----------------------------------------------------------------

void CManMap::SFree::operator()(SSlot* p) const {
    std::free(p);
}

std::size_t CManMap::SlotIndex(std::uint32_t key) const {
    // Keys are group << 16 | item. Groups are spread over the table by Fibonacci
    // hashing, while the items of one group land in neighbouring slots: a manual
    // is read and paired in item order, so lookups then walk memory in order.
    const std::uint32_t group = key >> 16;
    const std::uint32_t spread = (group * 0x9E3779B1u) >> (32 - m_bits);
    return (spread + (key & 0xFFFFu)) & m_mask;
}

void CManMap::Rehash(unsigned bits) {
    const std::size_t size = std::size_t{1} << bits;
    auto* fresh = static_cast<SSlot*>(std::calloc(size, sizeof(SSlot)));
    if (fresh == nullptr)
        throw std::bad_alloc();
    std::unique_ptr<SSlot[], SFree> old(fresh);
    std::swap(old, m_slots);
    const std::size_t oldSize = m_mask + 1;
    m_bits = bits;
    m_mask = size - 1;
    if (!old)
        return;
    for (std::size_t j = 0; j < oldSize; ++j) {
        if (old[j].ref == 0)
            continue;
        std::size_t i = SlotIndex(old[j].key);
        while (m_slots[i].ref != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = old[j];
    }
}

void CManMap::Reserve(std::size_t entries, std::size_t textBytes) {
    unsigned bits = kFirstTableBits;
    while (bits < kMostReservedBits && (std::size_t{1} << bits) < entries * 2)
        ++bits;
    if (!m_slots || bits > m_bits)
        Rehash(bits);
    m_arena.reserve(textBytes);
}

void CManMap::Set(std::uint32_t key, std::string_view text) {
    // Keep the table at most half full so probes stay short.
    if (!m_slots)
        Rehash(kFirstTableBits);
    else if ((m_count + 1) * 2 > m_mask + 1)
        Rehash(m_bits + 1);
    std::size_t i = SlotIndex(key);
    while (m_slots[i].ref != 0 && m_slots[i].key != key)
        i = (i + 1) & m_mask;
    SSlot& slot = m_slots[i];
    if (slot.ref == 0) {
        slot.key = key;
        ++m_count;
    }
    // A replaced text stays in the arena unused; duplicates are rare in manuals.
    slot.ref = m_arena.size() + 1;
    const std::size_t length = text.size();
    m_arena.append(reinterpret_cast<const char*>(&length), sizeof length);
    m_arena.append(text);
}

bool CManMap::Find(std::uint32_t key, std::string_view& text) const {
    if (!m_slots)
        return false;
    std::size_t i = SlotIndex(key);
    while (m_slots[i].ref != 0) {
        if (m_slots[i].key == key) {
            const std::size_t at = m_slots[i].ref - 1;
            std::size_t length = 0;
            std::memcpy(&length, m_arena.data() + at, sizeof length);
            text = std::string_view(m_arena.data() + at + sizeof length, length);
            return true;
        }
        i = (i + 1) & m_mask;
    }
    return false;
}

// ---- CDicOutput -------------------------------------------------------------

CDicOutput::CDicOutput(int fd) : m_fd(fd) {
    if (m_fd >= 0)
        m_buffer.reserve(kOutputBlock + 4096);
}

CDicOutput::~CDicOutput() {
    Flush();
}

void CDicOutput::EndLine() {
    m_buffer.push_back('\n');
    if (m_fd >= 0 && m_buffer.size() >= kOutputBlock)
        Flush();
}

bool CDicOutput::Flush() {
    if (m_fd < 0)
        return true;
    if (m_failed) {
        m_buffer.clear();
        return false;
    }
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_failed = true;
            m_error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
    return !m_failed;
}

// ---- CLineReader ------------------------------------------------------------

CLineReader::~CLineReader() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CLineReader::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_fileSize = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    m_buffer.resize(kReadBlock);
    m_begin = m_end = 0;
    m_eof = m_failed = false;

    bool utf8 = false;
    if (S_ISREG(st.st_mode) && ::lseek(m_fd, 0, SEEK_CUR) == 0) {
        utf8 = ScanForUtf8();
    } else {
        // A pipe can be read only once: the whole of it is judged from memory.
        if (!ReadAllIntoBuffer())
            return true; // NextLine reports the read error
        utf8 = support::IsValidUtf8(std::string_view(m_buffer.data(), m_end));
    }
    m_encoding = utf8 ? EManEncoding::Utf8 : EManEncoding::Windows1252;
    if (utf8) {
        // The byte order mark Windows editors put first is no part of the first line.
        if (m_end < kUtf8Bom.size())
            Fill();
        if (std::string_view(m_buffer.data(), m_end).substr(0, kUtf8Bom.size()) == kUtf8Bom)
            m_begin = kUtf8Bom.size();
    }
    return true;
}

bool CLineReader::ScanForUtf8() {
    char* data = m_buffer.data();
    std::size_t kept = 0; // bytes of a character cut by the end of the last read
    bool valid = true;
    for (;;) {
        const ssize_t n = ::read(m_fd, data + kept, m_buffer.size() - kept);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            valid = false;
            break;
        }
        const std::size_t have = kept + static_cast<std::size_t>(n);
        const std::string_view bytes(data, have);
        if (n == 0) {
            valid = kept == 0;
            break;
        }
        kept = support::IncompleteUtf8Tail(bytes);
        if (!support::IsValidUtf8(bytes.substr(0, have - kept))) {
            valid = false;
            break;
        }
        std::memmove(data, data + have - kept, kept);
    }
    if (::lseek(m_fd, 0, SEEK_SET) != 0) {
        m_failed = true;
        m_eof = true;
        return false;
    }
    return valid;
}

bool CLineReader::ReadAllIntoBuffer() {
    while (!m_eof) {
        if (m_end == m_buffer.size())
            m_buffer.resize(m_buffer.size() * 2);
        const ssize_t n = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_failed = true;
            m_eof = true;
            return false;
        }
        if (n == 0)
            m_eof = true;
        m_end += static_cast<std::size_t>(n);
    }
    return true;
}

// Moves the unread rest to the front, grows the buffer when one line fills it,
// and reads more. False when nothing more can come.
bool CLineReader::Fill() {
    if (m_eof || m_fd < 0)
        return false;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_buffer.size())
        m_buffer.resize(m_buffer.size() * 2);
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            m_failed = true;
        if (n <= 0) {
            m_eof = true;
            return false;
        }
        m_end += static_cast<std::size_t>(n);
        return true;
    }
}

bool CLineReader::NextLine(std::string_view& line) {
    std::size_t searched = m_begin;
    for (;;) {
        const char* start = m_buffer.data() + m_begin;
        const void* lf = std::memchr(m_buffer.data() + searched, '\n', m_end - searched);
        if (lf != nullptr) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            m_begin += length + 1;
            if (length > 0 && start[length - 1] == '\r')
                --length;
            line = std::string_view(start, length);
            return true;
        }
        const std::size_t pending = m_end - m_begin;
        if (!Fill()) {
            if (m_failed || pending == 0)
                return false;
            // The last line of a file without a line end.
            line = std::string_view(m_buffer.data() + m_begin, pending);
            m_begin = m_end;
            return true;
        }
        searched = m_begin + pending;
    }
}

} // namespace lexmake
