#include "catsync/download/curl_library.h"

#include <dlfcn.h>

namespace {

struct CLoaded {
    CCurlLibrary api{};
    bool ok = false;
    std::string error;
};

template <typename F> bool Resolve(void* handle, const char* name, F& out, std::string& error) {
    out = reinterpret_cast<F>(::dlsym(handle, name));
    if (!out && error.empty())
        error = std::string("libcurl has no ") + name;
    return out != nullptr;
}

CLoaded Load() {
    CLoaded loaded;
    // The library stays open for the rest of the process.
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        loaded.error = std::string("cannot load libcurl: ") + (why ? why : "unknown error");
        return loaded;
    }
    CCurlLibrary& a = loaded.api;
    std::string& e = loaded.error;
    loaded.ok = Resolve(handle, "curl_global_init", a.global_init, e) &
                Resolve(handle, "curl_easy_init", a.easy_init, e) &
                Resolve(handle, "curl_easy_setopt", a.easy_setopt, e) &
                Resolve(handle, "curl_easy_getinfo", a.easy_getinfo, e) &
                Resolve(handle, "curl_easy_perform", a.easy_perform, e) &
                Resolve(handle, "curl_easy_cleanup", a.easy_cleanup, e) &
                Resolve(handle, "curl_easy_strerror", a.easy_strerror, e) &
                Resolve(handle, "curl_url", a.url, e) & Resolve(handle, "curl_url_cleanup", a.url_cleanup, e) &
                Resolve(handle, "curl_url_set", a.url_set, e) & Resolve(handle, "curl_url_get", a.url_get, e) &
                Resolve(handle, "curl_free", a.free, e);
    return loaded;
}

} // namespace

const CCurlLibrary* Curl(std::string* error) {
    static const CLoaded loaded = Load();
    if (!loaded.ok && error)
        *error = loaded.error;
    return loaded.ok ? &loaded.api : nullptr;
}
