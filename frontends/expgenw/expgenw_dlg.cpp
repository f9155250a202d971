#include "frontends/expgenw/expgenw_dlg.h"

#include "frontends/common/about_box.h"
#include "frontends/common/front_end_text.h"
#include "frontends/common/user_prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace frontends {

using namespace expgenw;

CExpGenWDlg::CExpGenWDlg(std::string programFolder, QWidget* parent) : CConverterDlg(parent) {
    if (programFolder.empty())
        programFolder = ProgramFolder();
    m_core = &MakeCore<CExpGenWCore>(std::move(programFolder));
    // No system menu and no close box: Exit or Esc close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(CExpGenWCore::kTitle);
    setWindowIcon(MakeProgramIcon("EG", QColor(0x9a, 0x4f, 0x2b)));
    BuildWidgets();
    FinishSetUp(std::nullopt, 301, 170);
}

void CExpGenWDlg::BuildWidgets() {
    m_inputEdit = new QLineEdit(this);
    auto* inputBrowse = NewBrowseButton(this);
    auto* inputLabel = new QLabel("Input File", this);
    m_outputEdit = new QLineEdit(this);
    auto* outputBrowse = NewBrowseButton(this);
    auto* outputLabel = new QLabel("Output File", this);
    QPushButton* convert = NewConvertButton(this);
    QPushButton* exitButton = NewExitButton(this);
    QPlainTextEdit* log = NewLogBox(this);

    for (QLabel* label : {inputLabel, outputLabel})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    SetControls({{kInputEdit, m_inputEdit},
                 {kInputBrowse, inputBrowse},
                 {kInputLabel, inputLabel},
                 {kOutputEdit, m_outputEdit},
                 {kOutputBrowse, outputBrowse},
                 {kOutputLabel, outputLabel},
                 {kConvert, convert},
                 {kExit, exitButton},
                 {kLog, log}});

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
    column->addWidget(log, 1);
    column->addLayout(buttons);

    // A chosen file goes to its field and its edit only; the other edit keeps
    // what was typed.
    const auto choose = [this](const QString& filter, CUserPrompts::EFileMode mode, std::string& field,
                               QLineEdit* edit) {
        const auto chosen = CUserPrompts::ChooseFile(this, filter, mode);
        if (!chosen)
            return;
        field = FromQ(*chosen);
        edit->setText(*chosen);
    };
    connect(inputBrowse, &QPushButton::clicked, this, [this, choose] {
        choose("par Files (*.par)", CUserPrompts::EFileMode::ExistingFile, m_core->Fields().inputFile,
               m_inputEdit);
    });
    // The output file may not exist yet.
    connect(outputBrowse, &QPushButton::clicked, this, [this, choose] {
        choose("vle Files (*.vle)", CUserPrompts::EFileMode::AnyFile, m_core->Fields().outputFile,
               m_outputEdit);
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

void CExpGenWDlg::UpdateControls() {
    m_inputEdit->setText(ToQ(m_core->Fields().inputFile));
    m_outputEdit->setText(ToQ(m_core->Fields().outputFile));
}

} // namespace frontends
