#include "frontends/instxmlw/InstXmlWDlg.h"

#include "frontends/common/AboutBox.h"
#include "frontends/common/DialogUnits.h"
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
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace frontends {

using namespace instxmlw;

namespace {
QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}
std::string FromQ(const QString& text) {
    return text.toStdString();
}
} // namespace

CInstXmlWDlg::CInstXmlWDlg(QWidget* parent) : QDialog(parent) {
    m_core = std::make_unique<CInstXmlWCore>(static_cast<CFrontEndHost&>(*this), m_sink);
    setWindowTitle("InstXmlW");
    setWindowIcon(MakeProgramIcon("IX", QColor(0x2e, 0x6d, 0xa4)));
    BuildWidgets();
    m_pump = new CQtLogPump(m_sink, m_log, this);
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] { m_core->OnTimer(); });
    AddAboutAction(this, "&Informazioni su InstXmlW...", "Informazioni su InstXmlW", "InstXmlW Version 1.0");
    resize(DialogUnitsToPixels(320, 251));
    m_core->Initialise();
}

CInstXmlWDlg::~CInstXmlWDlg() {
    // The log goes before the core's runner stops its threads; the pump closes
    // the sink so no output reaches a vanished widget.
    delete m_pump;
    m_pump = nullptr;
    m_core.reset();
}

void CInstXmlWDlg::BuildWidgets() {
    auto* datLabel = new QLabel("MeterLab Dat File", this);
    m_datEdit = new QLineEdit(this);
    auto* datBrowse = new QPushButton("...", this);

    auto* configGroup = new QGroupBox("Configuration file", this);
    m_xmlRadio = new QRadioButton("Xml file", configGroup);
    m_xmlEdit = new QLineEdit(configGroup);
    auto* xmlBrowse = new QPushButton("...", configGroup);
    m_vltRadio = new QRadioButton("Vlt file", configGroup);
    m_vltEdit = new QLineEdit(configGroup);
    auto* vltBrowse = new QPushButton("...", configGroup);

    auto* outputGroup = new QGroupBox(this);
    m_generateCheck = new QCheckBox("Generate vle file", outputGroup);
    auto* outputLabel = new QLabel("Vle output file", outputGroup);
    m_outputEdit = new QLineEdit(outputGroup);
    auto* outputBrowse = new QPushButton("...", outputGroup);

    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_convert = new QPushButton("Convert", this);
    m_convert->setDefault(true);
    auto* exitButton = new QPushButton("Exit", this);
    exitButton->setAutoDefault(false);
    m_selectionEdit = new QLineEdit(this);
    auto* selectionLabel = new QLabel("Selection", this);

    for (QPushButton* browse : {datBrowse, xmlBrowse, vltBrowse, outputBrowse}) {
        browse->setAutoDefault(false);
        browse->setFixedWidth(DialogUnitsToPixels(16, 0).width());
    }

    m_controls = {{kConvert, m_convert},
                  {kExit, exitButton},
                  {kVltRadio, m_vltRadio},
                  {kDatEdit, m_datEdit},
                  {kDatBrowse, datBrowse},
                  {kDatLabel, datLabel},
                  {kVltEdit, m_vltEdit},
                  {kVltBrowse, vltBrowse},
                  {kXmlRadio, m_xmlRadio},
                  {kXmlEdit, m_xmlEdit},
                  {kXmlBrowse, xmlBrowse},
                  {kOutputEdit, m_outputEdit},
                  {kOutputLabel, outputLabel},
                  {kOutputBrowse, outputBrowse},
                  {kOutputGroup, outputGroup},
                  {kGenerateCheck, m_generateCheck},
                  {kLog, m_log},
                  {kSelectionEdit, m_selectionEdit},
                  {kSelectionLabel, selectionLabel}};
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        it.value()->setObjectName(QString("id%1").arg(it.key()));

    // Layout: the template's order, top to bottom.
    auto* datRow = new QHBoxLayout;
    datRow->addWidget(datLabel);
    datRow->addWidget(m_datEdit, 1);
    datRow->addWidget(datBrowse);

    auto* configGrid = new QGridLayout(configGroup);
    configGrid->addWidget(m_xmlRadio, 0, 0);
    configGrid->addWidget(m_xmlEdit, 0, 1);
    configGrid->addWidget(xmlBrowse, 0, 2);
    configGrid->addWidget(m_vltRadio, 1, 0);
    configGrid->addWidget(m_vltEdit, 1, 1);
    configGrid->addWidget(vltBrowse, 1, 2);
    configGrid->setColumnStretch(1, 1);

    auto* outputGrid = new QGridLayout(outputGroup);
    outputGrid->addWidget(m_generateCheck, 0, 0, 1, 3);
    outputGrid->addWidget(outputLabel, 1, 0);
    outputGrid->addWidget(m_outputEdit, 1, 1);
    outputGrid->addWidget(outputBrowse, 1, 2);
    outputGrid->setColumnStretch(1, 1);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(selectionLabel);
    bottomRow->addWidget(m_selectionEdit);
    bottomRow->addStretch(1);
    bottomRow->addWidget(m_convert);
    bottomRow->addWidget(exitButton);

    auto* column = new QVBoxLayout(this);
    column->addLayout(datRow);
    column->addWidget(configGroup);
    column->addWidget(outputGroup);
    column->addWidget(m_log, 1);
    column->addLayout(bottomRow);

    // Text changes go to the members at once.
    auto bind = [this](QLineEdit* edit, std::string CInstXmlWFields::*member) {
        connect(edit, &QLineEdit::textChanged, this,
                [this, member](const QString& text) { m_core->Fields().*member = FromQ(text); });
    };
    bind(m_datEdit, &CInstXmlWFields::datPath);
    bind(m_xmlEdit, &CInstXmlWFields::xmlPath);
    bind(m_vltEdit, &CInstXmlWFields::vltPath);
    bind(m_outputEdit, &CInstXmlWFields::outputFolder);
    bind(m_selectionEdit, &CInstXmlWFields::selection);

    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{m_xmlRadio, m_vltRadio, m_generateCheck})
        connect(button, &QAbstractButton::clicked, this, &CInstXmlWDlg::OnKindOrGenerateClicked);

    connect(datBrowse, &QPushButton::clicked, this,
            [this] { ChooseFile("Dat Files (*.dat)", &CInstXmlWFields::datPath); });
    connect(xmlBrowse, &QPushButton::clicked, this,
            [this] { ChooseFile("Xml Files (*.xml)", &CInstXmlWFields::xmlPath); });
    connect(vltBrowse, &QPushButton::clicked, this,
            [this] { ChooseFile("Vlt Files (*.vlt)", &CInstXmlWFields::vltPath); });
    connect(outputBrowse, &QPushButton::clicked, this, &CInstXmlWDlg::ChooseOutputFolder);
    connect(m_convert, &QPushButton::clicked, this, [this] { m_core->Convert(); });
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

void CInstXmlWDlg::ReadControls() {
    CInstXmlWFields& f = m_core->Fields();
    f.datPath = FromQ(m_datEdit->text());
    f.xmlPath = FromQ(m_xmlEdit->text());
    f.vltPath = FromQ(m_vltEdit->text());
    f.outputFolder = FromQ(m_outputEdit->text());
    f.selection = FromQ(m_selectionEdit->text());
    f.kind = m_vltRadio->isChecked() ? 1 : 0;
    f.generate = m_generateCheck->isChecked() ? 1 : 0;
}

void CInstXmlWDlg::OnKindOrGenerateClicked() {
    ReadControls();
    m_core->EnableControls(true);
}

void CInstXmlWDlg::ChooseFile(const QString& filter, std::string CInstXmlWFields::*member) {
    const auto chosen = CUserPrompts::ChooseFile(this, filter, CUserPrompts::EFileMode::ExistingFile);
    if (!chosen)
        return;
    m_core->Fields().*member = FromQ(*chosen);
    UpdateControls();
}

void CInstXmlWDlg::ChooseOutputFolder() {
    const auto chosen = CUserPrompts::ChooseFolder(this);
    m_core->Fields().outputFolder = chosen ? FromQ(*chosen) : std::string();
    UpdateControls();
}

void CInstXmlWDlg::ShowError(const std::string& caption, const std::string& text) {
    CUserPrompts::ShowError(this, ToQ(caption), ToQ(text));
}

void CInstXmlWDlg::EnableControl(int id, bool enabled) {
    if (QWidget* control = m_controls.value(id))
        control->setEnabled(enabled);
}

void CInstXmlWDlg::FocusControl(int id) {
    if (QWidget* control = m_controls.value(id))
        control->setFocus();
}

void CInstXmlWDlg::UpdateControls() {
    // Copies first: each setText writes its member back through textChanged.
    const CInstXmlWFields f = m_core->Fields();
    m_datEdit->setText(ToQ(f.datPath));
    m_xmlEdit->setText(ToQ(f.xmlPath));
    m_vltEdit->setText(ToQ(f.vltPath));
    m_outputEdit->setText(ToQ(f.outputFolder));
    m_selectionEdit->setText(ToQ(f.selection));
    (f.kind == 1 ? m_vltRadio : m_xmlRadio)->setChecked(true);
    m_generateCheck->setChecked(f.generate == 1);
}

void CInstXmlWDlg::SetRunTimer(bool on) {
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

void CInstXmlWDlg::SetTitle(const std::string& title) {
    setWindowTitle(ToQ(title));
}

} // namespace frontends
