#include "support/path.h"

#include <filesystem>
#include <system_error>

CPath::CPath(const std::string& path, bool isFolder, bool makeAbsolute) {
    std::string full = path;
    if (makeAbsolute && !full.empty() && full.front() != '/') {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        if (!ec)
            full = cwd.string() + "/" + full;
    }
    if (isFolder) {
        m_folder = full;
    } else {
        auto slash = full.rfind('/');
        if (slash == std::string::npos) {
            m_name = full;
        } else {
            m_folder = full.substr(0, slash + 1);
            m_name = full.substr(slash + 1);
        }
    }
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder += '/';
}

std::string CPath::Drive() const {
    return {};
}

std::string CPath::Path() const {
    return m_folder;
}

std::string CPath::FileName() const {
    return m_name;
}

std::string CPath::Extension() const {
    auto dot = m_name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return m_name.substr(dot);
}

std::string ModulePath() {
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : target.string();
}
