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
#include <thread>

extern char** environ;

namespace {

// gpgv reads every argument that starts with "-" as an option; a path of the
// caller's cannot become one.
std::string AsPathArgument(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

} // namespace

bool VerifySetupSignature(const std::string& filePath, const std::string& sigPath,
                          const std::string& keyringPath) {
    // gpgv takes a keyring name without "/" as one inside its home folder.
    std::string keyring = keyringPath.find('/') == std::string::npos ? "./" + keyringPath : keyringPath;
    platform::CChildProcess gpgv;
    std::string error;
    if (!gpgv.Spawn({"gpgv", "--status-fd", "1", "--keyring", keyring, "--", AsPathArgument(sigPath),
                     AsPathArgument(filePath)},
                    {}, &error)) {
        ZntTraceInN(1, "Can not run gpgv: %s", error.c_str());
        return false;
    }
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
    // Both: the exit code, and a good signature actually reported.
    bool good = exitCode == 0 && output.find("[GNUPG:] GOODSIG ") != std::string::npos &&
                output.find("[GNUPG:] VALIDSIG ") != std::string::npos;
    if (!good)
        ZntTraceInN(1, "Signature check of %s failed: %s", filePath.c_str(), output.c_str());
    return good;
}

bool StartSetup(const std::string& filePath) {
    struct stat st {};
    if (::stat(filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (::chmod(filePath.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string argv0 = filePath.find('/') == std::string::npos ? "./" + filePath : filePath;
    char* argv[] = {argv0.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv0.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;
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
    if (!VerifySetupSignature(filePath, filePath + ".sig", keyringPath))
        return false;
    return StartSetup(filePath);
}
