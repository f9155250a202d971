#pragma once
// CatSync's command line: its own switches (/A, /C:, /L:, /P:, /PN:, /PV:, /W:,
// also with "-") and the automation switches of the application framework.

#include <cstdint>
#include <string>
#include <vector>

class CCatSyncCommandLineInfo {
  public:
    enum class Automation { None, Embedding, Automation, Register, Unregister };

    bool m_fullRun = false;
    std::int32_t m_callingPid = -1; // -1: no calling program
    std::string m_catalogPath;
    std::string m_langCode;
    std::string m_callingName;
    std::string m_callingRelease;
    std::int64_t m_callingWindow = 0; // 0: no window known
    Automation m_automation = Automation::None;

    // Parses the parameters behind the program name, tracing each switch.
    void Parse(const std::vector<std::string>& params);

  private:
    void ParseOwnSwitch(const std::string& text);
    void ParseFrameworkSwitch(const std::string& text);
};

// The parameters joined with blanks, as the trace shows the command line.
std::string JoinCommandLine(const std::vector<std::string>& params);
