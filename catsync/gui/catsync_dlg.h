#pragma once
// CatSync's main window (dialog 102, menu 133): the release list, the two
// release fields, the change-log box, Update and Exit. A thin shell: it owns
// the core, implements the core's host and forwards its commands, the update
// task's message and svn's output to it.

#include "catsync/catsync_core.h"
#include "catsync/download/download_program.h"
#include "catsync/gui/qt_message_box.h"
#include "catsync/gui/qt_task_window.h"

#include <QDialog>

#include <memory>

class CBusyDlg;
class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

class CCatSyncDlg : public QDialog, public CCatSyncHost, private CDownloadProgramHost {
    Q_OBJECT
  public:
    explicit CCatSyncDlg(CCatSyncApp& app, QWidget* parent = nullptr);
    ~CCatSyncDlg() override;

    // Translates the window, fills its fields and takes the start-up decision
    // (the update check, the schedule, the elevated restart): true when the
    // window is to be shown, false when the program ends now.
    bool OnInitDialog();

    // Commands of the buttons and menu 133. Each one that uses the repository
    // client is refused while the update task runs.
    void OnUpdate();
    void OnForceCatalogUpdate();
    void OnSaveChangeLog();
    void OnConnectionSettings();
    void OnAbout();
    // A click on a row of the release list.
    void ShowChangeLog();
    // The Update command on the calling program's row.
    void DownloadProgram();

    CCatSyncCore& Core() { return *m_core; }
    QTreeWidget* ReleaseList() const { return m_list; }
    QListWidget* ChangeLogBox() const { return m_changeLog; }
    QPushButton* UpdateButton() const { return m_update; }
    QPushButton* ExitButton() const { return m_exit; }
    QLabel* CatalogReleaseField() const { return m_catalogRelease; }
    QLabel* ProgramReleaseField() const { return m_programRelease; }
    CBusyDlg* BusyPopup() const { return m_busy.get(); }
    QAction* MenuAction(const QString& objectName) const;
    int LastRowType() const { return m_lastType; }

    // CCatSyncHost
    int MessageBox(const std::string& text, const std::string& caption, CMsgButtons buttons, CMsgIcon icon,
                   int defaultButton) override;
    void AppendLogText(const std::string& text) override;
    void ClearLog() override;
    void ClearReleaseList() override;
    void InsertReleaseRow(int index, const CReleaseRow& row) override;
    void SetCatalogReleaseText(const std::string& text) override;
    void ShowBusyPopup(const std::string& text) override;
    void CloseBusyPopup() override;
    void EnableUpdateButton(bool enable) override;
    void EnableExitButton(bool enable) override;
    void PumpMessages() override;
    CTaskWindow* TaskWindow() override { return &m_taskWindow; }
    int ShowUpdateRequest() override;
    int ShowErrorChoice() override;
    void ShowSettingsDialog() override;

  public slots:
    void accept() override;
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // CDownloadProgramHost (ClearLog and AppendLogText are shared with the host above)
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void RunDownloadDialog(const std::string& url, bool runAfterDownload) override;

    void BuildMenu();
    void BuildClientArea();
    // Places the change-log box and the two buttons for a client area of w x h.
    void Relayout(int width, int height);
    // The two release fields beside their (translated) labels.
    void PlaceReleaseFields();
    // Lines of the change-log box, on the UI thread.
    void AddLogLines(const QString& text);
    // Whether commands are taken now (not while the post-update script is
    // awaited with pumping); a refused command beeps.
    bool CommandsAccepted() const { return !m_pumping; }
    void Refused();
    bool MayEnd();

    CCatSyncApp& m_app;
    CQtMessageBox m_messageBox;
    CQtTaskWindow m_taskWindow;
    QWidget* m_client = nullptr;
    QTreeWidget* m_list = nullptr; // 1000
    QLabel* m_catalogLabel = nullptr;
    QLabel* m_programLabel = nullptr;
    QLabel* m_catalogRelease = nullptr; // 1001
    QLabel* m_programRelease = nullptr; // 1002
    QListWidget* m_changeLog = nullptr; // 1006
    QPushButton* m_update = nullptr;    // 1003
    QPushButton* m_exit = nullptr;      // 1
    std::unique_ptr<CBusyDlg> m_busy;
    int m_lastRow = -1;
    int m_lastType = -1;
    bool m_pumping = false;
    // Last, so that it goes first: its task must end before the window does.
    std::unique_ptr<CCatSyncCore> m_core;
};
