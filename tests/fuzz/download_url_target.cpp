// The download address rules: the check, where the file lands, the address
// as traced and the proxy chosen from the platform's variables and the
// settings.

#include "catsync/download/download_url.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const std::string url = input.Line();

    std::map<std::string, std::string> env;
    const std::uint8_t set = input.Byte();
    static const char* const kNames[] = {"https_proxy", "HTTPS_PROXY", "http_proxy",
                                         "HTTP_PROXY",  "no_proxy",    "NO_PROXY"};
    for (int i = 0; i < 6; ++i)
        if (set & (1u << i))
            env[kNames[i]] = input.Line();
    ProxySettings settings;
    settings.useProxy = (set & 0x80) != 0;
    settings.host = input.Line();
    settings.port = input.Line();

    const CUrlCheck check = CheckDownloadUrl(url);
    const std::string target = DownloadTargetPath("/tmp", url);
    // An accepted address names a file inside the folder, never a path that leaves it.
    if (target.compare(0, 5, "/tmp/") != 0)
        std::abort();
    (void)check;
    const std::string redacted = RedactUrl(url);
    if (redacted.size() > url.size())
        std::abort();

    const CProxyChoice choice =
        ChooseProxy(url, settings, [&env](const char* name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end())
                return std::nullopt;
            return it->second;
        });
    (void)choice;
    return 0;
}
