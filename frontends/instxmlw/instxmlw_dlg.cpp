#include "frontends/instxmlw/instxmlw_dlg.h"

#include "frontends/common/about_box.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace frontends {

using namespace instxmlw;

CInstXmlWDlg::CInstXmlWDlg(QWidget* parent) : CConverterDlg(parent) {
    m_core = &MakeCore<CInstXmlWCore>();
    setWindowTitle("InstXmlW");
    setWindowIcon(MakeProgramIcon("IX", QColor(0x2e, 0x6d, 0xa4)));
    BuildWidgets();
    FinishSetUp(SAbout{"&Informazioni su InstXmlW...", "Informazioni su InstXmlW", "InstXmlW Version 1.0"},
                320, 251);
}

void CInstXmlWDlg::BuildWidgets() {
    auto* datLabel = new QLabel("MeterLab Dat File", this);
    m_datEdit = new QLineEdit(this);
    auto* datBrowse = NewBrowseButton(this);

    auto* configGroup = new QGroupBox("Configuration file", this);
    m_xmlRadio = new QRadioButton("Xml file", configGroup);
    m_xmlEdit = new QLineEdit(configGroup);
    auto* xmlBrowse = NewBrowseButton(configGroup);
    m_vltRadio = new QRadioButton("Vlt file", configGroup);
    m_vltEdit = new QLineEdit(configGroup);
    auto* vltBrowse = NewBrowseButton(configGroup);

    auto* outputGroup = new QGroupBox(this);
    m_generateCheck = new QCheckBox("Generate vle file", outputGroup);
    auto* outputLabel = new QLabel("Vle output file", outputGroup);
    m_outputEdit = new QLineEdit(outputGroup);
    auto* outputBrowse = NewBrowseButton(outputGroup);

    QPlainTextEdit* log = NewLogBox(this);

    QPushButton* convert = NewConvertButton(this);
    QPushButton* exitButton = NewExitButton(this);
    m_selectionEdit = new QLineEdit(this);
    auto* selectionLabel = new QLabel("Selection", this);

    SetControls({{kConvert, convert},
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
                 {kLog, log},
                 {kSelectionEdit, m_selectionEdit},
                 {kSelectionLabel, selectionLabel}});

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
    bottomRow->addWidget(convert);
    bottomRow->addWidget(exitButton);

    auto* column = new QVBoxLayout(this);
    column->addLayout(datRow);
    column->addWidget(configGroup);
    column->addWidget(outputGroup);
    column->addWidget(log, 1);
    column->addLayout(bottomRow);

    // Text changes go to the members at once.
    CInstXmlWFields& fields = m_core->Fields();
    BindEdit(m_datEdit, fields.datPath);
    BindEdit(m_xmlEdit, fields.xmlPath);
    BindEdit(m_vltEdit, fields.vltPath);
    BindEdit(m_outputEdit, fields.outputFolder);
    BindEdit(m_selectionEdit, fields.selection);

    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{m_xmlRadio, m_vltRadio, m_generateCheck})
        connect(button, &QAbstractButton::clicked, this, &CInstXmlWDlg::OnKindOrGenerateClicked);

    connect(datBrowse, &QPushButton::clicked, this,
            [this] { ChooseFileInto(m_core->Fields().datPath, "Dat Files (*.dat)"); });
    connect(xmlBrowse, &QPushButton::clicked, this,
            [this] { ChooseFileInto(m_core->Fields().xmlPath, "Xml Files (*.xml)"); });
    connect(vltBrowse, &QPushButton::clicked, this,
            [this] { ChooseFileInto(m_core->Fields().vltPath, "Vlt Files (*.vlt)"); });
    connect(outputBrowse, &QPushButton::clicked, this,
            [this] { ChooseFolderInto(m_core->Fields().outputFolder); });
    connect(convert, &QPushButton::clicked, this, [this] { m_core->Convert(); });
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

} // namespace frontends
