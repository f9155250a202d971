#include "catsync/gui/qt_task_window.h"

void CQtTaskWindow::PostTaskMessage(const TaskMessage& msg) {
    QMetaObject::invokeMethod(
        m_receiver, [handler = m_handler, msg] { handler(msg); }, Qt::QueuedConnection);
}
