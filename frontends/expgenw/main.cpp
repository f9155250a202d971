// ExpGenW: runs the parameter-export generator expgen and shows what it prints.
#include "frontends/expgenw/expgenw_dlg.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    frontends::CExpGenWDlg dialog;
    dialog.exec();
    return 0;
}
