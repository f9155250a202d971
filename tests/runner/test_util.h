#pragma once
// Small helpers shared by the runner tests.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace runner_test {

// Polls `done` every 10 ms for at most `ms` milliseconds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Reads the process id a helper wrote, waiting for the file to appear.
inline pid_t ReadPidFile(const std::string& path) {
    pid_t pid = 0;
    WaitUntil([&] {
        pid = static_cast<pid_t>(std::atoi(ReadFile(path).c_str()));
        return pid > 0;
    });
    return pid;
}

// A temporary folder removed with its contents at the end of the test.
class CTempDir {
public:
    CTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "runner-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~CTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Kills a leftover helper process when a test ends early.
class CKillOnExit {
public:
    explicit CKillOnExit(pid_t pid = 0) : m_pid(pid) {}
    ~CKillOnExit() {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
    }
    void Set(pid_t pid) { m_pid = pid; }

private:
    pid_t m_pid;
};

} // namespace runner_test
