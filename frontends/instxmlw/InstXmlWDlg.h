#pragma once
// The InstXmlW main dialog: the widgets of the dialog template, wired to the
// UI-free CInstXmlWCore, which holds the rules.

#include "frontends/common/FrontEndHost.h"
#include "frontends/common/LogSink.h"
#include "frontends/instxmlw/InstXmlWCore.h"

#include <QDialog>
#include <QHash>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace frontends {

class CQtLogPump;

class CInstXmlWDlg : public QDialog, private CFrontEndHost {
    Q_OBJECT
  public:
    explicit CInstXmlWDlg(QWidget* parent = nullptr);
    ~CInstXmlWDlg() override;

    CInstXmlWCore& Core() { return *m_core; }
    // The widget of a dialog-template id; null for ids without one.
    QWidget* Control(int id) const { return m_controls.value(id); }
    QPlainTextEdit* Log() const { return m_log; }
    QTimer* RunTimer() const { return m_timer; }
    CQtLogPump& LogPump() { return *m_pump; }

  private:
    // CFrontEndHost
    void ShowError(const std::string& caption, const std::string& text) override;
    void EnableControl(int id, bool enabled) override;
    void FocusControl(int id) override;
    void UpdateControls() override;
    void SetRunTimer(bool on) override;
    void SetTitle(const std::string& title) override;

    void BuildWidgets();
    void ReadControls();
    void OnKindOrGenerateClicked();
    void ChooseFile(const QString& filter, std::string CInstXmlWFields::*member);
    void ChooseOutputFolder();

    CLogSink m_sink;
    std::unique_ptr<CInstXmlWCore> m_core;
    QHash<int, QWidget*> m_controls;
    QLineEdit* m_datEdit = nullptr;
    QLineEdit* m_xmlEdit = nullptr;
    QLineEdit* m_vltEdit = nullptr;
    QLineEdit* m_outputEdit = nullptr;
    QLineEdit* m_selectionEdit = nullptr;
    QRadioButton* m_xmlRadio = nullptr;
    QRadioButton* m_vltRadio = nullptr;
    QCheckBox* m_generateCheck = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QPushButton* m_convert = nullptr;
    QTimer* m_timer = nullptr;
    CQtLogPump* m_pump = nullptr;
};

} // namespace frontends
