// The pure rules: where a download lands, which addresses are fetched, which
// proxy a request uses.
#include "catsync/download/download_url.h"

#include <gtest/gtest.h>

#include <map>

TEST(DownloadUrl, TargetPathIsTheTextBehindTheLastSlash) {
    struct Case {
        const char* url;
        const char* target;
    } cases[] = {
        {"http://host/dir/Setup.run", "/t/Setup.run"},
        {"http://host/Setup.run?x=1", "/t/Setup.run?x=1"},
        {"http://host/dir/", "/t/"}, // the folder itself: creating it as a file fails
        {"Setup.run", "/t/CatSyncTMP.TMP"},
        {"", "/t/CatSyncTMP.TMP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadTargetPath("/t", c.url), c.target) << c.url;
}

TEST(DownloadUrl, OnlyHttpAndHttpsWithAPathAreFetched) {
    struct Case {
        const char* url;
        CUrlCheck check;
    } cases[] = {
        {"http://host/x", CUrlCheck::Accepted},
        {"HTTP://host:8080/x", CUrlCheck::Accepted},
        {"https://host/", CUrlCheck::Accepted},
        {"ftp://host/x", CUrlCheck::NotHttp},
        {"file:///etc/passwd", CUrlCheck::NotHttp},
        {"httpx://host/x", CUrlCheck::NotHttp},
        {"host/x", CUrlCheck::NotHttp},
        {"http://host", CUrlCheck::NothingAfterHost},
        {"http:///x", CUrlCheck::NothingAfterHost},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckDownloadUrl(c.url), c.check) << c.url;
}

TEST(DownloadUrl, CredentialsAreCutFromTracedAddresses) {
    EXPECT_EQ(RedactUrl("http://user:secret@host/x"), "http://host/x");
    EXPECT_EQ(RedactUrl("http://host/a@b"), "http://host/a@b");
    EXPECT_EQ(RedactUrl("http://host"), "http://host");
    EXPECT_EQ(RedactUrl("Setup.run"), "Setup.run");
}

namespace {
CEnvLookup Env(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}
} // namespace

TEST(DownloadUrl, ThePlatformProxyComesFirstWithoutItsCredentials) {
    ProxySettings settings{true, "settings-host", "3128", "su", "sp"};
    CProxyChoice c =
        ChooseProxy("http://h/x", settings,
                    Env({{"http_proxy", "http://bob:p%7Cw@proxy:8080"}, {"no_proxy", "localhost"}}));
    EXPECT_EQ(c.proxy, "http://proxy:8080/");
    EXPECT_EQ(c.userName, "bob");
    EXPECT_EQ(c.password, "p|w");
    EXPECT_EQ(c.noProxy, "localhost");

    EXPECT_EQ(ChooseProxy("http://h/x", {}, Env({{"HTTP_PROXY", "proxy:3128"}})).proxy, "http://proxy:3128/");
    // https takes its own variable first, and the http one otherwise.
    EXPECT_EQ(
        ChooseProxy("https://h/x", {}, Env({{"https_proxy", "http://s:1"}, {"http_proxy", "http://p:2"}}))
            .proxy,
        "http://s:1/");
    EXPECT_EQ(ChooseProxy("https://h/x", {}, Env({{"http_proxy", "http://p:2"}})).proxy, "http://p:2/");
    EXPECT_EQ(ChooseProxy("http://h/x", {}, Env({{"https_proxy", "http://s:1"}})).proxy, "");
}

TEST(DownloadUrl, WithoutAPlatformProxyTheSettingsServe) {
    EXPECT_EQ(ChooseProxy("http://h/x", {true, "corp", "3128", "", ""}, Env({})).proxy, "http://corp:3128");
    EXPECT_EQ(ChooseProxy("http://h/x", {true, "corp", "", "", ""}, Env({})).proxy, "http://corp");
    EXPECT_EQ(ChooseProxy("http://h/x", {false, "corp", "3128", "", ""}, Env({})).proxy, "");
    EXPECT_EQ(ChooseProxy("http://h/x", {true, "", "3128", "", ""}, Env({{"http_proxy", ""}})).proxy, "");
}
