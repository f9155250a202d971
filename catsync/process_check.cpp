#include "catsync/process_check.h"

#include "catsync/version_number.h"
#include "platform/environment.h"
#include "platform/machine_store.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The fields of /proc/<pid>/stat behind the name: "pid (name) S ...", where
// the name may hold blanks and parentheses, so the state follows the last ")".
// Field 3 (the state) comes first. Empty when there is no such process.
std::vector<std::string> StatFields(pid_t pid) {
    if (pid <= 0)
        return {};
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line))
        return {};
    auto close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

constexpr std::size_t kStateField = 0;      // field 3
constexpr std::size_t kStartTimeField = 19; // field 22

} // namespace

CProcessState QueryProcessState(pid_t pid) {
    std::vector<std::string> fields = StatFields(pid);
    if (fields.size() <= kStateField || fields[kStateField].empty())
        return CProcessState::Gone;
    char state = fields[kStateField][0];
    if (state == 'Z' || state == 'X' || state == 'x')
        return CProcessState::Ended;
    return CProcessState::Running;
}

std::optional<unsigned long long> ProcessStartMark(pid_t pid) {
    std::vector<std::string> fields = StatFields(pid);
    if (fields.size() <= kStartTimeField)
        return std::nullopt;
    try {
        return std::stoull(fields[kStartTimeField]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

CProcessState QueryProcessState(pid_t pid, std::optional<unsigned long long> startMark) {
    CProcessState state = QueryProcessState(pid);
    if (state == CProcessState::Gone)
        return state;
    if (!startMark || ProcessStartMark(pid) != startMark)
        return CProcessState::Ended;
    return state;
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
