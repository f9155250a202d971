#include "catsync/automation.h"

#include "platform/environment.h"
#include "platform/user_folders.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The bus daemon splits Exec like a shell: single quotes keep the path whole.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ServiceText(const std::string& programPath) {
    return std::string("[D-BUS Service]\nName=") + kCatSyncBusName + "\nExec=" + Quote(programPath) +
           " /Automation\n";
}

} // namespace

std::string AutomationServiceFile() {
    std::string data;
    if (auto xdg = platform::GetEnvLimited("XDG_DATA_HOME", 4095); xdg && !xdg->empty())
        data = *xdg;
    else if (auto home = platform::UserHomeFolder(); !home.empty())
        data = home + "/.local/share";
    else
        return {};
    return data + "/dbus-1/services/" + kCatSyncBusName + ".service";
}

bool RegisterAutomation(const std::string& programPath) {
    std::string path = AutomationServiceFile();
    if (path.empty())
        return false;
    std::string wanted = ServiceText(programPath);
    {
        std::ifstream in(path);
        std::stringstream current;
        current << in.rdbuf();
        if (in && current.str() == wanted)
            return true;
    }
    if (!platform::MakeFolders(path.substr(0, path.rfind('/'))))
        return false;
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << wanted;
        if (!out.flush())
            return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool UnregisterAutomation() {
    std::string path = AutomationServiceFile();
    return !path.empty() && (::unlink(path.c_str()) == 0 || ::access(path.c_str(), F_OK) != 0);
}
