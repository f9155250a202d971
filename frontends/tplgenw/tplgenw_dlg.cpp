#include "frontends/tplgenw/tplgenw_dlg.h"

#include "frontends/common/about_box.h"
#include "frontends/common/front_end_text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace frontends {

using namespace tplgenw;

CTplgenWDlg::CTplgenWDlg(std::string programFolder, QWidget* parent) : CConverterDlg(parent) {
    if (programFolder.empty())
        programFolder = ProgramFolder();
    m_core = &MakeCore<CTplgenWCore>(std::move(programFolder));
    setWindowTitle("tplgenW");
    setWindowIcon(MakeProgramIcon("TG", QColor(0x3b, 0x8b, 0x4f)));
    BuildWidgets();
    FinishSetUp(SAbout{"&About tplgenW...", "About tplgenW", "tplgenW Version 1.0"}, 320, 217);
}

void CTplgenWDlg::BuildWidgets() {
    QPushButton* convert = NewConvertButton(this);
    QPushButton* exitButton = NewExitButton(this);
    QPlainTextEdit* log = NewLogBox(this);
    auto* parLabel = new QLabel("Parameter File", this);
    auto* configLabel = new QLabel("Configuration File", this);
    auto* destGroup = new QGroupBox(this);
    auto* destLabel = new QLabel("Vle Destination folder", destGroup);
    m_parEdit = new QLineEdit(this);
    auto* parBrowse = NewBrowseButton(this);
    m_configEdit = new QLineEdit(this);
    auto* configBrowse = NewBrowseButton(this);
    m_destEdit = new QLineEdit(destGroup);
    auto* destBrowse = NewBrowseButton(destGroup);
    m_generateCheck = new QCheckBox("Generate vle file", destGroup);

    SetControls({{kConvert, convert},
                 {kExit, exitButton},
                 {kLog, log},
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
                 {kGenerateCheck, m_generateCheck}});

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
    column->addWidget(log, 1);
    column->addLayout(buttons);

    CTplgenWFields& fields = m_core->Fields();
    BindEdit(m_parEdit, fields.parameterFile);
    BindEdit(m_configEdit, fields.configurationFile);
    BindEdit(m_destEdit, fields.destinationFolder);

    connect(m_generateCheck, &QCheckBox::clicked, this, [this] { m_core->ToggleGenerate(); });
    connect(parBrowse, &QPushButton::clicked, this,
            [this] { ChooseFileInto(m_core->Fields().parameterFile, "par Files (*.par)"); });
    connect(configBrowse, &QPushButton::clicked, this,
            [this] { ChooseFileInto(m_core->Fields().configurationFile, "xml Files (*.xml)"); });
    connect(destBrowse, &QPushButton::clicked, this,
            [this] { ChooseFolderInto(m_core->Fields().destinationFolder); });
    connect(convert, &QPushButton::clicked, this, [this] { m_core->Convert(); });
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

void CTplgenWDlg::UpdateControls() {
    const CTplgenWFields f = m_core->Fields();
    m_parEdit->setText(ToQ(f.parameterFile));
    m_configEdit->setText(ToQ(f.configurationFile));
    m_destEdit->setText(ToQ(f.destinationFolder));
    m_generateCheck->setChecked(f.generate == 1);
}

} // namespace frontends
