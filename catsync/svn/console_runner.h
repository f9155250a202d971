#pragma once
// A console-program runner that captures what the child prints, forwards it to
// an optional listener, traces it line by line (mask 4) and waits for the end.

#include "support/console_io.h"

#include <string>
#include <string_view>

// Receives each chunk of a child's output (UTF-8, whole characters), on the
// thread that runs the command.
class COutputListener {
public:
    virtual ~COutputListener() = default;
    virtual void OnOutput(std::string_view text) = 0;
};

// What WaitForExit(true) calls between polls: process pending UI events, but
// drop commands, close and quit requests that arrive while the child runs.
// The GUI supplies it (see CQtMessagePump for Qt).
class CMessagePump {
public:
    virtual ~CMessagePump() = default;
    virtual void PumpMessages() = 0;
};

class CConsoleRunner : public CConsoleIO {
public:
    CConsoleRunner() = default;
    ~CConsoleRunner() override;

    // Polls every 100 ms (waking early on output) until the child has ended,
    // calling PumpMessages between polls when asked; then traces the exit code
    // with mask 1, terminates and releases the child and returns the code.
    unsigned long WaitForExit(bool pumpMessages);

    // Runs the message pump once when one is set; otherwise does nothing.
    void PumpMessages();

    // Everything the child printed since the current command started (for
    // SVNClient also the last error message).
    const std::string& CaptureBuffer() const { return m_capture; }

    // Receives each output chunk; not owned; null by default.
    COutputListener* listener = nullptr;
    // Used by WaitForExit(true); not owned; null pumps nothing.
    CMessagePump* messagePump = nullptr;

protected:
    void Output(const char* chars, unsigned long count) override;

    std::string m_capture;
};
