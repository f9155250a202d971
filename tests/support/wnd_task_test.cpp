#include "support/wnd_task.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Pumps a window on the calling thread until the task's end message arrives.
std::vector<TaskMessage> PumpUntilEnd(CMessageQueueWindow& wnd, std::thread::id* handledOn = nullptr) {
    std::vector<TaskMessage> got;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        wnd.WaitAndDispatch(
            [&](const TaskMessage& m) {
                if (handledOn)
                    *handledOn = std::this_thread::get_id();
                got.push_back(m);
                ended = ended || m.param == kTaskEnded;
            },
            100ms);
    }
    return got;
}

class CReportingTask : public CWndTask {
public:
    CReportingTask() : CWndTask(nullptr, 1025, false, "reporting") {}
    ~CReportingTask() override { Wait(); }
    std::thread::id ranOn;

protected:
    void Execute() override {
        ranOn = std::this_thread::get_id();
        Msg(10);
        Msg(20);
        // The caller frees its text right after MsgErr, as the programs do.
        auto* text = new char[32];
        std::strcpy(text, "svn switch failed");
        MsgErr(text);
        std::memset(text, 'X', 31);
        delete[] text;
    }
};

TEST(WndTask, MessagesArriveInOrderOnThePumpingThreadWithCopiedErrorText) {
    CMessageQueueWindow first, second;
    CReportingTask task;
    task.AddWnd(&first);
    task.AddWnd(&second);
    task.AddWnd(&first); // registered twice, still told once
    EXPECT_FALSE(task.Running());
    task.Start();

    std::thread::id handledOn;
    auto got = PumpUntilEnd(first, &handledOn);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    EXPECT_NE(task.ranOn, std::this_thread::get_id());
    for (const auto& m : got)
        EXPECT_EQ(m.message, 1025u);
    EXPECT_EQ(got[0].param, kTaskValue);
    EXPECT_EQ(got[0].value, 10);
    EXPECT_EQ(got[1].param, kTaskValue);
    EXPECT_EQ(got[1].value, 20);
    EXPECT_EQ(got[2].param, kTaskError);
    EXPECT_EQ(got[2].text, "svn switch failed");
    EXPECT_EQ(got[3].param, kTaskEnded);
    EXPECT_FALSE(task.Running());

    auto other = PumpUntilEnd(second);
    ASSERT_EQ(other.size(), 4u);
    EXPECT_EQ(other[2].text, "svn switch failed");
    EXPECT_EQ(first.PendingCount(), 0u);
}

class CQuickTask : public CWndTask {
public:
    explicit CQuickTask(unsigned message = 1025) : CWndTask(nullptr, message) {}
    ~CQuickTask() override { Wait(); }
    std::atomic<int> runs {0};

protected:
    void Execute() override { ++runs; }
};

TEST(WndTask, TaskReturningAtOnceStillDeliversEndToEveryWindowAndCanRunAgain) {
    CMessageQueueWindow a, b;
    CQuickTask task(2000);
    task.AddWnd(&a);
    task.AddWnd(&b);
    task.Start();
    for (CMessageQueueWindow* w : {&a, &b}) {
        auto got = PumpUntilEnd(*w);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].param, kTaskEnded);
        EXPECT_EQ(got[0].message, 2000u);
    }
    // The end message means the task no longer runs: it can be started again.
    EXPECT_FALSE(task.Running());
    task.Start();
    auto again = PumpUntilEnd(a);
    ASSERT_EQ(again.size(), 1u);
    task.Wait();
    EXPECT_EQ(task.runs.load(), 2);
}

class CBlockingTask : public CWndTask {
public:
    CBlockingTask() : CWndTask() {}
    ~CBlockingTask() override {
        Release();
        Wait();
    }
    void Release() {
        std::call_once(m_once, [this] { m_release.set_value(); });
    }
    std::atomic<int> runs {0};
    std::promise<void> started;

protected:
    void Execute() override {
        if (++runs == 1)
            started.set_value();
        m_gate.wait();
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_gate = m_release.get_future().share();
    std::once_flag m_once;
};

TEST(WndTask, RunningUntilExecuteReturnsAndSecondStartHasNoEffect) {
    CMessageQueueWindow wnd;
    CBlockingTask task;
    task.AddWnd(&wnd);
    task.Start();
    task.started.get_future().wait();
    EXPECT_TRUE(task.Running());
    task.Start(); // already running: no second thread
    EXPECT_EQ(wnd.WaitAndDispatch({}, 50ms), 0);
    task.Release();
    auto got = PumpUntilEnd(wnd);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param, kTaskEnded);
    task.Wait();
    EXPECT_EQ(task.runs.load(), 1);
    EXPECT_FALSE(task.Running());
}

class CThrowingTask : public CWndTask {
public:
    ~CThrowingTask() override { Wait(); }

protected:
    void Execute() override { throw std::runtime_error("broken"); }
};

TEST(WndTask, ExecuteEndingWithAnExceptionStillEndsTheTask) {
    CMessageQueueWindow wnd;
    CThrowingTask task;
    task.AddWnd(&wnd);
    task.Start();
    auto got = PumpUntilEnd(wnd);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param, kTaskEnded);
}

TEST(WndTask, RemovedWindowHearsNothingAndNullErrorTextIsEmpty) {
    CMessageQueueWindow kept, removed;
    CQuickTask task;
    task.AddWnd(&kept);
    task.AddWnd(&removed);
    task.RemoveWnd(&removed);
    EXPECT_EQ(task.MsgErr(nullptr), 1);
    task.Start();
    auto got = PumpUntilEnd(kept);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].param, kTaskError);
    EXPECT_EQ(got[0].text, "");
    EXPECT_EQ(removed.PendingCount(), 0u);
}

} // namespace
