#pragma once
// The machine-wide store of string values: an ini file (default
// /etc/vorlan/machine.ini, VORLAN_MACHINE_STORE names another) with one
// section per key path such as "Software\Vorlan\Catalog" and one key per value.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class MachineStore {
public:
    // The store at the configured path.
    MachineStore();
    explicit MachineStore(std::string path);

    const std::string& Path() const { return m_path; }

    // Whether the key path exists.
    bool KeyExists(std::string_view keyPath) const;

    // A value of a key; nullopt when the key or value is missing.
    std::optional<std::string> ReadValue(std::string_view keyPath, std::string_view name) const;

    // Writes a value. With createKey false the key path must already exist
    // ("open for writing, not created when missing"). False when the key is
    // missing or the store cannot be written.
    bool WriteValue(std::string_view keyPath, std::string_view name, const std::string& value,
                    bool createKey = false) const;

    // Whether the store could be written by this process (the file, or its
    // folder when the file does not exist yet).
    bool Writable() const;

    static std::string DefaultPath();

private:
    std::string m_path;
};

} // namespace platform
