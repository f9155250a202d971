#include "support/console_io.h"

#include "support/utf8.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadSize = 4096;
// Output read in one ProcessRunning call before the caller gets control back,
// so a child that writes without pause cannot starve a pumping caller.
constexpr std::size_t kReadBudget = 1 << 20;

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

} // namespace

CConsoleIO::CConsoleIO() = default;

CConsoleIO::~CConsoleIO() { TerminateProcess(); }

bool CConsoleIO::RunRedirectedProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    if (m_child.Held())
        return false;
    platform::ChildSpawnOptions spawnOptions;
    spawnOptions.workingFolder = options.workingFolder;
    if (!m_child.Spawn(argv, spawnOptions))
        return false;
    m_child.SetOutputNonBlocking(true);
    int in = m_child.InputFd();
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
    m_pidFd = OpenPidFd(m_child.Pid());
    m_running = true;
    m_inputOpen = true;
    m_exitCode = 0;
    m_partial.clear();
    m_pendingInput = options.input;
    FeedInput();
    return true;
}

void CConsoleIO::FeedInput() {
    while (m_inputOpen) {
        if (m_pendingInput.empty()) {
            char buffer[1024];
            unsigned long count = sizeof buffer;
            if (!Input(buffer, &count)) {
                m_child.CloseInput();
                m_inputOpen = false;
                return;
            }
            if (count == 0)
                return;
            m_pendingInput.assign(buffer, count > sizeof buffer ? sizeof buffer : count);
        }
        long n = platform::WritePipeSome(m_child.InputFd(), m_pendingInput.data(), m_pendingInput.size());
        if (n < 0) {
            // The child no longer reads its input: nothing more to send.
            m_pendingInput.clear();
            m_child.CloseInput();
            m_inputOpen = false;
            return;
        }
        m_pendingInput.erase(0, static_cast<std::size_t>(n));
        if (!m_pendingInput.empty())
            return; // the pipe is full; go on at the next call
    }
}

void CConsoleIO::ReadAvailable() {
    int fd = m_child.OutputFd();
    if (fd < 0)
        return;
    char buffer[kReadSize];
    std::size_t budget = kReadBudget;
    while (budget > 0) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            Deliver(buffer, static_cast<std::size_t>(n), false);
            budget -= std::min(budget, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of data (every writer has gone) or a broken pipe.
        m_child.CloseOutput();
        Deliver(nullptr, 0, true);
        return;
    }
}

void CConsoleIO::Deliver(const char* data, std::size_t size, bool final) {
    if (size > 0)
        m_partial.append(data, size);
    std::size_t keep = final ? 0 : support::IncompleteUtf8Tail(m_partial);
    std::size_t give = m_partial.size() - keep;
    if (give == 0)
        return;
    std::string chunk = m_partial.substr(0, give);
    m_partial.erase(0, give);
    Output(chunk.data(), static_cast<unsigned long>(chunk.size()));
}

bool CConsoleIO::ProcessRunning() {
    if (!m_running)
        return false;
    FeedInput();
    ReadAvailable();
    int code = 0;
    if (!m_child.HasEnded(&code))
        return true;

    // The child has gone, so all it wrote is in the pipe now. Read exactly what
    // is there: a process it left behind may hold the pipe open and go on writing.
    int fd = m_child.OutputFd();
    if (fd >= 0) {
        int available = 0;
        if (::ioctl(fd, FIONREAD, &available) != 0)
            available = 0;
        char buffer[kReadSize];
        while (available > 0) {
            ssize_t n = ::read(fd, buffer, std::min<std::size_t>(sizeof buffer, static_cast<std::size_t>(available)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            Deliver(buffer, static_cast<std::size_t>(n), false);
            available -= static_cast<int>(n);
        }
    }
    Deliver(nullptr, 0, true);
    m_exitCode = static_cast<unsigned long>(code);
    m_running = false;
    return false;
}

void CConsoleIO::WaitForActivity(int timeoutMs) {
    pollfd fds[3];
    nfds_t count = 0;
    if (m_running && m_child.OutputFd() >= 0)
        fds[count++] = pollfd{m_child.OutputFd(), POLLIN, 0};
    if (m_running && m_pidFd >= 0)
        fds[count++] = pollfd{m_pidFd, POLLIN, 0};
    if (m_running && !m_pendingInput.empty() && m_child.InputFd() >= 0)
        fds[count++] = pollfd{m_child.InputFd(), POLLOUT, 0};
    if (count == 0) {
        ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return;
    }
    ::poll(fds, count, timeoutMs);
}

void CConsoleIO::TerminateProcess() {
    if (m_child.Held()) {
        if (!m_child.HasEnded())
            m_child.KillGroup(SIGKILL);
        m_child.Release();
    }
    m_child.CloseInput();
    m_child.CloseOutput();
    if (m_pidFd >= 0) {
        ::close(m_pidFd);
        m_pidFd = -1;
    }
    m_running = false;
    m_inputOpen = false;
    m_pendingInput.clear();
    m_partial.clear();
}

void CConsoleIO::Output(const char*, unsigned long) {}

bool CConsoleIO::Input(char*, unsigned long*) { return false; }
