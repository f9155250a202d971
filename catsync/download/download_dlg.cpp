#include "catsync/download/download_dlg.h"

#include "catsync/download/download_url.h"
#include "catsync/download/setup_check.h"
#include "catsync/strings.h"
#include "platform/user_folders.h"
#include "support/trace.h"

#include <chrono>
#include <thread>

CDownloadDlgOptions DownloadOptionsFor(CCatSyncApp& app) {
    return {platform::TempFolder(), app.ApplicationFolder() + kTrustedKeysFile, app.Settings().proxy};
}

CDownloadDlg::CDownloadDlg(std::string url, bool runAfterDownload, CDownloadDlgHost& host,
                           CCatSyncClock& clock, CDownloadDlgOptions options)
    : m_host(host), m_clock(clock), m_options(std::move(options)),
      m_folder(std::make_shared<CPrivateTempFolder>(m_options.tempFolder)),
      m_runAfterDownload(runAfterDownload), m_url(std::move(url)) {
    if (m_folder->Valid())
        m_targetPath = DownloadTargetPath(m_folder->Path(), m_url);
    else
        ZntTraceInN(1, "Can not make a private folder in %s", m_options.tempFolder.c_str());
}

CDownloadDlg::~CDownloadDlg() {
    ReleaseTask();
}

void CDownloadDlg::OnInitDialog() {
    m_host.TranslateDialog();
    m_host.SetProgressRange(0, 100);
    m_host.SetProgress(0);
    m_task = std::make_unique<CDownloadTask>(m_url, m_targetPath, m_options.proxy, m_runAfterDownload);
    m_window = m_host.TaskWindow();
    m_task->AddWnd(m_window);
    m_task->Start();
}

void CDownloadDlg::OnTaskMessage(const TaskMessage& msg) {
    if (m_closed)
        return;
    switch (msg.param) {
    case kTaskValue:
        m_host.SetProgress(static_cast<int>(msg.value));
        break;
    case kTaskError:
        m_host.SetStatusText(CatSyncText(kStrError) + msg.text);
        m_host.SetButtonText(CatSyncText(kStrClose));
        m_errorShown = true;
        break;
    case kTaskEnded:
        Finished();
        break;
    default:
        break;
    }
}

void CDownloadDlg::Finished() {
    if (m_errorShown)
        return; // the user closes the dialog
    if (!m_runAfterDownload) {
        m_closed = true;
        m_host.EndDialog(kDialogOk);
        return;
    }
    // Only a file this task fetched whole, and that passes the check, starts.
    if (m_task && m_task->Completed() && VerifyAndStartSetup(m_targetPath, m_options.keyringPath)) {
        ZntTraceInN(1, "Download finished, starting %s", m_targetPath.c_str());
        m_closed = true;
        m_host.EndDialog(kDialogOk);
        return;
    }
    ZntTraceInN(1, "Download finished, error starting %s", m_targetPath.c_str());
    m_host.SetButtonText(CatSyncText(kStrClose));
    m_host.SetStatusText(CatSyncText(kStrCannotExecuteSetup));
}

void CDownloadDlg::OnCancel() {
    if (m_task) {
        m_task->SetAbort();
        for (int step = 0; step < kCancelSteps && m_task->Running(); ++step)
            m_clock.Sleep(std::chrono::milliseconds(kCancelStepMs));
    }
    ReleaseTask();
    m_closed = true;
    m_host.EndDialog(kDialogCancel);
}

void CDownloadDlg::ReleaseTask() {
    if (!m_task)
        return;
    // After this no message of the task reaches the window any more.
    m_task->RemoveWnd(m_window);
    if (!m_task->Running()) {
        m_task.reset();
        return;
    }
    // Still running after the wait: it ends by itself (its abort flag is set)
    // and is released then, on a thread that owns it alone.
    m_task->SetAbort();
    std::thread([task = std::move(m_task), folder = m_folder]() mutable {
        task->Wait();
        task.reset();
        folder.reset();
    }).detach();
}
