#pragma once
// Where per-user files live.

#include <string>
#include <string_view>

namespace platform {

// Path of a per-user settings file: APPDATA + "/" when set; else HOMEDRIVE +
// HOMEPATH + "/" when both are set; else XDG_CONFIG_HOME + "/" (or
// $HOME/.config/); else the bare file name. Each variable is read with at most
// 259 characters; an empty one counts as unset.
std::string UserSettingsPath(std::string_view fileName);

// Folder for per-user state such as trace files: XDG_STATE_HOME or
// $HOME/.local/state; empty when neither is known.
std::string UserStateFolder();

// The user's home folder (HOME, else the password database); empty when unknown.
std::string UserHomeFolder();

// The folder for temporary files: TEMP, else TMPDIR, else /tmp. No trailing "/".
std::string TempFolder();

// Creates a folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode = 0755);

} // namespace platform
