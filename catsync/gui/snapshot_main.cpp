// catsync_snapshot: runs CatSync's window without a display for the demo. It
// starts like CatSync with the given switches, and when the window opens with
// a catalog row, selects it, runs Update, waits for the update to end and
// writes a picture of the window. Dialogs and message boxes that come up are
// printed and answered with their default button.
//
//   QT_QPA_PLATFORM=offscreen catsync_snapshot <picture.png> [CatSync switches...]
//   QT_QPA_PLATFORM=offscreen catsync_snapshot --listed [CatSync switches...]
//
// With --listed it ends as soon as the window lists the updates, without
// updating or a picture (the benchmark's measure of what a user waits for).
//
// Exit status 0 when the catalog was updated (with --listed: when updates are
// listed), 1 when not, 2 on bad use.
#include "catsync/catsync_app.h"
#include "catsync/gui/catsync_dlg.h"
#include "catsync/gui/qt_message_box.h"
#include "support/path.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// Prints and accepts every modal dialog, so that nothing waits for a user.
void AnswerDialogsOnTheirOwn() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        QString text = dialog->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            text += ": " + box->text();
        std::printf("dialog: %s\n", qPrintable(text.simplified()));
        dialog->accept();
    });
    timer->start(50);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <picture.png> [CatSync switches...]\n", argv[0]);
        return 2;
    }
    const bool listedOnly = std::string(argv[1]) == "--listed";
    const QString picture = QString::fromLocal8Bit(argv[1]);
    std::vector<std::string> params(argv + 2, argv + argc);
    QApplication application(argc, argv);
    AnswerDialogsOnTheirOwn();
    CQtMessageBox messageBox;
    CCatSyncApp app(ModulePath(), params, messageBox);
    if (app.InitInstance() != CCatSyncApp::StartResult::RunDialog) {
        std::printf("CatSync ended at start-up\n");
        return 1;
    }
    CCatSyncDlg dialog(app);
    if (!dialog.OnInitDialog()) {
        std::printf("CatSync ended without its window\n");
        return 1;
    }
    dialog.show();
    QCoreApplication::processEvents();
    QTreeWidget* list = dialog.ReleaseList();
    std::printf("updates listed:\n");
    int catalogRow = -1;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        std::printf("    %-10s %-12s %s\n", qPrintable(item->text(0)), qPrintable(item->text(1)),
                    qPrintable(item->text(2)));
        if (item->data(0, Qt::UserRole).toInt() == 0)
            catalogRow = row;
    }
    if (listedOnly) {
        // What is timed ends with the listed updates; the tear-down of the
        // window and of Qt is no part of it.
        std::fflush(stdout);
        std::_Exit(list->topLevelItemCount() > 0 ? 0 : 1);
    }
    bool updated = false;
    if (catalogRow >= 0) {
        list->setCurrentItem(list->topLevelItem(catalogRow));
        dialog.ShowChangeLog();
        dialog.OnUpdate();
        QElapsedTimer waited;
        waited.start();
        while (dialog.Core().UpdateRunning() && waited.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        updated = !dialog.Core().UpdateRunning() &&
                  dialog.Core().LatestRelease().revision <= dialog.Core().LocalRevision();
    }
    QCoreApplication::processEvents();
    std::printf("change log:\n");
    for (int row = 0; row < dialog.ChangeLogBox()->count(); ++row)
        std::printf("    %s\n", qPrintable(dialog.ChangeLogBox()->item(row)->text()));
    const bool saved = dialog.grab().save(picture);
    if (!saved)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(picture));
    else
        std::printf("picture: %s\n", qPrintable(picture));
    dialog.hide();
    app.ExitInstance();
    return updated && saved ? 0 : 1;
}
