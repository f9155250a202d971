#include "catsync/download/download_task.h"

#include "catsync/download/download_url.h"
#include "catsync/strings.h"
#include "support/trace.h"

#include "catsync/download/curl_library.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

enum class CFetchEnd { Done, Aborted, FileError, InternetError, NoRequest };

// State of one fetch, shared with libcurl's callbacks.
struct CFetch {
    CDownloadTask* task = nullptr;
    const CCurlLibrary* api = nullptr;
    CURL* curl = nullptr;
    bool reportProgress = false;
    std::string path;
    int fd = -1;
    std::string block;
    long long total = 0;
    bool firstAttempt = true;
    bool looked = false;  // the status of this attempt has been looked at
    bool discard = false; // the body of a 407 that is answered with credentials
    bool aborted = false;
    std::string fileError;
};

std::string ErrnoText(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// Replaces an existing file: the old name is removed and a new file made in its
// place, never followed through a link someone planted under that name.
bool CreateTarget(CFetch& f) {
    ::unlink(f.path.c_str());
    f.fd = ::open(f.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f.fd >= 0)
        return true;
    int error = errno;
    struct stat st {};
    if (error == EEXIST && ::stat(f.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        error = EISDIR;
    f.fileError = ErrnoText(f.path, error);
    return false;
}

bool WriteAll(CFetch& f, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(f.fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            f.fileError = ErrnoText(f.path, n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ReportProgress(CFetch& f) {
    if (!f.reportProgress)
        return;
    curl_off_t length = -1;
    f.api->easy_getinfo(f.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    long percent = 0;
    if (length > 0)
        percent = static_cast<long>(std::min<long long>(100, f.total * 100 / length));
    f.task->Msg(percent, false);
}

// Writes the first `size` bytes of the block and tells the windows.
bool FlushBlock(CFetch& f, std::size_t size) {
    if (!WriteAll(f, f.block.data(), size))
        return false;
    f.block.erase(0, size);
    f.total += static_cast<long long>(size);
    ReportProgress(f);
    return true;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& f = *static_cast<CFetch*>(user);
    const std::size_t length = size * count;
    if (!f.looked) {
        f.looked = true;
        long code = 0;
        f.api->easy_getinfo(f.curl, CURLINFO_RESPONSE_CODE, &code);
        f.discard = f.firstAttempt && code == 407;
    }
    if (f.discard)
        return length;
    if (f.fd < 0 && !CreateTarget(f))
        return 0;
    f.block.append(data, length);
    while (f.block.size() >= CDownloadTask::kBlockSize) {
        if (!FlushBlock(f, CDownloadTask::kBlockSize))
            return 0;
        if (f.task->AbortSet()) {
            f.aborted = true;
            return 0;
        }
    }
    return length;
}

// Also called while no data arrives, so that a stalled server does not hold
// up a Cancel.
int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& f = *static_cast<CFetch*>(user);
    if (f.task->AbortSet()) {
        f.aborted = true;
        return 1;
    }
    return 0;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const CCurlLibrary* api = Curl())
            api->global_init(CURL_GLOBAL_DEFAULT);
    });
}

// One address into one file: the first request without proxy credentials; when
// the proxy answers 407, the same request once more with them. Whatever status
// the server gives, its body is saved.
CFetchEnd Fetch(CDownloadTask& task, const std::string& url, const std::string& path,
                const ProxySettings& settings, bool reportProgress, std::string& error) {
    const std::string shown = RedactUrl(url);
    const std::size_t hostStart = url.find("://") + 3;
    const std::size_t objectStart = url.find('/', hostStart);
    const std::string host = url.substr(hostStart, objectStart - hostStart);
    const std::string object = url.substr(objectStart);

    const CCurlLibrary* api = Curl(&error);
    if (!api) {
        ZntTraceInN(1, "Error opening URL %s: %s", shown.c_str(), error.c_str());
        return CFetchEnd::NoRequest;
    }
    CURL* curl = api->easy_init();
    ZntTraceInN(1, "Opened HTTP connection to %s, %d", RedactUrl("http://" + host).substr(7).c_str(),
                curl ? 1 : 0);
    if (!curl) {
        ZntTraceInN(1, "Error opening URL %s", shown.c_str());
        return CFetchEnd::NoRequest;
    }
    CFetch f;
    f.task = &task;
    f.api = api;
    f.curl = curl;
    f.reportProgress = reportProgress;
    f.path = path;

    const CProxyChoice proxy = ChooseProxy(url, settings, ProcessEnvironment());
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool set = api->easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK;
    api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    api->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    api->easy_setopt(curl, CURLOPT_USERAGENT, "CatSync");
    // A dead peer must not hold the task for ever.
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    api->easy_setopt(curl, CURLOPT_WRITEDATA, &f);
    api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    api->easy_setopt(curl, CURLOPT_XFERINFODATA, &f);
    // An empty proxy means a direct connection, whatever curl itself would read.
    api->easy_setopt(curl, CURLOPT_PROXY, proxy.proxy.c_str());
    if (!proxy.noProxy.empty())
        api->easy_setopt(curl, CURLOPT_NOPROXY, proxy.noProxy.c_str());
    api->easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    ZntTraceInN(1, "Opened HTTP request to %s, %d", RedactUrl(object).c_str(), set ? 1 : 0);
    if (!set) {
        api->easy_cleanup(curl);
        ZntTraceInN(1, "Error opening URL %s", shown.c_str());
        return CFetchEnd::NoRequest;
    }

    auto send = [&] {
        f.looked = false;
        f.discard = false;
        errorBuffer[0] = '\0';
        CURLcode rc = api->easy_perform(curl);
        long code = 0;
        long connectCode = 0;
        api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        api->easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (code == 0 && connectCode != 0)
            code = connectCode; // the proxy's answer to a tunnel for https
        ZntTraceInN(1, "SendRequest result: %i", rc == CURLE_OK ? 1 : 0);
        ZntTraceInN(1, "QueryInfoStatusCode result: %i %i", code != 0 ? 1 : 0, static_cast<int>(code));
        return std::make_pair(rc, code);
    };

    auto [rc, code] = send();
    if (code == 407 && !f.aborted) {
        std::string user = settings.userName;
        std::string password = settings.password;
        if (user.empty() && password.empty()) {
            // The platform's proxy address may carry its own credentials.
            user = proxy.userName;
            password = proxy.password;
        }
        CURLcode userSet = api->easy_setopt(curl, CURLOPT_PROXYUSERNAME, user.c_str());
        ZntTraceInN(1, "INTERNET_OPTION_PROXY_USERNAME %s result: %i", user.c_str(),
                    userSet == CURLE_OK ? 1 : 0);
        CURLcode passwordSet = api->easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str());
        ZntTraceInN(1, "INTERNET_OPTION_PROXY_PASSWORD result: %i", passwordSet == CURLE_OK ? 1 : 0);
        f.firstAttempt = false;
        std::tie(rc, code) = send();
    }

    CFetchEnd end = CFetchEnd::Done;
    if (f.aborted || rc == CURLE_ABORTED_BY_CALLBACK) {
        end = CFetchEnd::Aborted;
        if (f.fd >= 0 && !f.block.empty())
            WriteAll(f, f.block.data(), f.block.size()); // the partial file keeps what came
    } else if (!f.fileError.empty()) {
        end = CFetchEnd::FileError;
    } else {
        // What arrived is kept even when the transfer broke off.
        bool written = true;
        if (f.fd < 0 && (rc == CURLE_OK || !f.block.empty()))
            written = CreateTarget(f);
        if (written && !f.block.empty())
            written = FlushBlock(f, f.block.size());
        if (!written)
            end = CFetchEnd::FileError;
        else if (rc != CURLE_OK)
            end = CFetchEnd::InternetError;
    }
    if (end == CFetchEnd::FileError)
        error = f.fileError;
    else if (end == CFetchEnd::InternetError)
        error = errorBuffer[0] ? std::string(errorBuffer) : std::string(api->easy_strerror(rc));
    if (f.fd >= 0 && ::close(f.fd) != 0 && end == CFetchEnd::Done) {
        end = CFetchEnd::FileError;
        error = ErrnoText(path, errno);
    }
    api->easy_cleanup(curl);
    return end;
}

} // namespace

CDownloadTask::CDownloadTask(std::string url, std::string targetPath, ProxySettings proxy,
                             bool fetchSignature)
    : CWndTask(nullptr, kTaskMessage, false, "CatSyncDownload"), m_url(std::move(url)),
      m_targetPath(std::move(targetPath)), m_proxy(std::move(proxy)), m_fetchSignature(fetchSignature) {
    // Here on the creating thread: libcurl's global set-up is not for worker threads.
    InitCurlOnce();
}

CDownloadTask::~CDownloadTask() {
    Wait(); // Execute uses the members
}

void CDownloadTask::Execute() {
    m_completed = false;
    if (m_url.empty() || m_targetPath.empty())
        return;
    const std::string sigPath = m_targetPath + ".sig";
    ::unlink(m_targetPath.c_str());
    ::unlink(sigPath.c_str());
    const std::string shown = RedactUrl(m_url);
    switch (CheckDownloadUrl(m_url)) {
    case CUrlCheck::NotHttp:
        ZntTraceInN(1, "Protocol not supported for %s, must be HTTP", shown.c_str());
        return;
    case CUrlCheck::NothingAfterHost:
        ZntTraceInN(1, "Error opening URL %s", shown.c_str());
        MsgErr(CatSyncText(kStrDownloadUrlFailed).c_str(), true);
        return;
    case CUrlCheck::Accepted:
        break;
    }

    std::string error;
    switch (Fetch(*this, m_url, m_targetPath, m_proxy, true, error)) {
    case CFetchEnd::Done:
        break;
    case CFetchEnd::Aborted:
        return;
    case CFetchEnd::NoRequest:
        MsgErr(CatSyncText(kStrDownloadUrlFailed).c_str(), true);
        return;
    case CFetchEnd::FileError:
        ZntTraceInN(1, "CFileException while downloading %s", shown.c_str());
        MsgErr(error.substr(0, 1000).c_str(), true);
        return;
    case CFetchEnd::InternetError:
        ZntTraceInN(1, "CInternetException while downloading %s", shown.c_str());
        MsgErr(error.empty() ? CatSyncText(kStrDownloadUrlFailed).c_str() : error.substr(0, 1000).c_str(),
               true);
        return;
    }

    if (AbortSet())
        return;
    if (!m_fetchSignature) {
        m_completed = true;
        return;
    }
    // A signature that cannot be fetched leaves the setup unverified, which the
    // check before the start reports.
    std::string sigError;
    CFetchEnd sigEnd = Fetch(*this, m_url + ".sig", sigPath, m_proxy, false, sigError);
    if (sigEnd == CFetchEnd::FileError)
        ZntTraceInN(1, "CFileException while downloading %s", RedactUrl(m_url + ".sig").c_str());
    else if (sigEnd == CFetchEnd::InternetError)
        ZntTraceInN(1, "CInternetException while downloading %s", RedactUrl(m_url + ".sig").c_str());
    m_completed = sigEnd != CFetchEnd::Aborted && !AbortSet();
}
