// ExpGenW: command line, title, settings with quoted values, the bare-name
// search and runs of the expgen stand-in.
#include "front_end_test_support.h"

#include "frontends/expgenw/expgenw_dlg.h"
#include "frontends/runner/redirected_process.h"
#include "platform/profile.h"

#include <QLineEdit>
#include <QPushButton>

using namespace frontends;
using namespace frontends::expgenw;
using namespace fetest;

TEST(ExpGenWCommandLine, ConversionArgumentInputAndOptionalOutput) {
    CExpGenWFields f;
    f.inputFile = "/p/in put.par";
    EXPECT_EQ(CExpGenWCore::BuildCommandLine("NOT_FOUND", f), "expgen \"@NOT_FOUND\" \"/p/in put.par\"");
    f.outputFile = "/o/\"out\".vle";
    EXPECT_EQ(CRedirectedProcess::SplitCommandLine(CExpGenWCore::BuildCommandLine("/c/conv file.cnv", f)),
              (std::vector<std::string>{"expgen", "@/c/conv file.cnv", "/p/in put.par", "/o/\"out\".vle"}));
    f = {};
    EXPECT_EQ(CRedirectedProcess::SplitCommandLine(CExpGenWCore::BuildCommandLine("c", f)),
              (std::vector<std::string>{"expgen", "@c", ""}))
        << "an empty input stays an empty argument";
}

class ExpGenWDialog : public CFrontEndTest {
  protected:
    void SetUp() override {
        CFrontEndTest::SetUp();
        m_programFolder = m_tmp / "program";
        fs::create_directories(m_programFolder);
        fs::create_symlink(EXPGEN_PROGRAM, m_programFolder / "expgen");
        m_par = m_tmp / "in \"put\"/pump.par";
        WriteFile(m_par, "Flow=12\n");
        m_conversion = m_tmp / "conv files/rules.cnv";
        WriteFile(m_conversion, "Flow=l/min\n");
        m_settings = m_appdata / "ExpgenW.ini";
    }
    QLineEdit* Edit(CExpGenWDlg& dlg, int id) { return qobject_cast<QLineEdit*>(dlg.Control(id)); }
    void Click(CExpGenWDlg& dlg, int id) { ClickWidget(dlg.Control(id)); }
    bool Enabled(CExpGenWDlg& dlg, int id) { return dlg.Control(id)->isEnabled(); }
    std::string RawLine(const std::string& key) {
        std::istringstream in(ReadFile(m_settings));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return "<missing>";
    }

    fs::path m_programFolder, m_par, m_conversion, m_settings;
};

TEST_F(ExpGenWDialog, RunsExpgenFoundBesideItselfAndKeepsTheCommandLineInTheTitle) {
    WriteFile(m_settings, "[TMPLVAL]\nConversionFile=" + m_conversion.string() + "\n");
    CExpGenWDlg dlg(m_programFolder.string());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "ExpGenW");
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowSystemMenuHint);
    Edit(dlg, kInputEdit)->setText(QString::fromStdString(m_par.string()));
    const fs::path out = m_tmp / "result file.vle";
    Edit(dlg, kOutputEdit)->setText(QString::fromStdString(out.string()));
    m_env.Set("VORLAN_STANDIN_DELAY_MS", "700");
    Click(dlg, kConvert);
    const std::string line = "expgen " + CRedirectedProcess::QuoteArgument("@" + m_conversion.string()) +
                             " " + CRedirectedProcess::QuoteArgument(m_par.string()) + " " +
                             CRedirectedProcess::QuoteArgument(out.string());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "ExpGenW - " + line);
    ASSERT_TRUE(dlg.RunTimer()->isActive());
    // During a run only the log (and Esc) respond.
    for (int id : {kInputEdit, kOutputEdit, kInputBrowse, kOutputBrowse, kConvert, kExit})
        EXPECT_FALSE(Enabled(dlg, id)) << id;
    EXPECT_TRUE(Enabled(dlg, kLog));
    ASSERT_TRUE(WaitForRunEnd(dlg));
    for (int id : {kInputEdit, kOutputEdit, kInputBrowse, kOutputBrowse, kConvert, kExit})
        EXPECT_TRUE(Enabled(dlg, id)) << id;
    EXPECT_EQ(dlg.windowTitle().toStdString(), "ExpGenW - " + line) << "the title keeps the command line";

    const std::string log = dlg.Log()->toPlainText().toStdString();
    EXPECT_NE(log.find("argument 1: [@" + m_conversion.string() + "]"), std::string::npos) << log;
    EXPECT_NE(log.find("argument 2: [" + m_par.string() + "]"), std::string::npos);
    EXPECT_NE(log.find("argument 3: [" + out.string() + "]"), std::string::npos);
    EXPECT_NE(log.find("current folder: " + fs::current_path().string() + "\n"), std::string::npos)
        << "the current folder is not changed";
    EXPECT_NE(ReadFile(out).find("name=\"Flow\" value=\"12\""), std::string::npos);
    // The settings keep the arguments in double quotes...
    EXPECT_EQ(RawLine("ParFileName"), "\"" + m_par.string() + "\"");
    EXPECT_EQ(RawLine("VleFileName"), "\"" + out.string() + "\"");
    SaveScreenshot(dlg, "ExpGenW");

    // ...and the next start shows the plain paths.
    CExpGenWDlg again(m_programFolder.string());
    EXPECT_EQ(Edit(again, kInputEdit)->text().toStdString(), m_par.string());
    EXPECT_EQ(Edit(again, kOutputEdit)->text().toStdString(), out.string());
}

TEST_F(ExpGenWDialog, WithoutSettingsTheConversionIsNotFoundAndTheOutputIsLeftOut) {
    CExpGenWDlg dlg(m_programFolder.string());
    Edit(dlg, kInputEdit)->setText(QString::fromStdString(m_par.string()));
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg));
    EXPECT_EQ(dlg.Core().CommandLine(),
              "expgen \"@NOT_FOUND\" " + CRedirectedProcess::QuoteArgument(m_par.string()));
    const std::string log = dlg.Log()->toPlainText().toStdString();
    EXPECT_NE(log.find("started with 2 argument(s)"), std::string::npos) << log;
    EXPECT_EQ(RawLine("VleFileName"), "");
    // Convert again after choosing an output file: the input is quoted once.
    CUserPrompts::QueueChoice(QString::fromStdString((m_tmp / "new.vle").string()));
    Edit(dlg, kInputEdit)->setText(QString::fromStdString(m_par.string()));
    Click(dlg, kOutputBrowse);
    EXPECT_EQ(Edit(dlg, kInputEdit)->text().toStdString(), m_par.string()) << "the typed input stays";
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg));
    EXPECT_EQ(dlg.Core().CommandLine(), "expgen \"@NOT_FOUND\" " +
                                            CRedirectedProcess::QuoteArgument(m_par.string()) + " " +
                                            CRedirectedProcess::QuoteArgument((m_tmp / "new.vle").string()));
    EXPECT_TRUE(fs::exists(m_tmp / "new.vle"));
    const auto requests = CUserPrompts::TakeChooserRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].filter, "vle Files (*.vle)");
    EXPECT_EQ(requests[0].mode, CUserPrompts::EFileMode::AnyFile);
}

TEST_F(ExpGenWDialog, AProgramPlantedInTheCurrentFolderNeverRuns) {
    // No expgen beside ExpGenW; one in the current folder and one PATH entry naming it.
    fs::remove(m_programFolder / "expgen");
    const fs::path current = m_tmp / "work";
    const fs::path marker = m_tmp / "planted-ran";
    WriteFile(current / "expgen", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    fs::permissions(current / "expgen", fs::perms::owner_all);
    fs::current_path(current);
    m_env.Set("PATH", std::string(":.:/usr/bin:/bin"));
    CExpGenWDlg dlg(m_programFolder.string());
    Edit(dlg, kInputEdit)->setText(QString::fromStdString(m_par.string()));
    Click(dlg, kConvert);
    dlg.LogPump().Drain();
    EXPECT_EQ(dlg.Log()->toPlainText(), "FATAL ERROR: unable to run expgen\n");
    EXPECT_TRUE(dlg.windowTitle().startsWith("ExpGenW - expgen \"@NOT_FOUND\""));
    EXPECT_TRUE(Enabled(dlg, kConvert));
    EXPECT_EQ(RawLine("ParFileName"), "\"" + m_par.string() + "\"") << "settings are written anyway";
    QTest::qWait(300);
    EXPECT_FALSE(fs::exists(marker));

    // On an absolute PATH folder it is found.
    const fs::path bin = m_tmp / "bin";
    fs::create_directories(bin);
    fs::create_symlink(EXPGEN_PROGRAM, bin / "expgen");
    m_env.Set("PATH", ":.:" + bin.string());
    Click(dlg, kConvert);
    ASSERT_TRUE(WaitForRunEnd(dlg));
    EXPECT_TRUE(dlg.Log()->toPlainText().contains("expgen: done"));
    EXPECT_FALSE(fs::exists(marker));
}
