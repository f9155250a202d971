#include "catsync/svn/console_runner.h"

#include "support/trace.h"

CConsoleRunner::~CConsoleRunner() = default;

void CConsoleRunner::Output(const char* chars, unsigned long count) {
    std::string_view chunk(chars, count);

    if (ZntIsLevelActive(4)) {
        // Lines for the trace are assembled per chunk only: a line that
        // arrives in two chunks gives two trace entries.
        std::string line;
        for (char c : chunk) {
            if (c == '\n') {
                ZntTraceIn0(4, line.c_str());
                line.clear();
            } else if (c != '\r') {
                line.push_back(c);
            }
        }
        if (!line.empty())
            ZntTraceIn0(4, line.c_str());
    }

    if (listener)
        listener->OnOutput(chunk);

    m_capture.append(chunk);
}

void CConsoleRunner::PumpMessages() {
    if (messagePump)
        messagePump->PumpMessages();
}

unsigned long CConsoleRunner::WaitForExit(bool pumpMessages) {
    while (ProcessRunning()) {
        if (pumpMessages)
            PumpMessages();
        WaitForActivity(100);
    }
    unsigned long code = GetExitCode();
    ZntTraceInN(1, "Command exit code: %d", static_cast<int>(code));
    TerminateProcess();
    return code;
}
