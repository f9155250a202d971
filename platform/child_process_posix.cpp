#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

struct SpawnResources {
    int outPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    ~SpawnResources() {
        for (int* fd : {&outPipe[0], &outPipe[1], &inPipe[0], &inPipe[1]})
            CloseFd(*fd);
    }
};

void SetError(std::string* error, const std::string& what, int code) {
    if (error)
        *error = what + ": " + std::strerror(code);
}

} // namespace

CChildProcess::~CChildProcess() {
    if (Held()) {
        if (!HasEnded())
            KillGroup(SIGKILL);
        Release();
    }
    CloseOutput();
    CloseInput();
}

bool CChildProcess::Spawn(const std::vector<std::string>& argv, const ChildSpawnOptions& options,
                          std::string* error) {
    if (Held()) {
        if (error)
            *error = "a child is still held";
        return false;
    }
    if (argv.empty() || argv[0].empty()) {
        if (error)
            *error = "no program given";
        return false;
    }
    SpawnResources res;
    // Every descriptor is close-on-exec from birth, so a spawn on another
    // thread cannot inherit these ends by accident.
    if (::pipe2(res.outPipe, O_CLOEXEC) != 0 || ::pipe2(res.inPipe, O_CLOEXEC) != 0) {
        SetError(error, "cannot create pipes", errno);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, res.inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, res.outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, res.outPipe[1], STDERR_FILENO);
    // Whatever else the parent holds without close-on-exec stays out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());

    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    // A parent that ignores SIGPIPE (or blocks signals in this thread) must not
    // hand that on: the child gets the default dispositions.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // A relative program path names a file from the caller's folder, not from
    // the folder the child starts in.
    std::string program = argv[0];
    if (!options.workingFolder.empty() && program.front() != '/' && program.find('/') != std::string::npos) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            program = std::string(cwd) + "/" + program;
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<char*> envs;
    char** envp = environ;
    if (options.environment) {
        envs.reserve(options.environment->size() + 1);
        for (const auto& e : *options.environment)
            envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        envp = envs.data();
    }

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        SetError(error, "cannot start " + argv[0], rc);
        return false;
    }

    m_pid = pid;
    m_ended = false;
    m_exitCode = 0;
    CloseFd(m_outFd);
    CloseFd(m_inFd);
    m_outFd = res.outPipe[0];
    m_inFd = res.inPipe[1];
    res.outPipe[0] = -1;
    res.inPipe[1] = -1;
    // The child-side ends close with `res`: from now on only the child (and
    // what it starts) holds them, so the output pipe ends when they are gone.
    return true;
}

void CChildProcess::SetOutputNonBlocking(bool on) {
    if (m_outFd < 0)
        return;
    int flags = ::fcntl(m_outFd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_outFd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

void CChildProcess::CloseInput() { CloseFd(m_inFd); }
void CChildProcess::CloseOutput() { CloseFd(m_outFd); }

int CChildProcess::ReleaseOutputFd() {
    int fd = m_outFd;
    m_outFd = -1;
    return fd;
}

int CChildProcess::ReleaseInputFd() {
    int fd = m_inFd;
    m_inFd = -1;
    return fd;
}

bool CChildProcess::HasEnded(int* exitCode) {
    if (!Held())
        return false;
    if (!m_ended) {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        int rc;
        do {
            rc = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            // Somebody else reaped it (ECHILD); it has ended without a code we can know.
            m_ended = true;
            m_exitCode = 255;
        } else if (info.si_pid == m_pid) {
            m_ended = true;
            m_exitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
        }
    }
    if (m_ended && exitCode)
        *exitCode = m_exitCode;
    return m_ended;
}

bool CChildProcess::KillGroup(int signal) {
    if (!Held())
        return false;
    // The child is the group's leader; as long as it is not reaped its id
    // names this group and no other.
    if (::kill(-m_pid, signal) == 0)
        return true;
    return errno == ESRCH;
}

void CChildProcess::Release() {
    if (!Held())
        return;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

namespace {

// Runs a write with SIGPIPE blocked in this thread; a SIGPIPE the write raised
// is taken back, so a gone reader shows as EPIPE only.
template <typename F> auto WithoutSigPipe(F&& write) {
    sigset_t pipeSet;
    sigset_t oldMask;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pendingBefore;
    sigemptyset(&pendingBefore);
    sigpending(&pendingBefore);
    bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
    bool brokenPipe = false;
    auto result = write(brokenPipe);
    if (brokenPipe && !wasPending) {
        timespec zero{0, 0};
        while (::sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    return result;
}

} // namespace

long WritePipeSome(int fd, const void* data, std::size_t size) {
    if (fd < 0)
        return -1;
    if (size == 0)
        return WritePipeAll(fd, data, 0) ? 0 : -1;
    return WithoutSigPipe([&](bool& brokenPipe) -> long {
        for (;;) {
            ssize_t n = ::write(fd, data, size);
            if (n >= 0)
                return static_cast<long>(n);
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            brokenPipe = errno == EPIPE;
            return -1;
        }
    });
}

bool WritePipeAll(int fd, const void* data, std::size_t size) {
    if (fd < 0)
        return false;
    if (size == 0) {
        // A zero-length write on a pipe succeeds even without a reader; the
        // error condition of the write end tells whether the reader is gone.
        pollfd p{fd, POLLOUT, 0};
        int rc;
        do {
            rc = ::poll(&p, 1, 0);
        } while (rc < 0 && errno == EINTR);
        return rc >= 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
    }

    return WithoutSigPipe([&](bool& brokenPipe) {
        const char* p = static_cast<const char*>(data);
        std::size_t left = size;
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n > 0) {
                p += n;
                left -= static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd pf{fd, POLLOUT, 0};
                ::poll(&pf, 1, -1);
                continue;
            }
            brokenPipe = n < 0 && errno == EPIPE;
            return false;
        }
        return true;
    });
}

} // namespace platform
