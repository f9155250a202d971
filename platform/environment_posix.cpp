#include "environment.h"

#include <cstdlib>
#include <cstring>

namespace platform {

std::optional<std::string> GetEnvLimited(const char* name, std::size_t maxChars) {
    const char* v = std::getenv(name);
    if (!v || std::strlen(v) > maxChars)
        return std::nullopt;
    return std::string(v);
}

} // namespace platform
