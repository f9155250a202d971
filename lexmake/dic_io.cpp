// The plumbing under lexmake: the key map, the block-buffered output and the
// line reader. Sized for manuals of hundreds of megabytes.

#include "lexmake/lexmake.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexmake {

namespace {
constexpr std::size_t kOutputBlock = std::size_t{1} << 20;
constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr std::size_t kFirstTableSize = 1024;
} // namespace

// ---- CManMap ----------------------------------------------------------------

std::size_t CManMap::SlotIndex(std::uint32_t key) const {
    // Fibonacci hashing spreads the dense keys (group << 16 | item) over the table.
    const std::uint64_t mixed = std::uint64_t{key} * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 32) & (m_slots.size() - 1);
}

void CManMap::Grow() {
    std::vector<SSlot> old = std::move(m_slots);
    m_slots.assign(old.empty() ? kFirstTableSize : old.size() * 2, SSlot{});
    for (const SSlot& slot : old) {
        if (!slot.used)
            continue;
        std::size_t i = SlotIndex(slot.key);
        while (m_slots[i].used)
            i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = slot;
    }
}

void CManMap::Set(std::uint32_t key, std::string_view text) {
    // Keep the table at most half full so probes stay short.
    if ((m_count + 1) * 2 > m_slots.size())
        Grow();
    std::size_t i = SlotIndex(key);
    while (m_slots[i].used && m_slots[i].key != key)
        i = (i + 1) & (m_slots.size() - 1);
    SSlot& slot = m_slots[i];
    if (!slot.used) {
        slot.used = true;
        slot.key = key;
        ++m_count;
    }
    // A replaced text stays in the arena unused; duplicates are rare in manuals.
    slot.offset = m_arena.size();
    slot.length = text.size();
    m_arena.append(text);
}

bool CManMap::Find(std::uint32_t key, std::string_view& text) const {
    if (m_slots.empty())
        return false;
    std::size_t i = SlotIndex(key);
    while (m_slots[i].used) {
        if (m_slots[i].key == key) {
            text = std::string_view(m_arena).substr(m_slots[i].offset, m_slots[i].length);
            return true;
        }
        i = (i + 1) & (m_slots.size() - 1);
    }
    return false;
}

// ---- CDicOutput -------------------------------------------------------------

CDicOutput::CDicOutput(int fd) : m_fd(fd) {
    if (m_fd >= 0)
        m_buffer.reserve(kOutputBlock + 4096);
}

CDicOutput::~CDicOutput() { Flush(); }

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
    m_buffer.resize(kReadBlock);
    m_begin = m_end = 0;
    m_eof = m_failed = false;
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
