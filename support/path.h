#pragma once
// Splits a file path into drive, folder, name and extension.

#include <string>

class CPath {
public:
    // `isFolder`: the whole path names a folder (no file name part).
    // `makeAbsolute`: a relative path is taken from the current folder.
    explicit CPath(const std::string& path, bool isFolder = false, bool makeAbsolute = true);

    // The drive: always "" here, where paths have no drive.
    std::string Drive() const;
    // The folder with its leading and trailing "/" ("/opt/vorlan/bin/"), so
    // that Drive() + Path() names the folder; "" when the path has none.
    std::string Path() const;
    // The file name with its extension ("CatSync"), and the extension with its dot.
    std::string FileName() const;
    std::string Extension() const;

private:
    std::string m_folder;
    std::string m_name;
};

// The full path of the running program, from /proc/self/exe; "" when unknown.
std::string ModulePath();
