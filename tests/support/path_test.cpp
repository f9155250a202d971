#include "support/path.h"
#include "support/version_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

TEST(Path, SplitsAModulePathIntoDriveAndFolder) {
    struct Case {
        std::string path;
        bool isFolder;
        std::string folder, name, extension;
    } cases[] = {
        {"/opt/vorlan/CatSync/CatSync", false, "/opt/vorlan/CatSync/", "CatSync", ""},
        {"/usr/bin/lexmake.bin", false, "/usr/bin/", "lexmake.bin", ".bin"},
        {"/CatSync", false, "/", "CatSync", ""},
        {"/opt/vorlan/Catalog", true, "/opt/vorlan/Catalog/", "", ""},
        {"/opt/vorlan/Catalog/", true, "/opt/vorlan/Catalog/", "", ""},
        {"/home/u/.hidden", false, "/home/u/", ".hidden", ""},
    };
    for (const auto& c : cases) {
        CPath p(c.path, c.isFolder, true);
        EXPECT_EQ(p.Drive(), "") << c.path;
        EXPECT_EQ(p.Path(), c.folder) << c.path;
        EXPECT_EQ(p.Drive() + p.Path(), c.folder) << c.path;
        EXPECT_EQ(p.FileName(), c.name) << c.path;
        EXPECT_EQ(p.Extension(), c.extension) << c.path;
    }
}

TEST(Path, RelativePathsAreTakenFromTheCurrentFolderWhenAsked) {
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(CPath("bin/CatSync", false, true).Path(), cwd + "/bin/");
    EXPECT_EQ(CPath("CatSync", false, true).Path(), cwd + "/");
    EXPECT_EQ(CPath("bin/CatSync", false, false).Path(), "bin/");
    EXPECT_EQ(CPath("CatSync", false, false).Path(), "");
}

TEST(Path, ModulePathNamesThisTestProgram) {
    std::string self = ModulePath();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(std::filesystem::equivalent(self, "/proc/self/exe"));
    CPath p(self);
    EXPECT_EQ(p.Path().front(), '/');
    EXPECT_EQ(p.Path().back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(p.Drive() + p.Path()));
    EXPECT_EQ(p.Path() + p.FileName(), self);
}

TEST(VersionInfo, FileVersionIsTheBuildsVersionInFourParts) {
    std::string version = CVersionInfo().FileVersion();
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;
    EXPECT_EQ(version.rfind(VORLAN_TEST_VERSION, 0), 0u) << version;
}

} // namespace
