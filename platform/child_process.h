#pragma once
// The one way the suite starts a console child: an argument vector (never a
// shell), the child in a process group of its own (the group is the "job" that
// is killed as a whole), its standard output and standard error on one pipe in
// write order, and a pipe for its standard input. Every other descriptor of the
// parent is closed in the child.

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct ChildSpawnOptions {
    // Folder the child starts in; empty: the parent's current folder. A
    // relative program path still names the program from the parent's folder.
    std::string workingFolder;
    // The child's whole environment as "NAME=value" entries; nullopt: the parent's.
    std::optional<std::vector<std::string>> environment;
};

// One child process. Not copyable; one thread drives it (the pipe descriptors
// may be handed to other threads for reading and writing).
class CChildProcess {
public:
    CChildProcess() = default;
    // Kills the group of a child that still runs, then reaps it and closes the
    // pipe ends still held.
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts argv[0] with the arguments argv (argv[0] is also the child's own
    // argv[0]). A program name without "/" is looked up in PATH. Returns false,
    // with a reason in `error` when given, when the program could not be
    // started; nothing is then held. Fails while a child is held.
    bool Spawn(const std::vector<std::string>& argv, const ChildSpawnOptions& options = {},
               std::string* error = nullptr);

    // Whether a child is held (started and not yet released).
    bool Held() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Parent's read end of the output pipe (stdout and stderr), -1 when closed.
    // Close-on-exec; blocking unless SetOutputNonBlocking was called.
    int OutputFd() const { return m_outFd; }
    // Parent's write end of the child's standard input, -1 when closed.
    int InputFd() const { return m_inFd; }
    void SetOutputNonBlocking(bool on);
    // Closing the input end gives the child end-of-file on its standard input.
    void CloseInput();
    void CloseOutput();
    // Hands the descriptor over to the caller, who then closes it; -1 when none.
    int ReleaseOutputFd();
    int ReleaseInputFd();

    // Non-blocking: true once the child itself has ended, with its exit code in
    // `exitCode` (a child killed by a signal gives 128 + the signal number).
    // The ended child is kept as a zombie until Release, so that its process
    // id, and with it the group id, cannot be reused meanwhile.
    bool HasEnded(int* exitCode = nullptr);

    // Sends the signal to every process still in the child's group; true when
    // it reached at least one process or none was left.
    bool KillGroup(int signal);

    // Reaps the child (waiting for it when it still runs, so kill it first)
    // and forgets it. The pipe ends stay with the object until closed.
    void Release();

private:
    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_inFd = -1;
    bool m_ended = false;
    int m_exitCode = 0;
};

// Writes all bytes to a pipe, retrying on interruption and short writes. A
// reader that has gone away gives false, never SIGPIPE. A zero-length write
// succeeds only while the pipe still has a reader, so it can serve as a probe.
bool WritePipeAll(int fd, const void* data, std::size_t size);

// Writes what fits now to a pipe whose descriptor is non-blocking: the number
// of bytes written (0 when it is full), or -1 when the reader is gone or the
// write failed. Never raises SIGPIPE.
long WritePipeSome(int fd, const void* data, std::size_t size);

} // namespace platform
