#include "catsync/settings.h"

#include "catsync/proxy_protect.h"
#include "catsync/strings.h"
#include "platform/environment.h"
#include "platform/profile.h"
#include "platform/user_folders.h"
#include "support/trace.h"

#include <fstream>
#include <unistd.h>

namespace {

constexpr std::size_t kTextLimit = 1024;
// Room for a long password in its protected form.
constexpr std::size_t kProtectedLimit = 8192;
// The file holds the proxy user and the protected proxy password: the user's own.
constexpr unsigned kSettingsMode = 0600;

std::string Text(const std::string& file, const char* section, const char* key) {
    return platform::ProfileGetString(file, section, key, "", kTextLimit);
}

// Drops the line end of a line read from a file written on another system.
void DropCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Proxy user names and passwords in a URL are percent-encoded.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = HexValue(text[i + 1]);
            int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

std::string DefaultBinFolder(const std::string& applicationFolder) {
    std::string shipped = applicationFolder + "svn/bin";
    if (::access((shipped + "/svn").c_str(), X_OK) == 0)
        return shipped;
    if (auto path = platform::GetEnvLimited("PATH", 65535)) {
        std::size_t start = 0;
        while (start <= path->size()) {
            std::size_t end = path->find(':', start);
            std::string folder =
                path->substr(start, end == std::string::npos ? std::string::npos : end - start);
            // Only absolute folders: the current folder is the Catalog.
            if (!folder.empty() && folder[0] == '/' && ::access((folder + "/svn").c_str(), X_OK) == 0)
                return folder;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return shipped;
}

std::string CatSyncSettingsPath() {
    return platform::UserSettingsPath("CatSync.ini");
}

void ReadCredentials(const std::string& applicationFolder, std::string& userName, std::string& password) {
    std::ifstream in(applicationFolder + "auth.dat");
    if (!in)
        return;
    std::string line;
    if (std::getline(in, line)) {
        DropCarriageReturn(line);
        userName = line;
        if (std::getline(in, line)) {
            DropCarriageReturn(line);
            password = line;
        }
    }
}

bool LoadSettings(CatSyncSettings& settings, const std::string& applicationFolder, std::string* saveProblem) {
    ReadCredentials(applicationFolder, settings.userName, settings.password);

    const std::string file = CatSyncSettingsPath();
    int limit = platform::ProfileGetInt(file, "General", "PostUpdateScriptLimit", 0);
    settings.postUpdateScriptLimit = limit > 0 ? std::chrono::seconds(limit) : kDefaultPostUpdateScriptLimit;
    int useProxy = platform::ProfileGetInt(file, "Proxy", "UseProxy", -1);
    std::string binDir = Text(file, "SVN", "BinDir");
    if (useProxy == -1 || binDir.empty()) {
        ZntTraceIn0(1, "No INI info found, seting to default");
        settings.binFolder = DefaultBinFolder(applicationFolder);
        ReadSystemProxy(settings.proxy);
        settings.automaticCheck = true;
        SaveSettings(settings, saveProblem);
        settings.loaded = false;
        return false;
    }

    ZntTraceIn0(1, "INI loaded");
    settings.binFolder = binDir;
    settings.proxy.useProxy = useProxy != 0;
    settings.proxy.host = Text(file, "Proxy", "ProxyServer");
    settings.proxy.port = Text(file, "Proxy", "ProxyPort");
    settings.proxy.userName = Text(file, "Proxy", "ProxyUser");
    std::string stored = platform::ProfileGetString(file, "Proxy", "ProxyPass", "", kProtectedLimit);
    settings.proxy.password = UnprotectProxyPassword(stored);
    settings.automaticCheck = platform::ProfileGetInt(file, "General", "AutomaticCheck", 1) != 0;
    settings.loaded = true;

    // A password still held in clear text (an older file) is protected now.
    if (!stored.empty() && !IsProtectedValue(stored)) {
        if (auto protectedText = ProtectProxyPassword(settings.proxy.password))
            platform::ProfileWriteString(file, "Proxy", "ProxyPass", *protectedText, {kSettingsMode});
    }
    return true;
}

bool SaveSettings(const CatSyncSettings& settings, std::string* problem) {
    const std::string file = CatSyncSettingsPath();
    auto report = [&](int id, std::initializer_list<std::string> args) {
        if (problem)
            *problem = FormatCatSyncText(id, args);
    };
    for (const std::string* value : {&settings.binFolder, &settings.proxy.host, &settings.proxy.port,
                                     &settings.proxy.userName, &settings.proxy.password}) {
        if (value->find_first_of("\r\n") != std::string::npos) {
            ZntTraceInN(1, "Settings not saved to %s: a value holds a line break", file.c_str());
            report(kStrSettingsLineBreak, {});
            return false;
        }
    }
    std::string protectedPass;
    bool keyMissing = false;
    if (auto p = ProtectProxyPassword(settings.proxy.password))
        protectedPass = *p;
    else
        keyMissing = true; // the password is not stored rather than stored in clear
    bool ok = platform::ProfileWriteSection(file, "SVN", {{"BinDir", settings.binFolder}}, {kSettingsMode});
    ok = platform::ProfileWriteSection(file, "Proxy",
                                       {{"UseProxy", settings.proxy.useProxy ? "1" : "0"},
                                        {"ProxyServer", settings.proxy.host},
                                        {"ProxyPort", settings.proxy.port},
                                        {"ProxyUser", settings.proxy.userName},
                                        {"ProxyPass", protectedPass}},
                                       {kSettingsMode}) &&
         ok;
    ok = platform::ProfileWriteSection(
             file, "General", {{"AutomaticCheck", settings.automaticCheck ? "1" : "0"}}, {kSettingsMode}) &&
         ok;
    if (!ok) {
        ZntTraceInN(1, "Failed to write settings file %s", file.c_str());
        report(kStrSettingsNotSaved, {file});
        return false;
    }
    if (keyMissing) {
        report(kStrProxyPasswordNotSaved, {ProxyKeyFilePath()});
        return false;
    }
    return true;
}

bool ReadSystemProxy(ProxySettings& proxy) {
    proxy = ProxySettings{};
    std::optional<std::string> value = platform::GetEnvLimited("http_proxy", 2047);
    if (!value || value->empty())
        value = platform::GetEnvLimited("HTTP_PROXY", 2047);
    if (!value || value->empty())
        return false;

    std::string text = *value;
    if (auto scheme = text.find("://"); scheme != std::string::npos)
        text = text.substr(scheme + 3);
    if (auto slash = text.find('/'); slash != std::string::npos)
        text.resize(slash);
    std::string user;
    std::string password;
    if (auto at = text.rfind('@'); at != std::string::npos) {
        std::string userInfo = text.substr(0, at);
        text = text.substr(at + 1);
        auto colon = userInfo.find(':');
        user = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string::npos)
            password = PercentDecode(userInfo.substr(colon + 1));
    }
    if (text.empty())
        return true; // configured, but it names no proxy

    proxy.useProxy = true;
    std::size_t colon;
    if (text.front() == '[') { // an IPv6 address keeps its colons
        auto close = text.find(']');
        colon = close == std::string::npos ? std::string::npos : text.find(':', close);
    } else {
        colon = text.find(':');
    }
    if (colon != std::string::npos && colon >= 1) {
        proxy.host = text.substr(0, colon);
        proxy.port = text.substr(colon + 1);
    } else {
        proxy.host = text;
    }
    proxy.userName = user;
    proxy.password = password;
    return true;
}

bool IsValidPort(const std::string& port) {
    if (port.empty() || port.size() > 5)
        return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}
