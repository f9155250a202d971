#pragma once
// Finds the files of a folder whose names match a wildcard pattern. Patterns
// use "*" (any run of characters) and "?" (one character) and match without
// regard to letter case, as they did where the folder list files come from:
// "*.CFG" finds "catalog.cfg" too.

#include <string>
#include <vector>

class CFileManager {
public:
    // Flags of FindFiles.
    static constexpr unsigned kFindInSubfolders = 1; // also search every subfolder

    // Collects the regular files of `folder` (the current folder when empty)
    // matching `pattern`, replacing the result of an earlier search. The files
    // are sorted by path so that every run sees them in the same order.
    // Returns the number found; a folder that cannot be read yields 0.
    int FindFiles(const std::string& folder, const std::string& pattern, unsigned flags = 0);
    int GetFilesNum() const;
    // The absolute path of file i (from 0), so it opens from any current
    // folder; "" for an index out of range.
    std::string GetFile(int index) const;

private:
    std::vector<std::string> m_files;
};

// Whether `name` matches the wildcard `pattern` ("*" and "?"), ignoring the
// case of ASCII letters.
bool MatchesWildcard(const std::string& name, const std::string& pattern);
