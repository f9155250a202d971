#pragma once
// Moves converter output from a CLogSink into a log box on the UI thread. The
// sink's notifier posts one queued drain; each drain inserts a bounded batch and
// posts itself again while text is left, so input events get their turn between
// batches however fast the converter writes.

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <string>

class QPlainTextEdit;

namespace frontends {

class CLogSink;

class CQtLogPump : public QObject {
    Q_OBJECT
  public:
    // Largest batch inserted in one go.
    static constexpr std::size_t kBatchBytes = 32u << 10;
    // The log keeps this many lines at most; the oldest go first, so a
    // converter that never stops printing cannot fill memory.
    static constexpr int kMaxLines = 10000;

    // The sink must outlive the pump; the pump closes it when it goes.
    CQtLogPump(CLogSink& sink, QPlainTextEdit* log, QObject* parent = nullptr);
    ~CQtLogPump() override;

    // Inserts everything the sink holds now (UI thread). Tests call it to flush.
    void Drain();
    // Bytes of converter output taken from the sink so far (UI thread).
    std::uint64_t TakenBytes() const { return m_taken; }

  private:
    // One bounded batch; posts itself again while text is left.
    void DrainBatch();
    // Inserts one bounded batch; true while text is left in the sink.
    bool InsertBatch();
    void Insert(const std::string& bytes);
    // Removes the oldest lines beyond kMaxLines.
    void DropOldestLines();
    // When the sink holds kMaxLines lines or more, skips the older text and
    // empties the log: the newest kMaxLines lines are all that would stay.
    void SkipLinesThatWouldGo();

    CLogSink& m_sink;
    QPlainTextEdit* m_log;
    std::string m_partial; // a UTF-8 character cut by the end of a batch
    std::uint64_t m_taken = 0;
};

} // namespace frontends
