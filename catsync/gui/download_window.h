#pragma once
// The download window (dialog 132, caption "CatSync"): "Please wait while
// downloading ...", a progress bar and Cancel, over the download dialog's
// logic. Cancel (or closing) stops the task without ever destroying it while
// it runs; after an error the button reads "Close".

#include "catsync/download/download_dlg.h"
#include "catsync/gui/qt_task_window.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class CDownloadWindow : public QDialog, private CDownloadDlgHost {
    Q_OBJECT
  public:
    CDownloadWindow(const std::string& url, bool runAfterDownload, CCatSyncClock& clock,
                    CDownloadDlgOptions options, QWidget* parent);
    ~CDownloadWindow() override;

    int exec() override;
    void reject() override;
    const CDownloadDlg& Logic() const { return m_logic; }

  private:
    void TranslateDialog() override;
    void SetProgressRange(int low, int high) override;
    void SetProgress(int position) override;
    void SetStatusText(const std::string& text) override;
    void SetButtonText(const std::string& text) override;
    void EndDialog(int result) override;
    CTaskWindow* TaskWindow() override { return &m_taskWindow; }

    QLabel* m_status;         // 1010
    QProgressBar* m_progress; // 1009
    QPushButton* m_button;    // 2
    CQtTaskWindow m_taskWindow;
    CDownloadDlg m_logic;
    bool m_started = false;
};
