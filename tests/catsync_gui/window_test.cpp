// The main window's own behaviour over a repository made with svnadmin: the
// release-list clicks, re-layout, svn output arriving from another thread,
// Force catalog update, and the About box.
#include "catsync/gui/about_dlg.h"
#include "catsync/gui/catsync_dlg.h"
#include "catsync/gui/change_log.h"
#include "catsync/gui/icons.h"
#include "support/version_info.h"
#include "tests/catsync/catsync_test_support.h"
#include "tests/catsync_gui/gui_test_support.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <thread>

using namespace cstest;
using namespace guitest;

namespace {

// Collects the list's item texts from first to last, so a whole log can be compared with one
// QStringList.
QStringList LogLines(const QListWidget* box) {
    QStringList lines;
    for (int i = 0; i < box->count(); ++i)
        lines << box->item(i)->text();
    return lines;
}

// Each test gets a shown, exposed main window on a Catalog whose Catalog.CFG lists only the Common
// folder; with /A the check runs at once and finds release 1.2.
class CatSyncWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildStandardRepository(repo, env.catalog());
        env.WriteSettings(env.binFolder());
        WriteFile(env.programFolder() / "Catalog.CFG", "Common\n");
        app = std::make_unique<CCatSyncApp>(env.programPath().string(),
                                            std::vector<std::string>{"/A", "/C:" + env.catalog().string()},
                                            messageBox);
        ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
        dlg = std::make_unique<CCatSyncDlg>(*app);
        ASSERT_TRUE(dlg->OnInitDialog());
        dlg->show();
        // Waiting for exposure makes sure clicks and sizes act on a window that is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void TearDown() override {
        EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();
        // The window is destroyed before the app it was built on, after checking that no modal
        // dialog went unanswered.
        dlg.reset();
        app.reset();
    }

    CTempInstall env;
    CRepository repo{env.root};
    CQtMessageBox messageBox;
    CModalScript script;
    std::unique_ptr<CCatSyncApp> app;
    std::unique_ptr<CCatSyncDlg> dlg;
};

} // namespace

TEST(CatSyncChangeLog, TagHeadersFrameEachMessageAndFiltersBecomeQtNameFilters) {
    EXPECT_EQ(
        CatalogChangeText({{7, "1.1", "d", "change 1.1"}, {10, "1.2", "d", "a\nb"}, {11, "", "d", "c"}}),
        "--------------- 1.1 ---------------\nchange 1.1\n--------------- 1.2 ---------------\na\nb\nc");
    EXPECT_EQ(CatalogChangeText({}), "");
    EXPECT_EQ(NameFiltersOf("Text files (*.txt)|*.txt|All files (*.*)|*.*||"),
              (std::vector<std::string>{"Text files (*.txt)", "All files (*.*)"}));
    EXPECT_EQ(NameFiltersOf("Logs|*.log;*.txt||"), (std::vector<std::string>{"Logs (*.log *.txt)"}));
}

TEST(CatSyncIcons, TheProgramIconAndTheTwoRowIconsAreDrawnFromTheirSources) {
    const QImage program = CatSyncIcon().pixmap(32, 32).toImage();
    const QImage catalogRow = CatalogRowIcon().pixmap(16, 16).toImage();
    const QImage programRow = ProgramRowIcon().pixmap(16, 16).toImage();
    EXPECT_EQ(CatSyncIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(CatalogRowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
    EXPECT_EQ(ProgramRowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
    // The top-left pixel of every icon must be fully transparent.
    for (const QImage* image : {&program, &catalogRow, &programRow}) {
        ASSERT_FALSE(image->isNull());
        EXPECT_TRUE(image->hasAlphaChannel()) << "the XPM's None colour stays transparent";
        EXPECT_EQ(image->pixelColor(0, 0).alpha(), 0);
    }
    EXPECT_NE(catalogRow, programRow) << "the two kinds of row are told apart";
}

// The single row shows tag 1.2 in column 2; the first click fills the log with the records up to
// 1.2, and its type is kept as LastRowType 0.
TEST_F(CatSyncWindow, ClickingTheRowShowsItsLogOnceAndTheSecondClickRefreshesNothing) {
    ASSERT_EQ(dlg->ReleaseList()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->ReleaseList()->topLevelItem(0)->text(2), "1.2");
    EXPECT_EQ(LogLines(dlg->ChangeLogBox()), QStringList{}) << "an update was found: nothing announced";
    ClickRow(dlg->ReleaseList(), 0);
    const QStringList expected{"--------------- 1.1 ---------------", "release 1.1",
                               "--------------- 1.2 ---------------", "requirements of 1.2"};
    EXPECT_EQ(LogLines(dlg->ChangeLogBox()), expected)
        << LogLines(dlg->ChangeLogBox()).join("|").toStdString();
    EXPECT_EQ(dlg->LastRowType(), 0);
    dlg->AppendLogText("typed meanwhile\n");
    ClickRow(dlg->ReleaseList(), 0);
    // The line appended between the clicks is still there, giving expected.size() + 1 items, which
    // shows the second click on the same row cleared and refilled nothing.
    EXPECT_EQ(dlg->ChangeLogBox()->count(), expected.size() + 1) << "the same row again refreshes nothing";
}

// The change log fills the client area minus 25 by 210 pixels, the Update button stays 12 pixels
// from the left and the Exit button 80 from the right, both 35 above the bottom; the 20 ms wait
// lets the resize be laid out.
TEST_F(CatSyncWindow, ResizingGrowsTheChangeLogAndKeepsTheButtonsInTheBottomCorners) {
    for (QSize size : {QSize(800, 600), QSize(620, 480)}) {
        dlg->resize(size);
        QTest::qWait(20);
        QWidget* client = dlg->findChild<QWidget*>("clientArea");
        const int w = client->width();
        const int h = client->height();
        EXPECT_EQ(dlg->ChangeLogBox()->size(), QSize(w - 25, h - 210));
        EXPECT_EQ(dlg->UpdateButton()->pos(), QPoint(12, h - 35));
        EXPECT_EQ(dlg->ExitButton()->pos(), QPoint(w - 80, h - 35));
    }
}

// 50 lines ending in "\r\n", then "\n" followed by an unterminated text, give 52 items: the 50
// lines without their "\r", one empty line, and "last without end".
TEST_F(CatSyncWindow, TextFromAnotherThreadArrivesLineByLineInItsOrder) {
    dlg->ClearLog();
    std::thread writer([this] {
        for (int i = 0; i < 50; ++i)
            dlg->AppendLogText("line " + std::to_string(i) + "\r\n");
        dlg->AppendLogText("\nlast without end");
    });
    writer.join();
    // The writer has finished, but the lines reach the list through the event loop, so the test
    // keeps events running until all 52 have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->ChangeLogBox()->count() == 52; }, 10000))
        << dlg->ChangeLogBox()->count();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(dlg->ChangeLogBox()->item(i)->text(), QString("line %1").arg(i));
    EXPECT_EQ(dlg->ChangeLogBox()->item(50)->text(), "");
    EXPECT_EQ(dlg->ChangeLogBox()->item(51)->text(), "last without end");
    EXPECT_EQ(dlg->ChangeLogBox()->currentRow(), 51) << "the box scrolls to the newest line";
}

TEST_F(CatSyncWindow, ForceCatalogUpdateSwitchesToTheLatestReleaseWithoutASelectedRow) {
    // Required versions of 1.2: Meter Lab 2.1.0.0 is installed older, so the
    // question comes; Cancel stops, OK goes on.
    WriteFile(env.machineStore(),
              "[Software\\Vorlan\\Catalog]\nVersion=1.0\n[Software\\Vorlan\\Meter Lab]\nVersion=2.0.9.9\n");
    script.Then([](QWidget* box) {
        EXPECT_NE(
            qobject_cast<QMessageBox*>(box)->text().indexOf("Meter Lab >= 2.1.0.0  (actual is 2.0.9.9)"), -1);
        Answer(box, QMessageBox::Cancel);
    });
    dlg->MenuAction("actionForceUpdate")->trigger();
    // Cancel must leave no update running.
    EXPECT_FALSE(dlg->Core().UpdateRunning());
    EXPECT_TRUE(script.Done());

    script.Then([](QWidget* box) { Answer(box, QMessageBox::Ok); });
    dlg->MenuAction("actionForceUpdate")->trigger();
    EXPECT_TRUE(script.Done());
    // OK starts the update in the background; for up to 120 s the test waits for it to finish,
    // then checks the switched file, the empty release list, the last log line and the stored
    // Catalog version.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->Core().UpdateRunning(); }, 120000));
    EXPECT_EQ(ReadFile(env.catalog() / "Common/a.txt"), "catalog 1.2\n");
    EXPECT_EQ(dlg->ReleaseList()->topLevelItemCount(), 0);
    EXPECT_EQ(LogLines(dlg->ChangeLogBox()).last(), "The catalog is up to date");
    EXPECT_EQ(app->MachineStore().ReadValue("Software\\Vorlan\\Catalog", "Version").value_or(""), "1.2");
}

TEST_F(CatSyncWindow, TheAboutBoxNamesTheProgramsVersion) {
    script.Then([](QWidget* w) {
        EXPECT_NE(qobject_cast<CAboutDlg*>(w), nullptr);
        EXPECT_EQ(w->windowTitle(), "About CatSync");
        EXPECT_EQ(w->findChild<QLabel*>("aboutVersion")->text(),
                  "CatSync version " + QString::fromStdString(CVersionInfo().FileVersion()));
        Screenshot(w, "catsync_about_box");
        QTimer::singleShot(0, qobject_cast<QDialog*>(w), &QDialog::accept);
    });
    dlg->MenuAction("actionAbout")->trigger();
    EXPECT_TRUE(script.Done());
}
