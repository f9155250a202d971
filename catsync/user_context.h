#pragma once
// The elevated restart keeps the invoking user's context. pkexec gives the
// elevated instance a fixed small environment, root's home and PKEXEC_UID; the
// first instance passes what the user's own CatSync uses as switches of the
// restart, and the elevated instance takes them only after checking that
// they belong to that user. Everything else it would write to a home folder
// goes into a folder private to the run, removed at its end.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The switches of the hand-over (behind "/" or "-"), each with its value.
inline constexpr const char* kSwitchUserSettings = "US:"; // the settings file
inline constexpr const char* kSwitchUserStore = "UM:";    // the machine store
inline constexpr const char* kSwitchUserTrace = "UT:";    // the trace (state) folder
inline constexpr const char* kSwitchCallingMark = "PS:";  // the calling program's start mark

// What the first instance passes on.
struct CUserContext {
    std::string settingsFile;
    std::string machineStore;
    std::string traceFolder;
    std::optional<unsigned long long> callingMark;
};

// The context of this (not elevated) instance, paths made absolute.
CUserContext CurrentUserContext(const std::string& machineStore,
                                std::optional<unsigned long long> callingMark);
// The switches that carry it.
std::vector<std::string> UserContextSwitches(const CUserContext& context);
// The hand-over switches among the parameters; others are left alone.
CUserContext ParseUserContext(const std::vector<std::string>& params);
// Whether a parameter is a hand-over switch (the parser skips these).
bool IsUserContextSwitch(const std::string& param);

// The user who asked for the elevated run, from PKEXEC_UID and the password
// database (never from HOME or USER, which pkexec sets for the target user).
struct CInvokingUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};
// nullopt when this process was not started through pkexec.
std::optional<CInvokingUser> PkexecInvokingUser();

// Makes this process work in the user's context: the settings file and its
// key, the trace folder and the machine store as passed on (each only when
// it is the user's own; otherwise the user's default under the home folder
// from the password database, or none), and HOME pointing at `privateHome`,
// so that nothing lands in root's home. Sets the environment this process's
// own modules read (APPDATA, XDG_STATE_HOME, VORLAN_MACHINE_STORE, HOME).
// Returns the machine store to use.
std::string ApplyUserContext(const CUserContext& context, const CInvokingUser& user,
                             const std::string& privateHome);

// While it lives, files are opened and made with the invoking user's rights
// (effective user and group), so that an elevated run neither reads what
// the user could not nor leaves files of root's in the user's folders. Does
// nothing unless this process runs as root for another user.
class CAsInvokingUser {
  public:
    CAsInvokingUser();
    ~CAsInvokingUser();
    CAsInvokingUser(const CAsInvokingUser&) = delete;
    CAsInvokingUser& operator=(const CAsInvokingUser&) = delete;

  private:
    bool m_switched = false;
};
