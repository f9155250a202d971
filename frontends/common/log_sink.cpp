#include "frontends/common/log_sink.h"

#include <utility>

namespace frontends {

CLogSink::CLogSink(std::size_t highWater) : m_highWater(highWater) {}

CLogSink::~CLogSink() {
    Close();
}

void CLogSink::SetNotifier(std::function<void()> notifier) {
    std::lock_guard guard(m_lock);
    if (!m_closed)
        m_notifier = std::move(notifier);
}

void CLogSink::Append(std::string_view text) {
    if (text.empty())
        return;
    std::unique_lock guard(m_lock);
    m_drained.wait(guard, [this] { return m_closed || m_buffer.size() < m_highWater; });
    if (m_closed)
        return;
    m_buffer.append(text);
    if (!m_notified && m_notifier) {
        m_notified = true;
        m_notifier();
    }
}

std::string CLogSink::TakeAll() {
    std::string out;
    {
        std::lock_guard guard(m_lock);
        out.swap(m_buffer);
        m_notified = false;
    }
    m_drained.notify_all();
    return out;
}

std::string CLogSink::Take(std::size_t maxBytes, bool& more) {
    std::string out;
    {
        std::lock_guard guard(m_lock);
        if (m_buffer.size() <= maxBytes) {
            out.swap(m_buffer);
            m_notified = false;
            more = false;
        } else {
            out.assign(m_buffer, 0, maxBytes);
            m_buffer.erase(0, maxBytes);
            more = true;
        }
    }
    m_drained.notify_all();
    return out;
}

void CLogSink::Close() {
    std::function<void()> released;
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        m_buffer.clear();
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
