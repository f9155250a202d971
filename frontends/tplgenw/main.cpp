// tplgenW: runs the template generator tplgen and shows what it prints.
#include "frontends/tplgenw/tplgenw_dlg.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    frontends::CTplgenWDlg dialog;
    dialog.exec();
    return 0;
}
