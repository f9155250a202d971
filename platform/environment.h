#pragma once
// Environment reads with the length limits of the fixed buffers the programs use.

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The variable's value, or nullopt when it is not set or longer than maxChars
// (a value that does not fit the caller's buffer is not read at all).
std::optional<std::string> GetEnvLimited(const char* name, std::size_t maxChars);

} // namespace platform
