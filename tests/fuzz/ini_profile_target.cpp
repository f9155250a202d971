// The ini profile reader and writer: any file reads; a write that reports
// success reads back as written and leaves the section's other keys as they
// were; a removed key reads as missing.

#include "fuzz_files.h"
#include "fuzz_input.h"
#include "platform/profile.h"

#include <cstdlib>
#include <map>
#include <strings.h>

namespace {

// What a read gives for a stored value: blanks around it dropped, then one
// pair of enclosing double quotes.
std::string AsRead(const std::string& value) {
    const auto b = value.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    std::string v = value.substr(b, value.find_last_not_of(" \t\r") - b + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

constexpr std::size_t kBuffer = 1 << 16;
const char* const kMissing = "\x01missing";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const std::string section = input.Line();
    const std::string key = input.Line();
    const std::string value = input.Line();
    const std::string path = fuzz::WriteFile("profile.ini", input.Rest());

    (void)platform::ProfileGetString(path, section, key, "def", 1 + (size % 300));
    (void)platform::ProfileGetInt(path, section, key, 7);
    (void)platform::ProfileHasSection(path, section);

    std::map<std::string, std::string> before;
    for (const std::string& k : platform::ProfileGetKeys(path, section))
        if (strcasecmp(k.c_str(), key.c_str()) != 0)
            before.emplace(k, platform::ProfileGetString(path, section, k, kMissing, kBuffer));

    if (platform::ProfileWriteString(path, section, key, value)) {
        if (platform::ProfileGetString(path, section, key, kMissing, kBuffer) != AsRead(value))
            std::abort(); // reported as written, reads otherwise
        for (const auto& [k, v] : before)
            if (platform::ProfileGetString(path, section, k, kMissing, kBuffer) != v)
                std::abort(); // another key changed
    }
    if (platform::ProfileWriteString(path, section, key, std::nullopt) &&
        platform::ProfileGetString(path, section, key, kMissing, kBuffer) != kMissing)
        std::abort(); // reported as removed, still there
    (void)platform::ProfileDeleteSection(path, section);
    return 0;
}
