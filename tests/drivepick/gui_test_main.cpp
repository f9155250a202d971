// GoogleTest main for DrivePick's window tests: a QApplication exists while the
// tests run (not while CTest only lists them); Qt's per-user files and every
// settings file go to a temporary home, never the real user's.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    char pattern[] = "/tmp/drivepick-home-XXXXXX";
    if (!mkdtemp(pattern))
        return 2;
    const std::string home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1); // mkdtemp made it 0700, as Qt wants
    setenv("APPDATA", home.c_str(), 1);
    unsetenv("HOMEDRIVE");
    unsetenv("HOMEPATH");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
