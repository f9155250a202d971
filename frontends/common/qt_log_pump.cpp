#include "frontends/common/qt_log_pump.h"

#include "frontends/common/front_end_text.h"
#include "frontends/common/log_sink.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>

namespace frontends {

CQtLogPump::CQtLogPump(CLogSink& sink, QPlainTextEdit* log, QObject* parent)
    : QObject(parent), m_sink(sink), m_log(log) {
    // A read-only log has nothing to undo; recording every insertion would
    // double the memory and time of a large output.
    m_log->setUndoRedoEnabled(false);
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
    DropOldestLines();
    m_log->setTextCursor(cursor);
    m_log->ensureCursorVisible();
}

void CQtLogPump::DropOldestLines() {
    QTextDocument* document = m_log->document();
    const int excess = document->blockCount() - kMaxLines;
    if (excess <= 0)
        return;
    // One removal from the start up to the first line kept. Inside an edit
    // block the cursor lays out no line to find its place; the widget's own
    // line limit walks the removed lines one by one and lays each out.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(document->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

void CQtLogPump::SkipLinesThatWouldGo() {
    const std::size_t skipped = m_sink.DropAllButLastLines(static_cast<std::size_t>(kMaxLines));
    if (skipped == 0)
        return;
    // The waiting text alone fills the log: everything shown now and the
    // skipped text would be dropped as the oldest lines, so none of it is laid out.
    m_taken += skipped;
    m_partial.clear();
    m_log->clear();
}

bool CQtLogPump::InsertBatch() {
    SkipLinesThatWouldGo();
    bool more = false;
    Insert(m_sink.Take(kBatchBytes, more));
    return more;
}

void CQtLogPump::Drain() {
    while (InsertBatch()) {
    }
}

void CQtLogPump::DrainBatch() {
    if (InsertBatch()) // leave the rest to the next turn of the event loop
        QMetaObject::invokeMethod(this, &CQtLogPump::DrainBatch, Qt::QueuedConnection);
}

} // namespace frontends
