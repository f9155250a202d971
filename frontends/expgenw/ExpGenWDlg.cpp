#include "frontends/expgenw/ExpGenWDlg.h"

#include "frontends/common/AboutBox.h"
#include "frontends/common/DialogUnits.h"
#include "frontends/common/FrontEndText.h"
#include "frontends/common/QtLogPump.h"
#include "frontends/common/UserPrompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace frontends {

using namespace expgenw;

namespace {
QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}
std::string FromQ(const QString& text) {
    return text.toStdString();
}
} // namespace

CExpGenWDlg::CExpGenWDlg(std::string programFolder, QWidget* parent) : QDialog(parent) {
    if (programFolder.empty())
        programFolder = ProgramFolder();
    m_core =
        std::make_unique<CExpGenWCore>(static_cast<CFrontEndHost&>(*this), m_sink, std::move(programFolder));
    // No system menu and no close box: Exit or Esc close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(CExpGenWCore::kTitle);
    setWindowIcon(MakeProgramIcon("EG", QColor(0x9a, 0x4f, 0x2b)));
    BuildWidgets();
    m_pump = new CQtLogPump(m_sink, m_log, this);
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] { m_core->OnTimer(); });
    resize(DialogUnitsToPixels(301, 170));
    m_core->Initialise();
}

CExpGenWDlg::~CExpGenWDlg() {
    delete m_pump;
    m_pump = nullptr;
    m_core.reset();
}

void CExpGenWDlg::BuildWidgets() {
    m_inputEdit = new QLineEdit(this);
    auto* inputBrowse = new QPushButton("...", this);
    auto* inputLabel = new QLabel("Input File", this);
    m_outputEdit = new QLineEdit(this);
    auto* outputBrowse = new QPushButton("...", this);
    auto* outputLabel = new QLabel("Output File", this);
    auto* convert = new QPushButton("Convert", this);
    convert->setDefault(true);
    auto* exitButton = new QPushButton("Exit", this);
    exitButton->setAutoDefault(false);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    for (QPushButton* browse : {inputBrowse, outputBrowse}) {
        browse->setAutoDefault(false);
        browse->setFixedWidth(DialogUnitsToPixels(16, 0).width());
    }
    for (QLabel* label : {inputLabel, outputLabel})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_controls = {{kInputEdit, m_inputEdit},   {kInputBrowse, inputBrowse},   {kInputLabel, inputLabel},
                  {kOutputEdit, m_outputEdit}, {kOutputBrowse, outputBrowse}, {kOutputLabel, outputLabel},
                  {kConvert, convert},         {kExit, exitButton},           {kLog, m_log}};
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        it.value()->setObjectName(QString("id%1").arg(it.key()));

    auto* grid = new QGridLayout;
    grid->addWidget(inputLabel, 0, 0);
    grid->addWidget(m_inputEdit, 0, 1);
    grid->addWidget(inputBrowse, 0, 2);
    grid->addWidget(outputLabel, 1, 0);
    grid->addWidget(m_outputEdit, 1, 1);
    grid->addWidget(outputBrowse, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(convert);
    buttons->addWidget(exitButton);

    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(m_log, 1);
    column->addLayout(buttons);

    connect(inputBrowse, &QPushButton::clicked, this, [this] {
        const auto chosen =
            CUserPrompts::ChooseFile(this, "par Files (*.par)", CUserPrompts::EFileMode::ExistingFile);
        if (!chosen)
            return;
        m_core->Fields().inputFile = FromQ(*chosen);
        m_inputEdit->setText(*chosen);
    });
    connect(outputBrowse, &QPushButton::clicked, this, [this] {
        // The output file may not exist yet.
        const auto chosen =
            CUserPrompts::ChooseFile(this, "vle Files (*.vle)", CUserPrompts::EFileMode::AnyFile);
        if (!chosen)
            return;
        m_core->Fields().outputFile = FromQ(*chosen);
        m_outputEdit->setText(*chosen);
    });
    connect(convert, &QPushButton::clicked, this, [this] {
        ReadEdits();
        m_core->Convert();
    });
    connect(exitButton, &QPushButton::clicked, this, [this] {
        ReadEdits();
        reject();
    });
}

void CExpGenWDlg::ReadEdits() {
    m_core->Fields().inputFile = FromQ(m_inputEdit->text());
    m_core->Fields().outputFile = FromQ(m_outputEdit->text());
}

void CExpGenWDlg::ShowError(const std::string& caption, const std::string& text) {
    CUserPrompts::ShowError(this, ToQ(caption), ToQ(text));
}

void CExpGenWDlg::EnableControl(int id, bool enabled) {
    if (QWidget* control = m_controls.value(id))
        control->setEnabled(enabled);
}

void CExpGenWDlg::FocusControl(int id) {
    if (QWidget* control = m_controls.value(id))
        control->setFocus();
}

void CExpGenWDlg::UpdateControls() {
    m_inputEdit->setText(ToQ(m_core->Fields().inputFile));
    m_outputEdit->setText(ToQ(m_core->Fields().outputFile));
}

void CExpGenWDlg::SetRunTimer(bool on) {
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

void CExpGenWDlg::SetTitle(const std::string& title) {
    setWindowTitle(ToQ(title));
}

} // namespace frontends
