// CatSync's window end to end: a repository served over HTTP by Apache on
// loopback (catalog release tags, RequiredVersions.ver, release files whose
// first line is a setup's address, a signed setup beside it), a Catalog
// working copy checked out from it, and the window driven through its widgets.
#include "catsync/gui/busy_dlg.h"
#include "catsync/gui/catsync_dlg.h"
#include "catsync/gui/download_window.h"
#include "catsync/gui/settings_dlg.h"
#include "platform/profile.h"
#include "tests/catsync/catsync_test_support.h"
#include "tests/catsync_gui/gui_test_support.h"
#include "tests/fixtures/loopback_servers.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

using namespace cstest;
using namespace guitest;

namespace {

// Returns the text of every row in the change log box, in display order, so a test can compare the
// whole box at once or join it into one failure message.
QStringList LogLines(const QListWidget* box) {
    QStringList lines;
    for (int i = 0; i < box->count(); ++i)
        lines << box->item(i)->text();
    return lines;
}

// One Apache server, signing key and repository are shared by all tests of the suite, while each
// test gets its own installation, message box and modal script. The static pointers are created in
// SetUpTestSuite and deleted in TearDownTestSuite.
class CatSyncEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_tmp = new fixtures::CTempFolder("catsync-gui-e2e");
        const fixtures::CTempFolder& t = *s_tmp;
        fs::create_directories(t / "www/setups");
        fs::create_directories(t / "keys");
        MustRun({"svnadmin", "create", t / "repo"});

        s_apache = new fixtures::CApacheServer;
        // Setups are reached as BaseUrl()/setups/... from the www folder, and the repository as
        // BaseUrl()/svn/..., as the release files and checkouts below use them.
        ASSERT_TRUE(s_apache->Start(t / "apache", t / "www", t / "repo")) << s_apache->ErrorLog();
        const std::string base = s_apache->BaseUrl();

        // The setup records that it ran, beside its detached signature.
        s_signer = new fixtures::CGpgSigner;
        ASSERT_TRUE(s_signer->Create(t / "gnupg", "Maker <maker@example.invalid>")) << s_signer->LastOutput();
        // SetUp copies this exported keyring into each test's program folder, next to CatSync.
        ASSERT_TRUE(s_signer->ExportKeyring(t / "keys/trusted-keys.gpg"));
        const std::string setup = t / "www/setups/Prog-2.0.run";
        // The 200000 '#' characters form one shell comment line that only makes the file bigger.
        // The script writes "setup ran" and its argument count to the file named by SETUP_MARK.
        WriteFile(setup,
                  "#!/bin/sh\necho \"setup ran $#\" > \"$SETUP_MARK\"\n" + std::string(200000, '#') + "\n");
        ASSERT_TRUE(s_signer->SignDetached(setup, setup + ".sig"));
        fixtures::MakeReadableByAll(t / "www");

        // r1 import (trunk, release files at $1.0), r2 tag R1, r3 templates
        // changed, r4 tag R2, r5 release files at $2.0, r6 templates, r7 tag R3
        // with its required versions.
        const std::string root = "file://" + (t / "repo");
        fs::create_directories(t / "import/trunk/Common/Templates");
        fs::create_directories(t / "import/tags");
        WriteFile(t / "import/trunk/Common/Templates/drive.vlt", "<template release=\"1\"/>\n");
        WriteFile(t / "import/trunk/Prog.ver", base + "/setups/Prog-1.0.run\n");
        // No Broken setup is ever written to www, so the missing-setup test relies on this release
        // file pointing at nothing.
        WriteFile(t / "import/trunk/Broken.ver", base + "/setups/Broken-1.0.run\n");
        auto svn = [](std::vector<std::string> args) {
            args.insert(args.begin(), {"svn", "--non-interactive", "-q"});
            MustRun(args);
        };
        svn({"import", "-m", "$1.0 first release", t / "import", root});
        // Each tag's message is what the catalog row shows under that tag's separator line, as the
        // first and last tests expect.
        svn({"copy", "-m", "Catalog R1: the first templates", root + "/trunk", root + "/tags/R1"});
        svn({"checkout", root + "/trunk", t / "trunk-wc"});
        WriteFile(t / "trunk-wc/Common/Templates/drive.vlt", "<template release=\"2\"/>\n");
        svn({"commit", "-m", "templates 2", t / "trunk-wc"});
        svn({"copy", "-m", "Catalog R2: templates for the AC4 drives", root + "/trunk", root + "/tags/R2"});
        WriteFile(t / "trunk-wc/Prog.ver", base + "/setups/Prog-2.0.run\n");
        WriteFile(t / "trunk-wc/Broken.ver", base + "/setups/Broken-2.0.run\n");
        // The lines after the "$2.0 " prefix are what the program row shows as its change log:
        // "Faster start-up" and "The drive list opens at once".
        svn({"commit", "-m", "$2.0 Faster start-up\nThe drive list opens at once", t / "trunk-wc"});
        WriteFile(t / "trunk-wc/Common/Templates/drive.vlt", "<template release=\"3\"/>\n");
        svn({"commit", "-m", "templates 3", t / "trunk-wc"});
        // R3 and the program versions it requires, made in one revision.
        WriteFile(t / "RequiredVersions.ver", "Ghost Tool 1.0\n");
        // svnmucc copies trunk and adds RequiredVersions.ver in one commit, so tag R3 never exists
        // without that file.
        MustRun({"svnmucc", "-m", "Catalog R3: the BR4 series", "cp", "HEAD", root + "/trunk",
                 root + "/tags/R3", "put", t / "RequiredVersions.ver",
                 root + "/tags/R3/RequiredVersions.ver"});
        fixtures::MakeReadableByAll(t / "repo");
    }
    static void TearDownTestSuite() {
        delete s_apache;
        delete s_signer;
        delete s_tmp;
    }

    void SetUp() override {
        // If the suite set-up stopped before creating the server, every test ends here instead of
        // dereferencing a null pointer.
        ASSERT_NE(s_apache, nullptr);
        // The Catalog at R1, checked out over HTTP; one folder list; a post-update script.
        // At R1 as it was made (revision 2), as the installation once checked it out.
        MustRun({"svn", "checkout", "-q", "--non-interactive", "-r", "2",
                 s_apache->BaseUrl() + "/svn/tags/R1", env.catalog().string()});
        // Only Common is listed, and the first test checks that Common ends up on tags/R3.
        WriteFile(env.programFolder() / "Catalog.CFG", "; the folders CatSync switches\n\nCommon\n");
        fs::copy_file(*s_tmp / "keys/trusted-keys.gpg", env.programFolder() / "trusted-keys.gpg");
        // The post-update script records its working directory in post.mark and prints
        // "post-update done". The first test expects the catalog folder in the mark and that line
        // in the log.
        WriteFile(env.catalog() / "PostUpdateActions.sh", "echo \"post-update in $(pwd)\" > '" +
                                                              (env.root / "post.mark").string() +
                                                              "'\necho post-update done\n");
        // The machine store starts at R1 to match the checkout; the catalog update must move it to
        // R3.
        WriteFile(env.machineStore(), "[Software\\Vorlan\\Catalog]\nVersion=R1\n");
        env.WriteSettings(env.binFolder());
    }

    std::unique_ptr<CCatSyncApp> StartApp(const std::string& program) {
        auto app = std::make_unique<CCatSyncApp>(
            env.programPath().string(),
            std::vector<std::string>{"/A", "/PN:" + program, "/PV:1.0", "/C:" + env.catalog().string()},
            messageBox);
        // A start result other than RunDialog fails the test, but the app is still returned, so
        // the caller goes on with it.
        EXPECT_EQ(app->InitInstance(), CCatSyncApp::StartResult::RunDialog);
        return app;
    }
    // The window opened by a full run, shown, with its two rows.
    std::unique_ptr<CCatSyncDlg> OpenWindow(CCatSyncApp& app) {
        auto dlg = std::make_unique<CCatSyncDlg>(app);
        // If OnInitDialog fails, the change log box's lines go with the failure message.
        EXPECT_TRUE(dlg->OnInitDialog()) << LogLines(dlg->ChangeLogBox()).join("\n").toStdString();
        dlg->show();
        // The test waits until the window is exposed, so later clicks and screenshots act on a
        // window that is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return dlg;
    }

    CTempInstall env;
    CQtMessageBox messageBox;
    CModalScript script;
    static fixtures::CTempFolder* s_tmp;
    static fixtures::CApacheServer* s_apache;
    static fixtures::CGpgSigner* s_signer;
};
fixtures::CTempFolder* CatSyncEndToEnd::s_tmp = nullptr;
fixtures::CApacheServer* CatSyncEndToEnd::s_apache = nullptr;
fixtures::CGpgSigner* CatSyncEndToEnd::s_signer = nullptr;

} // namespace

TEST_F(CatSyncEndToEnd, TheCatalogRowUpdatesTheWorkingCopyWhileTheWindowRefusesWhatWouldDisturbIt) {
    auto app = StartApp("Prog");
    auto dlg = OpenWindow(*app);
    QTreeWidget* list = dlg->ReleaseList();
    // Row 0 is the program release and row 1 the catalog release. The catalog row names the newest
    // tag, R3, while the working copy and the release field are still at R1.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Prog");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "2.0");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Catalog");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "R3");
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(dlg->ProgramReleaseField()->text(), "Rel. 1.0");
    EXPECT_EQ(dlg->CatalogReleaseField()->text(), "R1");
    // The update button stays disabled until a row is selected.
    EXPECT_FALSE(dlg->UpdateButton()->isEnabled());
    Screenshot(dlg.get(), "catsync_main_window");

    // Selecting the catalog row fills the log with each tag newer than R1, in ascending order,
    // each tag's separator followed by its message.
    ClickRow(list, 1);
    const QStringList shown = LogLines(dlg->ChangeLogBox());
    EXPECT_EQ(shown,
              (QStringList{"--------------- R2 ---------------", "Catalog R2: templates for the AC4 drives",
                           "--------------- R3 ---------------", "Catalog R3: the BR4 series"}))
        << shown.join("|").toStdString();
    EXPECT_TRUE(dlg->UpdateButton()->isEnabled());

    QTest::mouseClick(dlg->UpdateButton(), Qt::LeftButton);
    // The click returns while the update is still running as a task, so the popup and the disabled
    // buttons can be checked during the run.
    ASSERT_TRUE(dlg->Core().UpdateRunning());
    ASSERT_NE(dlg->BusyPopup(), nullptr);
    EXPECT_TRUE(dlg->BusyPopup()->isVisible());
    EXPECT_EQ(dlg->BusyPopup()->findChild<QLabel*>("busyText")->text(), "Updating catalog...");
    EXPECT_TRUE(dlg->BusyPopup()->windowFlags() & Qt::FramelessWindowHint);
    Screenshot(dlg->BusyPopup(), "catsync_busy_popup");
    EXPECT_FALSE(dlg->UpdateButton()->isEnabled());
    EXPECT_FALSE(dlg->ExitButton()->isEnabled());

    // While the task runs: Exit, closing, Force and the settings are refused.
    dlg->MenuAction("actionExit")->trigger();
    dlg->close();
    dlg->MenuAction("actionForceUpdate")->trigger();
    dlg->MenuAction("actionConnectionSettings")->trigger();
    if (dlg->Core().UpdateRunning()) {
        EXPECT_TRUE(dlg->isVisible());
    }

    // The wait keeps pumping events for up to 120 seconds, so the task's output and its end reach
    // the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->Core().UpdateRunning(); }, 120000));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();
    // Once the task has ended, BusyPopup() returns null again.
    EXPECT_EQ(dlg->BusyPopup(), nullptr);
    EXPECT_TRUE(dlg->UpdateButton()->isEnabled());
    EXPECT_TRUE(dlg->ExitButton()->isEnabled());

    // svn's switch output reached the box, then the script's, then the fresh check.
    const QString log = LogLines(dlg->ChangeLogBox()).join("\n");
    EXPECT_TRUE(log.contains("drive.vlt")) << log.toStdString();
    EXPECT_TRUE(log.contains("post-update done")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("The catalog is up to date")) << log.toStdString();
    EXPECT_FALSE(log.contains("ERROR")) << log.toStdString();
    EXPECT_EQ(ReadFile(env.catalog() / "Common/Templates/drive.vlt"), "<template release=\"3\"/>\n");
    std::string info;
    RunTool({"svn", "info", "--show-item", "url", (env.catalog() / "Common").string()}, {}, &info);
    EXPECT_NE(info.find("/tags/R3/Common"), std::string::npos) << info;
    EXPECT_EQ(app->MachineStore().ReadValue("Software\\Vorlan\\Catalog", "Version").value_or(""), "R3");
    EXPECT_EQ(ReadFile(env.root / "post.mark"), "post-update in " + env.catalog().string() + "\n");
    // After the update R3 is current, so only the program row is left.
    ASSERT_EQ(list->topLevelItemCount(), 1) << "no newer catalog after the update";
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Prog");
    EXPECT_EQ(dlg->CatalogReleaseField()->text(), "R3");

    // Idle again, the window closes.
    dlg->MenuAction("actionExit")->trigger();
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(CatSyncEndToEnd, TheProgramRowDownloadsTheSignedSetupWithProgressAndStartsIt) {
    auto app = StartApp("Prog");
    auto dlg = OpenWindow(*app);
    ClickRow(dlg->ReleaseList(), 0);
    // The program row's log holds the $2.0 commit message without its prefix, one line per row.
    EXPECT_EQ(LogLines(dlg->ChangeLogBox()),
              (QStringList{"Faster start-up", "The drive list opens at once"}));

    std::vector<int> progress;
    // The handler runs on the next modal widget, which must be the download window. It records the
    // bar's value when the window opens and then every change, so the last recorded value shows
    // whether the download reached 100.
    script.Then([&](QWidget* w) {
        auto* window = qobject_cast<CDownloadWindow*>(w);
        ASSERT_NE(window, nullptr) << w->metaObject()->className();
        auto* bar = window->findChild<QProgressBar*>("downloadProgress");
        progress.push_back(bar->value());
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { progress.push_back(v); });
    });
    // The setup inherits CatSync's environment: it is told where to record its start.
    const std::string mark = env.root / "setup.mark";
    // Set before the click because the setup inherits CatSync's environment; it is removed right
    // after the wait, whatever the outcome.
    setenv("SETUP_MARK", mark.c_str(), 1);
    QTest::mouseClick(dlg->UpdateButton(), Qt::LeftButton);
    // The wait pumps events for up to 30 seconds until the setup has written its mark.
    const bool started = QTest::qWaitFor([&] { return fs::exists(mark); }, 30000);
    unsetenv("SETUP_MARK");
    ASSERT_TRUE(started);
    EXPECT_EQ(ReadFile(mark), "setup ran 0\n");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();
}

TEST_F(CatSyncEndToEnd, ASetupThatIsNotThereLeavesTheDownloadWindowOpenWithCloseAndStartsNothing) {
    auto app = StartApp("Broken");
    auto dlg = OpenWindow(*app);
    ClickRow(dlg->ReleaseList(), 0);
    // The handler waits until the failed download turns the button into Close, checks the error
    // text while the window is still open, and then clicks Close. That click is what ends the
    // modal run.
    script.Then([&](QWidget* w) {
        auto* window = qobject_cast<CDownloadWindow*>(w);
        ASSERT_NE(window, nullptr);
        auto* button = window->findChild<QPushButton*>("downloadButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->text() == "Close"; }, 30000));
        EXPECT_EQ(window->findChild<QLabel*>("downloadText")->text(), "ERROR: can not execute Setup program");
        EXPECT_TRUE(window->isVisible());
        Screenshot(window, "catsync_download_window");
        QTest::mouseClick(button, Qt::LeftButton);
    });
    QTest::mouseClick(dlg->UpdateButton(), Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    // After Close, no modal widget is left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(CatSyncEndToEnd, TheSettingsDialogRefusesABadPortAndWritesSubversionsServersFile) {
    auto app = StartApp("Prog");
    auto dlg = OpenWindow(*app);
    script.Then([&](QWidget* w) {
        auto* settings = qobject_cast<CSettingsDlg*>(w);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->windowTitle(), "CatSync settings");
        auto* useProxy = settings->findChild<QCheckBox*>("useProxy");
        auto edit = [&](const char* name) { return settings->findChild<QLineEdit*>(name); };
        for (const char* name : {"proxyServer", "proxyPort", "proxyUser", "proxyPassword"})
            EXPECT_FALSE(edit(name)->isEnabled()) << name;
        // The click lands near the checkbox's left edge at half its height, not at the widget's
        // centre.
        QTest::mouseClick(useProxy, Qt::LeftButton, {}, QPoint(8, useProxy->height() / 2));
        for (const char* name : {"proxyServer", "proxyPort", "proxyUser", "proxyPassword"})
            EXPECT_TRUE(edit(name)->isEnabled()) << name;
        EXPECT_EQ(edit("proxyPassword")->echoMode(), QLineEdit::Password);
        QTest::keyClicks(edit("proxyServer"), "proxy.example.invalid");
        // "80x" is not a number, so the first OK is refused.
        QTest::keyClicks(edit("proxyPort"), "80x");
        QTest::keyClicks(edit("proxyUser"), "alice");
        QTest::keyClicks(edit("proxyPassword"), "s3cret");
        Screenshot(settings, "catsync_settings_dialog");
        // This handler is registered inside the outer one, so it answers the message box that the
        // following OK click opens, while the settings dialog is still running.
        script.Then([](QWidget* box) {
            EXPECT_EQ(qobject_cast<QMessageBox*>(box)->text(), "Invalid Port number");
            Answer(box, QMessageBox::Ok);
        });
        QTest::mouseClick(settings->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        EXPECT_TRUE(settings->isVisible()) << "a bad port keeps the dialog open";
        // With a numeric port, the second OK is accepted and the dialog closes, which lets
        // script.Done() succeed.
        edit("proxyPort")->setText("3128");
        QTest::mouseClick(settings->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    dlg->MenuAction("actionConnectionSettings")->trigger();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();

    // The servers file is read from the test's own home. It must hold a [vorlan] section with the
    // host and the port as entered.
    const std::string servers = ReadFile(env.root / "home/.subversion/servers");
    EXPECT_NE(servers.find("[vorlan]\nhttp-proxy-host=proxy.example.invalid\n"), std::string::npos)
        << servers;
    EXPECT_NE(servers.find("http-proxy-port=3128\n"), std::string::npos) << servers;
    const std::string ini = ReadFile(env.settingsFile());
    EXPECT_NE(ini.find("ProxyServer=proxy.example.invalid"), std::string::npos) << ini;
    // The password typed into the dialog must not appear in plain text anywhere in the settings
    // file.
    EXPECT_EQ(ini.find("s3cret"), std::string::npos) << "the proxy password is stored protected";
}

TEST_F(CatSyncEndToEnd, SaveChangeLogWritesTheBoxAndAsksBeforeReplacingAFile) {
    auto app = StartApp("Prog");
    auto dlg = OpenWindow(*app);
    ClickRow(dlg->ReleaseList(), 1);
    const std::string path = env.root / "saved.txt";
    // Each save expects a file chooser with text filters and the default suffix "txt". When
    // expectQuestion is set, it also registers a handler that answers the replace question with
    // Yes.
    auto save = [&](bool expectQuestion) {
        script.Then([&, expectQuestion](QWidget* w) {
            auto* chooser = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(chooser->nameFilters(), (QStringList{"Text files (*.txt)", "All files (*.*)"}));
            EXPECT_EQ(chooser->defaultSuffix(), "txt");
            if (expectQuestion)
                script.Then([](QWidget* box) { Answer(box, QMessageBox::Yes); });
            // The name typed without extension: the default extension is added.
            auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // The name has no extension, so the chooser's default suffix turns "saved" into
            // saved.txt, the path read back below.
            name->setText(QString::fromStdString(env.root / "saved"));
            // Accept is queued with a zero timer, so it runs from the chooser's own event loop
            // after this handler has returned.
            QTimer::singleShot(0, chooser, [chooser] { QMetaObject::invokeMethod(chooser, "accept"); });
        });
        dlg->MenuAction("actionSaveChangeLog")->trigger();
        EXPECT_TRUE(script.Done());
    };
    save(false);
    // The saved file holds the log box's four rows from the catalog row, each followed by a
    // newline.
    EXPECT_EQ(ReadFile(path), "--------------- R2 ---------------\nCatalog R2: templates for the AC4 drives\n"
                              "--------------- R3 ---------------\nCatalog R3: the BR4 series\n");
    dlg->ClearLog();
    // saved.txt exists now, so this save must go through the replace question before it writes the
    // file.
    save(true);
    EXPECT_TRUE(fs::exists(path));
    // After ClearLog the box is empty, and saving it replaces the earlier file with an empty one.
    EXPECT_EQ(ReadFile(path), "") << "an empty box makes an empty file";
    EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();
}
