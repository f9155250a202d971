#pragma once
// CConsoleIO runs one console program as a child with its standard output and
// standard error captured on one pipe. All work happens on the thread that
// calls it: ProcessRunning hands every chunk that has arrived to Output and
// feeds the child's standard input from Input. Nothing goes through a shell.

#include "platform/child_process.h"

#include <string>
#include <vector>

class CConsoleIO {
public:
    struct RunOptions {
        // Folder the child starts in; empty: the current folder.
        std::string workingFolder;
        // Bytes written to the child's standard input before Input is asked for more.
        std::string input;
    };

    CConsoleIO();
    virtual ~CConsoleIO();
    CConsoleIO(const CConsoleIO&) = delete;
    CConsoleIO& operator=(const CConsoleIO&) = delete;

    // Starts argv[0] (looked up in PATH when it holds no "/") with the
    // arguments argv. True when the child was started. False while a child is
    // still held (call TerminateProcess after every run).
    bool RunRedirectedProcess(const std::vector<std::string>& argv, const RunOptions& options);
    bool RunRedirectedProcess(const std::vector<std::string>& argv) { return RunRedirectedProcess(argv, RunOptions{}); }

    // True while the child runs. Delivers the output that has arrived; the
    // first false comes only after every chunk the child wrote reached Output.
    bool ProcessRunning();

    // Blocks for at most timeoutMs, returning early when output arrives or the
    // child ends. Lets a polling caller react at once instead of sleeping.
    void WaitForActivity(int timeoutMs);

    // The child's exit code once it has ended (128 + signal number when a
    // signal ended it); 0 before.
    unsigned long GetExitCode() const { return m_exitCode; }

    // Ends the child (and what it started) if it still runs, and releases it.
    void TerminateProcess();

protected:
    // Called from ProcessRunning, on its caller's thread, with one chunk of
    // the child's output: UTF-8 text cut at character boundaries
    // (a multi-byte character split between two reads is held back until it is
    // whole). Default: does nothing.
    virtual void Output(const char* chars, unsigned long count);
    // Asked for more standard input once RunOptions::input is written: fill
    // up to *count bytes (*count holds the room on entry), set *count (0 for
    // nothing yet) and return true, or
    // return false to close the child's input. Default: false, so the child
    // reads end-of-file.
    virtual bool Input(char* buffer, unsigned long* count);

private:
    void ReadAvailable();
    void Deliver(const char* data, std::size_t size, bool final);
    void FeedInput();

    platform::CChildProcess m_child;
    int m_pidFd = -1;
    bool m_running = false;
    bool m_inputOpen = false;
    unsigned long m_exitCode = 0;
    std::string m_pendingInput;
    std::string m_partial; // an unfinished UTF-8 sequence from the last read
};
