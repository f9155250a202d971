/*
 * Builds the main window's controls at fixed pixel positions and runs the start-up sequence in
 * Start. It also serves as CDrivePickCore's host: the core calls back to show messages, steps, the
 * application, progress and the display state, and to move settings between the controls and
 * CConnectionSettings. Button clicks and every way of closing go through handlers that do nothing
 * while the core is busy. Control values pass through m_controls: ReadControls copies the widgets
 * into it and WriteControls copies it back. A missing button image raises CResourceError, which
 * RunCommand turns into an error box.
 */
#include "drivepick/gui/drivepick_dlg.h"

#include "drivepick/drivepick_texts.h"
#include "drivepick/gui/about_dlg.h"
#include "drivepick/gui/bitmap_button.h"
#include "drivepick/gui/dialog_units.h"
#include "drivepick/gui/drivepick_app.h"
#include "drivepick/gui/matrix_static.h"
#include "drivepick/gui/message_boxes.h"
#include "drivepick/gui/sel_application.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>

namespace drivepick {

namespace {

// Every box this window shows carries this caption.
QString Caption() {
    return QString::fromUtf8(CDrivePickDlg::kCaption);
}

// The tables end each line with "\n\r"; a one-line box shows the line alone.
QString OneLine(const std::string& text) {
    QString line = QString::fromStdString(text);
    // Trailing \n and \r are chopped one at a time in any order, so "Ready\n\r" becomes "Ready";
    // line breaks inside the text stay.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// The object name lets tests and screenshots find the list. Entries keep the given order, and
// these positions are the indices ReadControls and WriteControls exchange with m_controls.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& entries) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->addItems(entries);
    return list;
}

// adjustSize fits the label to its text, since only its position is given.
QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y) {
    auto* label = new QLabel(QLatin1String(text), parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

CDrivePickDlg::CDrivePickDlg(CDrivePickApp& app, IDriveClock& clock, CFieldLinkComponentFactory& factory,
                             COpenLatch& latch, QWidget* parent)
    : QDialog(parent), m_app(app), m_core(*this, clock, factory, latch) {
    // The link's own messages appear as warning boxes parented to this window.
    m_core.Link().SetMessageBox([this](const std::string& text) {
        CDrivePickBoxes::Show(this, Caption(), QString::fromStdString(text), CDrivePickBoxes::EIcon::Warning);
    });
    BuildControls();
}

CDrivePickDlg::~CDrivePickDlg() = default;

void CDrivePickDlg::BuildControls() {
    setWindowTitle(Caption());
    // 382 x 274 dialog units give 573 x 445 pixels: 382 * 1.5 = 573, and 274 * 1.625 = 445.25,
    // rounded to 445.
    setFixedSize(DialogUnitsToPixels(kDialogWidthDu, kDialogHeightDu));
    QPalette background = palette();
    // The Window role together with setAutoFillBackground paints the whole dialog in the
    // background colour.
    background.setColor(QPalette::Window, QColor(kBackgroundRed, kBackgroundGreen, kBackgroundBlue));
    setPalette(background);
    setAutoFillBackground(true);

    // Labels and group boxes draw their text over the background (no fill of their own).
    auto* language = new QGroupBox(QStringLiteral("Language Settings"), this);
    // Child geometries are pixels relative to the enclosing group box, not to the window.
    language->setGeometry(12, 64, 250, 60);
    m_language = MakeList(language, "language", {"English", "Italian", "French", "German", "Spanish"});
    m_language->setGeometry(12, 24, 226, 26);

    auto* protocol = new QGroupBox(QStringLiteral("Protocol"), this);
    protocol->setGeometry(276, 64, 190, 60);
    MakeLabel(protocol, "Address", 12, 30);
    m_address = new QLineEdit(protocol);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setGeometry(80, 24, 96, 26);

    auto* communication = new QGroupBox(QStringLiteral("Communication"), this);
    communication->setGeometry(12, 134, 454, 170);
    MakeLabel(communication, "Port", 14, 32);
    m_port = MakeList(communication, "port",
                      {"COM 1", "COM 2", "COM 3", "COM 4", "COM 5", "COM 6", "COM 7", "COM 8"});
    m_port->setGeometry(120, 26, 120, 26);
    auto* frameGroup = new QGroupBox(QStringLiteral("Communication Protocol Settings"), communication);
    frameGroup->setGeometry(10, 66, 434, 94);
    MakeLabel(frameGroup, "Baudrate", 14, 30);
    m_baud = MakeList(frameGroup, "baud", {"9600", "19200", "38400", "57600", "115200"});
    m_baud->setGeometry(110, 24, 120, 26);
    MakeLabel(frameGroup, "Frame settings", 14, 62);
    m_frame = MakeList(frameGroup, "frame", {"N,8,1", "E,8,1", "O,8,1", "N,7,1", "E,7,1", "O,7,1"});
    m_frame->setGeometry(110, 56, 120, 26);

    MakeLabel(this, "Series", 14, 20);
    m_led = new CMatrixStatic(this);
    m_led->setObjectName(QStringLiteral("led"));
    m_led->setToolTip(QStringLiteral("Drv_Series"));
    m_led->move(70, 10);
    m_led->SetGeometry(20, 1, 19, 27, 3, 3);
    m_led->SetBitmap(QStringLiteral(":/drivepick/141.bmp"));
    m_led->SetBackgroundColour(Qt::black);

    // Each button starts at 48 x 48 with its name as text and tooltip; Start later sizes it to its
    // normal image.
    auto makeButton = [this](const char* name, int x, int y) {
        auto* button = new CBitmapButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(QLatin1String(name));
        button->setToolTip(QLatin1String(name));
        button->setGeometry(x, y, 48, 48);
        return button;
    };
    m_connect = makeButton("Connect", 490, 70);
    m_asy = makeButton("Asy", 490, 150);
    m_syn = makeButton("Syn", 490, 220);
    m_ok = makeButton("OK", 490, 370);
    m_cancel = makeButton("Annulla", 430, 370);
    // Hidden, yet still loaded with images and sized in Start. Its click, like Esc through reject,
    // closes with Rejected.
    m_cancel->hide();
    // Asy and Syn stay disabled until Refresh reports a connected drive.
    m_asy->setEnabled(false);
    m_syn->setEnabled(false);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // Progress runs from 0 to 100 with no text; the core moves it through SetProgress.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(12, 318, 454, 20);

    MakeLabel(this, "Step", 14, 360);
    m_step = new QLineEdit(this);
    m_step->setObjectName(QStringLiteral("step"));
    // Read-only: only ShowStep and ShowApplication write these boxes.
    m_step->setReadOnly(true);
    m_step->setGeometry(60, 354, 210, 26);
    MakeLabel(this, "Appl", 284, 360);
    m_application = new QLineEdit(this);
    m_application->setObjectName(QStringLiteral("appl"));
    m_application->setReadOnly(true);
    m_application->setGeometry(322, 354, 144, 26);

    connect(m_connect, &QAbstractButton::clicked, this, &CDrivePickDlg::OnConnect);
    connect(m_asy, &QAbstractButton::clicked, this, &CDrivePickDlg::OnAsy);
    connect(m_syn, &QAbstractButton::clicked, this, &CDrivePickDlg::OnSyn);
    // OK goes through CloseWindow rather than done, so the busy and link checks apply.
    connect(m_ok, &QAbstractButton::clicked, this, [this] { CloseWindow(QDialog::Accepted); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { CloseWindow(QDialog::Rejected); });
}

void CDrivePickDlg::Start(const std::string& commandLine) {
    // 1. The initial variables into the controls; the icon (the about entry
    //    lives in the context menu and on F1: the window manager owns the
    //    system menu).
    m_controls = CControlValues{};
    // The default values go into the widgets first, so ControlsToSettings below reads a defined
    // state.
    WriteControls();
    // Step 0 and application 0 are shown before any connection; the core shows the ready step
    // again at the end.
    m_step->setText(OneLine(StepName(0, kStepReady)));
    m_application->setText(OneLine(ApplicationName(0, 0)));
    setWindowIcon(DrivePickIcon());

    // 2. The ini path, the five buttons, the LED.
    m_iniPath = ParamDeskIniPath();
    // These are the disconnected images: Asy and Syn show ASY_BITMAP4 and SYN_BITMAP4 in all three
    // roles. A missing resource throws out of Start to main.
    LoadButtonImages(false);
    // Sizing comes after loading, because SizeToContent does nothing while the normal image is
    // null.
    for (CBitmapButton* button : {m_connect, m_asy, m_syn, m_ok, m_cancel})
        button->SizeToContent();
    // The LED shows the unknown-series text until Refresh puts the drive's text in.
    m_led->SetUp(QString::fromStdString(UnknownSeriesText()));

    // 3 to 5. The settings from the command line, else from the ini file.
    ControlsToSettings(m_core.Settings());
    // The current settings, just filled from the default controls, go in together with the command
    // line and the ini file's values. The result carries the settings and whether the start should
    // connect.
    const CStartupSettings startup =
        ChooseStartupSettings(commandLine, m_core.Settings(), ReadParamDeskCommConf(m_iniPath));
    // The settings go into the core first and then back into the controls, so both agree.
    m_core.Settings() = startup.settings;
    SettingsToControls(m_core.Settings());
    m_startedWithConnection = startup.startedWithConnection;

    // 6. The start-up connection, or message 1.
    if (m_startedWithConnection)
        m_core.ConnectAtStartup();
    else
        ShowMessage(kMsgPortNotOk, MessageText(m_core.Language(), kMsgPortNotOk), EMessageIcon::Error);

    // 7.
    m_core.Refresh();
    // Refresh redraws the buttons, the LED and the Asy/Syn state through the host; the step box
    // then shows the ready step through the core.
    m_core.ShowStep(kStepReady);
}

// Only CResourceError is caught, and the box shows its what() text. A command that lost an image
// ends there while the window stays.
template <typename Command> void CDrivePickDlg::RunCommand(Command command) {
    try {
        command();
    } catch (const CResourceError& error) {
        CDrivePickBoxes::Show(this, Caption(), QString::fromStdString(error.what()),
                              CDrivePickBoxes::EIcon::Error);
    }
}

void CDrivePickDlg::OnConnect() {
    // A click that arrives during a run, through the event pass in DispatchOneMessage, is dropped
    // here instead of starting a nested run.
    if (m_core.Busy())
        return;
    RunCommand([this] { m_core.ConnectDrive(); });
}

void CDrivePickDlg::OnAsy() {
    if (m_core.Busy())
        return;
    RunCommand([this] { m_core.OnAsy(); });
}

void CDrivePickDlg::OnSyn() {
    if (m_core.Busy())
        return;
    RunCommand([this] { m_core.OnSyn(); });
}

void CDrivePickDlg::CloseWindow(int result) {
    // During a run the window stays: the run dispatches messages in its pauses
    // and would otherwise go on writing the drive with its window gone.
    if (m_core.Busy())
        return;
    // The link is closed before hiding as well, so a hidden window held by a client keeps no link
    // open.
    if (m_core.Connected())
        m_core.CloseLink();
    if (m_autoProxy) {
        // Hiding does not emit finished, so main's quit connection stays silent; the proxy's
        // EndProgram ends the program once the client lets go.
        hide();
        return;
    }
    // done emits finished, which main connects to quit.
    done(result);
}

void CDrivePickDlg::accept() {
    CloseWindow(QDialog::Accepted);
}

void CDrivePickDlg::reject() {
    CloseWindow(QDialog::Rejected);
}

void CDrivePickDlg::closeEvent(QCloseEvent* event) {
    // The close event is always ignored. CloseWindow decides between hiding and done, and done
    // hides the window itself.
    event->ignore();
    CloseWindow(QDialog::Rejected);
}

void CDrivePickDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        ShowAbout();
        return;
    }
    // Enter is the default "OK" button, Esc the hidden "Annulla".
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter and Return close with Accepted. Other keys go to QDialog, whose Esc handling calls
        // reject and so also reaches CloseWindow.
        CloseWindow(QDialog::Accepted);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDrivePickDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // The about entry is the menu's only action; exec blocks until it is chosen or the menu is
    // dismissed.
    menu.addAction(QString::fromUtf8(kAboutEntry), this, &CDrivePickDlg::ShowAbout);
    menu.exec(event->globalPos());
}

void CDrivePickDlg::ShowAbout() {
    // Modal: exec runs its own event loop until the box closes.
    CAboutDlg about(this);
    about.setWindowIcon(DrivePickIcon());
    about.exec();
}

// With connected true, Connect, Asy and Syn get their 2 and 3 images; with false, Connect gets
// BITMAP1 and Asy and Syn a single BITMAP4 image. Refresh calls this each time, so a missing image
// can throw from any command that refreshes.
void CDrivePickDlg::LoadButtonImages(bool connected) {
    if (connected) {
        m_connect->LoadBitmaps("CONNECT_BITMAP2", "CONNECT_BITMAP3", "CONNECT_BITMAP2");
        m_asy->LoadBitmaps("ASY_BITMAP2", "ASY_BITMAP3", "ASY_BITMAP2");
        m_syn->LoadBitmaps("SYN_BITMAP2", "SYN_BITMAP3", "SYN_BITMAP2");
    } else {
        m_connect->LoadBitmaps("CONNECT_BITMAP1", "CONNECT_BITMAP3", "CONNECT_BITMAP1");
        m_asy->LoadBitmaps("ASY_BITMAP4", "ASY_BITMAP4", "ASY_BITMAP4");
        m_syn->LoadBitmaps("SYN_BITMAP4", "SYN_BITMAP4", "SYN_BITMAP4");
    }
    // OK and Annulla use the same exit images in both states.
    m_ok->LoadBitmaps("EXIT_BITMAP2", "EXIT_BITMAP3", "EXIT_BITMAP2");
    m_cancel->LoadBitmaps("EXIT_BITMAP2", "EXIT_BITMAP3", "EXIT_BITMAP2");
}

// ----------------------------------------------------------- control exchange

void CDrivePickDlg::ReadControls() {
    m_controls.languageIndex = m_language->currentIndex();
    m_controls.portIndex = m_port->currentIndex();
    m_controls.baudIndex = m_baud->currentIndex();
    m_controls.frameIndex = m_frame->currentIndex();
    bool ok = false;
    // The text is trimmed before parsing, so " 12 " gives 12. "12a" or an empty box fails, shows
    // the warning and leaves m_controls.address unchanged.
    const int address = m_address->text().trimmed().toInt(&ok);
    if (ok) {
        m_controls.address = address;
    } else {
        CDrivePickBoxes::Show(this, Caption(), QStringLiteral("Please enter an integer."),
                              CDrivePickBoxes::EIcon::Warning);
    }
}

void CDrivePickDlg::WriteControls() {
    m_language->setCurrentIndex(m_controls.languageIndex);
    m_port->setCurrentIndex(m_controls.portIndex);
    m_baud->setCurrentIndex(m_controls.baudIndex);
    m_frame->setCurrentIndex(m_controls.frameIndex);
    // The address is written back as a plain decimal number.
    m_address->setText(QString::number(m_controls.address));
}

// ------------------------------------------------------------ IDrivePickHost

void CDrivePickDlg::ShowMessage(int, const std::string& text, EMessageIcon icon) {
    // Any icon other than Error shows as Information; the message number is not used.
    CDrivePickBoxes::Show(this, Caption(), QString::fromStdString(text),
                          icon == EMessageIcon::Error ? CDrivePickBoxes::EIcon::Error
                                                      : CDrivePickBoxes::EIcon::Information);
}

bool CDrivePickDlg::AskMessage(int, const std::string& text) {
    // Returns the box's answer; as in ShowMessage, the message number is not used.
    return CDrivePickBoxes::Ask(this, Caption(), QString::fromStdString(text));
}

void CDrivePickDlg::ShowStep(int, const std::string& text) {
    // Step and application texts come from line-terminated tables, so OneLine strips the ending.
    m_step->setText(OneLine(text));
}

void CDrivePickDlg::ShowApplication(int, const std::string& text) {
    m_application->setText(OneLine(text));
}

void CDrivePickDlg::SetProgress(int value) {
    m_progress->setValue(value);
}

void CDrivePickDlg::Refresh(const CDriveDisplay& display) {
    // Images are reloaded on every refresh, even when the connection state has not changed.
    LoadButtonImages(display.connected);
    m_led->ShowText(QString::fromStdString(display.ledText));
    m_led->SetLitColour(QColor(display.litColour.r, display.litColour.g, display.litColour.b));
    m_led->SetUnlitColour(QColor(display.unlitColour.r, display.unlitColour.g, display.unlitColour.b));
    // The LED background is set back to black each time, as in BuildControls.
    m_led->SetBackgroundColour(Qt::black);
    m_asy->setEnabled(display.connected);
    m_syn->setEnabled(display.connected);
}

void CDrivePickDlg::ControlsToSettings(CConnectionSettings& settings) {
    ReadControls();
    // ReadControls runs first, so the settings reflect what is typed now; a bad address keeps the
    // previous value.
    ControlValuesToSettings(m_controls, settings);
}

void CDrivePickDlg::SettingsToControls(const CConnectionSettings& settings) {
    ReadControls();
    m_controls = SettingsToControlValues(settings);
    WriteControls();
}

bool CDrivePickDlg::ParseConnectionText(const std::string& text, CConnectionSettings& settings) {
    // The qualified name calls the namespace-level function, not this member.
    return drivepick::ParseConnectionText(text, settings);
}

int CDrivePickDlg::ChooseApplication() {
    // The result is read from the app after exec, not from the dialog's return code.
    CSel_Application dialog(m_app, this);
    dialog.exec();
    return m_app.SelectedApplication();
}

// The core calls this during its runs. Any click or close handled here meets the Busy checks in
// the button handlers and in CloseWindow.
void CDrivePickDlg::DispatchOneMessage() {
    // Qt hands out what is pending as one batch; that keeps the window painted
    // and responsive, and the command handlers refuse a second run.
    QCoreApplication::processEvents();
}

} // namespace drivepick
