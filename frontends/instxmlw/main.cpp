// InstXmlW: runs instxml on a MeterLab .dat file and shows what it prints.
#include "frontends/instxmlw/instxmlw_dlg.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    frontends::CInstXmlWDlg dialog;
    dialog.exec();
    return 0;
}
