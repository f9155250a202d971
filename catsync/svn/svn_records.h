#pragma once
// Records of the repository queries, appended to vectors the caller owns in
// the order svn lists them.

#include <string>

struct SVNLogEntry {
    int revision = 0;
    std::string tag;     // the tag name GetRevisionLog was given; empty from GetFileLog
    std::string date;    // commit date up to the first "T"; "***" when there is none
    std::string message; // the commit message
};

struct SVNTagEntry {
    int revision = 0;    // revision of the tag's last commit
    std::string date;    // its date up to the first "T"; "***" when there is none
    std::string name;    // the tag's folder name
    std::string url;     // repository root + "/tags/" + name
};
