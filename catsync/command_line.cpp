#include "catsync/command_line.h"

#include "catsync/user_context.h"
#include "catsync/version_number.h"
#include "support/trace.h"

#include <strings.h>

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The value behind a switch prefix, or nothing when the switch is not this one
// or carries no value.
bool ValueOf(const std::string& text, const char* prefix, std::string& value) {
    if (!StartsWith(text, prefix))
        return false;
    std::string rest = text.substr(std::char_traits<char>::length(prefix));
    if (rest.empty())
        return false;
    value = std::move(rest);
    return true;
}

} // namespace

void CCatSyncCommandLineInfo::Parse(const std::vector<std::string>& params) {
    for (const std::string& param : params) {
        // The hand-over of an elevated restart is read at start-up on its own.
        if (IsUserContextSwitch(param))
            continue;
        bool isSwitch = !param.empty() && (param[0] == '/' || param[0] == '-');
        if (isSwitch)
            ParseOwnSwitch(param.substr(1));
        // The framework sees every parameter too, for the automation switches.
        if (isSwitch)
            ParseFrameworkSwitch(param.substr(1));
    }
}

void CCatSyncCommandLineInfo::ParseOwnSwitch(const std::string& text) {
    std::string value;
    if (text == "A") {
        m_fullRun = true;
        ZntTraceIn0(1, "Line switch: full run");
    } else if (ValueOf(text, "C:", value)) {
        m_catalogPath = value;
        ZntTraceInN(1, "Line switch: catalog path = %s", m_catalogPath.c_str());
    } else if (ValueOf(text, "L:", value)) {
        m_langCode = value;
        ZntTraceInN(1, "Line switch: lang code = %s", m_langCode.c_str());
    } else if (ValueOf(text, "P:", value)) {
        m_callingPid = ParseDecimalPrefix(value);
        ZntTraceInN(1, "Line switch: parent PID = %08X", static_cast<unsigned>(m_callingPid));
    } else if (ValueOf(text, "PN:", value)) {
        m_callingName = value;
        ZntTraceInN(1, "Line switch: parent process name = %s", m_callingName.c_str());
    } else if (ValueOf(text, "PV:", value)) {
        m_callingRelease = value;
        ZntTraceInN(1, "Line switch: parent release = %s", m_callingRelease.c_str());
    } else if (ValueOf(text, "W:", value)) {
        m_callingWindow = ParseDecimalPrefix(value);
        ZntTraceInN(1, "Line switch: parent window = %08X", static_cast<unsigned>(m_callingWindow));
    } else {
        ZntTraceInN(1, "Unmanaged line switch: %s", text.c_str());
    }
}

void CCatSyncCommandLineInfo::ParseFrameworkSwitch(const std::string& text) {
    const char* t = text.c_str();
    if (strcasecmp(t, "Embedding") == 0)
        m_automation = Automation::Embedding;
    else if (strcasecmp(t, "Automation") == 0)
        m_automation = Automation::Automation;
    else if (strcasecmp(t, "Register") == 0 || strcasecmp(t, "Regserver") == 0)
        m_automation = Automation::Register;
    else if (strcasecmp(t, "Unregister") == 0 || strcasecmp(t, "Unregserver") == 0)
        m_automation = Automation::Unregister;
}

std::string JoinCommandLine(const std::vector<std::string>& params) {
    std::string line;
    for (const std::string& param : params) {
        if (!line.empty())
            line += ' ';
        line += param;
    }
    return line;
}
