#include "support/wnd_task.h"

#include "support/program_error.h"

#include <algorithm>
#include <exception>
#include <pthread.h>

CWndTask::CWndTask(void* /*wndMap*/, unsigned message, bool flag, const char* name)
    : m_message(message), m_flag(flag), m_name(name ? name : "") {}

CWndTask::~CWndTask() {
    Wait();
}

int CWndTask::Post(const TaskMessage& msg) {
    // Only the posting lock is held while windows are called, so a window's
    // thread may add windows or start the task meanwhile.
    std::lock_guard posting(m_postLock);
    std::vector<CTaskWindow*> windows;
    {
        std::lock_guard guard(m_lock);
        windows = m_windows;
    }
    for (CTaskWindow* wnd : windows)
        wnd->PostTaskMessage(msg);
    return static_cast<int>(windows.size());
}

int CWndTask::Msg(long value, bool /*flag*/) {
    TaskMessage msg;
    msg.message = m_message;
    msg.param = kTaskValue;
    msg.value = value;
    return Post(msg);
}

int CWndTask::MsgErr(const char* text, bool /*flag*/) {
    TaskMessage msg;
    msg.message = m_message;
    msg.param = kTaskError;
    msg.text = text ? text : "";
    return Post(msg);
}

void CWndTask::AddWnd(CTaskWindow* wnd) {
    if (!wnd)
        return;
    std::lock_guard guard(m_lock);
    if (std::find(m_windows.begin(), m_windows.end(), wnd) == m_windows.end())
        m_windows.push_back(wnd);
}

void CWndTask::RemoveWnd(CTaskWindow* wnd) {
    std::lock_guard posting(m_postLock); // no message is on its way to it afterwards
    std::lock_guard guard(m_lock);
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), wnd), m_windows.end());
}

bool CWndTask::Running() const {
    return m_running.load();
}

void CWndTask::Start() {
    std::thread previous;
    {
        std::lock_guard guard(m_lock);
        if (m_running.load())
            return;
        // The thread of an earlier run may still be posting its end message.
        previous = std::move(m_thread);
    }
    if (previous.joinable() && previous.get_id() != std::this_thread::get_id())
        previous.join();
    else if (previous.joinable())
        previous.detach();
    std::lock_guard guard(m_lock);
    if (m_running.exchange(true))
        return;
    m_thread = std::thread(&CWndTask::Run, this);
}

void CWndTask::Run() {
    if (!m_name.empty())
        pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    try {
        Execute();
    } catch (const std::exception& e) {
        ProgramError(m_name.empty() ? "CWndTask" : m_name.c_str(), __LINE__, e.what());
    } catch (...) {
        ProgramError(m_name.empty() ? "CWndTask" : m_name.c_str(), __LINE__, "unknown exception");
    }
    // Not running any more once the windows hear of the end, so that they can
    // start the task again from their handler.
    m_running.store(false);
    TaskMessage msg;
    msg.message = m_message;
    msg.param = kTaskEnded;
    Post(msg);
}

void CWndTask::Wait() {
    std::thread worker;
    {
        std::lock_guard guard(m_lock);
        worker = std::move(m_thread);
    }
    if (!worker.joinable())
        return;
    if (worker.get_id() == std::this_thread::get_id()) {
        // Called from Execute: the thread cannot join itself.
        worker.detach();
        return;
    }
    worker.join();
}

void CMessageQueueWindow::PostTaskMessage(const TaskMessage& msg) {
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back(msg);
    }
    m_arrived.notify_all();
}

int CMessageQueueWindow::DispatchPending(const Handler& handler) {
    int handled = 0;
    for (;;) {
        TaskMessage msg;
        {
            std::lock_guard guard(m_lock);
            if (m_queue.empty())
                return handled;
            msg = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The lock is not held here: a handler may post or start tasks.
        if (handler)
            handler(msg);
        ++handled;
    }
}

int CMessageQueueWindow::WaitAndDispatch(const Handler& handler, std::chrono::milliseconds timeout) {
    {
        std::unique_lock guard(m_lock);
        if (!m_arrived.wait_for(guard, timeout, [this] { return !m_queue.empty(); }))
            return 0;
    }
    return DispatchPending(handler);
}

std::size_t CMessageQueueWindow::PendingCount() const {
    std::lock_guard guard(m_lock);
    return m_queue.size();
}
