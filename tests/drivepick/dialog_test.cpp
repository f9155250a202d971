// The main window without a drive: its controls and size, the start-up from
// the command line and ParamDesk.ini, the address check, the about box, and
// closing (the link first; only hidden while an automation client holds it).
#include "drivepick/drivepick_texts.h"
#include "drivepick/gui/about_dlg.h"
#include "drivepick/gui/drivepick_app.h"
#include "drivepick/gui/drivepick_dlg.h"
#include "drivepick/gui/matrix_static.h"
#include "platform/profile.h"

#include "gui_test_support.h"
#include "test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

using namespace drivepick;
using namespace drivepick::guitest;
using namespace drivepick::test;

namespace {

class DialogTest : public CWindowTest {
  protected:
    // A drive that never answers.
    CScriptedFactory scripted{[](const Bytes&) { return std::optional<Bytes>(); }};
    COpenLatch latch;
    CFakeClock clock;
    CDrivePickApp app{"/usr/bin/DrivePick", {}};

    std::unique_ptr<CDrivePickDlg> Make() {
        return std::make_unique<CDrivePickDlg>(app, clock, scripted.factory, latch);
    }
    QStringList Entries(QComboBox* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
};

} // namespace

TEST_F(DialogTest, WithoutACommandLineMessageOneAndTheControlsAsDesigned) {
    auto dlg = Make();
    dlg->Start("");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"error: ERROR"});
    EXPECT_FALSE(dlg->Core().Connected());
    EXPECT_EQ(scripted.record->created, 0); // no port was tried

    EXPECT_EQ(dlg->windowTitle(), "DrivePick");
    EXPECT_EQ(dlg->size(), QSize(573, 445)); // 382 x 274 dialog units
    EXPECT_EQ(dlg->palette().color(QPalette::Window), QColor(128, 184, 223));
    EXPECT_FALSE(dlg->windowIcon().isNull());
    EXPECT_EQ(Entries(dlg->LanguageList()),
              (QStringList{"English", "Italian", "French", "German", "Spanish"}));
    EXPECT_EQ(Entries(dlg->PortList()).first(), "COM 1");
    EXPECT_EQ(Entries(dlg->PortList()).last(), "COM 8");
    EXPECT_EQ(Entries(dlg->BaudList()), (QStringList{"9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(Entries(dlg->FrameList()), (QStringList{"N,8,1", "E,8,1", "O,8,1", "N,7,1", "E,7,1", "O,7,1"}));
    EXPECT_EQ(dlg->BaudList()->currentText(), "38400");
    EXPECT_EQ(dlg->AddressBox()->text(), "1");
    EXPECT_TRUE(dlg->StepBox()->isReadOnly());
    EXPECT_EQ(dlg->StepBox()->text().trimmed(), "Ready");
    EXPECT_EQ(dlg->ApplicationBox()->text().trimmed(), "None");
    EXPECT_FALSE(dlg->AsyButton()->isEnabled());
    EXPECT_FALSE(dlg->SynButton()->isEnabled());
    EXPECT_TRUE(dlg->CancelButton()->isHidden());
    for (CBitmapButton* b : {dlg->ConnectButton(), dlg->AsyButton(), dlg->SynButton(), dlg->OkButton()})
        EXPECT_EQ(b->size(), QSize(48, 48));
    EXPECT_EQ(dlg->ConnectButton()->NormalName(), "CONNECT_BITMAP1");
    EXPECT_EQ(dlg->AsyButton()->NormalName(), "ASY_BITMAP4");
    EXPECT_EQ(dlg->OkButton()->PressedName(), "EXIT_BITMAP3");
    EXPECT_EQ(dlg->Led()->size(), QSize(448, 34));
    // Not connected: red, and no code read yet gives message 11.
    EXPECT_EQ(dlg->Led()->LitColour(), QColor(255, 60, 0));
    EXPECT_EQ(dlg->Led()->Text().toStdString(), MessageText(0, kMsgUnknownSeries));
    // Group box and label texts.
    QStringList texts;
    for (auto* label : dlg->findChildren<QLabel*>())
        texts << label->text();
    for (const char* t : {"Port", "Baudrate", "Frame settings", "Address", "Series", "Step", "Appl"})
        EXPECT_TRUE(texts.contains(QLatin1String(t))) << t;
}

TEST_F(DialogTest, TheIniFileGivesTheSettingsWhenTheCommandLineHasNone) {
    ASSERT_TRUE(platform::ProfileWriteString((folder / "ParamDesk.ini").string(), "Settings", "CommConf",
                                             "Modbus:17,1000,M#COM:4,19200,O,7,1"));
    auto dlg = Make();
    dlg->Start("Modbus:3,1000,M#COM:2,9600,N,8,1"); // no blank: not taken
    EXPECT_EQ(dlg->IniPath(), (folder / "ParamDesk.ini").string());
    EXPECT_EQ(dlg->PortList()->currentText(), "COM 4");
    EXPECT_EQ(dlg->BaudList()->currentText(), "19200");
    EXPECT_EQ(dlg->FrameList()->currentText(), "O,7,1");
    EXPECT_EQ(dlg->AddressBox()->text(), "17");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"error: ERROR"});
    // DrivePick never writes the configurator's file.
    EXPECT_EQ(ReadParamDeskCommConf(dlg->IniPath()), "Modbus:17,1000,M#COM:4,19200,O,7,1");
}

TEST_F(DialogTest, AStartUpConnectionThatFailsShowsMessageZeroInItsLanguage) {
    auto dlg = Make();
    dlg->Start("Modbus:5,1000,M#COM:2,57600,E,8,2 DE");
    EXPECT_EQ(dlg->LanguageList()->currentText(), "German");
    EXPECT_EQ(dlg->BaudList()->currentText(), "57600");
    EXPECT_EQ(dlg->AddressBox()->text(), "5");
    // The silent drive: five reads, then the link failure in German.
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"error: FEHLER"});
    ASSERT_FALSE(scripted.record->openTexts.empty());
    EXPECT_EQ(scripted.record->openTexts.front(), "COM:2,57600,E,8,2");
    EXPECT_FALSE(dlg->Core().Connected());
    EXPECT_EQ(dlg->StepBox()->text().trimmed(), "Fertig");
}

TEST_F(DialogTest, AnAddressThatIsNoIntegerIsReportedAndKept) {
    auto dlg = Make();
    dlg->Start("");
    TakeBoxes();
    dlg->AddressBox()->setText("12");
    dlg->OnConnect(); // reads 12, the silent drive fails
    TakeBoxes();
    EXPECT_EQ(dlg->Core().Settings().address, 12);
    dlg->AddressBox()->setText("12a");
    dlg->OnConnect();
    const auto boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), "warning: Please enter an integer.");
    EXPECT_EQ(dlg->Core().Settings().address, 12); // the command went on with the previous address
}

TEST_F(DialogTest, EscClosesTheDialog) {
    auto dlg = Make();
    dlg->Start("");
    dlg->show();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(DialogTest, TheAboutBoxFromF1) {
    auto dlg = Make();
    dlg->Start("");
    dlg->show();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->windowTitle(), "Informazioni su DrivePick");
        EXPECT_EQ(about->findChild<QLabel*>("version")->text(), "DrivePick versione 1.5");
        about->accept();
    });
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(dlg->isVisible());
}
