#pragma once
// A task window for Qt: the task's messages, posted from its thread, reach a
// handler on the thread of a QObject through its event queue, in the order
// posted. Once that object is gone, messages still queued are dropped.

#include "support/wnd_task.h"

#include <QObject>

#include <functional>

class CQtTaskWindow : public CTaskWindow {
  public:
    using Handler = std::function<void(const TaskMessage&)>;
    CQtTaskWindow(QObject* receiver, Handler handler) : m_receiver(receiver), m_handler(std::move(handler)) {}
    void PostTaskMessage(const TaskMessage& msg) override;

  private:
    QObject* m_receiver;
    Handler m_handler;
};
