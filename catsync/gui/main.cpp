// CatSync: brings the Catalog working copy to the newest release and installs
// the calling program's newer setup. Always ends with exit code 1.
#include "catsync/catsync_app.h"
#include "catsync/gui/auto_proxy.h"
#include "catsync/gui/catsync_dlg.h"
#include "catsync/gui/qt_message_box.h"
#include "support/path.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // The switches as given, before Qt takes its own options out of argv.
    std::vector<std::string> params(argv + 1, argv + argc);
    QApplication application(argc, argv);
    CQtMessageBox messageBox;
    CCatSyncApp app(ModulePath(), params, messageBox);
    if (app.InitInstance() == CCatSyncApp::StartResult::RunDialog) {
        using Automation = CCatSyncCommandLineInfo::Automation;
        const Automation automation = app.CommandLine().m_automation;
        auto proxy = StartAutomationObject(automation == Automation::Embedding ||
                                           automation == Automation::Automation);
        {
            CCatSyncDlg dialog(app);
            if (dialog.OnInitDialog())
                dialog.exec();
        }
        if (proxy)
            proxy->WaitForRelease();
    }
    return app.ExitInstance();
}
