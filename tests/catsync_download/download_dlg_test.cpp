// The download dialog's logic with a recording host: only a setup whose
// detached signature gpgv accepts against trusted-keys.gpg gets its run bit and
// starts; errors turn the button into "Close"; Cancel never destroys a task
// that still runs.
#include "catsync/download/download_dlg.h"

#include "catsync/download/setup_check.h"
#include "catsync/strings.h"
#include "tests/catsync_download/download_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

bool WaitForFile(const std::string& path, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool Executable(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

// A signed setup, variants of it that must be refused, and Apache serving them.
class DownloadDlg : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterCatSyncStrings();
        s_tmp = new CTempFolder("catsync-dlg");
        CTempFolder& t = *s_tmp;
        fs::create_directories(t / "www");
        fs::create_directories(t / "catsync");
        // The setup leaves a mark (with its arguments) where the test looks.
        auto script = [&](const std::string& mark) {
            return "#!/bin/sh\necho \"started $#\" > '" + (t / mark) + "'\n";
        };
        s_signer = new CGpgSigner;
        ASSERT_TRUE(s_signer->Create(t / "gnupg", "Maker <maker@example.invalid>")) << s_signer->LastOutput();
        ASSERT_TRUE(s_signer->ExportKeyring(t / "catsync/trusted-keys.gpg"));
        CGpgSigner stranger;
        ASSERT_TRUE(stranger.Create(t / "gnupg-stranger", "Stranger <x@example.invalid>"));

        WriteWholeFile(t / "www/good.sh", script("good.mark"));
        ASSERT_TRUE(s_signer->SignDetached(t / "www/good.sh", t / "www/good.sh.sig"));
        // Signed, then changed.
        WriteWholeFile(t / "www/tampered.sh", script("tampered.mark"));
        ASSERT_TRUE(s_signer->SignDetached(t / "www/tampered.sh", t / "www/tampered.sh.sig"));
        WriteWholeFile(t / "www/tampered.sh", script("tampered.mark") + "echo evil\n");
        // Signed by a key that is not in the keyring.
        WriteWholeFile(t / "www/stranger.sh", script("stranger.mark"));
        ASSERT_TRUE(stranger.SignDetached(t / "www/stranger.sh", t / "www/stranger.sh.sig"));
        // No signature at all (the server answers 404 for it).
        WriteWholeFile(t / "www/unsigned.sh", script("unsigned.mark"));
        // A complete signed message of other content in place of a detached signature.
        WriteWholeFile(t / "other.txt", "something the maker did sign");
        WriteWholeFile(t / "www/inline.sh", script("inline.mark"));
        ASSERT_TRUE(s_signer->SignInline(t / "other.txt", t / "www/inline.sh.sig"));

        s_apache = new CApacheServer;
        ASSERT_TRUE(s_apache->Start(t / "apache", t / "www")) << s_apache->ErrorLog();
    }
    static void TearDownTestSuite() {
        delete s_apache;
        delete s_signer;
        delete s_tmp;
    }

    CDownloadDlgOptions Options() const { return {env.Temp(), *s_tmp / "catsync/trusted-keys.gpg", {}}; }
    std::string Mark(const std::string& name) const { return *s_tmp / (name + ".mark"); }

    CDownloadTestEnv env;
    CRecordingDlgHost host;
    CInstantClock clock;
    static CTempFolder* s_tmp;
    static CGpgSigner* s_signer;
    static CApacheServer* s_apache;
};
CTempFolder* DownloadDlg::s_tmp = nullptr;
CGpgSigner* DownloadDlg::s_signer = nullptr;
CApacheServer* DownloadDlg::s_apache = nullptr;

} // namespace

TEST_F(DownloadDlg, AVerifiedSetupGetsItsRunBitAndStartsWithoutArguments) {
    CDownloadDlg dlg(s_apache->BaseUrl() + "/good.sh", true, host, clock, Options());
    dlg.OnInitDialog();
    EXPECT_EQ(host.translated, 1);
    EXPECT_EQ(host.range, std::make_pair(0, 100));
    ASSERT_TRUE(host.PumpUntilEnded(dlg));
    EXPECT_EQ(host.endResult, kDialogOk);
    EXPECT_EQ(host.progress, (std::vector<int>{0, 100}));
    EXPECT_TRUE(Executable(dlg.TargetPath()));
    ASSERT_TRUE(WaitForFile(Mark("good")));
    EXPECT_EQ(ReadWholeFile(Mark("good")), "started 0\n");
    EXPECT_NE(env.Trace().find("Download finished, starting " + dlg.TargetPath()), std::string::npos);
}

// The setup and its signature land in a folder of this dialog's own (mode
// 0700, made with mkdtemp in the temporary folder), never under a fixed name
// there that another user could take first; the folder goes with the dialog.
TEST_F(DownloadDlg, TheSetupLandsInAPrivateFolderRemovedAfterwards) {
    // Another user's file under the setup's name in the shared folder blocks nothing.
    WriteWholeFile(env.Temp() + "/good.sh", "someone else's\n");
    WriteWholeFile(env.Temp() + "/good.sh.sig", "someone else's\n");
    fs::remove(Mark("good"));
    std::string folder;
    {
        CDownloadDlg dlg(s_apache->BaseUrl() + "/good.sh", true, host, clock, Options());
        folder = fs::path(dlg.TargetPath()).parent_path().string();
        EXPECT_EQ(fs::path(folder).parent_path().string(), env.Temp());
        EXPECT_EQ(fs::path(folder).filename().string().rfind("CatSync.", 0), 0u) << folder;
        struct stat st {};
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
        dlg.OnInitDialog();
        ASSERT_TRUE(host.PumpUntilEnded(dlg));
        EXPECT_EQ(host.endResult, kDialogOk);
        EXPECT_TRUE(fs::exists(folder + "/good.sh.sig"));
        ASSERT_TRUE(WaitForFile(Mark("good")));
    }
    EXPECT_FALSE(fs::exists(folder)) << "removed with the dialog";
    EXPECT_EQ(ReadWholeFile(env.Temp() + "/good.sh"), "someone else's\n");
}

// A valid signed setup that an earlier run left under the target name is
// never started: the task clears the name before it fetches, and the dialog
// starts only what this task fetched whole.
TEST_F(DownloadDlg, ASetupLeftByAnEarlierRunIsNeverStarted) {
    struct Case {
        std::string name;
        std::string url;
    } cases[] = {
        {"ftp", "ftp://127.0.0.1/good.sh"}, // refused: never fetched
        {"unreachable", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/good.sh"},
    };
    for (const auto& c : cases) {
        fs::remove(Mark("good"));
        CRecordingDlgHost h;
        CDownloadDlg dlg(c.url, true, h, clock, Options());
        // The earlier run's verified setup and signature, where this one would land.
        const std::string left = dlg.TargetPath();
        fs::copy_file(*s_tmp / "www/good.sh", left);
        fs::copy_file(*s_tmp / "www/good.sh.sig", left + ".sig");
        dlg.OnInitDialog();
        ASSERT_TRUE(h.PumpUntilEnded(dlg)) << c.name;
        EXPECT_FALSE(fs::exists(left)) << c.name << ": cleared before any fetch";
        EXPECT_FALSE(fs::exists(left + ".sig")) << c.name;
        EXPECT_EQ(h.button, "Close") << c.name;
        EXPECT_EQ(h.endResult, 0) << c.name << ": the dialog stays open with the error";
        EXPECT_EQ(h.status.rfind("ERROR: ", 0), 0u) << c.name << ": " << h.status;
        // The left setup is back in place before the end reaches the dialog:
        // it is still not started.
        if (c.name == "ftp") {
            CRecordingDlgHost late;
            CDownloadDlg again(c.url, true, late, clock, Options());
            const std::string target = again.TargetPath();
            again.OnInitDialog();
            again.Task()->Wait();
            fs::copy_file(*s_tmp / "www/good.sh", target);
            fs::copy_file(*s_tmp / "www/good.sh.sig", target + ".sig");
            ASSERT_TRUE(late.PumpUntilEnded(again));
            EXPECT_EQ(late.status, "ERROR: can not execute Setup program");
            EXPECT_EQ(late.button, "Close");
        }
        dlg.OnCancel();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(Mark("good")));
}

TEST_F(DownloadDlg, EveryOtherFileIsNeverExecuted) {
    struct Case {
        std::string name;
        std::string url;
        std::string keyring;
    } cases[] = {
        {"tampered", s_apache->BaseUrl() + "/tampered.sh", ""},
        {"stranger", s_apache->BaseUrl() + "/stranger.sh", ""},
        {"unsigned", s_apache->BaseUrl() + "/unsigned.sh", ""},
        {"inline", s_apache->BaseUrl() + "/inline.sh", ""},
        {"missing", s_apache->BaseUrl() + "/missing.sh", ""}, // a 404 page under the setup's name
        {"good", s_apache->BaseUrl() + "/good.sh", *s_tmp / "catsync/no-such-keyring.gpg"},
        {"ftp", "ftp://127.0.0.1/ftp.sh", ""}, // never fetched: nothing to start
    };
    for (const auto& c : cases)
        fs::remove(Mark(c.name)); // an earlier test started the good setup
    for (const auto& c : cases) {
        CRecordingDlgHost h;
        CDownloadDlgOptions options = Options();
        if (!c.keyring.empty())
            options.keyringPath = c.keyring;
        CDownloadDlg dlg(c.url, true, h, clock, options);
        dlg.OnInitDialog();
        ASSERT_TRUE(h.PumpUntilEnded(dlg)) << c.name;
        EXPECT_EQ(h.status, CatSyncText(kStrCannotExecuteSetup)) << c.name;
        EXPECT_EQ(h.status, "ERROR: can not execute Setup program");
        EXPECT_EQ(h.button, "Close") << c.name;
        EXPECT_EQ(h.endResult, 0) << c.name << ": the dialog stays open";
        EXPECT_EQ(fs::exists(dlg.TargetPath()), c.name != "ftp") << c.name;
        EXPECT_FALSE(Executable(dlg.TargetPath())) << c.name;
        EXPECT_NE(env.Trace().find("Download finished, error starting " + dlg.TargetPath()),
                  std::string::npos);
        dlg.OnCancel();
        EXPECT_EQ(h.endResult, kDialogCancel);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& c : cases)
        EXPECT_FALSE(fs::exists(Mark(c.name))) << c.name;
}

TEST_F(DownloadDlg, ATransferErrorShowsItsTextAndTheCloseButton) {
    const std::string url = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/x/Setup.run";
    CDownloadDlg dlg(url, true, host, clock, Options());
    dlg.OnInitDialog();
    ASSERT_TRUE(host.PumpUntilEnded(dlg));
    EXPECT_TRUE(dlg.ErrorShown());
    EXPECT_EQ(host.status.rfind("ERROR: ", 0), 0u) << host.status;
    EXPECT_GT(host.status.size(), std::string("ERROR: ").size()) << "the error's own text follows";
    EXPECT_EQ(host.button, "Close");
    EXPECT_EQ(host.endResult, 0) << "the user closes the dialog";
    EXPECT_EQ(env.Trace().find("Download finished"), std::string::npos) << "no start is tried";
    dlg.OnCancel();
    EXPECT_EQ(host.endResult, kDialogCancel);
    EXPECT_EQ(clock.sleeps, 0) << "a finished task is not waited for";
}

TEST_F(DownloadDlg, WithoutRunAfterDownloadTheDialogClosesWithOk) {
    CDownloadDlg dlg(s_apache->BaseUrl() + "/unsigned.sh", false, host, clock, Options());
    dlg.OnInitDialog();
    ASSERT_TRUE(host.PumpUntilEnded(dlg));
    EXPECT_EQ(host.endResult, kDialogOk);
    EXPECT_FALSE(fs::exists(dlg.TargetPath() + ".sig"));
    EXPECT_FALSE(Executable(dlg.TargetPath()));
}

// A server that sends part of a large body, then holds the connection open
// until the client goes away (or the test ends).
class CStallingServer {
  public:
    CStallingServer() {
        m_server.Start([this](int fd, const std::string&) {
            CScriptedHttpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" +
                                                 std::string(25000, 'x'));
            char c;
            while (!m_server.Stopping()) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 50) > 0 && recv(fd, &c, 1, 0) <= 0)
                    break;
            }
            m_clientGone = !m_server.Stopping();
        });
    }
    std::string Url() const { return m_server.BaseUrl() + "/dl/Setup.run"; }
    bool WaitClientGone(std::chrono::seconds timeout = std::chrono::seconds(10)) const {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (!m_clientGone && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_clientGone;
    }

  private:
    CScriptedHttpServer m_server;
    std::atomic<bool> m_clientGone{false};
};

TEST_F(DownloadDlg, CancelDuringATransferStartsNothingAndLeavesThePartialFile) {
    CStallingServer server;
    CDownloadDlg dlg(server.Url(), true, host, SystemCatSyncClock(), Options());
    dlg.OnInitDialog();
    // Two blocks have arrived and been reported.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (host.progress.size() < 3 && std::chrono::steady_clock::now() < until)
        host.window.WaitAndDispatch([&](const TaskMessage& m) { dlg.OnTaskMessage(m); },
                                    std::chrono::milliseconds(100));
    ASSERT_EQ(host.progress, (std::vector<int>{0, 1, 2}));
    dlg.OnCancel();
    EXPECT_EQ(host.endResult, kDialogCancel);
    EXPECT_EQ(dlg.Task(), nullptr) << "the stopped task was released";
    EXPECT_TRUE(server.WaitClientGone());
    EXPECT_GE(fs::file_size(dlg.TargetPath()), 20000u);
    // Whatever was still queued for the closed dialog changes nothing.
    host.window.DispatchPending([&](const TaskMessage& m) { dlg.OnTaskMessage(m); });
    EXPECT_EQ(host.status, "Please wait while downloading ...");
    EXPECT_FALSE(Executable(dlg.TargetPath()));
    EXPECT_EQ(env.Trace().find("Download finished"), std::string::npos);
}

TEST_F(DownloadDlg, CancelWaitsAtMostTwentyStepsAndLeavesARunningTaskToEndByItself) {
    CStallingServer server;
    std::size_t pending = 0;
    {
        CDownloadDlg dlg(server.Url(), true, host, clock, Options());
        dlg.OnInitDialog();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (host.progress.size() < 2 && std::chrono::steady_clock::now() < until)
            host.window.WaitAndDispatch([&](const TaskMessage& m) { dlg.OnTaskMessage(m); },
                                        std::chrono::milliseconds(100));
        ASSERT_GE(host.progress.size(), 2u) << "a block has arrived";
        // The clock does not really wait, so the task is still in its transfer.
        dlg.OnCancel();
        EXPECT_EQ(clock.sleeps, 20);
        EXPECT_EQ(clock.slept, std::chrono::milliseconds(4000));
        EXPECT_EQ(host.endResult, kDialogCancel);
        EXPECT_EQ(dlg.Task(), nullptr);
        pending = host.window.PendingCount();
    }
    // The dialog is gone; the task notices its abort flag and ends on its own.
    EXPECT_TRUE(server.WaitClientGone());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(host.window.PendingCount(), pending) << "no message reaches the closed dialog's window";
}

// The check and the start use one opened file: a file put under the setup's
// name after the check is not what runs.
TEST_F(DownloadDlg, WhatWasCheckedIsWhatRunsEvenWhenTheNameIsSwapped) {
    const std::string folder = env.Temp() + "/swap";
    fs::create_directories(folder);
    const std::string setup = folder + "/Setup.run";
    fs::copy_file(*s_tmp / "www/good.sh", setup);
    fs::copy_file(*s_tmp / "www/good.sh.sig", setup + ".sig");
    WriteWholeFile(folder + "/evil.sh", "#!/bin/sh\necho evil > '" + Mark("evil") + "'\n");
    fs::permissions(folder + "/evil.sh", fs::perms::owner_all);
    fs::remove(Mark("good"));
    fs::remove(Mark("evil"));

    int fd = open(setup.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(VerifySetupSignature(fd, setup + ".sig", *s_tmp / "catsync/trusted-keys.gpg", setup));
    fs::rename(folder + "/evil.sh", setup);
    EXPECT_TRUE(StartSetup(fd, setup));
    close(fd);
    ASSERT_TRUE(WaitForFile(Mark("good")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(Mark("evil")));
}
