// DownloadProgram against a real repository: the release file exported at
// HEAD, its first line as the address, every failure in the change-log box.
#include "catsync/download/download_program.h"

#include "catsync/strings.h"
#include "catsync/svn/svn_client.h"
#include "tests/catsync_download/download_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

class CRecordingProgramHost : public CDownloadProgramHost {
  public:
    void BeginWaitCursor() override { ++cursorDepth; }
    void EndWaitCursor() override { --cursorDepth; }
    void ClearLog() override {
        log.clear();
        ++clears;
    }
    void AppendLogText(const std::string& text) override { log.push_back(text); }
    void RunDownloadDialog(const std::string& url, bool runAfterDownload) override {
        dialogs.push_back(url);
        runAfter = runAfterDownload;
        if (onDialog)
            onDialog();
        EXPECT_EQ(cursorDepth, 1) << "the wait cursor lasts to the end of the operation";
    }
    int cursorDepth = 0;
    int clears = 0;
    std::vector<std::string> log{"old text"};
    std::vector<std::string> dialogs;
    bool runAfter = false;
    std::function<void()> onDialog;
};

// The folders made in `parent`.
std::vector<fs::path> FoldersIn(const std::string& parent) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(parent))
        if (entry.is_directory())
            out.push_back(entry.path());
    return out;
}

class DownloadProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCatSyncStrings();
        ASSERT_EQ(RunProgram({"svnadmin", "create", env / "repo"}).exitCode, 0);
        root = "file://" + (env / "repo");
        fs::create_directories(env / "import/trunk");
        // Release files of three programs: the address with a Windows line end,
        // an empty file, and one whose first line is blank.
        WriteWholeFile(env / "import/trunk/Prog.ver",
                       "http://downloads.example.invalid/setups/Prog-2.0.run\r\nnotes\n");
        WriteWholeFile(env / "import/trunk/Empty.ver", "");
        WriteWholeFile(env / "import/trunk/Blank.ver", "\nhttp://downloads.example.invalid/Blank.run\n");
        CRunResult imported =
            RunProgram({"svn", "import", "--non-interactive", "-m", "$1.0 first", env / "import", root});
        ASSERT_EQ(imported.exitCode, 0) << imported.output;
        client.Initialize();
    }

    CDownloadTestEnv env;
    std::string root;
    SVNClient client;
    CRecordingProgramHost host;
};

} // namespace

TEST_F(DownloadProgramTest, TheFirstLineOfTheReleaseFileAtHeadIsTheAddress) {
    // A newer release of the file: HEAD is what counts.
    CRunResult co = RunProgram({"svn", "checkout", "--non-interactive", root + "/trunk", env / "wc"});
    ASSERT_EQ(co.exitCode, 0) << co.output;
    WriteWholeFile(env / "wc/Prog.ver", "http://downloads.example.invalid/setups/Prog-3.0.run\r\n");
    ASSERT_EQ(RunProgram({"svn", "commit", "--non-interactive", "-m", "$3.0 newer", env / "wc"}).exitCode, 0);

    // The release file is in a folder of this run's own while the dialog runs,
    // and gone with it afterwards.
    host.onDialog = [&] {
        auto folders = FoldersIn(env.Temp());
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(folders[0].filename().string().rfind("CatSync.", 0), 0u);
        EXPECT_EQ(fs::status(folders[0]).permissions(), fs::perms::owner_all);
        EXPECT_TRUE(fs::exists(folders[0] / "Prog.ver"));
    };
    DownloadProgram(client, root, "Prog", env.Temp(), host);
    EXPECT_TRUE(FoldersIn(env.Temp()).empty());
    ASSERT_EQ(host.dialogs, std::vector<std::string>{"http://downloads.example.invalid/setups/Prog-3.0.run"});
    EXPECT_TRUE(host.runAfter);
    EXPECT_TRUE(host.log.empty()) << "the change-log box is emptied";
    EXPECT_EQ(host.cursorDepth, 0);
    EXPECT_NE(env.Trace().find("Updating file Prog.ver"), std::string::npos);
    EXPECT_NE(env.Trace().find("Starting to download Prog.ver"), std::string::npos);
}

TEST_F(DownloadProgramTest, FailuresGoToTheChangeLogBoxAndTheTrace) {
    // A file of that name in the shared temporary folder (left by an earlier
    // run, or another user's) must neither supply an address nor block the export.
    WriteWholeFile(env.Temp() + "/Missing.ver", "http://stale.example.invalid/old.run\n");
    WriteWholeFile(env.Temp() + "/Empty.ver", "http://stale.example.invalid/old.run\n");
    struct Case {
        std::string program;
        int string;
        std::string trace;
    } cases[] = {
        {"Missing", kStrUpdateInfoFailed, "Failed to export Missing.ver from server"},
        {"Empty", kStrDownloadUrlFailed, "Failed to read from " + env.Temp() + "/CatSync."},
        {"Blank", kStrDownloadUrlFailed, "/Blank.ver"},
        // A name from the command line never reaches outside the temporary folder.
        {"../Prog", kStrUpdateInfoFailed, "Failed to export ../Prog.ver from server"},
    };
    for (const auto& c : cases) {
        CRecordingProgramHost h;
        DownloadProgram(client, root, c.program, env.Temp(), h);
        EXPECT_TRUE(h.dialogs.empty()) << c.program;
        EXPECT_EQ(h.log, std::vector<std::string>{CatSyncText(c.string)}) << c.program;
        EXPECT_EQ(h.cursorDepth, 0) << c.program;
        EXPECT_NE(env.Trace().find(c.trace), std::string::npos) << c.program << "\n" << env.Trace();
    }
    EXPECT_TRUE(FoldersIn(env.Temp()).empty());
    EXPECT_EQ(CatSyncText(kStrUpdateInfoFailed), "Failed to get update informations from server");
    EXPECT_EQ(CatSyncText(kStrDownloadUrlFailed), "Failed to get download URL");
}
