#pragma once
// The program's own version, set by the build.

#include <string>

class CVersionInfo {
public:
    // Four "."-separated numbers such as "1.0.0.0"; parts the build does not
    // give count as 0.
    std::string FileVersion() const;
};
