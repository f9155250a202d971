#include "catsync/user_context.h"

#include "catsync/settings.h"
#include "platform/environment.h"
#include "platform/user_folders.h"
#include "support/trace.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    std::string out = path;
    if (char* cwd = ::getcwd(nullptr, 0)) {
        out = std::string(cwd) + "/" + path;
        std::free(cwd);
    }
    return out;
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A folder (not a link) of this user's.
bool UsersFolder(const std::string& path, uid_t uid) {
    struct stat st {};
    return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == uid;
}

// A settings file of this user's: in a folder of the user's, and, when it
// exists, a regular file (not a link) of the user's.
bool UsersSettingsFile(const std::string& path, uid_t uid) {
    if (path.empty() || path[0] != '/' || !UsersFolder(FolderOf(path), uid))
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return true;
    return S_ISREG(st.st_mode) && st.st_uid == uid;
}

// The machine store: an existing regular file (not a link) of root's or of
// this user's; a file of anyone else could make the elevated run record its
// release where it does not belong.
bool UsableStore(const std::string& path, uid_t uid) {
    struct stat st {};
    return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_uid == 0 || st.st_uid == uid);
}

bool ValueOf(const std::string& param, const char* name, std::string& value) {
    if (param.size() < 2 || (param[0] != '/' && param[0] != '-'))
        return false;
    std::string text = param.substr(1);
    std::string prefix(name);
    if (text.compare(0, prefix.size(), prefix) != 0 || text.size() == prefix.size())
        return false;
    value = text.substr(prefix.size());
    return true;
}

} // namespace

CUserContext CurrentUserContext(const std::string& machineStore,
                                std::optional<unsigned long long> callingMark) {
    CUserContext context;
    context.settingsFile = Absolute(CatSyncSettingsPath());
    context.machineStore = Absolute(machineStore);
    context.traceFolder = Absolute(platform::UserStateFolder());
    context.callingMark = callingMark;
    return context;
}

std::vector<std::string> UserContextSwitches(const CUserContext& context) {
    std::vector<std::string> out;
    auto add = [&](const char* name, const std::string& value) {
        if (!value.empty())
            out.push_back("/" + std::string(name) + value);
    };
    add(kSwitchUserSettings, context.settingsFile);
    add(kSwitchUserStore, context.machineStore);
    add(kSwitchUserTrace, context.traceFolder);
    if (context.callingMark)
        add(kSwitchCallingMark, std::to_string(*context.callingMark));
    return out;
}

CUserContext ParseUserContext(const std::vector<std::string>& params) {
    CUserContext context;
    std::string value;
    for (const std::string& param : params) {
        if (ValueOf(param, kSwitchUserSettings, value))
            context.settingsFile = value;
        else if (ValueOf(param, kSwitchUserStore, value))
            context.machineStore = value;
        else if (ValueOf(param, kSwitchUserTrace, value))
            context.traceFolder = value;
        else if (ValueOf(param, kSwitchCallingMark, value)) {
            char* end = nullptr;
            unsigned long long mark = std::strtoull(value.c_str(), &end, 10);
            if (end && *end == '\0')
                context.callingMark = mark;
        }
    }
    return context;
}

bool IsUserContextSwitch(const std::string& param) {
    std::string value;
    for (const char* name : {kSwitchUserSettings, kSwitchUserStore, kSwitchUserTrace, kSwitchCallingMark})
        if (ValueOf(param, name, value))
            return true;
    return false;
}

std::optional<CInvokingUser> PkexecInvokingUser() {
    auto text = platform::GetEnvLimited("PKEXEC_UID", 20);
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    unsigned long uid = std::strtoul(text->c_str(), &end, 10);
    if (!end || *end != '\0')
        return std::nullopt;
    const passwd* pw = ::getpwuid(static_cast<uid_t>(uid));
    if (!pw)
        return std::nullopt;
    return CInvokingUser{pw->pw_uid, pw->pw_gid, pw->pw_dir ? pw->pw_dir : ""};
}

std::string ApplyUserContext(const CUserContext& context, const CInvokingUser& user,
                             const std::string& privateHome) {
    const std::string home = user.home;
    std::string settings = context.settingsFile;
    if (!UsersSettingsFile(settings, user.uid))
        settings = home.empty() ? std::string() : home + "/.config/CatSync.ini";
    if (!UsersSettingsFile(settings, user.uid))
        settings = privateHome + "/CatSync.ini"; // none of the user's: a first run that keeps nothing
    std::string trace = context.traceFolder;
    if (!UsersFolder(trace, user.uid))
        trace = home.empty() ? std::string() : home + "/.local/state";
    if (!UsersFolder(trace, user.uid))
        trace = privateHome + "/state";
    std::string store = context.machineStore;
    if (!UsableStore(store, user.uid))
        store = "/etc/vorlan/machine.ini";

    ::setenv("APPDATA", FolderOf(settings).c_str(), 1);
    ::unsetenv("HOMEDRIVE");
    ::unsetenv("HOMEPATH");
    ::setenv("XDG_STATE_HOME", trace.c_str(), 1);
    ::setenv("VORLAN_MACHINE_STORE", store.c_str(), 1);
    if (!privateHome.empty())
        ::setenv("HOME", privateHome.c_str(), 1);
    return store;
}

CAsInvokingUser::CAsInvokingUser() {
    if (::geteuid() != 0)
        return;
    auto user = PkexecInvokingUser();
    if (!user || user->uid == 0)
        return;
    // The group first: once the user is no longer root, it could not be changed.
    if (::setegid(user->gid) != 0)
        return;
    if (::seteuid(user->uid) != 0) {
        (void)::setegid(0);
        return;
    }
    m_switched = true;
}

CAsInvokingUser::~CAsInvokingUser() {
    if (!m_switched)
        return;
    if (::seteuid(0) != 0 || ::setegid(0) != 0)
        std::abort(); // never go on with half the rights of the wrong user
}
