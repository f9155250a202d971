#pragma once
// Ini ("profile") files with the semantics the programs were written against:
// sections and keys match without regard to case, a value in double quotes reads
// without them, a write changes one key in place and keeps every other line and
// comment, file and section are created when missing, and the file is replaced
// atomically so a crash never leaves half of it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Reads a value. Leading and trailing blanks are dropped, then one pair of
// enclosing double quotes. A missing file, section or key gives `def`. The
// result holds at most bufferSize - 1 characters, as a fixed buffer would.
std::string ProfileGetString(const std::string& file, std::string_view section, std::string_view key,
                             std::string_view def, std::size_t bufferSize);

// Reads a decimal integer (optional sign, digits up to the first other
// character); a missing key, or a value without digits, gives `def`.
int ProfileGetInt(const std::string& file, std::string_view section, std::string_view key, int def);

// Whether the file holds the section.
bool ProfileHasSection(const std::string& file, std::string_view section);

// The key names of a section, in file order.
std::vector<std::string> ProfileGetKeys(const std::string& file, std::string_view section);

// One key to write: a value, or nullopt to remove the key.
using ProfileEntry = std::pair<std::string, std::optional<std::string>>;

struct ProfileWriteOptions {
    // Permission bits of the file after the write; 0 keeps an existing file's
    // bits, or gives a new file 0644.
    unsigned mode = 0;
};

// Writes several keys of one section in a single atomic replace. Values holding
// a line break cannot be stored and make the whole write fail with nothing
// changed. Returns false when the file cannot be written.
bool ProfileWriteSection(const std::string& file, std::string_view section,
                         const std::vector<ProfileEntry>& entries, ProfileWriteOptions options = {});

// Writes (or, with nullopt, removes) one key.
bool ProfileWriteString(const std::string& file, std::string_view section, std::string_view key,
                        const std::optional<std::string>& value, ProfileWriteOptions options = {});

// Removes a whole section with its keys. Succeeds when there was none.
bool ProfileDeleteSection(const std::string& file, std::string_view section);

} // namespace platform
