// CatSync's start-up and update as a program of its own, for the elevated
// restart end to end: the same CCatSyncApp start-up and CCatSyncCore logic the
// window runs, with a host that agrees to everything in place of the window.
// A full run checks, updates the catalog and ends; the exit code is
// ExitInstance's.
#include "catsync/catsync_app.h"
#include "catsync/catsync_core.h"
#include "support/wnd_task.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

namespace {

class CAgreeingHost : public CCatSyncHost {
  public:
    int MessageBox(const std::string&, const std::string&, CMsgButtons buttons, CMsgIcon, int) override {
        return buttons == CMsgButtons::YesNo ? kAnswerYes : kAnswerOk;
    }
    void AppendLogText(const std::string&) override {}
    void ClearLog() override {}
    void ClearReleaseList() override {}
    void InsertReleaseRow(int, const CReleaseRow&) override {}
    void SetCatalogReleaseText(const std::string&) override {}
    void ShowBusyPopup(const std::string&) override {}
    void CloseBusyPopup() override {}
    void EnableUpdateButton(bool) override {}
    void EnableExitButton(bool) override {}
    void PumpMessages() override {}
    CTaskWindow* TaskWindow() override { return &window; }
    int ShowUpdateRequest() override { return kChoiceFirst; }
    int ShowErrorChoice() override { return 0; }
    void ShowSettingsDialog() override {}

    CMessageQueueWindow window;
};

std::string ProgramFile() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

int main(int argc, char** argv) {
    CAgreeingHost host;
    CCatSyncApp app(ProgramFile(), std::vector<std::string>(argv + 1, argv + argc), host);
    if (app.InitInstance() == CCatSyncApp::StartResult::RunDialog) {
        CCatSyncCore core(app, host);
        if (core.StartupDecision() && core.OnUpdateCommand(0, {})) {
            auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
            while (core.UpdateRunning() && std::chrono::steady_clock::now() < until)
                host.window.WaitAndDispatch(
                    [&](const TaskMessage& m) { core.OnUpdateCompleted(m.param, m.value); },
                    std::chrono::milliseconds(100));
        }
    }
    return app.ExitInstance();
}
