// ExpGenW: runs the parameter-export generator expgen and shows what it prints.
#include "frontends/expgenw/expgenw_dlg.h"

#include "frontends/runner/redirected_process.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    {
        frontends::CExpGenWDlg dialog;
        dialog.exec();
    }
    // A converter still running when the window closed is not stopped; the
    // program stays (without a window) to read its output until it ends.
    CRedirectedProcess::WaitForUnattendedRuns();
    return 0;
}
