#pragma once
// Readers of the XML that svn prints with --xml: the records of log, ls and
// info. Pure functions over a parsed document, so that whatever svn (or a
// server behind it) prints can be tried on them without running svn.

#include "catsync/svn/svn_records.h"

#include <string>
#include <vector>

namespace pugi {
class xml_document;
}

namespace svnxml {

// Parses svn's output into doc. False when it is no well-formed XML.
bool Parse(pugi::xml_document& doc, const std::string& output);

// Appends every //logentry that has a date and a msg, each carrying `tag`.
void ReadLogEntries(const pugi::xml_document& doc, const std::string& tag, std::vector<SVNLogEntry>& entries);

// Appends every //entry that has a name, a commit and a commit/date; the URL
// is repositoryRoot + "/tags/" + name.
void ReadTagEntries(const pugi::xml_document& doc, const std::string& repositoryRoot,
                    std::vector<SVNTagEntry>& tags);

// Reads /info/entry: its revision (0 without an entry), then its url, then
// repository/root, stopping at the first that is missing; what is missing
// leaves its argument untouched. True when the root was read.
bool ReadInfo(const pugi::xml_document& doc, int& revision, std::string& url, std::string& repositoryRoot);

} // namespace svnxml
