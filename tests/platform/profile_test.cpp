/*
 * Tests the ini profile functions: reading strings and integers by section and key without regard
 * to case, cutting a read to a buffer size, and writes that edit one line in place, create missing
 * files and sections, keep line endings and file mode, and refuse line breaks. ProfileTest gives
 * each test its own folder. Put and Get write and read the file as raw bytes, so each test
 * compares the exact contents, line endings included.
 */
#include "platform/profile.h"
#include "tests/fixtures/unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name make the folder unique to each test, and TearDown removes
        // it with everything in it.
        dir = fs::temp_directory_path() / ("profile_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        file = (dir / "test.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void Put(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string Get() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir;
    std::string file;
};

TEST_F(ProfileTest, ReadsValuesWithoutRegardToCaseAndStripsQuotes) {
    // The quotes around a value are removed, and blanks around keys and values are trimmed while
    // the blank inside "x y" stays.
    Put("; comment\n[Fields]\nParamFile = \"/a b/c.par\"\nconfigfile=plain\n  Spaced  =  x y  "
        "\n[Other]\nkey=other\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"FIELDS", "PARAMFILE", "/a b/c.par"}, {"fields", "ConfigFile", "plain"},
        {"Fields", "spaced", "x y"},           {"other", "KEY", "other"},
        {"Fields", "missing", "default"},      {"Missing", "key", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileGetString(file, c.section, c.key, "default", 260), c.expected)
            << c.section << "/" << c.key;
}

TEST_F(ProfileTest, ReadIsCutToTheBuffer) {
    Put("[s]\nk=" + std::string(300, 'a') + "\nu=\xC3\xA9\xC3\xA9\n");
    // A buffer of 260 gives at most 259 characters, one place being kept as for a terminating
    // null.
    EXPECT_EQ(ProfileGetString(file, "s", "k", "", 260).size(), 259u);
    // A cut never splits a character.
    EXPECT_EQ(ProfileGetString(file, "s", "u", "", 3), "\xC3\xA9");
    EXPECT_EQ(ProfileGetString(file, "s", "k", "", 0), "");
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
    EXPECT_EQ(ProfileGetString(file, "s", "k", "d", 10), "d");
    EXPECT_EQ(ProfileGetInt(file, "s", "k", 7), 7);
    EXPECT_FALSE(ProfileHasSection(file, "s"));
}

TEST_F(ProfileTest, ReadsIntegers) {
    Put("[s]\na=42\nb= -5x\nc=abc\nd=\"12\"\n");
    EXPECT_EQ(ProfileGetInt(file, "s", "a", 0), 42);
    // A leading blank and trailing non-digits are allowed; "abc" gives the default rather than 0;
    // quotes are removed before the number is read.
    EXPECT_EQ(ProfileGetInt(file, "s", "b", 0), -5);
    EXPECT_EQ(ProfileGetInt(file, "s", "c", 9), 9);
    EXPECT_EQ(ProfileGetInt(file, "s", "d", 0), 12);
}

TEST_F(ProfileTest, WriteEditsOneKeyInPlaceAndKeepsEverythingElse) {
    Put("; head comment\n[A]\nx=1\n; inner comment\nY=2\n\n[B]\nz=3\n");
    ASSERT_TRUE(ProfileWriteString(file, "a", "y", std::string("20")));
    // The key line stays where it was but takes the case given to the write, "y" replacing "Y";
    // comments and blank lines are untouched.
    EXPECT_EQ(Get(), "; head comment\n[A]\nx=1\n; inner comment\ny=20\n\n[B]\nz=3\n");
    ASSERT_TRUE(ProfileWriteString(file, "A", "new", std::string("n")));
    // A new key goes after the section's last key, before the blank line that ends it.
    EXPECT_EQ(Get(), "; head comment\n[A]\nx=1\n; inner comment\ny=20\nnew=n\n\n[B]\nz=3\n");
    // A nullopt value deletes the key's line.
    ASSERT_TRUE(ProfileWriteString(file, "A", "X", std::nullopt));
    EXPECT_EQ(Get(), "; head comment\n[A]\n; inner comment\ny=20\nnew=n\n\n[B]\nz=3\n");
}

TEST_F(ProfileTest, CreatesFileAndSectionAndKeepsCrLf) {
    std::string nested = (dir / "sub" / "new.ini").string();
    // Missing parent folders are created along with the file.
    ASSERT_TRUE(ProfileWriteString(nested, "S", "k", std::string("v")));
    EXPECT_EQ(ProfileGetString(nested, "s", "K", "", 10), "v");

    Put("[A]\r\nx=1\r\n");
    ASSERT_TRUE(ProfileWriteString(file, "C", "k", std::string("v")));
    // The new section is written with the CRLF endings the file already uses.
    EXPECT_EQ(Get(), "[A]\r\nx=1\r\n[C]\r\nk=v\r\n");
}

TEST_F(ProfileTest, SeveralKeysInOneWriteAndLineBreaksRefused) {
    Put("[S]\nkeep=1\n");
    ASSERT_TRUE(ProfileWriteSection(file, "S", {{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(Get(), "[S]\nkeep=1\na=1\nb=2\n");
    // A line break in any value fails the whole write, so "c" is not written either and the file
    // stays as it was.
    EXPECT_FALSE(ProfileWriteSection(file, "S", {{"c", "3"}, {"d", "two\nlines"}}));
    EXPECT_EQ(Get(), "[S]\nkeep=1\na=1\nb=2\n");
}

TEST_F(ProfileTest, ReplaceIsAtomicAndKeepsOrSetsMode) {
    Put("[S]\nk=1\n");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(ProfileWriteString(file, "S", "k", std::string("2")));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Without a mode the file keeps 0640; a mode passed with the write sets the new one.
    ASSERT_TRUE(ProfileWriteString(file, "S", "k", std::string("3"), {0600}));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    int count = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++count;
    }
    // Only test.ini remains, so the replacement leaves no temporary file in the folder.
    EXPECT_EQ(count, 1);
}

TEST_F(ProfileTest, UnwritableFolderFailsAndLeavesTheFile) {
    // Root writes anywhere: the write runs as a user the folder refuses.
    Put("[S]\nk=1\n");
    // Both folder and file go to the unprivileged user, then the folder is made read-only so no
    // new file can be created in it.
    fixtures::GiveToUnprivilegedUser(dir.c_str());
    fixtures::GiveToUnprivilegedUser(file.c_str());
    ::chmod(dir.c_str(), 0500);
    const int written = fixtures::RunUnprivileged(
        [&] { return ProfileWriteString(file, "S", "k", std::string("2")) ? 1 : 0; });
    ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(Get(), "[S]\nk=1\n");
}

TEST_F(ProfileTest, KeysAndSectionRemoval) {
    Put("[S]\nb=1\n;c\na=2\n[T]\nx=1\n");
    // Keys are listed in file order and comment lines are skipped.
    EXPECT_EQ(ProfileGetKeys(file, "s"), (std::vector<std::string>{"b", "a"}));
    ASSERT_TRUE(ProfileDeleteSection(file, "S"));
    // Deleting a section removes its header and all its lines, leaving the next section first.
    EXPECT_EQ(Get(), "[T]\nx=1\n");
}

} // namespace
