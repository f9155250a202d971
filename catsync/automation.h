#pragma once
// CatSync's automation object is the session-bus name "CatSync.Application";
// registering writes its D-Bus activation file, unregistering removes it.

#include <string>

inline constexpr const char* kCatSyncBusName = "CatSync.Application";

// ~/.local/share/dbus-1/services/CatSync.Application.service (XDG_DATA_HOME first).
std::string AutomationServiceFile();
// Writes the activation file for the program when it is missing or differs.
bool RegisterAutomation(const std::string& programPath);
// Removes the activation file; true when it is gone.
bool UnregisterAutomation();
