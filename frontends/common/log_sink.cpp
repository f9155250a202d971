/*
 * Implements the bounded hand-off buffer. Append waits on m_drained while the unread text has
 * reached the high-water mark, then adds the text and counts its line feeds. It calls the notifier
 * once per batch. The reader's TakeAll, Take and DropAllButLastLines change the buffer under the
 * lock, then wake waiting writers. m_notified is cleared only when a reader leaves the buffer
 * empty, so the next Append notifies again.
 */
#include "frontends/common/log_sink.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace frontends {

CLogSink::CLogSink(std::size_t highWater) : m_highWater(highWater) {}

CLogSink::~CLogSink() {
    Close();
}

void CLogSink::SetNotifier(std::function<void()> notifier) {
    std::lock_guard guard(m_lock);
    // After Close, no notifier can be installed again.
    if (!m_closed)
        m_notifier = std::move(notifier);
}

void CLogSink::Append(std::string_view text) {
    if (text.empty())
        return;
    std::unique_lock guard(m_lock);
    // The check comes before the append, so a single chunk may push the buffer past the mark.
    m_drained.wait(guard, [this] { return m_closed || Unread() < m_highWater; });
    if (m_closed)
        return;
    m_buffer.append(text);
    m_newlines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // Only the first append since the last drain notifies; later ones join the pending batch.
    if (!m_notified && m_notifier) {
        m_notified = true;
        m_notifier();
    }
}

void CLogSink::Consume(std::size_t n) {
    // Subtracts the line feeds in the range being consumed, so m_newlines keeps counting only
    // unread text.
    m_newlines -= static_cast<std::size_t>(std::count(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start),
                                                      m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start + n), '\n'));
    m_start += n;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > m_buffer.size() / 2) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
}

std::string CLogSink::TakeAll() {
    std::string out;
    {
        std::lock_guard guard(m_lock);
        // With nothing read yet, swapping hands over the buffer without copying it.
        if (m_start == 0)
            out.swap(m_buffer);
        else
            out.assign(m_buffer, m_start);
        m_buffer.clear();
        m_start = 0;
        m_newlines = 0;
        m_notified = false;
    }
    m_drained.notify_all();
    return out;
}

std::string CLogSink::Take(std::size_t maxBytes, bool& more) {
    std::string out;
    {
        std::lock_guard guard(m_lock);
        const std::size_t n = std::min(maxBytes, Unread());
        out.assign(m_buffer, m_start, n);
        Consume(n);
        more = Unread() > 0;
        if (!more)
            m_notified = false;
    }
    m_drained.notify_all();
    return out;
}

std::size_t CLogSink::DropAllButLastLines(std::size_t lines) {
    std::size_t dropped = 0;
    {
        std::lock_guard guard(m_lock);
        // With fewer line ends than asked for, nothing is dropped.
        if (lines == 0 || m_newlines < lines)
            return 0;
        // Find the lines-th '\n' from the end; the text after it is kept.
        std::size_t at = m_buffer.size();
        for (std::size_t found = 0; found < lines; ++found) {
            const void* hit = memrchr(m_buffer.data() + m_start, '\n', at - m_start);
            at = static_cast<std::size_t>(static_cast<const char*>(hit) - m_buffer.data());
        }
        dropped = at + 1 - m_start;
        // Erasing from 0 also removes the already-read prefix before m_start.
        m_buffer.erase(0, at + 1);
        m_start = 0;
        m_newlines = lines - 1; // the kept text ends lines - 1 lines
    }
    m_drained.notify_all();
    return dropped;
}

void CLogSink::Close() {
    std::function<void()> released;
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        m_buffer.clear();
        m_start = 0;
        m_newlines = 0;
        // The notifier is moved out, so it is destroyed after the lock is released.
        released = std::move(m_notifier);
        m_notifier = nullptr;
    }
    m_drained.notify_all();
}

bool CLogSink::IsClosed() const {
    std::lock_guard guard(m_lock);
    return m_closed;
}

} // namespace frontends
