#pragma once
// Hands converter output from the runner's output thread to the UI thread in
// batches. Writers append to a locked buffer; the first append after a drain
// calls the notifier, which posts one call to the UI thread, so a flood of small
// chunks costs the UI thread one insertion per batch instead of one per chunk.
// A writer that gets too far ahead waits until the UI has caught up, so a
// converter writing without pause cannot make the buffer grow without bound.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace frontends {

class CLogSink {
  public:
    // Size at which Append waits for the reader to drain.
    static constexpr std::size_t kDefaultHighWater = 4u << 20;

    explicit CLogSink(std::size_t highWater = kDefaultHighWater);
    ~CLogSink();
    CLogSink(const CLogSink&) = delete;
    CLogSink& operator=(const CLogSink&) = delete;

    // Called (with the sink's lock held, so it must only post) when text becomes
    // available and no drain is pending. Set it before any writer starts.
    void SetNotifier(std::function<void()> notifier);

    // Any thread. Appends the text; waits while the buffer is above the high-water
    // mark, unless the sink is closed. After Close the text is dropped.
    void Append(std::string_view text);

    // Reader side: everything appended since the last call; re-arms the notifier.
    std::string TakeAll();

    // Reader side: at most maxBytes of the oldest text. `more` tells whether text
    // is left; then the notifier stays armed-off and the reader must come again.
    std::string Take(std::size_t maxBytes, bool& more);

    // Reader side: when the unread text holds at least `lines` line ends, drops
    // everything before the last `lines` lines (up to and including the
    // lines-th '\n' from the end) and returns how many bytes went; else 0. A
    // reader that keeps only its newest lines need not show what it would drop.
    std::size_t DropAllButLastLines(std::size_t lines);

    // Wakes waiting writers and drops everything appended from now on; the
    // notifier is released and never called again. Called before the reader goes.
    void Close();

    bool IsClosed() const;

  private:
    std::size_t Unread() const { return m_buffer.size() - m_start; }
    // Marks n more bytes read; compacts once the read part is the larger half.
    void Consume(std::size_t n);

    mutable std::mutex m_lock;
    std::condition_variable m_drained;
    std::string m_buffer;
    std::size_t m_start = 0;    // unread text begins here; taking from the front moves no bytes
    std::size_t m_newlines = 0; // '\n' in the unread text
    std::function<void()> m_notifier;
    std::size_t m_highWater;
    bool m_notified = false;
    bool m_closed = false;
};

} // namespace frontends
