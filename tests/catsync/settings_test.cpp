// Settings file, credentials, system proxy and the protected proxy password.

#include "catsync/proxy_protect.h"
#include "catsync/settings.h"
#include "catsync_test_support.h"
#include "platform/profile.h"

#include <sys/stat.h>

using namespace cstest;

namespace {

// Keys of the file in file order, "Section/Key".
std::vector<std::string> KeyOrder(const fs::path& file) {
    std::vector<std::string> keys;
    std::ifstream in(file);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (line.size() > 1 && line[0] == '[')
            section = line.substr(1, line.find(']') - 1);
        else if (auto eq = line.find('='); eq != std::string::npos)
            keys.push_back(section + "/" + line.substr(0, eq));
    }
    return keys;
}

unsigned Mode(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

} // namespace

class SettingsTest : public ::testing::Test {
  protected:
    CTempInstall install;
    std::string appFolder = install.programFolder().string() + "/";
};

TEST_F(SettingsTest, FirstRunSetsDefaultsFromTheSystemProxyAndSavesThemInOrder) {
    setenv("http_proxy", "http://proxy%40user:p%3Ass|w@proxy.example:3128/", 1);
    WriteFile(install.programFolder() / "auth.dat", "repo-user\r\nrepo-secret\r\nignored\n");
    CatSyncSettings s;
    EXPECT_FALSE(LoadSettings(s, appFolder));
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(s.binFolder, DefaultBinFolder(appFolder));
    EXPECT_EQ(s.userName, "repo-user");
    EXPECT_EQ(s.password, "repo-secret");
    EXPECT_TRUE(s.automaticCheck);
    EXPECT_TRUE(s.proxy.useProxy);
    EXPECT_EQ(s.proxy.host, "proxy.example");
    EXPECT_EQ(s.proxy.port, "3128");
    EXPECT_EQ(s.proxy.userName, "proxy@user");
    EXPECT_EQ(s.proxy.password, "p:ss|w");

    EXPECT_EQ(
        KeyOrder(install.settingsFile()),
        (std::vector<std::string>{"SVN/BinDir", "Proxy/UseProxy", "Proxy/ProxyServer", "Proxy/ProxyPort",
                                  "Proxy/ProxyUser", "Proxy/ProxyPass", "General/AutomaticCheck"}));
    std::string text = ReadFile(install.settingsFile());
    EXPECT_EQ(text.find("p:ss|w"), std::string::npos);
    EXPECT_EQ(text.find("repo-secret"), std::string::npos);
    EXPECT_NE(text.find("ProxyPass=enc1:"), std::string::npos);
    EXPECT_EQ(Mode(install.settingsFile()), 0600u);

    // The next run finds the file and reads the same values back.
    CatSyncSettings again;
    EXPECT_TRUE(LoadSettings(again, appFolder));
    EXPECT_TRUE(again.loaded);
    EXPECT_EQ(again.binFolder, s.binFolder);
    EXPECT_EQ(again.proxy.password, "p:ss|w");
    EXPECT_EQ(again.proxy.userName, "proxy@user");
}

TEST_F(SettingsTest, AFileCountsAsFoundOnlyWithUseProxyAndBinDir) {
    struct Case {
        const char* content;
        bool found;
    };
    const Case cases[] = {
        {"[SVN]\nBinDir=/usr/bin\n", false},              // no UseProxy: defaults saved over it
        {"[Proxy]\nUseProxy=1\n", false},                 // no BinDir
        {"[SVN]\nBinDir=\n[Proxy]\nUseProxy=0\n", false}, // empty BinDir
        {"[SVN]\nBinDir=/usr/bin\n[Proxy]\nUseProxy=0\n", true},
        {"[svn]\nbindir=\"/usr/bin\"\n[PROXY]\nuseproxy=1\n", true}, // case and quotes
    };
    for (const Case& c : cases) {
        WriteFile(install.settingsFile(), c.content);
        CatSyncSettings s;
        EXPECT_EQ(LoadSettings(s, appFolder), c.found) << c.content;
        if (!c.found) {
            EXPECT_EQ(platform::ProfileGetInt(install.settingsFile(), "Proxy", "UseProxy", -1), 0)
                << c.content;
            EXPECT_EQ(platform::ProfileGetString(install.settingsFile(), "SVN", "BinDir", "", 512),
                      DefaultBinFolder(appFolder));
        }
    }
}

TEST_F(SettingsTest, ClearTextPasswordIsStillReadAndThenProtected) {
    WriteFile(install.settingsFile(),
              "; kept comment\n[SVN]\nBinDir=/usr/bin\n[Proxy]\nUseProxy=1\nProxyServer=p\n"
              "ProxyPort=8080\nProxyUser=u\nProxyPass=old clear\n[General]\nAutomaticCheck=0\n"
              "[Trace]\nTraceEnable=1\n");
    CatSyncSettings s;
    ASSERT_TRUE(LoadSettings(s, appFolder));
    EXPECT_EQ(s.proxy.password, "old clear");
    EXPECT_FALSE(s.automaticCheck);
    std::string text = ReadFile(install.settingsFile());
    EXPECT_EQ(text.find("old clear"), std::string::npos);
    EXPECT_NE(text.find("; kept comment"), std::string::npos);
    EXPECT_NE(text.find("TraceEnable=1"), std::string::npos);
    CatSyncSettings again;
    LoadSettings(again, appFolder);
    EXPECT_EQ(again.proxy.password, "old clear");
}

TEST_F(SettingsTest, ProtectedFormAndKeyFile) {
    std::string key = (install.root / "keys" / "k.key").string();
    auto stored = ProtectProxyPassword("s3cr=t|x", key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rfind("enc1:", 0), 0u);
    EXPECT_EQ(stored->find("s3cr"), std::string::npos);
    EXPECT_EQ(Mode(key), 0600u);
    EXPECT_EQ(fs::file_size(key), 32u);
    EXPECT_EQ(UnprotectProxyPassword(*stored, key), "s3cr=t|x");
    // Two protections differ (fresh nonce) but read the same.
    auto second = ProtectProxyPassword("s3cr=t|x", key);
    EXPECT_NE(*second, *stored);
    EXPECT_EQ(UnprotectProxyPassword(*second, key), "s3cr=t|x");
    EXPECT_EQ(ProtectProxyPassword("", key), std::string());

    // What does not decrypt is read as clear text.
    std::string tampered = *stored;
    tampered[15] = tampered[15] == 'A' ? 'B' : 'A'; // inside the nonce
    EXPECT_EQ(UnprotectProxyPassword(tampered, key), tampered);
    EXPECT_EQ(UnprotectProxyPassword("enc1:!!notbase64", key), "enc1:!!notbase64");
    EXPECT_EQ(UnprotectProxyPassword("enc1:", key), "enc1:");
    EXPECT_EQ(UnprotectProxyPassword("plain", key), "plain");
    // Another user's key (another file) does not open it.
    std::string other = (install.root / "keys" / "other.key").string();
    ProtectProxyPassword("x", other);
    EXPECT_EQ(UnprotectProxyPassword(*stored, other), *stored);

    // A key file others can read is made private again before use.
    chmod(key.c_str(), 0644);
    EXPECT_EQ(UnprotectProxyPassword(*stored, key), "s3cr=t|x");
    EXPECT_EQ(Mode(key), 0600u);
}

TEST_F(SettingsTest, WithoutAKeyThePasswordIsNotStoredAtAll) {
    // The state folder cannot be made: a file stands where it should be.
    WriteFile(install.root / "state", "not a folder");
    CatSyncSettings s;
    s.binFolder = "/usr/bin";
    s.proxy = {true, "h", "1", "u", "never-in-clear"};
    std::string problem;
    EXPECT_FALSE(SaveSettings(s, &problem)) << "the password was not saved";
    EXPECT_EQ(problem.rfind("The proxy password was not saved: there is no key to protect it with (", 0), 0u)
        << problem;
    std::string text = ReadFile(install.settingsFile());
    EXPECT_EQ(text.find("never-in-clear"), std::string::npos);
    EXPECT_NE(text.find("ProxyUser=u"), std::string::npos);
}

TEST_F(SettingsTest, SettingsThatCannotBeSavedAreReportedNotDropped) {
    CatSyncSettings s;
    s.binFolder = "/usr/bin";
    s.proxy = {true, "h", "1", "u", ""};
    std::string problem;
    ASSERT_TRUE(SaveSettings(s, &problem)) << problem;
    EXPECT_TRUE(problem.empty());
    const std::string before = ReadFile(install.settingsFile());

    // A line break in any value: nothing is written.
    for (std::string CatSyncSettings::*field : {&CatSyncSettings::binFolder}) {
        CatSyncSettings broken = s;
        broken.*field = "/usr/bin\n[General]";
        EXPECT_FALSE(SaveSettings(broken, &problem));
        EXPECT_EQ(problem, "The settings were not saved: a value holds a line break.");
    }
    for (std::string ProxySettings::*field :
         {&ProxySettings::host, &ProxySettings::port, &ProxySettings::userName, &ProxySettings::password}) {
        CatSyncSettings broken = s;
        broken.proxy.*field = "x\rAutomaticCheck=0";
        problem.clear();
        EXPECT_FALSE(SaveSettings(broken, &problem));
        EXPECT_EQ(problem, "The settings were not saved: a value holds a line break.");
    }
    EXPECT_EQ(ReadFile(install.settingsFile()), before);

    // A settings folder that cannot be made: a file stands in its place.
    WriteFile(install.root / "blocked", "not a folder");
    setenv("APPDATA", (install.root / "blocked").c_str(), 1);
    problem.clear();
    EXPECT_FALSE(SaveSettings(s, &problem));
    EXPECT_EQ(problem,
              "The settings could not be saved to " + (install.root / "blocked").string() + "/CatSync.ini.");
}

TEST_F(SettingsTest, DefaultSvnFolderPrefersTheShippedClientThenThePath) {
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::path tools = install.root / "tools";
    WriteFile(tools / "svn", "#!/bin/sh\n");
    fs::permissions(tools / "svn", fs::perms::owner_all);
    setenv("PATH",
           ("relative:" + (install.root / "empty").string() + ":" + tools.string() + ":/usr/bin").c_str(), 1);
    EXPECT_EQ(DefaultBinFolder(appFolder), tools.string());
    WriteFile(install.programFolder() / "svn" / "bin" / "svn", "#!/bin/sh\n");
    fs::permissions(install.programFolder() / "svn" / "bin" / "svn", fs::perms::owner_all);
    EXPECT_EQ(DefaultBinFolder(appFolder), appFolder + "svn/bin");
    fs::remove(install.programFolder() / "svn" / "bin" / "svn");
    setenv("PATH", (install.root / "empty").c_str(), 1);
    EXPECT_EQ(DefaultBinFolder(appFolder), appFolder + "svn/bin");
    setenv("PATH", saved.c_str(), 1);
}

TEST_F(SettingsTest, CredentialsFile) {
    std::string user = "keep";
    std::string pass = "keep";
    ReadCredentials(appFolder, user, pass); // missing: untouched
    EXPECT_EQ(user, "keep");
    WriteFile(install.programFolder() / "auth.dat", "only-user");
    user.clear();
    pass.clear();
    ReadCredentials(appFolder, user, pass);
    EXPECT_EQ(user, "only-user");
    EXPECT_EQ(pass, "");
}

TEST_F(SettingsTest, SystemProxyForms) {
    struct Case {
        const char* lower;
        const char* upper;
        bool result;
        ProxySettings expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, {}},
        {"", nullptr, false, {}},
        {"http://proxy:8080", nullptr, true, {true, "proxy", "8080", "", ""}},
        {nullptr, "http://U:P@proxy:8080", true, {true, "proxy", "8080", "U", "P"}},
        {"proxy.lan", nullptr, true, {true, "proxy.lan", "", "", ""}},
        {"http://u@proxy:1/", nullptr, true, {true, "proxy", "1", "u", ""}},
        {"http://[::1]:3128", nullptr, true, {true, "[::1]", "3128", "", ""}},
        {"http://lower:1", "http://upper:2", true, {true, "lower", "1", "", ""}},
        {"http://u:p@/", nullptr, true, {false, "", "", "", ""}},
    };
    for (const Case& c : cases) {
        c.lower ? setenv("http_proxy", c.lower, 1) : unsetenv("http_proxy");
        c.upper ? setenv("HTTP_PROXY", c.upper, 1) : unsetenv("HTTP_PROXY");
        ProxySettings p{true, "old", "old", "old", "old"};
        EXPECT_EQ(ReadSystemProxy(p), c.result) << (c.lower ? c.lower : "-");
        EXPECT_EQ(p.useProxy, c.expected.useProxy) << (c.lower ? c.lower : "-");
        EXPECT_EQ(p.host, c.expected.host);
        EXPECT_EQ(p.port, c.expected.port);
        EXPECT_EQ(p.userName, c.expected.userName);
        EXPECT_EQ(p.password, c.expected.password);
    }
}
