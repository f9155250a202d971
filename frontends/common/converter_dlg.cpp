/*
 * Implements the shared dialog. The New* helpers make the log box and buttons that a derived
 * dialog lays out. SetControls maps template ids to widgets for EnableControl and FocusControl.
 * FinishSetUp wires the log pump to the sink and makes the 100 ms run timer, whose ticks call the
 * core's OnTimer. It also adds the About action, sizes the window and starts the core. FinishSetUp
 * dereferences m_core and m_log, so MakeCore and NewLogBox must come first.
 */
#include "frontends/common/converter_dlg.h"

#include "frontends/common/about_box.h"
#include "frontends/common/dialog_units.h"
#include "frontends/common/qt_log_pump.h"
#include "frontends/common/user_prompts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace frontends {

CConverterDlg::CConverterDlg(QWidget* parent) : QDialog(parent) {}

CConverterDlg::~CConverterDlg() {
    // The log goes before the core's runner stops its threads; the pump closes
    // the sink so no output reaches a vanished widget.
    delete m_pump;
    m_pump = nullptr;
    // Destroying the core stops its runner; m_sink is declared before m_core, so it is still alive
    // then.
    m_core.reset();
}

QPlainTextEdit* CConverterDlg::NewLogBox(QWidget* parent) {
    m_log = new QPlainTextEdit(parent);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m_log;
}

QPushButton* CConverterDlg::NewConvertButton(QWidget* parent) {
    auto* convert = new QPushButton("Convert", parent);
    convert->setDefault(true);
    return convert;
}

QPushButton* CConverterDlg::NewExitButton(QWidget* parent) {
    auto* exitButton = new QPushButton("Exit", parent);
    exitButton->setAutoDefault(false);
    return exitButton;
}

QPushButton* CConverterDlg::NewBrowseButton(QWidget* parent) {
    auto* browse = new QPushButton("...", parent);
    browse->setAutoDefault(false);
    // 16 dialog units become lround(16 * 1.5) = 24 pixels.
    browse->setFixedWidth(DialogUnitsToPixels(16, 0).width());
    return browse;
}

void CConverterDlg::SetControls(QHash<int, QWidget*> controls) {
    m_controls = std::move(controls);
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        it.value()->setObjectName(QString("id%1").arg(it.key()));
}

void CConverterDlg::BindEdit(QLineEdit* edit, std::string& field) {
    // The lambda keeps a reference to field, so the field must live as long as this dialog.
    connect(edit, &QLineEdit::textChanged, this, [&field](const QString& text) { field = FromQ(text); });
}

void CConverterDlg::ChooseFileInto(std::string& field, const QString& filter) {
    const auto chosen = CUserPrompts::ChooseFile(this, filter, CUserPrompts::EFileMode::ExistingFile);
    if (!chosen)
        return;
    // The field is set before UpdateControls, so the refill shows the new choice.
    field = FromQ(*chosen);
    UpdateControls();
}

void CConverterDlg::ChooseFolderInto(std::string& field) {
    const auto chosen = CUserPrompts::ChooseFolder(this);
    // Unlike ChooseFileInto, a cancel empties the field here.
    field = chosen ? FromQ(*chosen) : std::string();
    UpdateControls();
}

void CConverterDlg::FinishSetUp(const std::optional<SAbout>& about, int widthDu, int heightDu) {
    m_pump = new CQtLogPump(m_sink, m_log, this);
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    // The timer is made stopped; the core starts it through SetRunTimer.
    connect(m_timer, &QTimer::timeout, this, [this] { m_core->OnTimer(); });
    if (about)
        AddAboutAction(this, about->action, about->caption, about->line);
    // For example, 200 x 100 dialog units become 300 x 163 pixels, since 162.5 rounds away from
    // zero.
    resize(DialogUnitsToPixels(widthDu, heightDu));
    // Called last, so the controls that UpdateControls fills and the timer already exist.
    m_core->Initialise();
}

void CConverterDlg::ShowError(const std::string& caption, const std::string& text) {
    CUserPrompts::ShowError(this, ToQ(caption), ToQ(text));
}

void CConverterDlg::EnableControl(int id, bool enabled) {
    // An id without a widget gives null, so the call is ignored.
    if (QWidget* control = m_controls.value(id))
        control->setEnabled(enabled);
}

void CConverterDlg::FocusControl(int id) {
    if (QWidget* control = m_controls.value(id))
        control->setFocus();
}

void CConverterDlg::SetRunTimer(bool on) {
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

void CConverterDlg::SetTitle(const std::string& title) {
    setWindowTitle(ToQ(title));
}

} // namespace frontends
