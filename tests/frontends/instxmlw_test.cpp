// InstXmlW: the command-line rules on their own, and the dialog driven through
// its real widgets offscreen, running the real instxml.
#include "front_end_test_support.h"

#include "frontends/common/front_end_text.h"
#include "frontends/instxmlw/instxmlw_dlg.h"
#include "frontends/runner/redirected_process.h"
#include "platform/profile.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace frontends;
using namespace frontends::instxmlw;
using namespace fetest;

namespace {

// Builds the fields of one dialog state. In the cases below, kind 0 takes the map from `xml` and
// kind 1 takes the template from `vlt`. `generate` defaults to 0 and the output folder to empty,
// so most cases give only the three paths.
CInstXmlWFields Fields(int kind, std::string xml, std::string vlt, std::string dat, int generate = 0,
                       std::string folder = {}) {
    CInstXmlWFields f;
    f.kind = kind;
    f.xmlPath = std::move(xml);
    f.vltPath = std::move(vlt);
    f.datPath = std::move(dat);
    f.generate = generate;
    f.outputFolder = std::move(folder);
    return f;
}

using Args = std::vector<std::string>;
// Turns a command line back into its arguments, so the cases compare argument lists instead of the
// exact quoting.
Args Split(const std::string& line) {
    return CRedirectedProcess::SplitCommandLine(line);
}

} // namespace

// Each case gives the fields, the arguments the command line must split into, and the message
// expected when the fields are refused. The expected arguments show the rules: a map is passed as
// "@" plus its path, and a template is passed relative to <root>/Catalog/ (for example
// "/opt/vorlan/Catalog/Sub/t.vlt" becomes "Sub/t.vlt"). The output folder is added as a fourth
// argument only when generate is 1.
TEST(InstXmlWCommandLine, FormsAndMessages) {
    const std::string root = "/opt/vorlan";
    const std::string prog = root + "/ConversionTools/instxml";
    // An empty `args` goes with a non-empty `error`; an empty `error` means the command line must
    // be built.
    const struct {
        CInstXmlWFields fields;
        Args args;
        std::string error;
    } cases[] = {
        {Fields(0, "/m/map.xml", "", "/d/a.dat"), {prog, "@/m/map.xml", "/d/a.dat"}, ""},
        {Fields(1, "", "/opt/vorlan/Catalog/Sub/t.vlt", "/d/a.dat"), {prog, "Sub/t.vlt", "/d/a.dat"}, ""},
        {Fields(1, "", "/opt/vorlan/Catalog/t.vlt", "/d/a.dat", 1, "/out"),
         {prog, "t.vlt", "/d/a.dat", "/out"},
         ""},
        {Fields(0, "/m/map.xml", "", "/d/a.dat", 1, "/out"), {prog, "@/m/map.xml", "/d/a.dat", "/out"}, ""},
        {Fields(0, "/m/map.xml", "", ""), {}, "Fill all input fields."},
        {Fields(0, "", "/opt/vorlan/Catalog/t.vlt", "/d/a.dat"), {}, "Fill all input fields."},
        {Fields(1, "/m/map.xml", "", "/d/a.dat"), {}, "Fill all input fields."},
        {Fields(1, "", "/elsewhere/Catalog/t.vlt", "/d/a.dat"), {}, "Invalid .vlt file path."},
        {Fields(1, "", "/opt/vorlan/Cat", "/d/a.dat"), {}, "Invalid .vlt file path."},
        // Paths are case-sensitive here: a different case is a different folder.
        {Fields(1, "", "/opt/VORLAN/catalog/t.vlt", "/d/a.dat"), {}, "Invalid .vlt file path."},
        // The output folder is looked at only after the configuration passed.
        {Fields(1, "", "/elsewhere/t.vlt", "/d/a.dat", 1, ""), {}, "Invalid .vlt file path."},
        {Fields(1, "", "/opt/vorlan/Catalog/t.vlt", "/d/a.dat", 1, ""), {}, "Invalid output folder"},
        {Fields(0, "/m/map.xml", "", "/d/a.dat", 1, ""), {}, "Invalid output folder"},
    };
    // An accepted case must split into exactly the expected arguments and have no blanks at either
    // end. A refused case must give an empty command line, so nothing can be started from it.
    for (const auto& c : cases) {
        const CInstXmlCommand command = CInstXmlWCore::BuildCommandLine(root, c.fields);
        // The template path is streamed with a failure because it is what most cases differ in.
        EXPECT_EQ(command.error, c.error) << c.fields.vltPath;
        if (c.error.empty()) {
            EXPECT_EQ(Split(command.commandLine), c.args) << command.commandLine;
            // The generate form holds a double blank in the middle (see below), so only leading
            // and trailing blanks are ruled out here.
            EXPECT_EQ(command.commandLine, TrimWhiteSpace(command.commandLine));
        } else {
            EXPECT_EQ(command.commandLine, "");
        }
    }
    // The quoted forms, as the converter has always been started.
    EXPECT_EQ(CInstXmlWCore::BuildCommandLine(root, Fields(0, "/m/map.xml", "", "/d/a.dat")).commandLine,
              "\"/opt/vorlan/ConversionTools/instxml\" \"@/m/map.xml\" \"/d/a.dat\"");
    // With a template and generate on, two blanks stand between the data file and the folder; the
    // split above still yields four arguments for this form.
    EXPECT_EQ(
        CInstXmlWCore::BuildCommandLine(root, Fields(1, "", "/opt/vorlan/Catalog/t.vlt", "/d/a.dat", 1, "/o"))
            .commandLine,
        "\"/opt/vorlan/ConversionTools/instxml\" \"t.vlt\" \"/d/a.dat\"  \"/o\"");
}

// The Catalog prefix is formed as the root plus "/Catalog/". With "/opt/vorlan/" this gives
// "/opt/vorlan//Catalog/", which the template path does not start with. With an empty root it
// gives "/Catalog/".
TEST(InstXmlWCommandLine, RootEndingInSlashOrMissing) {
    // A root ending in "/" doubles the separator of the Catalog prefix.
    EXPECT_EQ(
        CInstXmlWCore::BuildCommandLine("/opt/vorlan/", Fields(1, "", "/opt/vorlan/Catalog/t.vlt", "/a.dat"))
            .error,
        "Invalid .vlt file path.");
    // Without a root the prefix is "/Catalog/" and ordinary paths fail.
    EXPECT_EQ(CInstXmlWCore::BuildCommandLine("", Fields(1, "", "/opt/vorlan/Catalog/t.vlt", "/a.dat")).error,
              "Invalid .vlt file path.");
}

// The root holds a blank, and the data file and folder hold quotes and backslashes, with the
// folder ending in one. Each one must come back from the split unchanged, so the quoting has to
// escape both inner quotes and trailing backslashes.
TEST(InstXmlWCommandLine, PathsWithBlanksQuotesAndBackslashesStayOneArgument) {
    const std::string root = "/opt/my vorlan";
    const std::string dat = "/data/odd \"name\" \\ end\\";
    const std::string folder = "/out \"x\"\\";
    const auto command =
        CInstXmlWCore::BuildCommandLine(root, Fields(1, "", root + "/Catalog/a \"b\".vlt", dat, 1, folder));
    EXPECT_EQ(Split(command.commandLine),
              (Args{root + "/ConversionTools/instxml", "a \"b\".vlt", dat, folder}));
}

// Each dialog test runs the real instxml from the temporary root. The map lists two templates for
// the same device, Twin, and the data file names that device, so a run from the map makes instxml
// ask which template to use.
class InstXmlWDialog : public CFrontEndTest {
  protected:
    void SetUp() override {
        CFrontEndTest::SetUp();
        // ConversionTools/instxml under the temporary root points at the built converter, since
        // the command line is formed from that root.
        fs::create_symlink(INSTXML_PROGRAM, m_root / "ConversionTools/instxml");
        // snprintf fills %s with the template letter and turns "%%d" into "%d", so the two
        // templates differ only in their form, "A%d" or "B%d".
        const std::string vlt =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template>\n  <parameters>\n"
            "    <par ipa=\"0\" form=\"%s%%d\" scale=\"1\"/>\n  </parameters>\n</template>\n";
        // 512 bytes hold the template with its one-letter substitution.
        char text[512];
        std::snprintf(text, sizeof text, vlt.c_str(), "A");
        WriteFile(m_root / "Catalog/Sub/twin_a.vlt", text);
        std::snprintf(text, sizeof text, vlt.c_str(), "B");
        WriteFile(m_root / "Catalog/Sub/twin_b.vlt", text);
        // The folder name holds a blank and quotes, which tests the quoting of the "@" argument in
        // a real run.
        m_map = m_tmp / "maps \"x\"/devices.xml";
        // Both entries name device Twin, with Windows-style paths relative to Catalog. The
        // converter lists these paths when it asks, as in "1. Sub\twin_a.vlt.".
        WriteFile(m_map, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n"
                         "  <entry><device>Twin</device><Path>Sub\\twin_a.vlt</Path></entry>\n"
                         "  <entry><device>Twin</device><Path>Sub\\twin_b.vlt</Path></entry>\n"
                         "</catalog>\n");
        // With generate off, the .vle is written beside this file as "in put/twin.vle", which the
        // later tests read.
        m_dat = m_tmp / "in put/twin.dat";
        WriteFile(m_dat, "Twin\nh2\nh3\nh4\n5\nend\n");
        m_out = m_tmp / "out folder";
        fs::create_directories(m_out);
        // Both the dialog and Setting() use the settings file under the temporary APPDATA.
        m_settings = m_appdata / "instxmlW.ini";
    }

    // A missing control, or one of another type, is a non-fatal failure that names the id; the
    // result is then null.
    template <class W> W* Get(CInstXmlWDlg& dlg, int id) {
        W* widget = qobject_cast<W*>(dlg.Control(id));
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }
    // The old text is cleared, then the new text is typed key by key, so the edit changes the way
    // a user's typing would change it.
    void Type(CInstXmlWDlg& dlg, int id, const std::string& text) {
        auto* edit = Get<QLineEdit>(dlg, id);
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    void Click(CInstXmlWDlg& dlg, int id) { ClickWidget(dlg.Control(id)); }
    // Reads one key of section "FIELDS", with "<missing>" returned when the key is absent and
    // reads limited to a 260-character buffer.
    std::string Setting(const char* key) {
        return platform::ProfileGetString(m_settings.string(), "FIELDS", key, "<missing>", 260);
    }
    bool Enabled(CInstXmlWDlg& dlg, int id) { return dlg.Control(id)->isEnabled(); }

    fs::path m_map, m_dat, m_out, m_settings;
};

TEST_F(InstXmlWDialog, StartsFromTheSettingsWithTheXmlKindAndEnablesByKindAndGenerate) {
    // The file uses the lowercase section "[fields]", lowercase "datfile" and a quoted value. The
    // test expects all of them to be read, with the quotes removed. The 300-character template
    // path is expected back cut to 259 characters.
    const std::string longValue(300, 'p');
    WriteFile(m_settings, "[fields]\ndatfile=\"/d/a.dat\"\nConfigXmlFile=/m/map.xml\nConfigVltFile=" +
                              longValue + "\nVleDestinationFolder=/out\n");
    CInstXmlWDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "InstXmlW");
    EXPECT_EQ(Get<QLineEdit>(dlg, kDatEdit)->text(), "/d/a.dat");
    EXPECT_EQ(Get<QLineEdit>(dlg, kXmlEdit)->text(), "/m/map.xml");
    EXPECT_EQ(Get<QLineEdit>(dlg, kVltEdit)->text().size(), 259) << "read through a 260-character buffer";
    EXPECT_EQ(Get<QLineEdit>(dlg, kOutputEdit)->text(), "/out");
    EXPECT_TRUE(Get<QRadioButton>(dlg, kXmlRadio)->isChecked());
    EXPECT_FALSE(Get<QCheckBox>(dlg, kGenerateCheck)->isChecked());

    // One character per control, in the listed order: '1' for enabled, '0' for disabled.
    const auto state = [&] {
        std::string s;
        for (int id : {kDatEdit, kXmlEdit, kXmlBrowse, kVltEdit, kVltBrowse, kOutputLabel, kOutputEdit,
                       kOutputBrowse, kSelectionLabel, kSelectionEdit})
            s += Enabled(dlg, id) ? '1' : '0';
        return s;
    };
    // Map kind, generate off: only the data file, the map edit and its chooser are on. The output
    // and selection controls stay off.
    EXPECT_EQ(state(), "1110000000");
    Click(dlg, kVltRadio);
    // Template kind swaps the map edit and chooser for the template edit and chooser.
    EXPECT_EQ(state(), "1001100000");
    Click(dlg, kGenerateCheck);
    // Generate on adds the output label, edit and chooser. The selection label and edit remain
    // off, since nothing is running.
    EXPECT_EQ(state(), "1001111100");
    Click(dlg, kXmlRadio);
    // Back to the map kind, the output controls stay on because generate is still checked.
    EXPECT_EQ(state(), "1110011100");
    // The radio buttons, the check box, Convert, Exit and the log are on in every state shown
    // here.
    for (int id : {kXmlRadio, kVltRadio, kGenerateCheck, kConvert, kExit, kLog})
        EXPECT_TRUE(Enabled(dlg, id)) << id;
    SaveScreenshot(dlg, "InstXmlW-start");
    // The system-menu About entry is an action of the window; it opens the About box.
    ASSERT_EQ(dlg.actions().size(), 1);
    EXPECT_EQ(dlg.actions()[0]->text(), "&Informazioni su InstXmlW...");
    QString caption, line;
    // trigger() blocks while the About box runs its own loop. A zero-delay timer fires inside that
    // loop, reads the title and the "aboutLine" label, and accepts the box so that trigger()
    // returns. If no modal box is up, the ASSERT only leaves the lambda, and the checks below then
    // fail.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        if (auto* label = box->findChild<QLabel*>("aboutLine"))
            line = label->text();
        qobject_cast<QDialog*>(box)->accept();
    });
    dlg.actions()[0]->trigger();
    EXPECT_EQ(caption, "Informazioni su InstXmlW");
    EXPECT_EQ(line, "InstXmlW Version 1.0");
}

// Each queued choice answers the next chooser in order, and a queued nullopt stands for Cancel.
// The cancelled map choice leaves the map path empty. The cancelled folder choice empties a field
// that had just been filled.
TEST_F(InstXmlWDialog, ChoosersFillTheirFieldAndACancelledFolderEmptiesIt) {
    CInstXmlWDlg dlg;
    CUserPrompts::QueueChoice(QString("/chosen/a.dat"));
    Click(dlg, kDatBrowse);
    CUserPrompts::QueueChoice(std::nullopt);
    Click(dlg, kXmlBrowse);
    Click(dlg, kVltRadio);
    CUserPrompts::QueueChoice(QString("/chosen/t.vlt"));
    Click(dlg, kVltBrowse);
    Click(dlg, kGenerateCheck);
    CUserPrompts::QueueChoice(QString("/chosen/out"));
    Click(dlg, kOutputBrowse);
    EXPECT_EQ(dlg.Core().Fields().datPath, "/chosen/a.dat");
    EXPECT_EQ(dlg.Core().Fields().xmlPath, "");
    EXPECT_EQ(Get<QLineEdit>(dlg, kVltEdit)->text(), "/chosen/t.vlt");
    EXPECT_EQ(Get<QLineEdit>(dlg, kOutputEdit)->text(), "/chosen/out");
    CUserPrompts::QueueChoice(std::nullopt);
    Click(dlg, kOutputBrowse);
    EXPECT_EQ(Get<QLineEdit>(dlg, kOutputEdit)->text(), "");
    EXPECT_EQ(dlg.Core().Fields().outputFolder, "");

    // Five chooser requests were made: the data file, map, template, and the output folder twice.
    const auto requests = CUserPrompts::TakeChooserRequests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].filter, "Dat Files (*.dat)");
    EXPECT_EQ(requests[1].filter, "Xml Files (*.xml)");
    EXPECT_EQ(requests[2].filter, "Vlt Files (*.vlt)");
    EXPECT_EQ(requests[0].mode, CUserPrompts::EFileMode::ExistingFile);
    EXPECT_EQ(requests[3].mode, CUserPrompts::EFileMode::Folder);
}

// Each Convert below stops at a different check, in the order the checks are made. None of them
// may start a run or create the settings file.
TEST_F(InstXmlWDialog, ValidationMessagesStartNothingAndWriteNoSettings) {
    CInstXmlWDlg dlg;
    // Nothing is filled, so this gives "Fill all input fields.". Then a template outside the
    // Catalog folder gives the template message. Then a valid template with generate on and no
    // output folder gives the folder message.
    Click(dlg, kConvert);
    Type(dlg, kDatEdit, m_dat.string());
    Click(dlg, kVltRadio);
    Type(dlg, kVltEdit, "/elsewhere/t.vlt");
    Click(dlg, kConvert);
    Type(dlg, kVltEdit, (m_root / "Catalog/Sub/twin_a.vlt").string());
    Click(dlg, kGenerateCheck);
    Click(dlg, kConvert);
    const auto messages = CUserPrompts::TakeMessages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "Fill all input fields.");
    EXPECT_EQ(messages[1].text, "Invalid .vlt file path.");
    EXPECT_EQ(messages[2].text, "Invalid output folder");
    for (const auto& m : messages)
        EXPECT_EQ(m.caption, "instxmlW - Error");
    EXPECT_FALSE(dlg.RunTimer()->isActive());
    // No settings file exists because no run ever started.
    EXPECT_FALSE(fs::exists(m_settings));
}

// Without the link, starting the converter fails. The dialog must log the failure and return to
// its idle state.
TEST_F(InstXmlWDialog, AFailedStartIsLoggedAndLeavesTheDialogReady) {
    fs::remove(m_root / "ConversionTools/instxml");
    CInstXmlWDlg dlg;
    Type(dlg, kDatEdit, m_dat.string());
    Type(dlg, kXmlEdit, m_map.string());
    Click(dlg, kConvert);
    dlg.LogPump().Drain();
    // The log holds only the one failure line.
    EXPECT_EQ(dlg.Log()->toPlainText(), "FATAL ERROR: unable to run instxml\n");
    EXPECT_FALSE(dlg.RunTimer()->isActive());
    EXPECT_TRUE(Enabled(dlg, kDatEdit));
    // The selection edit, which is on only while the converter asks, stays off.
    EXPECT_FALSE(Enabled(dlg, kSelectionEdit));
    // The dialog writes its settings only after a run, so a failed start leaves no file.
    EXPECT_FALSE(fs::exists(m_settings)) << "settings are written only after a run";
    // A second attempt is tried afresh.
    fs::create_symlink(INSTXML_PROGRAM, m_root / "ConversionTools/instxml");
    Click(dlg, kVltRadio);
    Type(dlg, kVltEdit, (m_root / "Catalog/Sub/twin_a.vlt").string());
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg));
    EXPECT_TRUE(dlg.Log()->toPlainText().contains("completed."));
}

// A run from the map with an output folder: instxml asks which template to use, and the answers
// typed in the dialog must reach it one line at a time.
TEST_F(InstXmlWDialog, MenuAnswersGoToTheRunningConverterOneLineAtATime) {
    CInstXmlWDlg dlg;
    dlg.show();
    Type(dlg, kDatEdit, m_dat.string());
    Type(dlg, kXmlEdit, m_map.string());
    Click(dlg, kGenerateCheck);
    Type(dlg, kOutputEdit, m_out.string());
    Click(dlg, kConvert);
    // The timer runs for as long as the dialog is waiting for the run to end.
    ASSERT_TRUE(dlg.RunTimer()->isActive());
    // The prompt appears because the map holds two templates for the device Twin.
    ASSERT_TRUE(WaitForLog(dlg, "Insert the corresponding number:"));
    EXPECT_TRUE(dlg.Log()->toPlainText().contains("1. Sub\\twin_a.vlt."));
    // While the converter asks: inputs disabled, the selection box enabled and focused.
    EXPECT_FALSE(Enabled(dlg, kDatEdit));
    EXPECT_FALSE(Enabled(dlg, kXmlEdit));
    EXPECT_FALSE(Enabled(dlg, kOutputEdit));
    EXPECT_TRUE(Enabled(dlg, kSelectionEdit));
    EXPECT_TRUE(Enabled(dlg, kConvert));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.Control(kSelectionEdit)->hasFocus(); }, 2000));

    // Convert with an empty selection sends nothing.
    Click(dlg, kConvert);
    // An answer that does not fit the input buffer is refused, not cut.
    Type(dlg, kSelectionEdit, "");
    // The text is set directly rather than typed, to save 1023 key clicks. Such an answer must be
    // refused with a message and never sent in part.
    Get<QLineEdit>(dlg, kSelectionEdit)->setText(QString(1023, '2'));
    Click(dlg, kConvert);
    const auto messages = CUserPrompts::TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "instxmlW - Error");
    EXPECT_EQ(messages[0].text, CInstXmlWCore::kAnswerTooLong);
    dlg.LogPump().Drain();
    // The prompt still appears only once, so neither the empty Convert nor the refused answer made
    // instxml ask again.
    EXPECT_EQ(dlg.Log()->toPlainText().count("Insert the corresponding number:"), 1);

    // An out-of-range answer: asked again; the selection keeps its text.
    Type(dlg, kSelectionEdit, "3");
    // Only two templates are listed, so "3" makes instxml ask again.
    QTest::keyClick(dlg.Control(kSelectionEdit), Qt::Key_Return); // Enter presses Convert
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dlg.LogPump().Drain();
            return dlg.Log()->toPlainText().count("Insert the corresponding number:") == 2;
        },
        10000));
    // The out-of-range answer stays in the edit after it is sent.
    EXPECT_EQ(Get<QLineEdit>(dlg, kSelectionEdit)->text(), "3");
    Type(dlg, kSelectionEdit, "2");
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg));
    const QString log = dlg.Log()->toPlainText();
    EXPECT_TRUE(log.contains("completed.")) << log.toStdString();
    EXPECT_EQ(log.count("Insert the corresponding number:"), 2) << log.toStdString();
    // Carriage returns from the converter's output do not appear in the log.
    EXPECT_FALSE(log.contains('\r'));

    // After the run: the .vle went into the output folder, the fields were saved
    // and the selection was emptied.
    const std::string vle = ReadFile(m_out / "twin.vle");
    // Answer 2 chose the second listed template, and its path is recorded in the .vle.
    EXPECT_NE(vle.find("Sub\\twin_b.vlt"), std::string::npos) << vle;
    EXPECT_EQ(Setting("DatFile"), m_dat.string());
    EXPECT_EQ(Setting("ConfigXmlFile"), m_map.string());
    // The template field was never filled, so its key is saved empty.
    EXPECT_EQ(Setting("ConfigVltFile"), "");
    EXPECT_EQ(Setting("VleDestinationFolder"), m_out.string());
    // When the run ends, the selection edit is emptied and switched off, and the inputs come back
    // on.
    EXPECT_EQ(Get<QLineEdit>(dlg, kSelectionEdit)->text(), "");
    EXPECT_FALSE(Enabled(dlg, kSelectionEdit));
    EXPECT_TRUE(Enabled(dlg, kDatEdit));
    SaveScreenshot(dlg, "InstXmlW");
}

// Each run must take the answer typed during that run. An answer that went to the input of an
// earlier, finished run would leave the asking run waiting until the timeout.
TEST_F(InstXmlWDialog, AnAnswerDuringALaterRunReachesTheLaterRun) {
    CInstXmlWDlg dlg;
    Type(dlg, kDatEdit, m_dat.string());
    // First run: a template given directly, no question; its input thread waits.
    Click(dlg, kVltRadio);
    Type(dlg, kVltEdit, (m_root / "Catalog/Sub/twin_a.vlt").string());
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg));
    // Template A's form is "A%d", and the data file holds 5, so the .vle holds "A5".
    EXPECT_TRUE(ReadFile(m_tmp / "in put/twin.vle").find("A5") != std::string::npos);
    // Second and third runs ask; each answer must reach the run that asked.
    Click(dlg, kXmlRadio);
    Type(dlg, kXmlEdit, m_map.string());
    // The log is cleared before each run, so WaitForLog sees only that run's prompt.
    for (const char* answer : {"2", "1"}) {
        dlg.Log()->clear();
        Click(dlg, kConvert);
        ASSERT_TRUE(WaitForLog(dlg, "Insert the corresponding number:"));
        Type(dlg, kSelectionEdit, answer);
        Click(dlg, kConvert);
        // The shorter timeout makes a lost answer fail quickly.
        ASSERT_TRUE(WaitForRunEnd(dlg, 10000)) << "the answer " << answer << " did not reach the run";
        EXPECT_TRUE(dlg.Log()->toPlainText().contains("completed."));
        const std::string vle = ReadFile(m_tmp / "in put/twin.vle");
        // Answer 1 picks twin_a, whose form gives "A5"; answer 2 picks twin_b, whose form gives
        // "B5".
        EXPECT_NE(vle.find(answer[0] == '1' ? "A5" : "B5"), std::string::npos) << vle;
        EXPECT_NE(vle.find(answer[0] == '1' ? "twin_a" : "twin_b"), std::string::npos) << vle;
    }
}

namespace {
// Processes of this test whose program is instxml (zombies count as gone).
int LiveInstxmlChildren() {
    // Counts the entries in /proc whose stat names the program instxml, whose parent is this test
    // process, and whose state is not zombie.
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Skips entries that are not process ids, such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadFile(entry.path() / "stat");
        // The state and parent follow the last ')', since the program name in parentheses could
        // itself hold a ')'.
        const auto close = stat.rfind(')');
        // A process that has already gone reads as an empty stat and is skipped here.
        if (stat.find("(instxml)") == std::string::npos || close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        // Both fields must parse: the state character, then the parent id.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() &&
            state != 'Z')
            ++count;
    }
    return count;
}
} // namespace

// Exit is clicked while instxml still waits for an answer. The window must hide at once, and its
// destruction must not wait for the converter.
TEST_F(InstXmlWDialog, ExitDuringARunClosesAtOnceAndLeavesNothingBehind) {
    auto dlg = std::make_unique<CInstXmlWDlg>();
    dlg->show();
    Type(*dlg, kDatEdit, m_dat.string());
    Type(*dlg, kXmlEdit, m_map.string());
    Click(*dlg, kConvert);
    ASSERT_TRUE(WaitForLog(*dlg, "Insert the corresponding number:"));
    // Exactly one converter is running, waiting at its prompt.
    EXPECT_EQ(LiveInstxmlChildren(), 1);
    Click(*dlg, kExit);
    // The window hides straight away, even though instxml has not yet ended.
    EXPECT_FALSE(dlg->isVisible()) << "closes while instxml still waits for an answer";
    dlg.reset(); // must not hang on the waiting converter or its threads
    // instxml is not stopped: its input is closed, so at its prompt it reads end
    // of input and ends by itself.
    EXPECT_TRUE(QTest::qWaitFor([] { return CRedirectedProcess::UnattendedRuns() == 0; }, 20000));
    // Once no unattended runs remain, no live instxml child of this process is left.
    EXPECT_EQ(LiveInstxmlChildren(), 0);
    // The run never completed, so no settings were written.
    EXPECT_FALSE(fs::exists(m_settings));
}

// Stopping the timer by hand holds the dialog in the gap between the converter's end and the tick
// that would notice it. A Convert in that gap must first finish the ended run, which writes the
// settings, and then start a new, timed one.
TEST_F(InstXmlWDialog, ConvertAfterTheConverterEndedButBeforeTheTimerSawItStartsTheNextRun) {
    // A double click or a second Enter lands between instxml's end and the next
    // timer tick: the ended run is finished first, then the new one starts.
    CInstXmlWDlg dlg;
    Click(dlg, kVltRadio);
    Type(dlg, kDatEdit, m_dat.string());
    Type(dlg, kVltEdit, (m_root / "Catalog/Sub/twin_a.vlt").string());
    Click(dlg, kConvert);
    ASSERT_TRUE(dlg.RunTimer()->isActive());
    // With the timer stopped, only Convert can notice that the run has ended.
    dlg.RunTimer()->stop(); // the tick that would see the end has not come yet
    // The core reports the converter as ended while the dialog has not yet finished the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Core().IsRunning(); }, 20000));
    Click(dlg, kConvert);
    EXPECT_EQ(Setting("DatFile"), m_dat.string()) << "the first run was finished";
    EXPECT_TRUE(dlg.RunTimer()->isActive()) << "the second run is timed";
    ASSERT_TRUE(WaitForRunEnd(dlg));
    const QString log = dlg.Log()->toPlainText();
    // Two "completed." lines and no failure show that both runs went through and none was lost or
    // refused.
    EXPECT_EQ(log.count("completed."), 2) << log.toStdString();
    EXPECT_FALSE(log.contains("FATAL ERROR")) << log.toStdString();
    EXPECT_TRUE(Enabled(dlg, kDatEdit));
    // And the dialog goes on working.
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg));
    // A third run after the race completes as usual.
    EXPECT_EQ(dlg.Log()->toPlainText().count("completed."), 3);
}
