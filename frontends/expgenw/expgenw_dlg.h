#pragma once
// The ExpGenW main dialog: the widgets of the dialog template, wired to the
// UI-free CExpGenWCore, which holds the rules.

#include "frontends/common/converter_dlg.h"
#include "frontends/expgenw/expgenw_core.h"

#include <string>

namespace frontends {

class CExpGenWDlg : public CConverterDlg {
    Q_OBJECT
  public:
    // `programFolder`: searched first for expgen; empty means this program's own.
    explicit CExpGenWDlg(std::string programFolder = {}, QWidget* parent = nullptr);

    CExpGenWCore& Core() { return *m_core; }

  private:
    void UpdateControls() override;

    void BuildWidgets();
    void ReadEdits();

    CExpGenWCore* m_core = nullptr;
    QLineEdit* m_inputEdit = nullptr;
    QLineEdit* m_outputEdit = nullptr;
};

} // namespace frontends
