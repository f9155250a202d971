#pragma once
// Text and path rules shared by the three converter front-ends.

#include <cstddef>
#include <string>
#include <string_view>

namespace frontends {

// Converter output as the log box shows it: carriage returns dropped, line feeds
// kept as the line breaks (so LF and CR LF ends look alike, a lone CR vanishes).
std::string ToLogText(std::string_view chunk);

// The same for the wide build's output: carriage returns dropped, the rest as UTF-8.
std::string WideToLogText(const wchar_t* text, std::size_t count);

// The text without white space at either end.
std::string TrimWhiteSpace(std::string_view text);

// How many leading bytes of `bytes` end on a whole UTF-8 character; a character
// cut by the end of a read is held back for the next read.
std::size_t CompleteUtf8Length(std::string_view bytes);

// Folder of the running executable, without a trailing "/"; empty when unknown.
std::string ProgramFolder();

// Whether `path` names a regular file this user may execute.
bool IsExecutableFile(const std::string& path);

// Finds a program given by bare name: first in `ownFolder`, then in the absolute
// folders of PATH. Empty and relative PATH entries are skipped, so a program
// planted in the current folder is never picked. Empty when not found.
std::string FindBareProgram(const std::string& name, const std::string& ownFolder);

// The settings file's folder is made when missing, so the first save succeeds.
bool EnsureParentFolder(const std::string& filePath);

} // namespace frontends
