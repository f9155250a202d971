#pragma once
// The ExpGenW main dialog: the widgets of the dialog template, wired to the
// UI-free CExpGenWCore, which holds the rules.

#include "frontends/common/FrontEndHost.h"
#include "frontends/common/LogSink.h"
#include "frontends/expgenw/ExpGenWCore.h"

#include <QDialog>
#include <QHash>

#include <memory>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace frontends {

class CQtLogPump;

class CExpGenWDlg : public QDialog, private CFrontEndHost {
    Q_OBJECT
  public:
    // `programFolder`: searched first for expgen; empty means this program's own.
    explicit CExpGenWDlg(std::string programFolder = {}, QWidget* parent = nullptr);
    ~CExpGenWDlg() override;

    CExpGenWCore& Core() { return *m_core; }
    QWidget* Control(int id) const { return m_controls.value(id); }
    QPlainTextEdit* Log() const { return m_log; }
    QTimer* RunTimer() const { return m_timer; }
    CQtLogPump& LogPump() { return *m_pump; }

  private:
    void ShowError(const std::string& caption, const std::string& text) override;
    void EnableControl(int id, bool enabled) override;
    void FocusControl(int id) override;
    void UpdateControls() override;
    void SetRunTimer(bool on) override;
    void SetTitle(const std::string& title) override;

    void BuildWidgets();
    void ReadEdits();

    CLogSink m_sink;
    std::unique_ptr<CExpGenWCore> m_core;
    QHash<int, QWidget*> m_controls;
    QLineEdit* m_inputEdit = nullptr;
    QLineEdit* m_outputEdit = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QTimer* m_timer = nullptr;
    CQtLogPump* m_pump = nullptr;
};

} // namespace frontends
