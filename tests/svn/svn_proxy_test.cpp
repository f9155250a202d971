// SVNClient::SetProxy: the entries it writes to Subversion's "servers" file,
// and svn itself going through a real authenticating proxy with them.

#include "catsync/svn/svn_client.h"
#include "platform/profile.h"
#include "svn_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using fixtures::ReadWholeFile;
using fixtures::WriteWholeFile;
using platform::ProfileGetKeys;
using platform::ProfileGetString;

namespace {

::testing::Environment* const g_home = ::testing::AddGlobalTestEnvironment(new svn_test::CPrivateHome);

std::string Home() { return std::getenv("HOME"); }

class SvnProxy : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(Home() + "/.subversion");
        client.serverHost = "svn.example.com";
    }
    std::string Servers() const { return Home() + "/.subversion/servers"; }
    std::string Get(const std::string& section, const std::string& key) const {
        return ProfileGetString(Servers(), section, key, "<none>", 4096);
    }
    SVNClient client;
};

const char* const kExisting = "### Subversion's own comments stay.\n"
                              "[groups]\n"
                              "other = *.other.example\n"
                              "\n"
                              "[vorlan]\n"
                              "http-timeout = 60\n"
                              "\n"
                              "[global]\n"
                              "# store-passwords = no\n"
                              "http-compression = yes\n";

} // namespace

TEST_F(SvnProxy, WritesTheFourKeysAsKeysAndKeepsTheRestOfTheFile) {
    std::filesystem::create_directories(Home() + "/.subversion");
    ASSERT_TRUE(WriteWholeFile(Servers(), kExisting));
    ProxySettings proxy{true, "proxy.example.com", "3128", "bob", "pa|ss=wo;rd#1"};
    ASSERT_TRUE(client.SetProxy("vorlan", proxy));
    EXPECT_EQ(client.serversFilePath, Servers());

    EXPECT_EQ(Get("groups", "vorlan"), "svn.example.com");
    EXPECT_EQ(Get("groups", "other"), "*.other.example");
    EXPECT_EQ(ProfileGetKeys(Servers(), "vorlan"),
              (std::vector<std::string>{"http-proxy-host", "http-proxy-port", "http-proxy-username",
                                        "http-proxy-password"}));
    EXPECT_EQ(Get("vorlan", "http-proxy-host"), "proxy.example.com");
    EXPECT_EQ(Get("vorlan", "http-proxy-port"), "3128");
    EXPECT_EQ(Get("vorlan", "http-proxy-username"), "bob");
    EXPECT_EQ(Get("vorlan", "http-proxy-password"), "pa|ss=wo;rd#1");
    std::string text = ReadWholeFile(Servers());
    EXPECT_NE(text.find("### Subversion's own comments stay.\n"), std::string::npos);
    EXPECT_NE(text.find("[global]\n# store-passwords = no\nhttp-compression = yes\n"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(Servers().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SvnProxy, CredentialKeysFollowTheSettings) {
    // An empty user name with a password still writes both, the name empty.
    ASSERT_TRUE(client.SetProxy("vorlan", {true, "p", "8080", "", "secret"}));
    EXPECT_EQ(Get("vorlan", "http-proxy-username"), "");
    EXPECT_EQ(Get("vorlan", "http-proxy-password"), "secret");

    // Neither: host and port only, the old credentials gone.
    ASSERT_TRUE(client.SetProxy("vorlan", {true, "p2", "8081", "", ""}));
    EXPECT_EQ(ProfileGetKeys(Servers(), "vorlan"), (std::vector<std::string>{"http-proxy-host", "http-proxy-port"}));
    EXPECT_EQ(Get("vorlan", "http-proxy-host"), "p2");

    // Proxy off: the group still names the host, its section has no keys.
    ASSERT_TRUE(client.SetProxy("vorlan", {false, "p3", "1", "u", "pw"}));
    EXPECT_EQ(Get("groups", "vorlan"), "svn.example.com");
    EXPECT_TRUE(ProfileGetKeys(Servers(), "vorlan").empty());
}

TEST_F(SvnProxy, RefusesWhatCannotBeStoredAndWritesNothing) {
    std::filesystem::create_directories(Home() + "/.subversion");
    ASSERT_TRUE(WriteWholeFile(Servers(), kExisting));
    // host + port within the 1023 characters of "key=value|" entries.
    const std::size_t fits = 1023 - std::string("http-proxy-host=|http-proxy-port=8080|").size();
    struct Case {
        std::string group;
        ProxySettings proxy;
    };
    const Case refused[] = {
        {"vorlan", {true, "proxy", "3128", "bob", "line\nbreak"}},
        {"vorlan", {true, "proxy\r", "3128", "", ""}},
        {"vorlan", {true, std::string(fits + 1, 'h'), "8080", "", ""}},
        {"vorlan", {true, "proxy", "3128", std::string(600, 'u'), std::string(400, 'p')}},
        {"bad]name", {true, "proxy", "3128", "", ""}},
        {"", {true, "proxy", "3128", "", ""}},
        {"groups", {true, "proxy", "3128", "", ""}},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(client.SetProxy(c.group, c.proxy)) << c.group << " " << c.proxy.host.size();
        EXPECT_EQ(ReadWholeFile(Servers()), kExisting);
    }
    client.serverHost = "host\nwith break";
    EXPECT_FALSE(client.SetProxy("vorlan", {false, "", "", "", ""}));
    EXPECT_EQ(ReadWholeFile(Servers()), kExisting);

    client.serverHost = "svn.example.com";
    EXPECT_TRUE(client.SetProxy("vorlan", {true, std::string(fits, 'h'), "8080", "", ""}));
}

TEST_F(SvnProxy, WithoutAServerHostItAsksSvnFirst) {
    fixtures::CTempFolder notAWorkingCopy("svn-proxy");
    ASSERT_TRUE(client.Initialize());
    client.serverHost.clear();
    client.workingFolder = notAWorkingCopy.Path();
    EXPECT_FALSE(client.SetProxy("vorlan", {true, "p", "1", "", ""}));
    // svn may have made its own default files on that run; ours are not in them.
    EXPECT_EQ(Get("groups", "vorlan"), "<none>");
    EXPECT_TRUE(ProfileGetKeys(Servers(), "vorlan").empty());
}

// svn reads what SetProxy wrote: requests to the repository's host go through
// an authenticating squid, with a password holding "|".
TEST(SvnProxyLive, SvnGoesThroughTheProxyWithTheWrittenCredentials) {
    std::filesystem::remove_all(Home() + "/.subversion");
    fixtures::CTempFolder folder("svn-proxy-live");
    std::string repo = folder / "repo";
    ASSERT_EQ(fixtures::RunProgram({"svnadmin", "create", repo}).exitCode, 0);
    ASSERT_EQ(svn_test::Svn({"mkdir", "-q", "-m", "Layout", "file://" + repo + "/trunk", "file://" + repo + "/tags/1.0",
                             "--parents"})
                  .exitCode,
              0);
    std::filesystem::create_directories(folder / "docs");
    fixtures::MakeReadableByAll(folder.Path());
    fixtures::CApacheServer apache;
    if (!apache.Start(folder / "apache", folder / "docs", repo))
        GTEST_SKIP() << "Apache with mod_dav_svn did not start";
    const std::string password = "p|w=x";
    fixtures::CSquidProxy squid;
    if (!squid.Start(folder / "squid", "proxyuser", password))
        GTEST_SKIP() << "squid did not start: " << squid.Log();

    std::string wc = folder / "wc";
    auto co = svn_test::Svn({"checkout", "-q", apache.BaseUrl() + "/svn/trunk", wc});
    ASSERT_EQ(co.exitCode, 0) << co.output;

    SVNClient client;
    ASSERT_TRUE(client.Initialize());
    client.workingFolder = wc;
    ASSERT_TRUE(client.SetProxy("vorlan", {true, "127.0.0.1", std::to_string(squid.Port()), "proxyuser", password}))
        << client.GetLastOutput();
    EXPECT_EQ(client.serverHost, "127.0.0.1");
    EXPECT_EQ(client.GetRepositoryRoot(), apache.BaseUrl() + "/svn");

    std::vector<SVNTagEntry> tags;
    ASSERT_TRUE(client.GetTags(tags)) << client.GetLastOutput() << squid.AccessLog();
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].name, "1.0");
    std::string access = squid.AccessLog();
    EXPECT_NE(access.find("proxyuser"), std::string::npos) << access;
    EXPECT_NE(access.find("/svn/tags"), std::string::npos) << access;

    // A wrong password in the file makes the proxy refuse: svn really used it.
    ASSERT_TRUE(client.SetProxy("vorlan", {true, "127.0.0.1", std::to_string(squid.Port()), "proxyuser", "p|w"}));
    EXPECT_FALSE(client.GetTags(tags));
    EXPECT_NE(client.GetLastOutput().find("Proxy authentication failed"), std::string::npos)
        << client.GetLastOutput();

    // A configuration folder of the client's own: the servers file goes there,
    // every command reads it there, and the user's (with the wrong password) is left alone.
    const std::string homeServers = ReadWholeFile(Home() + "/.subversion/servers");
    client.configFolder = folder / "private-config";
    ASSERT_TRUE(client.SetProxy("vorlan", {true, "127.0.0.1", std::to_string(squid.Port()), "proxyuser", password}));
    EXPECT_EQ(client.serversFilePath, folder / "private-config/servers");
    struct stat st {};
    ASSERT_EQ(stat(client.serversFilePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(client.GetTags(tags)) << client.GetLastOutput();
    EXPECT_EQ(ReadWholeFile(Home() + "/.subversion/servers"), homeServers);
}
