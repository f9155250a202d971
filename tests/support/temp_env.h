#pragma once
// A temporary folder that stands in for the user's home and state folders for
// the length of one test, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

class CTempEnv {
public:
    CTempEnv() {
        std::string pattern = (std::filesystem::temp_directory_path() / "support-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        Set("HOME", m_root / "home");
        Set("XDG_STATE_HOME", m_root / "state");
        Set("XDG_CONFIG_HOME", m_root / "config");
    }
    ~CTempEnv() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    CTempEnv(const CTempEnv&) = delete;
    CTempEnv& operator=(const CTempEnv&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    static void Set(const char* name, const std::filesystem::path& value) {
        setenv(name, value.c_str(), 1);
    }

private:
    std::filesystem::path m_root;
};
