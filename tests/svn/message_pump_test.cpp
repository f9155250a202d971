// CQtMessagePump: pending events are processed while commands, close and
// quit requests that arrive during the wait are dropped.

#include "catsync/svn/qt_message_pump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

class CEventRecorder : public QObject {
public:
    std::vector<QEvent::Type> seen;

protected:
    bool event(QEvent* e) override {
        if (e->type() >= QEvent::User || e->type() == QEvent::Close || e->type() == QEvent::KeyPress ||
            e->type() == QEvent::MouseButtonPress)
            seen.push_back(e->type());
        return QObject::event(e);
    }
};

int g_argc = 1;
char g_name[] = "message_pump_tests";
char* g_argv[] = {g_name, nullptr};

} // namespace

TEST(QtMessagePump, ProcessesPendingEventsAndDropsCommandsCloseAndQuit) {
    QCoreApplication app(g_argc, g_argv);
    CEventRecorder receiver;
    CConsoleRunner runner;
    CQtMessagePump pump;
    runner.messagePump = &pump;

    bool timerFired = false;
    bool afterWait = false;
    bool stillRunning = false;
    QTimer::singleShot(0, [&] {
        // Arrive while the child runs: a custom event, a timer, a close
        // request, a key press, a mouse press and a quit request.
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Close));
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::KeyPress));
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::MouseButtonPress));
        QCoreApplication::postEvent(&app, new QEvent(QEvent::Quit));
        QTimer::singleShot(50, [&] {
            timerFired = true;
            QCoreApplication::quit(); // during the wait: dropped as well
        });
        ASSERT_TRUE(runner.RunRedirectedProcess({CHILD_HELPER, "sleep", "400"}));
        runner.WaitForExit(true);
        afterWait = true;
        // Had a quit request got through, exec() would end before this timer.
        QTimer::singleShot(100, [&] {
            stillRunning = true;
            QCoreApplication::quit();
        });
    });
    app.exec();

    EXPECT_TRUE(timerFired) << "timers go on while the child runs";
    EXPECT_TRUE(afterWait);
    EXPECT_TRUE(stillRunning) << "quit requests during the wait are dropped";
    EXPECT_EQ(receiver.seen, (std::vector<QEvent::Type>{QEvent::User}));

    // Outside the wait nothing is filtered.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Close));
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.seen.back(), QEvent::Close);
}
