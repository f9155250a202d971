#include "frontends/tplgenw/TplgenWDlg.h"

#include "frontends/common/AboutBox.h"
#include "frontends/common/DialogUnits.h"
#include "frontends/common/FrontEndText.h"
#include "frontends/common/QtLogPump.h"
#include "frontends/common/UserPrompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace frontends {

using namespace tplgenw;

namespace {
QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}
std::string FromQ(const QString& text) {
    return text.toStdString();
}
} // namespace

CTplgenWDlg::CTplgenWDlg(std::string programFolder, QWidget* parent) : QDialog(parent) {
    if (programFolder.empty())
        programFolder = ProgramFolder();
    m_core =
        std::make_unique<CTplgenWCore>(static_cast<CFrontEndHost&>(*this), m_sink, std::move(programFolder));
    setWindowTitle("tplgenW");
    setWindowIcon(MakeProgramIcon("TG", QColor(0x3b, 0x8b, 0x4f)));
    BuildWidgets();
    m_pump = new CQtLogPump(m_sink, m_log, this);
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] { m_core->OnTimer(); });
    AddAboutAction(this, "&About tplgenW...", "About tplgenW", "tplgenW Version 1.0");
    resize(DialogUnitsToPixels(320, 217));
    m_core->Initialise();
}

CTplgenWDlg::~CTplgenWDlg() {
    delete m_pump;
    m_pump = nullptr;
    m_core.reset();
}

void CTplgenWDlg::BuildWidgets() {
    auto* convert = new QPushButton("Convert", this);
    convert->setDefault(true);
    auto* exitButton = new QPushButton("Exit", this);
    exitButton->setAutoDefault(false);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* parLabel = new QLabel("Parameter File", this);
    auto* configLabel = new QLabel("Configuration File", this);
    auto* destGroup = new QGroupBox(this);
    auto* destLabel = new QLabel("Vle Destination folder", destGroup);
    m_parEdit = new QLineEdit(this);
    auto* parBrowse = new QPushButton("...", this);
    m_configEdit = new QLineEdit(this);
    auto* configBrowse = new QPushButton("...", this);
    m_destEdit = new QLineEdit(destGroup);
    auto* destBrowse = new QPushButton("...", destGroup);
    m_generateCheck = new QCheckBox("Generate vle file", destGroup);

    for (QPushButton* browse : {parBrowse, configBrowse, destBrowse}) {
        browse->setAutoDefault(false);
        browse->setFixedWidth(DialogUnitsToPixels(16, 0).width());
    }

    m_controls = {{kConvert, convert},
                  {kExit, exitButton},
                  {kLog, m_log},
                  {kParLabel, parLabel},
                  {kConfigLabel, configLabel},
                  {kDestLabel, destLabel},
                  {kParEdit, m_parEdit},
                  {kParBrowse, parBrowse},
                  {kConfigEdit, m_configEdit},
                  {kConfigBrowse, configBrowse},
                  {kDestEdit, m_destEdit},
                  {kDestBrowse, destBrowse},
                  {kDestGroup, destGroup},
                  {kGenerateCheck, m_generateCheck}};
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        it.value()->setObjectName(QString("id%1").arg(it.key()));

    auto* fileGrid = new QGridLayout;
    fileGrid->addWidget(parLabel, 0, 0);
    fileGrid->addWidget(m_parEdit, 0, 1);
    fileGrid->addWidget(parBrowse, 0, 2);
    fileGrid->addWidget(configLabel, 1, 0);
    fileGrid->addWidget(m_configEdit, 1, 1);
    fileGrid->addWidget(configBrowse, 1, 2);
    fileGrid->setColumnStretch(1, 1);

    auto* destGrid = new QGridLayout(destGroup);
    destGrid->addWidget(m_generateCheck, 0, 0, 1, 3);
    destGrid->addWidget(destLabel, 1, 0);
    destGrid->addWidget(m_destEdit, 1, 1);
    destGrid->addWidget(destBrowse, 1, 2);
    destGrid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(convert);
    buttons->addWidget(exitButton);

    auto* column = new QVBoxLayout(this);
    column->addLayout(fileGrid);
    column->addWidget(destGroup);
    column->addWidget(m_log, 1);
    column->addLayout(buttons);

    auto bind = [this](QLineEdit* edit, std::string CTplgenWFields::*member) {
        connect(edit, &QLineEdit::textChanged, this,
                [this, member](const QString& text) { m_core->Fields().*member = FromQ(text); });
    };
    bind(m_parEdit, &CTplgenWFields::parameterFile);
    bind(m_configEdit, &CTplgenWFields::configurationFile);
    bind(m_destEdit, &CTplgenWFields::destinationFolder);

    connect(m_generateCheck, &QCheckBox::clicked, this, [this] { m_core->ToggleGenerate(); });
    connect(parBrowse, &QPushButton::clicked, this,
            [this] { ChooseFile("par Files (*.par)", &CTplgenWFields::parameterFile); });
    connect(configBrowse, &QPushButton::clicked, this,
            [this] { ChooseFile("xml Files (*.xml)", &CTplgenWFields::configurationFile); });
    connect(destBrowse, &QPushButton::clicked, this, &CTplgenWDlg::ChooseDestination);
    connect(convert, &QPushButton::clicked, this, [this] { m_core->Convert(); });
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

void CTplgenWDlg::ChooseFile(const QString& filter, std::string CTplgenWFields::*member) {
    const auto chosen = CUserPrompts::ChooseFile(this, filter, CUserPrompts::EFileMode::ExistingFile);
    if (!chosen)
        return;
    m_core->Fields().*member = FromQ(*chosen);
    UpdateControls();
}

void CTplgenWDlg::ChooseDestination() {
    const auto chosen = CUserPrompts::ChooseFolder(this);
    m_core->Fields().destinationFolder = chosen ? FromQ(*chosen) : std::string();
    UpdateControls();
}

void CTplgenWDlg::ShowError(const std::string& caption, const std::string& text) {
    CUserPrompts::ShowError(this, ToQ(caption), ToQ(text));
}

void CTplgenWDlg::EnableControl(int id, bool enabled) {
    if (QWidget* control = m_controls.value(id))
        control->setEnabled(enabled);
}

void CTplgenWDlg::FocusControl(int id) {
    if (QWidget* control = m_controls.value(id))
        control->setFocus();
}

void CTplgenWDlg::UpdateControls() {
    const CTplgenWFields f = m_core->Fields();
    m_parEdit->setText(ToQ(f.parameterFile));
    m_configEdit->setText(ToQ(f.configurationFile));
    m_destEdit->setText(ToQ(f.destinationFolder));
    m_generateCheck->setChecked(f.generate == 1);
}

void CTplgenWDlg::SetRunTimer(bool on) {
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

void CTplgenWDlg::SetTitle(const std::string& title) {
    setWindowTitle(ToQ(title));
}

} // namespace frontends
