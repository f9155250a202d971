#include "support/version_info.h"

#include "support/tok_string.h"

#ifndef VORLAN_VERSION
#error "the build passes VORLAN_VERSION"
#endif

std::string CVersionInfo::FileVersion() const {
    CTokString parts(VORLAN_VERSION, ".");
    std::string version;
    for (int i = 0; i < 4; ++i) {
        std::string part = parts[i];
        if (i)
            version += '.';
        version += part.empty() ? std::string("0") : part;
    }
    return version;
}
