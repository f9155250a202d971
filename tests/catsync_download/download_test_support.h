#pragma once
// Shared pieces of the download tests: a private environment, a clock that
// does not wait, a recording dialog host, and the task's messages collected.

#include "catsync/clock.h"
#include "catsync/download/download_dlg.h"
#include "support/trace.h"
#include "support/wnd_task.h"
#include "tests/fixtures/loopback_servers.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Points HOME, the XDG folders, APPDATA and TEMP into a temporary folder,
// clears every proxy variable and starts a trace file there.
class CDownloadTestEnv {
  public:
    CDownloadTestEnv() : m_tmp("catsync-download") {
        for (const char* name : kSaved) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        for (const char* dir : {"home", "config", "state", "temp", "data", "cache"})
            std::filesystem::create_directories(m_tmp / dir);
        setenv("HOME", (m_tmp / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_tmp / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (m_tmp / "state").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_tmp / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_tmp / "cache").c_str(), 1);
        setenv("APPDATA", (m_tmp / "config").c_str(), 1);
        setenv("TEMP", (m_tmp / "temp").c_str(), 1);
        for (const char* name : kProxyVariables)
            unsetenv(name);
        ZntStopTrace();
        ZntCreateTraceArea("CATSYNC", 4096);
        ZntSetTraceMask(0xff);
        ZntStartTrace();
    }
    ~CDownloadTestEnv() {
        ZntStopTrace();
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    const std::string& Path() const { return m_tmp.Path(); }
    std::string operator/(const std::string& name) const { return m_tmp / name; }
    std::string Temp() const { return m_tmp / "temp"; }
    std::string Trace() const { return fixtures::ReadWholeFile(ZntTraceFilePath()); }

  private:
    static constexpr const char* kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                      "HTTPS_PROXY", "no_proxy",   "NO_PROXY",
                                                      "all_proxy",   "ALL_PROXY"};
    static constexpr const char* kSaved[] = {
        "HOME",     "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "APPDATA",
        "TEMP",     "http_proxy",      "HTTP_PROXY",     "https_proxy",   "HTTPS_PROXY",    "no_proxy",
        "NO_PROXY", "all_proxy",       "ALL_PROXY"};
    fixtures::CTempFolder m_tmp;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class CInstantClock : public CCatSyncClock {
  public:
    std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
    void Sleep(std::chrono::milliseconds duration) override {
        ++sleeps;
        slept += duration;
    }
    int sleeps = 0;
    std::chrono::milliseconds slept{0};
};

class CRecordingDlgHost : public CDownloadDlgHost {
  public:
    void TranslateDialog() override { ++translated; }
    void SetProgressRange(int low, int high) override { range = {low, high}; }
    void SetProgress(int position) override { progress.push_back(position); }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetButtonText(const std::string& text) override { button = text; }
    void EndDialog(int result) override { endResult = result; }
    CTaskWindow* TaskWindow() override { return &window; }

    // Hands the task's messages to the dialog until the task has ended (or
    // the dialog closed), as the window's event loop would.
    bool PumpUntilEnded(CDownloadDlg& dlg, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        auto until = std::chrono::steady_clock::now() + timeout;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < until) {
            window.WaitAndDispatch(
                [&](const TaskMessage& msg) {
                    messages.push_back(msg);
                    dlg.OnTaskMessage(msg);
                    if (msg.param == kTaskEnded)
                        ended = true;
                },
                std::chrono::milliseconds(100));
        }
        return ended;
    }

    CMessageQueueWindow window;
    int translated = 0;
    std::pair<int, int> range{-1, -1};
    std::vector<int> progress;
    std::string status = "Please wait while downloading ...";
    std::string button = "Cancel";
    int endResult = 0;
    std::vector<TaskMessage> messages;
};

// Collects a task's messages until its end.
inline std::vector<TaskMessage> RunTask(CWndTask& task,
                                        std::chrono::seconds timeout = std::chrono::seconds(60)) {
    CMessageQueueWindow window;
    task.AddWnd(&window);
    task.Start();
    std::vector<TaskMessage> messages;
    auto until = std::chrono::steady_clock::now() + timeout;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < until)
        window.WaitAndDispatch(
            [&](const TaskMessage& msg) {
                messages.push_back(msg);
                ended = ended || msg.param == kTaskEnded;
            },
            std::chrono::milliseconds(100));
    task.Wait();
    task.RemoveWnd(&window);
    return messages;
}

inline std::vector<long> ProgressOf(const std::vector<TaskMessage>& messages) {
    std::vector<long> out;
    for (const auto& m : messages)
        if (m.param == kTaskValue)
            out.push_back(m.value);
    return out;
}

inline std::vector<std::string> ErrorsOf(const std::vector<TaskMessage>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages)
        if (m.param == kTaskError)
            out.push_back(m.text);
    return out;
}
