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
