#pragma once
// The tplgenW main dialog: the widgets of the dialog template, wired to the
// UI-free CTplgenWCore, which holds the rules.

#include "frontends/common/FrontEndHost.h"
#include "frontends/common/LogSink.h"
#include "frontends/tplgenw/TplgenWCore.h"

#include <QDialog>
#include <QHash>

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace frontends {

class CQtLogPump;

class CTplgenWDlg : public QDialog, private CFrontEndHost {
    Q_OBJECT
  public:
    // `programFolder`: tplgen's current folder; empty means this program's own.
    explicit CTplgenWDlg(std::string programFolder = {}, QWidget* parent = nullptr);
    ~CTplgenWDlg() override;

    CTplgenWCore& Core() { return *m_core; }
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
    void ChooseFile(const QString& filter, std::string CTplgenWFields::*member);
    void ChooseDestination();

    CLogSink m_sink;
    std::unique_ptr<CTplgenWCore> m_core;
    QHash<int, QWidget*> m_controls;
    QLineEdit* m_parEdit = nullptr;
    QLineEdit* m_configEdit = nullptr;
    QLineEdit* m_destEdit = nullptr;
    QCheckBox* m_generateCheck = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QTimer* m_timer = nullptr;
    CQtLogPump* m_pump = nullptr;
};

} // namespace frontends
