#include "support/file_manager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}
} // namespace

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
    // Iterative match with one back-track point: linear in practice, never
    // exponential on patterns with many stars.
    std::size_t n = 0, p = 0;
    std::size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

int CFileManager::FindFiles(const std::string& folder, const std::string& pattern, unsigned flags) {
    m_files.clear();
    std::error_code ec;
    fs::path base = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec)
        return 0;
    base = base.lexically_normal();
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && MatchesWildcard(entry.path().filename().string(), pattern))
            m_files.push_back(entry.path().string());
    };
    if (flags & kFindInSubfolders) {
        fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec))
            consider(*it);
    } else {
        fs::directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec))
            consider(*it);
    }
    std::sort(m_files.begin(), m_files.end());
    return GetFilesNum();
}

int CFileManager::GetFilesNum() const {
    return static_cast<int>(m_files.size());
}

std::string CFileManager::GetFile(int index) const {
    if (index < 0 || index >= GetFilesNum())
        return {};
    return m_files[static_cast<std::size_t>(index)];
}
