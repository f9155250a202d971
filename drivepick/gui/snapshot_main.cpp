// drivepick_snapshot: opens DrivePick's window without a display, runs its
// start-up with the given command line (and so its start-up connection), and
// writes a picture of the window. The demo uses it where no display is
// present. Message boxes are not shown but printed.
//
//   QT_QPA_PLATFORM=offscreen drivepick_snapshot "<connection text> <language>" <picture.png>
//
// Exit status 0 when the window came up connected, 1 when not, 2 on bad use.
#include "drivepick/drivepick_clock.h"
#include "drivepick/gui/drivepick_app.h"
#include "drivepick/gui/drivepick_dlg.h"
#include "drivepick/gui/matrix_static.h"
#include "drivepick/gui/message_boxes.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s \"<connection text> <language>\" <picture.png>\n", argv[0]);
        return 2;
    }
    QApplication qtApp(argc, argv);
    drivepick::CDrivePickBoxes::BeginScripted();
    drivepick::CDrivePickBoxes::SetOnBox([](const drivepick::CDrivePickBoxes::SBox& box) {
        QString text = box.text;
        text.remove(QLatin1Char('\r'));
        std::printf("message box: %s\n", qPrintable(text.simplified()));
    });
    const std::string program =
        QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();
    drivepick::CDrivePickApp app(program, {argv[1]});
    drivepick::CSystemClock clock;
    drivepick::CDrivePickDlg dialog(app, clock);
    dialog.Start(argv[1]);
    dialog.show();
    QCoreApplication::processEvents();
    const bool saved = dialog.grab().save(QString::fromLocal8Bit(argv[2]));
    const bool connected = dialog.Core().Connected();
    std::printf("%s; LED: \"%s\"\n", connected ? "connected" : "not connected",
                qPrintable(dialog.Led()->Text().trimmed()));
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("picture: %s\n", argv[2]);
    dialog.Core().CloseLink();
    return connected ? 0 : 1;
}
