#pragma once
// libcurl, opened the first time CatSync downloads. Most runs download nothing,
// and a linked libcurl would load it and its TLS, Kerberos, LDAP and SSH
// libraries at every start, before the window can show.

#include <curl/curl.h>

#include <string>

struct CCurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_free) free;
};

// The library, opened and resolved once for the process (any thread); null
// when it cannot be opened or lacks a function. `error` then says why.
const CCurlLibrary* Curl(std::string* error = nullptr);
