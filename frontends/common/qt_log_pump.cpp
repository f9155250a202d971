#include "frontends/common/qt_log_pump.h"

#include "frontends/common/front_end_text.h"
#include "frontends/common/log_sink.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace frontends {

CQtLogPump::CQtLogPump(CLogSink& sink, QPlainTextEdit* log, QObject* parent)
    : QObject(parent), m_sink(sink), m_log(log) {
    // A read-only log has nothing to undo; recording every insertion would
    // double the memory and time of a large output.
    m_log->setUndoRedoEnabled(false);
    m_log->setMaximumBlockCount(kMaxLines);
    m_sink.SetNotifier(
        [this] { QMetaObject::invokeMethod(this, &CQtLogPump::DrainBatch, Qt::QueuedConnection); });
}

CQtLogPump::~CQtLogPump() {
    m_sink.Close();
}

void CQtLogPump::Insert(const std::string& bytes) {
    m_taken += bytes.size();
    m_partial += bytes;
    const std::size_t whole = CompleteUtf8Length(m_partial);
    if (whole == 0)
        return;
    const QString text = QString::fromUtf8(m_partial.data(), static_cast<qsizetype>(whole));
    m_partial.erase(0, whole);
    // Always at the end, whatever the user clicked: the log only grows there.
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    m_log->setTextCursor(cursor);
    m_log->ensureCursorVisible();
}

void CQtLogPump::Drain() {
    bool more = true;
    while (more)
        Insert(m_sink.Take(kBatchBytes, more));
}

void CQtLogPump::DrainBatch() {
    bool more = false;
    Insert(m_sink.Take(kBatchBytes, more));
    if (more) // leave the rest to the next turn of the event loop
        QMetaObject::invokeMethod(this, &CQtLogPump::DrainBatch, Qt::QueuedConnection);
}

} // namespace frontends
