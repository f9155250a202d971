#pragma once
// CatSync's settings: the per-user file "CatSync.ini" (sections SVN, Proxy,
// General, NextRun, Trace), the credentials file "auth.dat" beside the
// program, and the first proxy settings taken from the environment.

#include "catsync/svn/proxy_settings.h"

#include <chrono>
#include <string>

// How long the post-update script may run before it is stopped, when
// General/PostUpdateScriptLimit (seconds, edited by hand) does not say.
inline constexpr std::chrono::seconds kDefaultPostUpdateScriptLimit{15 * 60};

struct CatSyncSettings {
    std::string binFolder;
    std::string userName; // repository user, from auth.dat
    std::string password; // repository password, from auth.dat; never written anywhere
    ProxySettings proxy;
    bool automaticCheck = true;
    bool loaded = false;
    // From General/PostUpdateScriptLimit; never written by SaveSettings.
    std::chrono::seconds postUpdateScriptLimit = kDefaultPostUpdateScriptLimit;
};

// Path of the settings file.
std::string CatSyncSettingsPath();

// Reads the credentials file, then the settings file. A file counts as found
// when Proxy/UseProxy is present and SVN/BinDir is not empty; otherwise
// defaults are set (DefaultBinFolder, the system proxy, automatic checks on)
// and saved. True when a settings file was found. `applicationFolder` ends with "/".
// When the defaults could not be saved, `saveProblem` (when given) receives
// the text for the user (see SaveSettings).
bool LoadSettings(CatSyncSettings& settings, const std::string& applicationFolder,
                  std::string* saveProblem = nullptr);

// The svn folder of a first run: "<application folder>svn/bin" when it holds
// an svn program (a client shipped with CatSync); otherwise the folder of the
// svn found through PATH, the system's client; failing both, the first.
std::string DefaultBinFolder(const std::string& applicationFolder);

// Writes SVN/BinDir, Proxy/UseProxy, ProxyServer, ProxyPort, ProxyUser,
// ProxyPass (protected, never clear text) and General/AutomaticCheck, in this
// order, each section in one atomic replace of the file. False when anything
// was not saved, with the text for the user in `problem` (when given): a value
// with a line break (nothing is written, as no ini line could hold it), a
// password that could not be protected for want of a key (everything else
// is written, the password is not), or a failed write.
bool SaveSettings(const CatSyncSettings& settings, std::string* problem = nullptr);

// First line of "auth.dat" in the application folder into the user name, the
// second into the password; what cannot be read stays empty.
void ReadCredentials(const std::string& applicationFolder, std::string& userName, std::string& password);

// The system proxy from http_proxy (or HTTP_PROXY), "http://user:password@host:port".
// Clears the record first; false when neither variable names a proxy.
bool ReadSystemProxy(ProxySettings& proxy);

// The settings dialog's port rule: a decimal number other than 0 with nothing
// behind its digits.
bool IsValidPort(const std::string& port);
