#pragma once
// Starts drivesim as a child process and reads the device path it prints;
// stops it again when the object goes. For tests, the benchmark and the demo.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace drivesim {

class CDriveSimProcess {
public:
    CDriveSimProcess(const std::string& program, const std::vector<std::string>& arguments)
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        // A test that dies must not leave its drive behind.
        std::vector<std::string> args{program, "--exit-with-parent"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            throw std::runtime_error("cannot start " + program);
        }
        m_device = ReadLine(fds[0]);
        close(fds[0]);
        if (m_device.empty()) {
            Stop();
            throw std::runtime_error("drivesim printed no device");
        }
    }

    ~CDriveSimProcess() { Stop(); }
    CDriveSimProcess(const CDriveSimProcess&) = delete;
    CDriveSimProcess& operator=(const CDriveSimProcess&) = delete;

    const std::string& Device() const { return m_device; }
    pid_t Pid() const { return m_pid; }

    // SIGTERM, up to 2 s to end, then SIGKILL. Gives the exit status.
    int Stop()
    {
        if (m_pid <= 0)
            return m_status;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_pid = -1;
                return m_status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
        m_pid = -1;
        return m_status;
    }

    // Whether the process ends on its own within `timeoutMs`.
    bool WaitForExit(int timeoutMs)
    {
        for (int waited = 0;; waited += 10) {
            if (m_pid <= 0)
                return true;
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            if (waited >= timeoutMs)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    static std::string ReadLine(int fd)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fd, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        return {};
    }

    pid_t m_pid = -1;
    int m_status = 0;
    std::string m_device;
};

} // namespace drivesim
