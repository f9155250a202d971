/*
 * Implements the shared text and path helpers. These turn converter output into log text with
 * carriage returns dropped, trim white space, and find where a read cut a UTF-8 character. They
 * also get the executable's folder from /proc/self/exe and search for a program given by bare
 * name. FindBareProgram checks each candidate with IsExecutableFile, and EnsureParentFolder makes
 * a settings file's folder before it is written.
 */
#include "frontends/common/front_end_text.h"

#include "platform/environment.h"
#include "platform/user_folders.h"
#include "support/utf8.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace frontends {

std::string ToLogText(std::string_view chunk) {
    std::string out;
    out.reserve(chunk.size());
    for (char c : chunk) {
        if (c != '\r')
            out += c;
    }
    return out;
}

std::string WideToLogText(const wchar_t* text, std::size_t count) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Each wide character is taken as one code point and written as UTF-8.
        auto c = static_cast<char32_t>(text[i]);
        if (c == U'\r')
            continue;
        support::AppendUtf8(out, c);
    }
    return out;
}

std::string TrimWhiteSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kSpace);
    // For example, "  ab \n" gives first 2 and last 3, so the result is "ab".
    return std::string(text.substr(first, last - first + 1));
}

std::size_t CompleteUtf8Length(std::string_view bytes) {
    return bytes.size() - support::IncompleteUtf8Tail(bytes);
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    // readlink does not null-terminate; its returned count is what gives the path length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/usr/bin/tool" gives "/usr/bin", while "/tool" gives "/" rather than an empty string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // The regular-file test keeps out folders, which access with X_OK would otherwise accept.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindBareProgram(const std::string& name, const std::string& ownFolder) {
    // A name holding a '/' is already a path, not a bare name.
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    if (!ownFolder.empty() && ownFolder.front() == '/') {
        std::string candidate = ownFolder + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    const auto path = platform::GetEnvLimited("PATH", 32767);
    if (!path)
        return {};
    std::string_view rest = *path;
    while (true) {
        const auto colon = rest.find(':');
        // With no colon left, substr(0, npos) takes the whole last entry.
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            std::string candidate(entry);
            // For example, "/usr/bin" becomes "/usr/bin/" followed by the name.
            if (candidate.back() != '/')
                candidate += '/';
            candidate += name;
            if (IsExecutableFile(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

bool EnsureParentFolder(const std::string& filePath) {
    const auto slash = filePath.rfind('/');
    // With no folder part, or only the root, there is nothing to make, and it counts as success.
    if (slash == std::string::npos || slash == 0)
        return true;
    return platform::MakeFolders(filePath.substr(0, slash));
}

} // namespace frontends
