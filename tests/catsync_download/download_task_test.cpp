// CDownloadTask against real servers on loopback: Apache for files and status
// pages, a scripted peer for a transfer that breaks off, squid for the proxy.
#include "catsync/download/download_task.h"

#include "catsync/strings.h"
#include "tests/catsync_download/download_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>

using namespace fixtures;

namespace {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen() & 0xff);
    return out;
}

class DownloadTask : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterCatSyncStrings();
        s_tmp = new CTempFolder("catsync-dl-www");
        std::filesystem::create_directories(*s_tmp / "www/dir");
        WriteWholeFile(*s_tmp / "www/dir/35000.bin", RandomBytes(35000, 1));
        WriteWholeFile(*s_tmp / "www/dir/20000.bin", RandomBytes(20000, 2));
        WriteWholeFile(*s_tmp / "www/dir/small.txt", "small");
        WriteWholeFile(*s_tmp / "www/dir/small.txt.sig", "signature bytes");
        s_apache = new CApacheServer;
        ASSERT_TRUE(s_apache->Start(*s_tmp / "apache", *s_tmp / "www")) << s_apache->ErrorLog();
    }
    static void TearDownTestSuite() {
        delete s_apache;
        delete s_tmp;
    }
    std::string Www(const std::string& name) const { return *s_tmp / ("www/" + name); }
    std::string Url(const std::string& path) const { return s_apache->BaseUrl() + path; }

    CDownloadTestEnv env;
    static CTempFolder* s_tmp;
    static CApacheServer* s_apache;
};
CTempFolder* DownloadTask::s_tmp = nullptr;
CApacheServer* DownloadTask::s_apache = nullptr;

} // namespace

TEST_F(DownloadTask, CopiesTheBodyInBlocksWithOneProgressMessageEach) {
    struct Case {
        const char* name;
        std::vector<long> progress;
    } cases[] = {
        {"35000.bin", {28, 57, 85, 100}},
        {"20000.bin", {50, 100}},
        {"small.txt", {100}},
    };
    for (const auto& c : cases) {
        const std::string target = env.Temp() + "/" + c.name;
        CDownloadTask task(Url(std::string("/dir/") + c.name), target, {}, false);
        auto messages = RunTask(task);
        EXPECT_EQ(ProgressOf(messages), c.progress) << c.name;
        EXPECT_TRUE(ErrorsOf(messages).empty()) << c.name;
        EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(Www(std::string("dir/") + c.name))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(target + ".sig")) << "no signature was asked for";
    }
}

TEST_F(DownloadTask, ReplacesAnOldFileAndFetchesTheSignatureWhenAsked) {
    const std::string target = env.Temp() + "/small.txt";
    WriteWholeFile(target, "an older and longer file that must not shine through");
    std::filesystem::create_symlink(env / "elsewhere", target + ".sig"); // not followed
    CDownloadTask task(Url("/dir/small.txt"), target, {}, true);
    auto messages = RunTask(task);
    EXPECT_TRUE(ErrorsOf(messages).empty());
    EXPECT_EQ(ReadWholeFile(target), "small");
    EXPECT_EQ(ReadWholeFile(target + ".sig"), "signature bytes");
    EXPECT_FALSE(std::filesystem::exists(env / "elsewhere"));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u) << "no run bit before the check";
}

TEST_F(DownloadTask, AStatusPageIsSavedUnderTheTargetName) {
    const std::string target = env.Temp() + "/missing.run";
    CDownloadTask task(Url("/dir/missing.run"), target, {}, false);
    auto messages = RunTask(task);
    EXPECT_TRUE(ErrorsOf(messages).empty());
    EXPECT_NE(ReadWholeFile(target).find("404"), std::string::npos) << ReadWholeFile(target);
}

TEST_F(DownloadTask, RefusedAddressesAndBrokenTransfers) {
    // Nothing listens on this port.
    const int deadPort = FreeLoopbackPort();
    const std::string dead = "http://127.0.0.1:" + std::to_string(deadPort) + "/dir/x.run";
    struct Case {
        std::string url;
        std::string target;
        std::string error; // "" for none; "*" for any non-empty text
        std::string trace;
        bool fileMade;
    } cases[] = {
        {"ftp://127.0.0.1/x.run", "x.run", "",
         "Protocol not supported for ftp://127.0.0.1/x.run, must be HTTP", false},
        {"file:///etc/hostname", "hostname", "", "Protocol not supported for file:///etc/hostname", false},
        {Url(""), "", CatSyncText(kStrDownloadUrlFailed), "Error opening URL " + Url(""), false},
        {dead, "x.run", "*", "CInternetException while downloading " + dead, false},
        // The address names the folder: the file error's own text.
        {Url("/dir/"), "", "Is a directory", "CFileException while downloading " + Url("/dir/"), false},
    };
    for (const auto& c : cases) {
        const std::string target = env.Temp() + "/" + c.target;
        CDownloadTask task(c.url, target, {}, true);
        auto errors = ErrorsOf(RunTask(task));
        if (c.error.empty()) {
            EXPECT_TRUE(errors.empty()) << c.url;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.url;
            EXPECT_FALSE(errors[0].empty()) << c.url;
            if (c.error != "*") {
                EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.url << ": " << errors[0];
            }
        }
        EXPECT_NE(env.Trace().find(c.trace), std::string::npos) << c.url << "\n" << env.Trace();
        if (!c.target.empty()) {
            EXPECT_EQ(std::filesystem::exists(target), c.fileMade) << c.url;
        }
        EXPECT_FALSE(std::filesystem::exists(target + ".sig")) << c.url;
    }
}

TEST_F(DownloadTask, AServerThatDiesMidTransferIsAnInternetErrorAndKeepsWhatCame) {
    CScriptedHttpServer server;
    const std::string body = RandomBytes(30000, 3);
    ASSERT_TRUE(server.Start([&](int fd, const std::string&) {
        CScriptedHttpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + body);
    }));
    const std::string url = server.BaseUrl() + "/Setup.run";
    const std::string target = env.Temp() + "/Setup.run";
    CDownloadTask task(url, target, {}, true);
    auto messages = RunTask(task);
    EXPECT_EQ(ProgressOf(messages), (std::vector<long>{10, 20, 30}));
    auto errors = ErrorsOf(messages);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0], CatSyncText(kStrDownloadUrlFailed)) << "the transfer's own message";
    EXPECT_EQ(ReadWholeFile(target), body);
    EXPECT_NE(env.Trace().find("CInternetException while downloading " + url), std::string::npos);
    EXPECT_EQ(server.Requests(), 1) << "no signature is fetched for a broken download";
}

TEST_F(DownloadTask, ThroughAProxyTheSecondRequestCarriesTheSettingsCredentials) {
    CTempFolder tmp("catsync-dl-proxy");
    CSquidProxy squid;
    const std::string password = "pa|ss w%rd";
    ASSERT_TRUE(squid.Start(tmp / "squid", "alice", password)) << squid.Log();
    setenv("http_proxy", squid.Url().c_str(), 1);

    struct Case {
        std::string password;
        bool passes;
    } cases[] = {{password, true}, {"wrong", false}};
    for (const auto& c : cases) {
        const std::string target = env.Temp() + "/35000.bin";
        CDownloadTask task(Url("/dir/35000.bin"), target, {false, "", "", "alice", c.password}, false);
        auto messages = RunTask(task);
        EXPECT_TRUE(ErrorsOf(messages).empty());
        if (c.passes)
            EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(Www("dir/35000.bin")));
        else
            EXPECT_NE(ReadWholeFile(target).find("Cache Access Denied"), std::string::npos)
                << "the proxy's page is saved";
    }
    const std::string log = squid.AccessLog();
    EXPECT_NE(log.find("TCP_DENIED/407"), std::string::npos) << log;
    EXPECT_NE(log.find(" alice "), std::string::npos) << log;
    const std::string trace = env.Trace();
    EXPECT_NE(trace.find("QueryInfoStatusCode result: 1 407"), std::string::npos) << trace;
    EXPECT_NE(trace.find("INTERNET_OPTION_PROXY_USERNAME alice result: 1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("QueryInfoStatusCode result: 1 200"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("pa|ss"), std::string::npos) << "the password is never traced";

    // An https address goes through a tunnel; the proxy's 407 to the tunnel
    // request is answered the same way (the plain-HTTP peer then fails TLS).
    const std::string https = "https://127.0.0.1:" + std::to_string(s_apache->Port()) + "/dir/small.txt";
    CDownloadTask task(https, env.Temp() + "/small.txt", {false, "", "", "alice", password}, false);
    auto errors = ErrorsOf(RunTask(task));
    EXPECT_EQ(errors.size(), 1u);
    const std::string connects = squid.AccessLog();
    const std::string tunnel = "CONNECT 127.0.0.1:" + std::to_string(s_apache->Port());
    EXPECT_NE(connects.find("TCP_DENIED/407 "), std::string::npos);
    EXPECT_NE(connects.find(tunnel + " -"), std::string::npos) << connects;
    EXPECT_NE(connects.find(tunnel + " alice"), std::string::npos) << connects;
    unsetenv("http_proxy");
}
