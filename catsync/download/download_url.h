#pragma once
// Pure rules of the program download: which addresses are fetched, where the
// file lands, which proxy a request goes through.

#include "catsync/svn/proxy_settings.h"

#include <functional>
#include <optional>
#include <string>

// Name of the downloaded file when the address holds no "/".
inline constexpr const char* kFallbackTargetName = "CatSyncTMP.TMP";

// The temporary folder, "/" and the address's text behind its last "/"
// (kFallbackTargetName when it has none). An address ending in "/" therefore
// names the folder itself, which cannot be created as a file.
std::string DownloadTargetPath(const std::string& tempFolder, const std::string& url);

enum class CUrlCheck {
    Accepted,         // http:// or https:// (any letter case) with a path behind the host
    NotHttp,          // any other scheme
    NothingAfterHost, // no "/" behind the host, or no host at all
};
CUrlCheck CheckDownloadUrl(const std::string& url);

// The address with any user name and password removed, for traces.
std::string RedactUrl(const std::string& url);

struct CProxyChoice {
    std::string proxy;    // "" for a direct connection; else scheme://host[:port], no credentials
    std::string noProxy;  // hosts that bypass the proxy (no_proxy), "" for none
    std::string userName; // credentials that came with the platform's proxy address
    std::string password;
};

// Looks a variable up; nullopt when not set. Tests pass their own.
using CEnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The platform's preconfigured proxy for `url`: for https addresses
// https_proxy/HTTPS_PROXY, then (for both schemes) http_proxy/HTTP_PROXY, in
// the form http://user:password@host:port, and no_proxy/NO_PROXY. When the
// platform names none, CatSync's own settings (use proxy, host, port) serve.
CProxyChoice ChooseProxy(const std::string& url, const ProxySettings& settings, const CEnvLookup& env);

// The process environment, each value read with at most 2047 characters.
CEnvLookup ProcessEnvironment();
