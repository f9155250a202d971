#include "user_folders.h"

#include "environment.h"

#include <cerrno>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
constexpr std::size_t kEnvLimit = 259;

// A variable that is set but empty counts as unset: an empty folder would put
// the file at the root of the file system.
std::optional<std::string> NonEmpty(const char* name, std::size_t limit) {
    auto value = GetEnvLimited(name, limit);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}
} // namespace

std::string UserHomeFolder() {
    if (auto home = GetEnvLimited("HOME", 4095); home && !home->empty())
        return *home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

std::string UserSettingsPath(std::string_view fileName) {
    std::string name(fileName);
    if (auto appdata = NonEmpty("APPDATA", kEnvLimit))
        return WithSlash(*appdata) + name;
    auto drive = NonEmpty("HOMEDRIVE", kEnvLimit);
    auto path = NonEmpty("HOMEPATH", kEnvLimit);
    if (drive && path)
        return WithSlash(*drive + *path) + name;
    if (auto xdg = NonEmpty("XDG_CONFIG_HOME", kEnvLimit))
        return WithSlash(*xdg) + name;
    if (auto home = UserHomeFolder(); !home.empty())
        return WithSlash(home) + ".config/" + name;
    return name;
}

std::string UserStateFolder() {
    if (auto xdg = GetEnvLimited("XDG_STATE_HOME", 4095); xdg && !xdg->empty())
        return *xdg;
    if (auto home = UserHomeFolder(); !home.empty())
        return WithSlash(home) + ".local/state";
    return {};
}

std::string TempFolder() {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        if (auto v = GetEnvLimited(name, 4095); v && !v->empty()) {
            while (v->size() > 1 && v->back() == '/')
                v->pop_back();
            return *v;
        }
    }
    return "/tmp";
}

bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty())
        return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        MakeFolders(path.substr(0, slash), mode);
    return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

} // namespace platform
