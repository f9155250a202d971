// tplgenW: command line, enabling, settings and runs of the tplgen stand-in.
#include "front_end_test_support.h"

#include "frontends/runner/redirected_process.h"
#include "frontends/tplgenw/tplgenw_dlg.h"
#include "platform/profile.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <csignal>
#include <map>
#include <vector>

using namespace frontends;
using namespace frontends::tplgenw;
using namespace fetest;

// With generate on, the destination is the third argument. With it off, only two arguments remain,
// each in double quotes with inner quotes escaped by backslashes.
TEST(TplgenWCommandLine, ArgumentsWithAndWithoutTheDestination) {
    CTplgenWFields f;
    f.parameterFile = "/p/a b.par";
    f.configurationFile = "/c/\"q\".xml";
    f.destinationFolder = "/out\\";
    f.generate = 1;
    // The destination ends in a backslash, and it must still come back from the split unchanged.
    const std::string on = CTplgenWCore::BuildCommandLine("/opt/vorlan", f);
    EXPECT_EQ(CRedirectedProcess::SplitCommandLine(on),
              (std::vector<std::string>{"/opt/vorlan/ConversionTools/tplgen", "/p/a b.par", "/c/\"q\".xml",
                                        "/out\\"}));
    f.generate = 0;
    const std::string off = CTplgenWCore::BuildCommandLine("/opt/vorlan", f);
    EXPECT_EQ(off, "\"/opt/vorlan/ConversionTools/tplgen\" \"/p/a b.par\" \"/c/\\\"q\\\".xml\"");
}

class TplgenWDialog : public CFrontEndTest {
  protected:
    void SetUp() override {
        CFrontEndTest::SetUp();
        fs::create_symlink(TPLGEN_PROGRAM, m_root / "ConversionTools/tplgen");
        m_programFolder = m_tmp / "program folder";
        fs::create_directories(m_programFolder);
        // A folder name with quotes and a blank tests the quoting in a real run. The file holds
        // three lines, two of which set parameters.
        m_par = m_tmp / "odd \"par\" files/motor.par";
        WriteFile(m_par, "; motor\nSpeed=1500\nTorque=12\n");
        m_config = m_tmp / "config.xml";
        WriteFile(m_config, "<config/>\n");
        m_dest = m_tmp / "vle out";
        fs::create_directories(m_dest);
        m_settings = m_appdata / "tplgenW.ini";
    }
    // Null if the control is not a line edit.
    QLineEdit* Edit(CTplgenWDlg& dlg, int id) { return qobject_cast<QLineEdit*>(dlg.Control(id)); }
    void Type(CTplgenWDlg& dlg, int id, const std::string& text) {
        Edit(dlg, id)->clear();
        QTest::keyClicks(Edit(dlg, id), QString::fromStdString(text));
    }
    void Click(CTplgenWDlg& dlg, int id) { ClickWidget(dlg.Control(id)); }
    bool Enabled(CTplgenWDlg& dlg, int id) { return dlg.Control(id)->isEnabled(); }
    // Reads one key of section "FIELDS", with "<missing>" when the key is absent.
    std::string Setting(const char* key) {
        return platform::ProfileGetString(m_settings.string(), "FIELDS", key, "<missing>", 260);
    }
    // Fills all three paths, which is what a run with generate on needs.
    void FillFiles(CTplgenWDlg& dlg) {
        Type(dlg, kParEdit, m_par.string());
        Type(dlg, kConfigEdit, m_config.string());
        Type(dlg, kDestEdit, m_dest.string());
    }

    fs::path m_programFolder, m_par, m_config, m_dest, m_settings;
};

// The saved configuration path is quoted in the file and expected back without quotes. There is no
// generate key, and the check box is expected to start checked.
TEST_F(TplgenWDialog, RunsTplgenWithOneArgumentPerPathInTheProgramFolder) {
    WriteFile(m_settings, "[FIELDS]\nParametersFile=/old.par\nConfigurationFile=\"/old.xml\"\n");
    CTplgenWDlg dlg(m_programFolder.string());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "tplgenW");
    EXPECT_EQ(Edit(dlg, kParEdit)->text(), "/old.par");
    EXPECT_EQ(Edit(dlg, kConfigEdit)->text(), "/old.xml");
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dlg.Control(kGenerateCheck))->isChecked());
    ASSERT_EQ(dlg.actions().size(), 1);
    EXPECT_EQ(dlg.actions()[0]->text(), "&About tplgenW...");

    FillFiles(dlg);
    m_env.Set("VORLAN_STANDIN_DELAY_MS", "700");
    Click(dlg, kConvert);
    ASSERT_TRUE(dlg.RunTimer()->isActive());
    // Settings are saved before the start.
    EXPECT_EQ(Setting("ParametersFile"), m_par.string());
    EXPECT_EQ(Setting("VleDestinationFolder"), m_dest.string());
    for (int id : {kParLabel, kParEdit, kParBrowse, kConfigEdit, kConfigBrowse, kGenerateCheck, kDestLabel,
                   kDestEdit, kDestBrowse})
        EXPECT_FALSE(Enabled(dlg, id)) << id;
    for (int id : {kConvert, kExit, kLog})
        EXPECT_TRUE(Enabled(dlg, id)) << id;
    // A Convert during the run must leave the command line as it was and start nothing; the log
    // below shows exactly one start.
    const std::string line = dlg.Core().CommandLine();
    Click(dlg, kConvert); // does nothing during the run
    ASSERT_TRUE(WaitForRunEnd(dlg));
    EXPECT_EQ(dlg.Core().CommandLine(), line);

    const std::string log = dlg.Log()->toPlainText().toStdString();
    EXPECT_NE(log.find("started with 3 argument(s)"), std::string::npos) << log;
    EXPECT_NE(log.find("argument 1: [" + m_par.string() + "]"), std::string::npos) << log;
    EXPECT_NE(log.find("argument 2: [" + m_config.string() + "]"), std::string::npos);
    EXPECT_NE(log.find("argument 3: [" + m_dest.string() + "]"), std::string::npos);
    // The run's current folder is the folder given to the dialog.
    EXPECT_NE(log.find("current folder: " + m_programFolder.string() + "\n"), std::string::npos) << log;
    // This line comes from the standard error of tplgen, so both output streams reach the log.
    EXPECT_NE(log.find("tplgen: read 3 parameter line(s)"), std::string::npos) << "standard error shows too";
    EXPECT_EQ(dlg.Log()->toPlainText().count("started with"), 1) << "one start only";
    EXPECT_NE(ReadFile(m_dest / "motor.vle").find("name=\"Speed\" value=\"1500\""), std::string::npos);
    EXPECT_TRUE(Enabled(dlg, kParEdit));
    EXPECT_TRUE(Enabled(dlg, kDestEdit));
    SaveScreenshot(dlg, "tplgenW");
}

// Unchecking generate switches off the destination controls, and the run gets only two arguments.
TEST_F(TplgenWDialog, GenerateOffDropsTheDestinationAndKeepsItsFieldsDisabled) {
    CTplgenWDlg dlg(m_programFolder.string());
    FillFiles(dlg);
    Click(dlg, kGenerateCheck);
    EXPECT_FALSE(Enabled(dlg, kDestEdit));
    EXPECT_FALSE(Enabled(dlg, kDestBrowse));
    EXPECT_FALSE(Enabled(dlg, kDestLabel));
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg));
    EXPECT_NE(dlg.Log()->toPlainText().indexOf("started with 2 argument(s)"), -1);
    // After the run the label comes back, the edit and its button stay off.
    EXPECT_TRUE(Enabled(dlg, kDestLabel));
    EXPECT_FALSE(Enabled(dlg, kDestEdit));
    EXPECT_FALSE(Enabled(dlg, kDestBrowse));
    // The destination is saved even with generate off.
    EXPECT_EQ(Setting("VleDestinationFolder"), m_dest.string());
}

// Two refusals: a missing destination gives a message and saves nothing; a failed start gives only
// a log line and still saves the settings.
TEST_F(TplgenWDialog, MissingFieldsAndAFailedStart) {
    CTplgenWDlg dlg(m_programFolder.string());
    Type(dlg, kParEdit, m_par.string());
    Type(dlg, kConfigEdit, m_config.string());
    // This cancel answers the chooser opened below, which empties the "/x" just typed.
    CUserPrompts::QueueChoice(std::nullopt);
    Type(dlg, kDestEdit, "/x");
    Click(dlg, kDestBrowse); // cancelled: the destination empties
    EXPECT_EQ(Edit(dlg, kDestEdit)->text(), "");
    // The empty destination is refused with the error caption, before anything is saved.
    Click(dlg, kConvert);
    auto messages = CUserPrompts::TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "tplgenW - Error");
    EXPECT_EQ(messages[0].text, "Fill all input fields.");
    EXPECT_FALSE(fs::exists(m_settings));

    // Without the link, the start fails. The settings are written before the start, so they still
    // appear.
    fs::remove(m_root / "ConversionTools/tplgen");
    Type(dlg, kDestEdit, m_dest.string());
    Click(dlg, kConvert);
    dlg.LogPump().Drain();
    EXPECT_EQ(dlg.Log()->toPlainText(), "FATAL ERROR: unable to run tplgen\n");
    EXPECT_EQ(Setting("ParametersFile"), m_par.string()) << "saved even when the start fails";
    EXPECT_TRUE(Enabled(dlg, kParEdit));
    EXPECT_FALSE(dlg.RunTimer()->isActive());
    // A failed start shows no message box; the failure appears only in the log.
    EXPECT_TRUE(CUserPrompts::TakeMessages().empty());
}

TEST_F(TplgenWDialog, ABackgroundProcessLeftByTplgenIsEndedWithTheRun) {
    CTplgenWDlg dlg(m_programFolder.string());
    FillFiles(dlg);
    m_env.Set("VORLAN_STANDIN_BACKGROUND_MS", "60000");
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg, 10000)) << "the run ends with tplgen, not with its background process";
    const QString log = dlg.Log()->toPlainText();
    const int at = log.indexOf("left background process ");
    ASSERT_NE(at, -1) << log.toStdString();
    // 24 is the length of "left background process ", so the process id starts right after it and
    // runs to the end of that line.
    const pid_t pid = log.mid(at + 24).section('\n', 0, 0).toInt();
    ASSERT_GT(pid, 0);
    // Gone, or a zombie waiting for its new parent to reap it.
    const auto gone = [pid] {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // An empty stat means the process has gone; ") Z" means it has ended and waits to be
        // reaped.
        return stat.empty() || stat.find(") Z") != std::string::npos;
    };
    EXPECT_TRUE(QTest::qWaitFor(gone, 5000));
    // The background process never printed its done line, so it was ended before its minute was
    // up.
    EXPECT_FALSE(log.contains("background process done"));
}

// The same gap between the program's end and the timer tick as in the instxmlW test. Convert must
// finish the ended run and time a new one; the log must then show two completed runs, and a third
// run must follow normally.
TEST_F(TplgenWDialog, ConvertAfterTplgenEndedButBeforeTheTimerSawItStartsTheNextRun) {
    CTplgenWDlg dlg(m_programFolder.string());
    FillFiles(dlg);
    Click(dlg, kConvert);
    ASSERT_TRUE(dlg.RunTimer()->isActive());
    dlg.RunTimer()->stop(); // the tick that would see the end has not come yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Core().IsRunning(); }, 20000));
    Click(dlg, kConvert);
    EXPECT_TRUE(dlg.RunTimer()->isActive()) << "the second run is timed";
    ASSERT_TRUE(WaitForRunEnd(dlg));
    const QString log = dlg.Log()->toPlainText();
    EXPECT_EQ(log.count("tplgen: done"), 2) << log.toStdString();
    EXPECT_FALSE(log.contains("FATAL ERROR")) << log.toStdString();
    EXPECT_TRUE(Enabled(dlg, kParEdit));
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg));
    EXPECT_EQ(dlg.Log()->toPlainText().count("tplgen: done"), 3);
}

TEST_F(TplgenWDialog, ClosingDuringARunLetsTplgenFinishItsFile) {
    auto dlg = std::make_unique<CTplgenWDlg>(m_programFolder.string());
    FillFiles(*dlg);
    // tplgen writes its file, and then prints, only after the window has gone.
    m_env.Set("VORLAN_STANDIN_DELAY_MS", "1500");
    Click(*dlg, kConvert);
    ASSERT_TRUE(dlg->RunTimer()->isActive());
    Click(*dlg, kExit);
    dlg.reset();
    // Right after the window is destroyed, exactly one run carries on without its window.
    EXPECT_EQ(CRedirectedProcess::UnattendedRuns(), 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return CRedirectedProcess::UnattendedRuns() == 0; }, 20000));
    const std::string vle = ReadFile(m_dest / "motor.vle");
    EXPECT_NE(vle.find("name=\"Torque\" value=\"12\""), std::string::npos) << vle;
    // The closing tag shows that the file was written to its end, not cut off.
    EXPECT_NE(vle.find("</ParameterExport>\n"), std::string::npos) << "complete";
}

namespace {

// Records what the core asks of its window.
class CRecordingHost : public CFrontEndHost {
  public:
    // Keeps the text of each error the core asks to show.
    void ShowError(const std::string&, const std::string& text) override { errors.push_back(text); }
    // Keeps the last enable state asked for each control id. A control never mentioned reads as
    // false through operator[].
    void EnableControl(int id, bool enable) override { enabled[id] = enable; }
    void FocusControl(int) override {}
    void UpdateControls() override {}
    // Mirrors whether the core wants its run timer on.
    void SetRunTimer(bool on) override { timer = on; }
    void SetTitle(const std::string&) override {}
    std::vector<std::string> errors;
    std::map<int, bool> enabled;
    bool timer = false;
};

// A core whose converter's group cannot be ended while `failEnds` is set.
class CGroupEndFails : public CTplgenWCore {
  public:
    using CTplgenWCore::CTplgenWCore;
    // While set, every attempt to end the run's process group fails.
    bool failEnds = true;

  protected:
    // Fails without calling the base while `failEnds` is set; otherwise the base does the work.
    bool EndRunGroup() override { return !failEnds && CTplgenWCore::EndRunGroup(); }
};

} // namespace

// The core is driven without a window. After tplgen ends, a timer tick that cannot end the process
// group must keep the run held: the timer stays on, the inputs stay off, and Convert is refused.
// Once the group can be ended, the next tick finishes the run and a new Convert starts normally.
TEST_F(TplgenWDialog, ARunWhoseGroupCannotBeEndedStaysHeldAndRefusesConvertUntilItIsEnded) {
    CRecordingHost host;
    CLogSink log;
    CGroupEndFails core(host, log, m_programFolder.string());
    // Initialise() is called before the fields are set and before any Convert.
    core.Initialise();
    core.Fields().parameterFile = m_par.string();
    core.Fields().configurationFile = m_config.string();
    core.Fields().destinationFolder = m_dest.string();
    core.Convert();
    ASSERT_TRUE(host.timer);
    // tplgen itself has ended, but its run is not finished until a timer tick ends the group.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core.IsRunning(); }, 20000));
    const std::string line = core.CommandLine();

    // Each attempt must leave the run exactly as it was, with no error and no new start.
    for (int attempt = 0; attempt < 2; ++attempt) {
        core.OnTimer(); // the group cannot be ended: the run stays, the timer goes on
        EXPECT_TRUE(host.timer);
        EXPECT_FALSE(host.enabled[kParEdit]);
        core.Convert(); // refused, and nothing about the run changes
        EXPECT_TRUE(host.timer);
    }
    // A held run shows no error and logs no failure; it just waits for a later tick.
    EXPECT_TRUE(host.errors.empty());
    std::string output = log.TakeAll();
    EXPECT_EQ(output.find("FATAL ERROR"), std::string::npos) << output;

    core.failEnds = false;
    // With ends allowed, one tick finishes the run: the timer stops and the inputs come back on.
    core.OnTimer();
    EXPECT_FALSE(host.timer);
    EXPECT_TRUE(host.enabled[kParEdit]);
    // The parameter file is set again before the next Convert.
    core.Fields().parameterFile = m_par.string();
    core.Convert();
    EXPECT_TRUE(host.timer) << "a new run starts";
    // The new run uses the same command line as the first.
    EXPECT_EQ(core.CommandLine(), line);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core.IsRunning(); }, 20000));
    core.OnTimer();
    EXPECT_FALSE(host.timer);
    output += log.TakeAll();
    // Exactly two "tplgen: done" lines, so the refused Converts started nothing.
    std::size_t runs = 0;
    for (auto at = output.find("tplgen: done"); at != std::string::npos;
         at = output.find("tplgen: done", at + 1))
        ++runs;
    EXPECT_EQ(runs, 2u) << output;
}
