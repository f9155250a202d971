#include "catsync/download/download_url.h"

#include "platform/environment.h"

#include "catsync/download/curl_library.h"

#include <algorithm>
#include <cctype>

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Length of an accepted scheme with its "://", 0 for any other.
std::size_t HttpSchemeLength(const std::string& url) {
    if (StartsWithNoCase(url, "http://"))
        return 7;
    if (StartsWithNoCase(url, "https://"))
        return 8;
    return 0;
}

std::optional<std::string> FirstSet(const CEnvLookup& env, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto value = env(name);
        if (value && !value->empty())
            return value;
    }
    return std::nullopt;
}

// Splits user name and password off a proxy address; the address keeps scheme,
// host and port. False when curl cannot read it as an address at all.
bool SplitProxyAddress(const std::string& address, CProxyChoice& out) {
    const CCurlLibrary* curl = Curl();
    if (!curl)
        return false;
    CURLU* u = curl->url();
    if (!u)
        return false;
    bool ok = curl->url_set(u, CURLUPART_URL, address.c_str(),
                           CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    if (ok) {
        char* part = nullptr;
        if (curl->url_get(u, CURLUPART_USER, &part, CURLU_URLDECODE) == CURLUE_OK && part) {
            out.userName = part;
            curl->free(part);
        }
        part = nullptr;
        if (curl->url_get(u, CURLUPART_PASSWORD, &part, CURLU_URLDECODE) == CURLUE_OK && part) {
            out.password = part;
            curl->free(part);
        }
        curl->url_set(u, CURLUPART_USER, nullptr, 0);
        curl->url_set(u, CURLUPART_PASSWORD, nullptr, 0);
        part = nullptr;
        ok = curl->url_get(u, CURLUPART_URL, &part, 0) == CURLUE_OK && part;
        if (ok)
            out.proxy = part;
        curl->free(part);
    }
    curl->url_cleanup(u);
    return ok;
}

} // namespace

std::string DownloadTargetPath(const std::string& tempFolder, const std::string& url) {
    auto slash = url.rfind('/');
    std::string name = slash == std::string::npos ? std::string(kFallbackTargetName) : url.substr(slash + 1);
    return tempFolder + "/" + name;
}

CUrlCheck CheckDownloadUrl(const std::string& url) {
    std::size_t scheme = HttpSchemeLength(url);
    if (scheme == 0)
        return CUrlCheck::NotHttp;
    auto slash = url.find('/', scheme);
    if (slash == std::string::npos || slash == scheme)
        return CUrlCheck::NothingAfterHost;
    return CUrlCheck::Accepted;
}

std::string RedactUrl(const std::string& url) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return url;
    std::size_t hostStart = schemeEnd + 3;
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::size_t at = url.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd - 1);
    if (at == std::string::npos || at < hostStart)
        return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

CProxyChoice ChooseProxy(const std::string& url, const ProxySettings& settings, const CEnvLookup& env) {
    CProxyChoice choice;
    std::optional<std::string> platform;
    if (StartsWithNoCase(url, "https://"))
        platform = FirstSet(env, {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"});
    else
        platform = FirstSet(env, {"http_proxy", "HTTP_PROXY"});
    if (platform && SplitProxyAddress(*platform, choice)) {
        if (auto noProxy = FirstSet(env, {"no_proxy", "NO_PROXY"}))
            choice.noProxy = *noProxy;
        return choice;
    }
    choice = CProxyChoice{};
    if (settings.useProxy && !settings.host.empty()) {
        choice.proxy = "http://" + settings.host;
        if (!settings.port.empty())
            choice.proxy += ":" + settings.port;
    }
    return choice;
}

CEnvLookup ProcessEnvironment() {
    return [](const char* name) { return platform::GetEnvLimited(name, 2047); };
}
