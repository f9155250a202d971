#pragma once
// The download dialog's logic without a toolkit: it owns the download task,
// turns the task's messages into progress, error texts and the button's
// text, checks and starts the setup when the download is complete, and
// cancels without ever destroying a task that still runs.

#include "catsync/catsync_app.h"
#include "catsync/clock.h"
#include "catsync/download/download_task.h"
#include "catsync/private_folder.h"
#include "catsync/svn/proxy_settings.h"
#include "support/wnd_task.h"

#include <memory>
#include <string>

// What the logic asks of the dialog's window (dialog template 132).
class CDownloadDlgHost {
  public:
    virtual ~CDownloadDlgHost() = default;
    virtual void TranslateDialog() = 0;
    // Progress bar 1009.
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgress(int position) = 0;
    // Text field 1010.
    virtual void SetStatusText(const std::string& text) = 0;
    // Button 2 ("Cancel", later "Close").
    virtual void SetButtonText(const std::string& text) = 0;
    // Closes the dialog with kDialogOk or kDialogCancel.
    virtual void EndDialog(int result) = 0;
    // The window that hears the task's message; it hands each message on the
    // UI thread to CDownloadDlg::OnTaskMessage.
    virtual CTaskWindow* TaskWindow() = 0;
};

inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

struct CDownloadDlgOptions {
    std::string tempFolder;  // holds the run's private folder, where the setup lands
    std::string keyringPath; // trusted-keys.gpg in CatSync's folder
    ProxySettings proxy;     // the proxy credentials from the settings
};

// The options of a running CatSync: the temporary folder (TEMP), the keyring
// beside the program, the proxy settings.
CDownloadDlgOptions DownloadOptionsFor(CCatSyncApp& app);

class CDownloadDlg {
  public:
    // Cancel waits for the task in at most this many steps of this length.
    static constexpr int kCancelSteps = 20;
    static constexpr int kCancelStepMs = 200;

    CDownloadDlg(std::string url, bool runAfterDownload, CDownloadDlgHost& host, CCatSyncClock& clock,
                 CDownloadDlgOptions options);
    // A task that still runs is handed over to end by itself (see OnCancel);
    // the private folder with the setup goes once no task uses it any more.
    ~CDownloadDlg();
    CDownloadDlg(const CDownloadDlg&) = delete;
    CDownloadDlg& operator=(const CDownloadDlg&) = delete;

    // The dialog opens: translate, progress 0 of 0..100, create and start the task.
    void OnInitDialog();
    // A task message, on the UI thread.
    void OnTaskMessage(const TaskMessage& msg);
    // Button 2, whether it reads "Cancel" or "Close".
    void OnCancel();

    // In a folder private to this dialog (mode 0700, made with mkdtemp in the
    // temporary folder); empty when that folder could not be made.
    const std::string& TargetPath() const { return m_targetPath; }
    const std::string& Url() const { return m_url; }
    bool ErrorShown() const { return m_errorShown; }
    // The task while the dialog holds it (null after Cancel).
    CDownloadTask* Task() const { return m_task.get(); }

  private:
    void Finished();
    void ReleaseTask();

    CDownloadDlgHost& m_host;
    CTaskWindow* m_window = nullptr; // kept: the host may be going away when the task is released
    CCatSyncClock& m_clock;
    CDownloadDlgOptions m_options;
    std::shared_ptr<CPrivateTempFolder> m_folder;
    std::unique_ptr<CDownloadTask> m_task;
    bool m_errorShown = false;
    bool m_runAfterDownload;
    bool m_closed = false; // messages still queued after the close are dropped
    std::string m_url;
    std::string m_targetPath;
};
