#include "catsync/process_check.h"

#include "catsync/version_number.h"
#include "platform/environment.h"
#include "platform/machine_store.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

CProcessState QueryProcessState(pid_t pid) {
    if (pid <= 0)
        return CProcessState::Gone;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line))
        return CProcessState::Gone;
    // "pid (name) S ...": the name may hold blanks and parentheses, the state
    // follows the last ")".
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return CProcessState::Gone;
    char state = line[close + 2];
    if (state == 'Z' || state == 'X' || state == 'x')
        return CProcessState::Ended;
    return CProcessState::Running;
}

std::optional<uid_t> ProcessOwner(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

uid_t InvokingUserId() {
    if (::geteuid() == 0) {
        if (auto text = platform::GetEnvLimited("PKEXEC_UID", 20); text && !text->empty()) {
            int uid = ParseDecimalPrefix(*text);
            if (uid >= 0)
                return static_cast<uid_t>(uid);
        }
    }
    return ::getuid();
}

bool IsUserAdmin() {
    return ::geteuid() == 0;
}

bool ElevationRequired(bool isAdmin, const std::string& catalogPath, const platform::MachineStore& store) {
    if (isAdmin)
        return false;
    bool catalogWritable = ::faccessat(AT_FDCWD, catalogPath.c_str(), W_OK, AT_EACCESS) == 0;
    return !catalogWritable || !store.Writable();
}
