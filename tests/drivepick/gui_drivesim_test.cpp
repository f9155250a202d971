// The whole window against drivesim on a pseudo-terminal mapped as COM 1
// through FieldLink.ini: the start-up connection, a run with its questions and
// the application dialog, disconnecting, every language on screen, a second
// press during a run, and screenshots of the window and the application dialog
// (build/<preset>/screenshots). Pauses run at a hundredth of their length.
#include "drivepick/drivepick_texts.h"
#include "drivepick/gui/drivepick_app.h"
#include "drivepick/gui/drivepick_dlg.h"
#include "drivepick/gui/matrix_static.h"
#include "drivepick/serial_field_link.h"
#include "platform/profile.h"
#include "tools/drivesim/drivesim_process.h"

#include "gui_test_support.h"
#include "test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>

#include <fstream>
#include <sstream>

using namespace drivepick;
using namespace drivepick::guitest;
using namespace drivepick::test;

namespace {

const std::string kCommandLine = "Modbus:1,1000,M#COM:1,38400,N,8,1";

class GuiDriveSimTest : public CWindowTest {
  protected:
    void StartDrive(std::vector<std::string> args) {
        for (const char* a : {"--restart-ms", "30", "--log"})
            args.push_back(a);
        args.push_back(LogPath());
        sim = std::make_unique<drivesim::CDriveSimProcess>(DRIVESIM_PATH, args);
        ASSERT_TRUE(platform::ProfileWriteString((folder / "FieldLink.ini").string(), "Ports", "COM1",
                                                 sim->Device()));
    }
    void TearDown() override {
        dlg.reset();
        sim.reset();
        CWindowTest::TearDown();
    }
    std::string LogPath() const { return (folder / "drive.log").string(); }
    std::vector<std::string> DriveSaw() const {
        std::vector<std::string> out;
        std::ifstream in(LogPath());
        for (std::string line; std::getline(in, line);) {
            std::istringstream hex(line);
            Bytes bytes;
            unsigned v = 0;
            while (hex >> std::hex >> v)
                bytes.push_back(static_cast<std::uint8_t>(v));
            out.push_back(DescribeRequest(bytes));
        }
        return out;
    }
    void Open(const std::string& commandLine) {
        dlg = std::make_unique<CDrivePickDlg>(app, clock, CFieldLinkComponentFactory::Default(), latch);
        dlg->Start(commandLine);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void Screenshot(QWidget& widget, const char* name) {
        std::filesystem::create_directories(DRIVEPICK_SCREENSHOT_DIR);
        const std::string path = std::string(DRIVEPICK_SCREENSHOT_DIR) + "/" + name;
        EXPECT_TRUE(widget.grab().save(QString::fromStdString(path))) << path;
    }
    std::string Shown(QLineEdit* box) const { return box->text().trimmed().toStdString(); }

    std::unique_ptr<drivesim::CDriveSimProcess> sim;
    COpenLatch latch;
    CScaledClock clock{100};
    CDrivePickApp app{"/usr/bin/DrivePick", {}};
    std::unique_ptr<CDrivePickDlg> dlg;
};

} // namespace

TEST_F(GuiDriveSimTest, StartsConnectedChangesTheSeriesAndDisconnects) {
    StartDrive({"--series", "4"});
    Open(kCommandLine + " GB");
    EXPECT_TRUE(TakeBoxes().empty());
    ASSERT_TRUE(dlg->Core().Connected());
    EXPECT_EQ(dlg->Led()->Text().toStdString(), *SeriesName(4));
    EXPECT_EQ(dlg->Led()->LitColour(), QColor(0, 255, 50));
    EXPECT_EQ(dlg->ConnectButton()->NormalName(), "CONNECT_BITMAP2");
    EXPECT_TRUE(dlg->AsyButton()->isEnabled());
    Screenshot(*dlg, "drivepick_connected.png");

    // "Asy": Yes to message 2, "A2" in the application dialog.
    CApplicationDialogAnswer answer(CApplicationDialogAnswer::ClickA2, [this](CSel_Application& d) {
        Screenshot(d, "drivepick_application.png");
    });
    QTest::mouseClick(dlg->AsyButton(), Qt::LeftButton);
    EXPECT_EQ(answer.opened, 1);
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{"ask: Selected series AC4. If you proceed,", "info: Selection OK"}));
    EXPECT_EQ(DriveSaw(), (std::vector<std::string>{"read", "svc9",                             // start-up
                                                    "read", "mem A8020000", "svc7=3", "w582=1", // series
                                                    "svc9", "read",                             // reconnect
                                                    "w558=2", "w550=1", "w582=1", "svc9",       // application
                                                    "w580=1", "w550=1", "w582=1", "svc9", "read"}));
    EXPECT_EQ(dlg->Led()->Text().toStdString(), *SeriesName(3));
    EXPECT_EQ(Shown(dlg->StepBox()), "End");
    EXPECT_EQ(Shown(dlg->ApplicationBox()), "Application 2");
    EXPECT_EQ(dlg->Progress()->value(), 100);
    EXPECT_EQ(app.SelectedApplication(), 2);

    // Connect again disconnects: red, "Asy" and "Syn" off.
    QTest::mouseClick(dlg->ConnectButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg->Core().Connected());
    EXPECT_EQ(dlg->Led()->LitColour(), QColor(255, 60, 0));
    EXPECT_EQ(dlg->Led()->Text().toStdString(), MessageText(0, kMsgUnknownSeries));
    EXPECT_FALSE(dlg->SynButton()->isEnabled());
    EXPECT_EQ(dlg->ConnectButton()->NormalName(), "CONNECT_BITMAP1");
    Screenshot(*dlg, "drivepick_not_connected.png");
}

TEST_F(GuiDriveSimTest, SynWithTheApplicationKeptFromTheRunBefore) {
    StartDrive({"--series", "11"});
    app.SetSelectedApplication(2); // "A2" in an earlier run
    Open(kCommandLine + " IT");
    ASSERT_TRUE(dlg->Core().Connected());
    CApplicationDialogAnswer answer([](CSel_Application& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    QTest::mouseClick(dlg->SynButton(), Qt::LeftButton);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"ask: Seleziona series BR4. Se tu procedi allora",
                                                     "info: Selezione OK"}));
    const auto saw = DriveSaw();
    EXPECT_NE(std::find(saw.begin(), saw.end(), "svc7=12"), saw.end());
    EXPECT_NE(std::find(saw.begin(), saw.end(), "w558=2"), saw.end());
    EXPECT_EQ(Shown(dlg->ApplicationBox()), "Applicazione 2");
    EXPECT_EQ(dlg->Led()->Text().toStdString(), *SeriesName(12));
}

TEST_F(GuiDriveSimTest, EveryLanguageOnScreenForOneRun) {
    StartDrive({"--series", "4"});
    Open(kCommandLine + " GB");
    ASSERT_TRUE(dlg->Core().Connected());
    for (int language = 0; language < kLanguageCount; ++language) {
        dlg->LanguageList()->setCurrentIndex(language);
        TakeBoxes();
        CDrivePickBoxes::QueueAnswer(false); // No to message 2: nothing written
        QTest::mouseClick(dlg->AsyButton(), Qt::LeftButton);
        const auto boxes = CDrivePickBoxes::TakeBoxes();
        ASSERT_EQ(boxes.size(), 2u) << language;
        EXPECT_EQ(boxes[0].text.toStdString(), MessageText(language, kMsgConfirmFirst)) << language;
        EXPECT_EQ(boxes[1].text.toStdString(), MessageText(language, kMsgSelectionOk)) << language;
        EXPECT_EQ(dlg->StepBox()->text().toStdString() + "\n\r", StepName(language, kStepEnd)) << language;
        EXPECT_EQ(dlg->ApplicationBox()->text().toStdString() + "\n\r", ApplicationName(language, 0))
            << language;
    }
    // The LED shows message 11 of the language when the code has no name.
    sim.reset();
    StartDrive({"--series", "17"});
    dlg->LanguageList()->setCurrentIndex(3);
    QTest::mouseClick(dlg->ConnectButton(), Qt::LeftButton); // disconnect
    QTest::mouseClick(dlg->ConnectButton(), Qt::LeftButton); // connect
    EXPECT_TRUE(dlg->Core().Connected());
    EXPECT_EQ(dlg->Led()->Text().toStdString(), MessageText(3, kMsgUnknownSeries));
}

TEST_F(GuiDriveSimTest, ASecondPressOrACloseDuringARunIsRefused) {
    StartDrive({"--series", "4"});
    Open(kCommandLine + " GB");
    ASSERT_TRUE(dlg->Core().Connected());
    // While the question of the run is open, press "Syn", Connect, Esc and the close box.
    int pressedDuringRun = 0;
    CDrivePickBoxes::SetOnBox([&](const CDrivePickBoxes::SBox& box) {
        if (box.icon != CDrivePickBoxes::EIcon::Question || pressedDuringRun++)
            return;
        EXPECT_TRUE(dlg->Core().Busy());
        dlg->OnSyn();
        dlg->OnConnect();
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        dlg->close();
    });
    CApplicationDialogAnswer answer(CApplicationDialogAnswer::ClickA1);
    QTest::mouseClick(dlg->AsyButton(), Qt::LeftButton);
    EXPECT_EQ(pressedDuringRun, 1);
    EXPECT_TRUE(dlg->isVisible());
    const auto saw = DriveSaw();
    EXPECT_EQ(std::count(saw.begin(), saw.end(), "svc7=3"), 1);
    EXPECT_EQ(std::count(saw.begin(), saw.end(), "w558=1"), 1);
    EXPECT_TRUE(dlg->Core().Connected());
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::string>{"ask: Selected series AC4. If you proceed,", "info: Selection OK"}));
    // After the run, closing closes the link first.
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->Core().Link().IsOpen());
}

TEST_F(GuiDriveSimTest, TheStartUpRateAndStopBitsLastOnlyUntilTheNextConnect) {
    StartDrive({"--series", "4"});
    Open("Modbus:1,1000,M#COM:1,115200,N,8,2 GB");
    ASSERT_TRUE(dlg->Core().Connected());
    EXPECT_EQ(dlg->Core().Settings().baudRate, 115200);
    EXPECT_EQ(dlg->Core().Settings().stopBits, 2);
    EXPECT_EQ(dlg->BaudList()->currentText(), "38400");
    QTest::mouseClick(dlg->ConnectButton(), Qt::LeftButton);
    QTest::mouseClick(dlg->ConnectButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg->Core().Connected());
    EXPECT_EQ(dlg->Core().Settings().baudRate, 38400);
    EXPECT_EQ(dlg->Core().Settings().stopBits, 0);
}
