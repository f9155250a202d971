#include "support/file_manager.h"

#include "temp_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x\n";
}

TEST(Wildcard, MatchesStarAndQuestionMarkWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"catalog.cfg", "*.CFG", true},    {"Extra.Cfg", "*.CFG", true},   {"CATALOG.CFG", "*.cfg", true},
        {"catalog.cfg.bak", "*.CFG", false}, {"cfg", "*.CFG", false},      {".CFG", "*.CFG", true},
        {"a.cfx", "*.CF?", true},          {"a.cf", "*.CF?", false},       {"abc", "a*b*c", true},
        {"aXbYc", "A*B*C", true},          {"abd", "a*b*c", false},        {"", "*", true},
        {"x", "", false},                  {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(FileManager, FindsMatchingFilesOfTheFolderInAStableOrderAsAbsolutePaths) {
    CTempEnv env;
    fs::path app = env.Root() / "CatSync";
    Touch(app / "Drives.CFG");
    Touch(app / "catalog.cfg");
    Touch(app / "Extra.Cfg");
    Touch(app / "notes.txt");
    Touch(app / "old.cfg.bak");
    Touch(app / "sub" / "deeper.cfg");
    fs::create_directories(app / "folder.cfg"); // a folder, not a file

    CFileManager files;
    EXPECT_EQ(files.FindFiles(app.string(), "*.CFG", 0), 3);
    ASSERT_EQ(files.GetFilesNum(), 3);
    EXPECT_EQ(files.GetFile(0), (app / "Drives.CFG").string());
    EXPECT_EQ(files.GetFile(1), (app / "Extra.Cfg").string());
    EXPECT_EQ(files.GetFile(2), (app / "catalog.cfg").string());
    EXPECT_EQ(files.GetFile(3), "");
    EXPECT_EQ(files.GetFile(-1), "");

    // The paths open from any current folder; a relative folder is taken from the current one.
    fs::path before = fs::current_path();
    fs::current_path(env.Root());
    EXPECT_EQ(files.FindFiles("CatSync/", "*.cfg"), 3);
    fs::current_path("/");
    EXPECT_TRUE(std::ifstream(files.GetFile(0)).good());
    fs::current_path(before);

    EXPECT_EQ(files.FindFiles(app.string(), "*.CFG", CFileManager::kFindInSubfolders), 4);
    EXPECT_EQ(files.GetFile(3), (app / "sub" / "deeper.cfg").string());

    // A new search replaces the old result; a missing folder finds nothing.
    EXPECT_EQ(files.FindFiles((env.Root() / "missing").string(), "*.CFG"), 0);
    EXPECT_EQ(files.GetFilesNum(), 0);
}

} // namespace
