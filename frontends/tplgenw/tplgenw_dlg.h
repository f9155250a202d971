#pragma once
// The tplgenW main dialog: the widgets of the dialog template, wired to the
// UI-free CTplgenWCore, which holds the rules.

#include "frontends/common/converter_dlg.h"
#include "frontends/tplgenw/tplgenw_core.h"

#include <string>

class QCheckBox;

namespace frontends {

class CTplgenWDlg : public CConverterDlg {
    Q_OBJECT
  public:
    // `programFolder`: tplgen's current folder; empty means this program's own.
    explicit CTplgenWDlg(std::string programFolder = {}, QWidget* parent = nullptr);

    CTplgenWCore& Core() { return *m_core; }

  private:
    void UpdateControls() override;

    void BuildWidgets();

    CTplgenWCore* m_core = nullptr;
    QLineEdit* m_parEdit = nullptr;
    QLineEdit* m_configEdit = nullptr;
    QLineEdit* m_destEdit = nullptr;
    QCheckBox* m_generateCheck = nullptr;
};

} // namespace frontends
