#pragma once
// DrivePick's main window: the connection controls, the LED display, the
// bitmap buttons, the progress bar and the step and application boxes. A thin
// shell over CDrivePickCore: it owns the core, implements its host and turns
// the controls into settings and back with the rules of dialog_rules.h.

#include "drivepick/dialog_rules.h"
#include "drivepick/drivepick_core.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QProgressBar;

namespace drivepick {

class CBitmapButton;
class CDrivePickApp;
class CDrivePickDlgAutoProxy;
class CMatrixStatic;

class CDrivePickDlg : public QDialog, public IDrivePickHost {
    Q_OBJECT
  public:
    static constexpr int kDialogWidthDu = 382, kDialogHeightDu = 274;
    static constexpr const char* kCaption = "DrivePick";
    static constexpr const char* kAboutEntry = "&Informazioni su DrivePick...";

    CDrivePickDlg(CDrivePickApp& app, IDriveClock& clock,
                  CFieldLinkComponentFactory& factory = CFieldLinkComponentFactory::Default(),
                  COpenLatch& latch = COpenLatch::Process(), QWidget* parent = nullptr);
    ~CDrivePickDlg() override;

    // The start-up of the window: controls, images, LED, the settings from the
    // command line or ParamDesk.ini, the start-up connection or message 1,
    // refresh and step 0. A missing image ends it with CResourceError.
    void Start(const std::string& commandLine);

    CDrivePickCore& Core() { return m_core; }
    // While an automation client holds the window, closing only hides it.
    void SetAutoProxy(CDrivePickDlgAutoProxy* proxy) { m_autoProxy = proxy; }
    CDrivePickDlgAutoProxy* AutoProxy() const { return m_autoProxy; }
    const std::string& IniPath() const { return m_iniPath; }

    // The button handlers, as the buttons call them; each refuses while a run is busy.
    void OnConnect();
    void OnAsy();
    void OnSyn();
    // OK, Esc and the close box: refused during a run; closes the link, then
    // hides (automation client attached) or ends the dialog.
    void CloseWindow(int result);
    void ShowAbout();

    // Controls, for tests and screenshots.
    QComboBox* LanguageList() const { return m_language; }
    QComboBox* PortList() const { return m_port; }
    QComboBox* BaudList() const { return m_baud; }
    QComboBox* FrameList() const { return m_frame; }
    QLineEdit* AddressBox() const { return m_address; }
    CBitmapButton* ConnectButton() const { return m_connect; }
    CBitmapButton* AsyButton() const { return m_asy; }
    CBitmapButton* SynButton() const { return m_syn; }
    CBitmapButton* OkButton() const { return m_ok; }
    CBitmapButton* CancelButton() const { return m_cancel; }
    CMatrixStatic* Led() const { return m_led; }
    QProgressBar* Progress() const { return m_progress; }
    QLineEdit* StepBox() const { return m_step; }
    QLineEdit* ApplicationBox() const { return m_application; }

    // --- IDrivePickHost ---
    void ShowMessage(int message, const std::string& text, EMessageIcon icon) override;
    bool AskMessage(int message, const std::string& text) override;
    void ShowStep(int step, const std::string& text) override;
    void ShowApplication(int application, const std::string& text) override;
    void SetProgress(int value) override;
    void Refresh(const CDriveDisplay& display) override;
    void ControlsToSettings(CConnectionSettings& settings) override;
    void SettingsToControls(const CConnectionSettings& settings) override;
    bool ParseConnectionText(const std::string& text, CConnectionSettings& settings) override;
    int ChooseApplication() override;
    void DispatchOneMessage() override;

  public slots:
    void accept() override;
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void BuildControls();
    // The controls into the variables and back (a bad address shows the
    // standard message and keeps the previous number).
    void ReadControls();
    void WriteControls();
    void LoadButtonImages(bool connected);
    // Runs a command; a resource error ends it with its message.
    template <typename Command> void RunCommand(Command command);

    CDrivePickApp& m_app;
    CDrivePickCore m_core;
    CControlValues m_controls;
    std::string m_iniPath;
    bool m_startedWithConnection = false;
    CDrivePickDlgAutoProxy* m_autoProxy = nullptr;

    QComboBox* m_language = nullptr;
    QComboBox* m_port = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_frame = nullptr;
    QLineEdit* m_address = nullptr;
    CBitmapButton* m_connect = nullptr;
    CBitmapButton* m_asy = nullptr;
    CBitmapButton* m_syn = nullptr;
    CBitmapButton* m_ok = nullptr;
    CBitmapButton* m_cancel = nullptr;
    CMatrixStatic* m_led = nullptr;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_step = nullptr;
    QLineEdit* m_application = nullptr;
};

} // namespace drivepick
