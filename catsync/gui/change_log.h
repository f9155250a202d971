#pragma once
// The texts the main window shows for a release row and its file chooser.

#include "catsync/svn/svn_records.h"

#include <string>
#include <vector>

// The catalog row's change text: for each log entry in order a header line
// "--------------- <tag> ---------------" (when the entry names a tag) and its
// message; entries joined with a line feed.
std::string CatalogChangeText(const std::vector<SVNLogEntry>& log);

// A file-dialog filter of the form "Text files (*.txt)|*.txt|All files
// (*.*)|*.*||" as the name filters of a Qt file dialog.
std::vector<std::string> NameFiltersOf(const std::string& filter);
