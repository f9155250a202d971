#pragma once
// The message pump of a Qt program for CConsoleRunner::WaitForExit(true):
// processes the events that are pending (painting, timers, queued calls), but
// drops, while it pumps, user input that would trigger commands (mouse
// buttons, keys, shortcuts, wheel, touch, context menus, drops) and close and
// quit requests. Needs a QCoreApplication (or QApplication) on this thread.

#include "catsync/svn/console_runner.h"

class CQtMessagePump : public CMessagePump {
public:
    void PumpMessages() override;
};
