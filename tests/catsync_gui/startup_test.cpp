// CatSync's start-up as a running program: the decision taken while the
// window initialises (no update, the update request and its answers, the error
// choice and its answers), translation with a dictionary lexmake made, and the
// CatSync program itself.
#include "catsync/gui/catsync_dlg.h"
#include "catsync/gui/choice_dlg.h"
#include "catsync/gui/settings_dlg.h"
#include "catsync/next_run.h"
#include "platform/profile.h"
#include "tests/catsync/catsync_test_support.h"
#include "tests/catsync_gui/gui_test_support.h"
#include "tests/fixtures/loopback_servers.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

using namespace cstest;
using namespace guitest;

namespace {

class CatSyncStartup : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test starts from the standard repository with the Catalog folder as its working
        // copy, and with settings written into the bin folder that the program is started from.
        BuildStandardRepository(repo, env.catalog());
        env.WriteSettings(env.binFolder());
    }

    // The /C: switch is appended after the caller's switches, so each app made here works on this
    // test's Catalog folder and reports through the shared message box.
    std::unique_ptr<CCatSyncApp> StartApp(std::vector<std::string> params) {
        params.push_back("/C:" + env.catalog().string());
        return std::make_unique<CCatSyncApp>(env.programPath().string(), params, messageBox);
    }
    // The Catalog at the newest release: nothing to update.
    void CatalogAtNewest() {
        MustRun({"svn", "switch", "-q", repo.url + "/tags/1.2", env.catalog().string()});
    }
    // A missing key reads as the empty default, which lets the update test tell "no NextRun date
    // was written" from a written one; the value is limited to a 256-character buffer.
    std::string Ini(const char* section, const char* key) {
        return platform::ProfileGetString(env.settingsFile(), section, key, "", 256);
    }

    // Members are built in declaration order, so env exists before repo takes env.root; script is
    // built last, and from then on its timer looks for modal dialogs every 20 ms.
    CTempInstall env;
    CRepository repo{env.root};
    CQtMessageBox messageBox;
    CModalScript script;
};

// Selects choice `index` of the choice dialog and presses OK.
void Choose(QWidget* w, int index, const QString& screenshot = {}) {
    // An ASSERT here returns only from Choose, so a wrong dialog type fails the test without
    // leaving the step half done.
    auto* dialog = qobject_cast<CChoiceDlg*>(w);
    ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
    // Choice 0 must already be checked, so the case that picks 0 clicks a button that is already
    // on, and SelectedIndex must still report 0.
    EXPECT_TRUE(dialog->Choice(0)->isChecked()) << "the first choice is selected at first";
    // On its indicator: a radio button takes clicks only on its indicator and text.
    QRadioButton* choice = dialog->Choice(index);
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
    EXPECT_EQ(dialog->SelectedIndex(), index);
    if (!screenshot.isEmpty())
        Screenshot(dialog, screenshot);
    // The OK press is queued instead of made here, so it reaches the dialog from the event loop
    // after this step and any screenshot have finished; the lambda keeps the raw dialog pointer
    // and relies on the dialog still being open when it runs.
    QTimer::singleShot(0, [dialog] {
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
}

} // namespace

// With the Catalog at the newest release, OnInitDialog returns false and the window is never
// shown; the 100 ms wait gives the script's 20 ms timer several chances to catch any modal dialog
// that should not have opened.
TEST_F(CatSyncStartup, WithoutAnUpdateTheProgramEndsWithoutShowingAnything) {
    CatalogAtNewest();
    auto app = StartApp({});
    ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    CCatSyncDlg dlg(*app);
    EXPECT_FALSE(dlg.OnInitDialog());
    EXPECT_FALSE(dlg.isVisible());
    QTest::qWait(100);
    // Google Test builds the text after << only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();
    EXPECT_EQ(dlg.ReleaseList()->topLevelItemCount(), 0);
}

// Each case pairs an answer with its result: 0 shows the window, 1 ends without a window and
// without a date, 2 ends and writes a NextRun date one week ahead.
TEST_F(CatSyncStartup, TheUpdateRequestsThreeAnswersDoWhatTheySay) {
    struct Case {
        int choice;
        bool shown;
        bool weekLater;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, false, false}, Case{2, false, true}}) {
        SCOPED_TRACE(c.choice);
        // Each case starts from freshly written settings, so a NextRun date left by an earlier
        // case cannot hold back the request.
        env.WriteSettings(env.binFolder());
        auto app = StartApp({});
        ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
        CCatSyncDlg dlg(*app);
        // The step holds c by reference; this is sound because the request dialog opens and is
        // answered while OnInitDialog runs, inside this round of the loop.
        script.Then([&](QWidget* w) {
            EXPECT_NE(qobject_cast<CUpdateReqDlg*>(w), nullptr);
            EXPECT_EQ(w->windowTitle(), "Update request");
            Choose(w, c.choice, c.choice == 0 ? "catsync_update_request" : QString());
        });
        // The expected date is counted from this moment, taken just before the program makes its
        // own decision.
        const std::time_t before = std::time(nullptr);
        EXPECT_EQ(dlg.OnInitDialog(), c.shown);
        // Done shows that the request dialog actually opened during OnInitDialog and its step was
        // used up.
        EXPECT_TRUE(script.Done());
        if (c.weekLater) {
            CNextRunDate expected = DateAfterOneWeek(before);
            EXPECT_EQ(Ini("NextRun", "Year"), std::to_string(expected.year));
            EXPECT_EQ(Ini("NextRun", "Month"), std::to_string(expected.month));
            EXPECT_EQ(Ini("NextRun", "Day"), std::to_string(expected.day));
        } else {
            // Checking Year alone is enough: any written date would give it a value.
            EXPECT_EQ(Ini("NextRun", "Year"), "");
        }
    }
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();

    // A week later is not yet: the next run asks nothing and ends.
    auto app = StartApp({});
    // The last case in the loop, choice 2, left a date a week ahead, so this start counts as too
    // early and returns false without any dialog.
    ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
    CCatSyncDlg dlg(*app);
    EXPECT_FALSE(dlg.OnInitDialog());
    QTest::qWait(100);
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();
}

// Case table: 0 only closes the error choice, 1 also opens the settings dialog, 2 turns
// AutomaticCheck off; every case ends with OnInitDialog returning false.
TEST_F(CatSyncStartup, AFailedCheckOffersTheErrorChoicesAndDisablingStopsLaterRuns) {
    // The Catalog folder is no working copy: the check fails.
    fs::remove_all(env.catalog() / ".svn");
    struct Case {
        int choice;
        bool settingsOpened;
        bool disabled;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}}) {
        SCOPED_TRACE(c.choice);
        auto app = StartApp({});
        ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
        CCatSyncDlg dlg(*app);
        bool settingsOpened = false;
        script.Then([&](QWidget* w) {
            EXPECT_NE(qobject_cast<CErrorDlg*>(w), nullptr);
            EXPECT_EQ(w->windowTitle(), "Error");
            if (c.settingsOpened)
                script.Then([&](QWidget* settings) {
                    settingsOpened = qobject_cast<CSettingsDlg*>(settings) != nullptr;
                    QTimer::singleShot(0, qobject_cast<QDialog*>(settings), &QDialog::reject);
                });
            Choose(w, c.choice, c.choice == 2 ? "catsync_error_choice" : QString());
        });
        EXPECT_FALSE(dlg.OnInitDialog());
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(settingsOpened, c.settingsOpened);
        // AutomaticCheck stays "1" for answers 0 and 1; only answer 2 writes "0".
        EXPECT_EQ(Ini("General", "AutomaticCheck"), c.disabled ? "0" : "1");
    }
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();

    // Disabled: a run without /A ends before any window; /A still runs.
    EXPECT_EQ(StartApp({})->InitInstance(), CCatSyncApp::StartResult::End);
    EXPECT_EQ(StartApp({"/A"})->InitInstance(), CCatSyncApp::StartResult::RunDialog);
}

TEST_F(CatSyncStartup, ADictionaryMadeByLexmakeTranslatesTheWindowsAndAMissingOneLeavesThemInEnglish) {
    fs::create_directories(env.catalog() / "Common/Dict");
    std::string dictionary;
    // lexmake turns the English and Italian text files into a dictionary; its output is captured
    // into dictionary, which is also printed when the tool fails.
    ASSERT_EQ(RunTool({LEXMAKE_PROGRAM, CATSYNC_GUI_TEST_DATA "/catsync_en.txt",
                       CATSYNC_GUI_TEST_DATA "/catsync_it.txt"},
                      {}, &dictionary),
              0)
        << dictionary;
    // Only IT.dic is written, so the FR case finds no dictionary and its expected texts are the
    // English ones.
    WriteFile(env.catalog() / "Common/Dict/IT.dic", dictionary);

    struct Case {
        const char* code;
        QString update, catalogLabel, menu, settingsTitle, noInfo;
    };
    const Case cases[] = {
        {"IT", "&Aggiorna", "Release attuale del catalogo", "&Impostazioni", "Impostazioni di CatSync",
         "Nessuna informazione sulla release"},
        {"FR", "&Update", "Current catalog release", "&Settings", "CatSync settings",
         "No release info available"},
    };
    // A program row whose newest record has no change text.
    repo.Put("trunk/Prog.ver", "http://127.0.0.1:9/none.run\n", "$2.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // /A runs the check regardless of settings, /L: picks the language, and /PN: with /PV:
        // name the program whose row is checked.
        auto app = StartApp({"/A", std::string("/L:") + c.code, "/PN:Prog", "/PV:1.0"});
        ASSERT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
        {
            CCatSyncDlg dlg(*app);
            ASSERT_TRUE(dlg.OnInitDialog());
            dlg.show();
            EXPECT_EQ(dlg.UpdateButton()->text(), c.update);
            QStringList labels;
            for (QLabel* label : dlg.findChildren<QLabel*>())
                labels << label->text();
            EXPECT_TRUE(labels.contains(c.catalogLabel)) << labels.join("|").toStdString();
            QStringList menus;
            for (QAction* action : dlg.findChild<QMenuBar*>()->actions())
                menus << action->text();
            EXPECT_TRUE(menus.contains(c.menu)) << menus.join("|").toStdString();
            if (std::string(c.code) == "IT")
                Screenshot(&dlg, "catsync_main_window_italian");

            // The program row without change text: string 103, translated, and Update enabled.
            ClickRow(dlg.ReleaseList(), 0);
            ASSERT_EQ(dlg.ChangeLogBox()->count(), 1);
            EXPECT_EQ(dlg.ChangeLogBox()->item(0)->text(), c.noInfo);
            EXPECT_TRUE(dlg.UpdateButton()->isEnabled());

            script.Then([&](QWidget* w) {
                EXPECT_EQ(w->windowTitle(), c.settingsTitle);
                QTimer::singleShot(0, qobject_cast<QDialog*>(w), &QDialog::reject);
            });
            // The settings dialog opened from the menu must carry the translated title; its step
            // rejects it, and Done proves that it opened.
            dlg.MenuAction("actionConnectionSettings")->trigger();
            EXPECT_TRUE(script.Done());
        }
        app->ExitInstance();
    }
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();
}

// The real program is run with the offscreen platform, and every run, whatever its switches, must
// end with exit code 1. The order matters: unregistering first shows that an ordinary start
// creates the service file again, and the final /Register leaves the file for the content check.
TEST_F(CatSyncStartup, TheProgramEndsWithExitCodeOneAndRegistersItsAutomationObject) {
    CatalogAtNewest();
    const std::vector<std::string> offscreen{"QT_QPA_PLATFORM=offscreen"};
    const std::string service = (env.root / "data/dbus-1/services/CatSync.Application.service").string();
    struct Case {
        std::vector<std::string> params;
        bool serviceAfter;
    };
    const Case cases[] = {
        {{"/Unregister"}, false},
        {{"/C:" + env.catalog().string()}, true}, // no update: no window, a silent end
        {{"/Unregister"}, false},
        {{"/Register"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{CATSYNC_PROGRAM};
        argv.insert(argv.end(), c.params.begin(), c.params.end());
        fixtures::CRunResult run = fixtures::RunProgram(argv, {}, offscreen);
        EXPECT_EQ(run.exitCode, 1) << c.params.front() << ": " << run.output;
        EXPECT_EQ(fs::exists(service), c.serviceAfter) << c.params.front();
    }
    // The Exec line quotes the program path and adds /Automation, the switch the bus starts the
    // program with.
    EXPECT_NE(ReadFile(service).find(std::string("Exec='") + CATSYNC_PROGRAM + "' /Automation"),
              std::string::npos)
        << ReadFile(service);
}
