#pragma once
// What the converter front-ends' dialogs have in common: the dialog-template
// ids mapped to their widgets, the log box and its pump, the run timer that
// drives the core's end-of-run check, the optional About action, and the
// CFrontEndHost calls that do not depend on the fields. Each dialog makes its
// own widgets (in the order of its template, which is its tab order), wires
// them to its core and writes its fields back in UpdateControls.

#include "frontends/common/converter_core.h"
#include "frontends/common/front_end_host.h"
#include "frontends/common/log_sink.h"

#include <QDialog>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace frontends {

class CQtLogPump;

inline QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string FromQ(const QString& text) {
    return text.toStdString();
}

class CConverterDlg : public QDialog, protected CFrontEndHost {
    Q_OBJECT
  public:
    ~CConverterDlg() override;

    // The widget of a dialog-template id; null for ids without one.
    QWidget* Control(int id) const { return m_controls.value(id); }
    QPlainTextEdit* Log() const { return m_log; }
    QTimer* RunTimer() const { return m_timer; }
    CQtLogPump& LogPump() { return *m_pump; }

  protected:
    // The texts of the window's About action.
    struct SAbout {
        QString action;
        QString caption;
        QString line;
    };

    explicit CConverterDlg(QWidget* parent);

    // Makes the core, with this window as its host and the log sink; the
    // dialog keeps it until it closes.
    template <class Core, class... Args> Core& MakeCore(Args&&... args) {
        auto core =
            std::make_unique<Core>(static_cast<CFrontEndHost&>(*this), m_sink, std::forward<Args>(args)...);
        Core& made = *core;
        m_core = std::move(core);
        return made;
    }

    // The read-only log box, without wrapping, its scroll bar always shown.
    QPlainTextEdit* NewLogBox(QWidget* parent);
    // The default button "Convert", and "Exit", which Enter does not press.
    QPushButton* NewConvertButton(QWidget* parent);
    QPushButton* NewExitButton(QWidget* parent);
    // A "..." button beside an edit: 16 dialog units wide, never the default.
    QPushButton* NewBrowseButton(QWidget* parent);
    // The template ids of the widgets; each widget is named "id<n>".
    void SetControls(QHash<int, QWidget*> controls);
    // Text changes of the edit go to `field` at once.
    void BindEdit(QLineEdit* edit, std::string& field);
    // The file chooser with one name filter: a chosen file goes to `field` and
    // the controls are refilled; a cancel changes nothing.
    void ChooseFileInto(std::string& field, const QString& filter);
    // The folder chooser: the chosen folder goes to `field`, a cancel empties
    // it; the controls are refilled.
    void ChooseFolderInto(std::string& field);

    // With the widgets made: the log pump, the 100 ms run timer, the About
    // action, the size in dialog units, then the core's start.
    void FinishSetUp(const std::optional<SAbout>& about, int widthDu, int heightDu);

    // CFrontEndHost
    void ShowError(const std::string& caption, const std::string& text) override;
    void EnableControl(int id, bool enabled) override;
    void FocusControl(int id) override;
    void SetRunTimer(bool on) override;
    void SetTitle(const std::string& title) override;

  private:
    CLogSink m_sink;
    std::unique_ptr<CConverterCore> m_core;
    QHash<int, QWidget*> m_controls;
    QPlainTextEdit* m_log = nullptr;
    QTimer* m_timer = nullptr;
    CQtLogPump* m_pump = nullptr;
};

} // namespace frontends
