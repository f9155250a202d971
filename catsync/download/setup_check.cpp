#include "catsync/download/setup_check.h"

#include "platform/child_process.h"
#include "support/trace.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

// gpgv reads every argument that starts with "-" as an option; a path of the
// caller's cannot become one.
std::string AsPathArgument(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// Copies the whole open file from its start into gpgv's input; false when it
// could not be read (a gpgv that stopped reading ends the copy early).
bool FeedFile(int fd, int input) {
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!platform::WritePipeAll(input, buffer, static_cast<std::size_t>(n)))
            return true;
        offset += n;
    }
}

class CFileDescriptor {
  public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

} // namespace

bool VerifySetupSignature(int fd, const std::string& sigPath, const std::string& keyringPath,
                          const std::string& shownPath) {
    // gpgv takes a keyring name without "/" as one inside its home folder.
    std::string keyring = keyringPath.find('/') == std::string::npos ? "./" + keyringPath : keyringPath;
    platform::CChildProcess gpgv;
    std::string error;
    // "-": the signed data comes on gpgv's standard input, from our open file.
    if (!gpgv.Spawn({"gpgv", "--status-fd", "1", "--keyring", keyring, "--", AsPathArgument(sigPath), "-"},
                    {}, &error)) {
        ZntTraceInN(1, "Can not run gpgv: %s", error.c_str());
        return false;
    }
    bool fed = FeedFile(fd, gpgv.InputFd());
    gpgv.CloseInput();
    std::string output;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(gpgv.OutputFd(), buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    int exitCode = -1;
    while (!gpgv.HasEnded(&exitCode))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gpgv.Release();
    // All of: the whole file read, the exit code, and a good signature actually reported.
    bool good = fed && exitCode == 0 && output.find("[GNUPG:] GOODSIG ") != std::string::npos &&
                output.find("[GNUPG:] VALIDSIG ") != std::string::npos;
    if (!good)
        ZntTraceInN(1, "Signature check of %s failed: %s", shownPath.c_str(), output.c_str());
    return good;
}

bool StartSetup(int fd, const std::string& shownPath) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (::fchmod(fd, (st.st_mode & 07777) | S_IXUSR) != 0)
        return false;

    // The child runs the open file itself: a dup2 onto itself keeps the
    // descriptor open across the exec, and /proc/self/fd names it there (a
    // script's interpreter reads it under that name too).
    const std::string program = "/proc/self/fd/" + std::to_string(fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, fd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string argv0 = shownPath;
    char* argv[] = {argv0.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        ZntTraceInN(1, "Can not start %s: %s", shownPath.c_str(), std::strerror(rc));
        return false;
    }
    // CatSync does not wait for the setup; this thread only collects its exit
    // status so that no zombie is left. It touches nothing else.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool VerifyAndStartSetup(const std::string& filePath, const std::string& keyringPath) {
    CFileDescriptor file(::open(filePath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0) {
        ZntTraceInN(1, "Can not open %s: %s", filePath.c_str(), std::strerror(errno));
        return false;
    }
    if (!VerifySetupSignature(file.Get(), filePath + ".sig", keyringPath, filePath))
        return false;
    return StartSetup(file.Get(), filePath);
}
