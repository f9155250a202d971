#pragma once
// Worker tasks bound to windows. A task runs Execute on a thread of its own and
// reports to every registered window with one message number: parameter 1 with
// a value (Msg), 2 with an error text (MsgErr) and 0 when Execute has returned.
// Windows are an interface so that this layer needs no user-interface toolkit;
// a window hands each message over to its own thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The message number tasks use unless told otherwise (the first user message plus one).
inline constexpr unsigned kTaskMessage = 1025;

// Parameters of a task message.
enum TaskMessageParam : int {
    kTaskEnded = 0, // Execute has returned
    kTaskValue = 1, // `value` carries a value such as a progress percentage
    kTaskError = 2, // `text` carries an error text
};

struct TaskMessage {
    unsigned message = kTaskMessage;
    int param = kTaskEnded;
    long value = 0;
    std::string text;
};

class CTaskWindow {
public:
    virtual ~CTaskWindow() = default;
    // Called on the task's thread; must hand the message to the window's own (UI)
    // thread and return without waiting for that thread.
    virtual void PostTaskMessage(const TaskMessage& msg) = 0;
};

class CWndTask {
public:
    // `wndMap` is accepted for the callers' sake and not used: windows are
    // registered with AddWnd. `flag` is kept for the derived task (see Flag()).
    // `name` names the worker thread (at most 15 characters are shown by the system).
    CWndTask(void* wndMap = nullptr, unsigned message = kTaskMessage, bool flag = false,
             const char* name = nullptr);
    // Waits for a running Execute to return. A derived task whose Execute uses
    // its own members must call Wait() in its own destructor, before they go.
    virtual ~CWndTask();
    CWndTask(const CWndTask&) = delete;
    CWndTask& operator=(const CWndTask&) = delete;

    // Sends parameter 1 and the value to every registered window; returns the
    // number of windows it went to. Messages are always posted, never awaited,
    // so `flag` does not change the delivery.
    virtual int Msg(long value, bool flag = false);
    // Runs Execute on a thread of its own; Running() is true until it returns.
    // Does nothing while the task already runs.
    virtual void Start();

    // Registers a window; a window registered twice still hears each message once.
    void AddWnd(CTaskWindow* wnd);
    // Unregisters a window (before it goes away while the task may still run);
    // once this returns no message reaches it.
    void RemoveWnd(CTaskWindow* wnd);
    // Sends parameter 2 and a copy of the text to every registered window; the
    // caller may free its text as soon as this returns. A null text sends "".
    int MsgErr(const char* text, bool flag = true);
    bool Running() const;
    // Waits for the worker thread to end (for an orderly shutdown). Not to be
    // called from Execute itself.
    void Wait();

    unsigned MessageNumber() const { return m_message; }
    const std::string& Name() const { return m_name; }

protected:
    virtual void Execute() = 0;
    bool Flag() const { return m_flag; }

private:
    int Post(const TaskMessage& msg);
    void Run();

    unsigned m_message;
    bool m_flag;
    std::string m_name;
    std::atomic<bool> m_running {false};
    std::mutex m_postLock;     // held while windows are called
    mutable std::mutex m_lock; // guards m_windows and m_thread
    std::vector<CTaskWindow*> m_windows;
    std::thread m_thread;
};

// A window for cores and tests without a toolkit: messages queue up from any
// thread and are handed to a handler on the thread that pumps the queue.
class CMessageQueueWindow : public CTaskWindow {
public:
    using Handler = std::function<void(const TaskMessage&)>;

    void PostTaskMessage(const TaskMessage& msg) override;
    // Hands every queued message to the handler on the calling thread, in the
    // order posted; returns how many were handled.
    int DispatchPending(const Handler& handler);
    // Waits up to `timeout` for a message, then dispatches everything queued;
    // returns how many were handled (0 after a timeout).
    int WaitAndDispatch(const Handler& handler, std::chrono::milliseconds timeout);
    std::size_t PendingCount() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<TaskMessage> m_queue;
};
