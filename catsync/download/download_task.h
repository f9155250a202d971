#pragma once
// The program download: fetches one address over HTTP or HTTPS into a file on a
// thread of its own and reports to its windows with the task message
// (parameter 1: progress in percent, 2: an error text, 0: the end).

#include "catsync/svn/proxy_settings.h"
#include "support/wnd_task.h"

#include <atomic>
#include <cstddef>
#include <string>

class CDownloadTask : public CWndTask {
  public:
    // The body is copied in blocks of this size, one progress message each.
    static constexpr std::size_t kBlockSize = 10000;

    // `proxy` gives the credentials sent after the proxy asked for them (407),
    // and the proxy itself when the platform names none. With
    // `fetchSignature`, a completed download is followed by the address + ".sig"
    // into the target path + ".sig", for the check before the setup starts.
    // Both names are cleared before anything is fetched, so a file an earlier
    // run left there can never pass for this run's.
    CDownloadTask(std::string url, std::string targetPath, ProxySettings proxy, bool fetchSignature);
    ~CDownloadTask() override;

    // Read after every block and while the transfer waits for data.
    void SetAbort() { m_abort = true; }
    bool AbortSet() const { return m_abort; }
    const std::string& Url() const { return m_url; }
    const std::string& TargetPath() const { return m_targetPath; }
    // Whether this run fetched the whole file (and its signature, when asked)
    // without error or abort: only then is there a file of this task's to start.
    bool Completed() const { return m_completed; }

  protected:
    void Execute() override;

  private:
    // Set before the thread starts: a Cancel that comes before Execute runs is
    // not lost.
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_completed{false};
    std::string m_url;
    std::string m_targetPath;
    ProxySettings m_proxy;
    bool m_fetchSignature;
};
