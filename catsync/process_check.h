#pragma once
// What CatSync needs to know about other processes: whether the calling
// program still runs, who owns it, who invoked CatSync, and whether this
// process has the rights an update needs.

#include <optional>
#include <string>
#include <sys/types.h>

namespace platform {
class MachineStore;
}

enum class CProcessState {
    Gone,  // no such process (or it cannot be looked at): taken as ended
    Ended, // it has ended and waits to be reaped
    Running,
};

CProcessState QueryProcessState(pid_t pid);

// When the process was started (clock ticks after boot): with the process id it
// names one process, where the id alone may name a later one that reused it.
// nullopt when there is no such process.
std::optional<unsigned long long> ProcessStartMark(pid_t pid);

// The state of the process that `pid` and `startMark` name: a process with
// that id but another start (or any, when no mark was taken) is not that one,
// and counts as ended.
CProcessState QueryProcessState(pid_t pid, std::optional<unsigned long long> startMark);

// The owner of /proc/<pid>; nullopt when the process cannot be looked at.
std::optional<uid_t> ProcessOwner(pid_t pid);

// The user who started CatSync: the user behind pkexec when it restarted us
// as root, else the real user.
uid_t InvokingUserId();

// The user is an administrator when the effective user id is 0.
bool IsUserAdmin();

// Elevation is needed when the user is no administrator and cannot write the
// Catalog folder or the machine store.
bool ElevationRequired(bool isAdmin, const std::string& catalogPath, const platform::MachineStore& store);
