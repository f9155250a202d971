#pragma once
// The InstXmlW main dialog: the widgets of the dialog template, wired to the
// UI-free CInstXmlWCore, which holds the rules.

#include "frontends/common/converter_dlg.h"
#include "frontends/instxmlw/instxmlw_core.h"

class QCheckBox;
class QRadioButton;

namespace frontends {

class CInstXmlWDlg : public CConverterDlg {
    Q_OBJECT
  public:
    explicit CInstXmlWDlg(QWidget* parent = nullptr);

    CInstXmlWCore& Core() { return *m_core; }

  private:
    void UpdateControls() override;

    void BuildWidgets();
    void ReadControls();
    void OnKindOrGenerateClicked();

    CInstXmlWCore* m_core = nullptr;
    QLineEdit* m_datEdit = nullptr;
    QLineEdit* m_xmlEdit = nullptr;
    QLineEdit* m_vltEdit = nullptr;
    QLineEdit* m_outputEdit = nullptr;
    QLineEdit* m_selectionEdit = nullptr;
    QRadioButton* m_xmlRadio = nullptr;
    QRadioButton* m_vltRadio = nullptr;
    QCheckBox* m_generateCheck = nullptr;
};

} // namespace frontends
