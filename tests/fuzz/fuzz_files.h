#pragma once
// A private temporary folder for targets whose code under test reads or
// writes files by path. Made once per process and removed at its end.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

inline const std::string& TempFolder() {
    // Never destroyed, so the removal at exit still knows the name.
    static const std::string* const folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorlan-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(TempFolder(), ignored);
        });
        return new std::string(pattern);
    }();
    return *folder;
}

// Writes bytes to name inside the folder and gives the full path.
inline std::string WriteFile(const std::string& name, std::string_view bytes) {
    const std::string path = TempFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

inline std::string ReadFile(const std::string& path) {
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

} // namespace fuzz
