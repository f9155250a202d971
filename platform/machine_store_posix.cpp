#include "machine_store.h"

#include "environment.h"
#include "profile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
constexpr std::size_t kValueLimit = 4096;
}

std::string MachineStore::DefaultPath() {
    if (auto p = GetEnvLimited("VORLAN_MACHINE_STORE", 4095); p && !p->empty())
        return *p;
    return "/etc/vorlan/machine.ini";
}

MachineStore::MachineStore() : m_path(DefaultPath()) {}
MachineStore::MachineStore(std::string path) : m_path(std::move(path)) {}

bool MachineStore::KeyExists(std::string_view keyPath) const { return ProfileHasSection(m_path, keyPath); }

std::optional<std::string> MachineStore::ReadValue(std::string_view keyPath, std::string_view name) const {
    // A sentinel that no stored value can hold tells "missing" from "empty".
    static const std::string kMissing("\n");
    std::string v = ProfileGetString(m_path, keyPath, name, kMissing, kValueLimit + 1);
    if (v == kMissing)
        return std::nullopt;
    return v;
}

bool MachineStore::WriteValue(std::string_view keyPath, std::string_view name, const std::string& value,
                              bool createKey) const {
    if (!createKey && !KeyExists(keyPath))
        return false;
    return ProfileWriteString(m_path, keyPath, name, value);
}

bool MachineStore::Writable() const {
    // A write replaces the file, so the folder must be writable as well as the file.
    auto slash = m_path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : m_path.substr(0, slash));
    if (access(folder.c_str(), W_OK) != 0)
        return false;
    return access(m_path.c_str(), F_OK) != 0 || access(m_path.c_str(), W_OK) == 0;
}

} // namespace platform
