// The demo layout of scripts/demo-frontends.sh: each dialog opens in the demo
// root with its sample files filled in, and converts them.
#include "front_end_test_support.h"

#include "frontends/expgenw/expgenw_dlg.h"
#include "frontends/instxmlw/instxmlw_dlg.h"
#include "frontends/tplgenw/tplgenw_dlg.h"

#include <QLineEdit>
#include <QPushButton>

using namespace frontends;
using namespace fetest;

class DemoLayout : public CFrontEndTest {
protected:
    void SetUp() override {
        CFrontEndTest::SetUp();
        m_demo = m_tmp / "demo root";
        fs::create_directories(m_demo);
        const std::string bin = fs::path(INSTXML_PROGRAM).parent_path().string();
        const std::string command = "bash '" + std::string(DEMO_SCRIPT) + "' '" + m_demo.string() + "' '" + bin +
                                    "' > '" + (m_tmp / "demo.log").string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(m_tmp / "demo.log");
        m_env.Set("APPDATA", (m_demo / "Settings").string());
        m_env.Set("VORLANROOT", m_demo.string());
    }
    static void Click(QWidget* widget) { ClickWidget(widget); }

    fs::path m_demo;
};

TEST_F(DemoLayout, EachDialogOpensWithSamplesThatConvert) {
    {
        CInstXmlWDlg dlg;
        EXPECT_EQ(dlg.Core().Fields().datPath, (m_demo / "Samples/InstXmlW/flow meter.dat").string());
        Click(dlg.Control(instxmlw::kConvert));
        ASSERT_TRUE(WaitForLog(dlg, "Insert the corresponding number:"));
        qobject_cast<QLineEdit*>(dlg.Control(instxmlw::kSelectionEdit))->setText("2");
        Click(dlg.Control(instxmlw::kConvert));
        ASSERT_TRUE(WaitForRunEnd(dlg));
        EXPECT_TRUE(dlg.Log()->toPlainText().contains("completed.")) << dlg.Log()->toPlainText().toStdString();
        EXPECT_NE(ReadFile(m_demo / "Samples/InstXmlW/flow meter.vle").find("flow_meter_extended.vlt"),
                  std::string::npos);
    }
    {
        CTplgenWDlg dlg((m_demo / "bin").string());
        Click(dlg.Control(tplgenw::kConvert));
        ASSERT_TRUE(WaitForRunEnd(dlg));
        EXPECT_TRUE(dlg.Log()->toPlainText().contains("tplgen: done")) << dlg.Log()->toPlainText().toStdString();
        EXPECT_TRUE(fs::exists(m_demo / "Samples/tplgenW/vle output/motor drive.vle"));
    }
    {
        CExpGenWDlg dlg((m_demo / "bin").string());
        Click(dlg.Control(expgenw::kConvert));
        ASSERT_TRUE(WaitForRunEnd(dlg));
        const std::string log = dlg.Log()->toPlainText().toStdString();
        EXPECT_NE(log.find("argument 1: [@" + (m_demo / "Samples/ExpGenW/conversion rules.cnv").string() + "]"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("current folder: "), std::string::npos);
        EXPECT_TRUE(fs::exists(m_demo / "Samples/ExpGenW/pump export.vle"));
    }
}
