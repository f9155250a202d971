/*
 * Tests three platform helpers: the order of environment variables UserSettingsPath uses to place
 * a settings file, GetEnvLimited's length limit, and MachineStore's rules for creating keys and
 * matching names. EnvGuard saves each variable's earlier value the first time the test sets it and
 * restores every saved value when the guard is destroyed. Each table row therefore starts from a
 * fresh guard and leaves the process environment as it found it.
 */
#include "platform/environment.h"
#include "platform/machine_store.h"
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Sets environment variables for one test and restores them after.
class EnvGuard {
public:
    void Set(const char* name, const char* value) {
        // Only the first Set of a name saves it, so setting the same name twice still restores the
        // value from before the test.
        if (!saved.count(name)) {
            const char* old = std::getenv(name);
            // nullopt records that the variable was unset, so the destructor unsets it again
            // instead of setting it to an empty string.
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        for (auto& [k, v] : saved)
            v ? ::setenv(k.c_str(), v->c_str(), 1) : ::unsetenv(k.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};

// The expected paths give the order: APPDATA first; then HOMEDRIVE joined with HOMEPATH, only when
// both are non-empty; then XDG_CONFIG_HOME; then HOME followed by .config. A trailing slash, as in
// "/ad/", gives no doubled separator.
TEST(UserFolders, SettingsPathRule) {
    struct Case {
        const char *appdata, *drive, *path, *xdg, *home;
        std::string expected;
    } cases[] = {
        {"/ad", "/hd", "/hp", "/x", "/h", "/ad/F.ini"},
        {"/ad/", nullptr, nullptr, nullptr, "/h", "/ad/F.ini"},
        {nullptr, "/hd", "/hp", "/x", "/h", "/hd/hp/F.ini"},
        {nullptr, "/hd", nullptr, "/x", "/h", "/x/F.ini"},
        {nullptr, nullptr, nullptr, nullptr, "/h", "/h/.config/F.ini"},
        // An empty value counts as unset: never a file at the root of the file system.
        {"", "/hd", "/hp", "/x", "/h", "/hd/hp/F.ini"},
        {"", "", "", "/x", "/h", "/x/F.ini"},
        {nullptr, "", "/hp", "/x", "/h", "/x/F.ini"},
        {nullptr, "/hd", "", "/x", "/h", "/x/F.ini"},
        {"", nullptr, nullptr, "", "/h", "/h/.config/F.ini"},
    };
    for (const auto& c : cases) {
        // A new guard for each row restores the environment at the end of each pass, so no row
        // sees another row's values.
        EnvGuard env;
        env.Set("APPDATA", c.appdata);
        env.Set("HOMEDRIVE", c.drive);
        env.Set("HOMEPATH", c.path);
        env.Set("XDG_CONFIG_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(UserSettingsPath("F.ini"), c.expected);
    }
    EnvGuard env;
    // 260 characters is one past the readable limit.
    env.Set("APPDATA", std::string(260, 'a').c_str());
    // With HOMEDRIVE unset, the HOMEDRIVE and HOMEPATH rule is skipped whatever HOMEPATH holds.
    env.Set("HOMEDRIVE", nullptr);
    env.Set("XDG_CONFIG_HOME", "/x");
    // A value longer than 259 characters cannot be read, so the next rule applies.
    EXPECT_EQ(UserSettingsPath("F.ini"), "/x/F.ini");
}

TEST(Environment, LimitedRead) {
    EnvGuard env;
    env.Set("VORLAN_TEST_VAR", "abcd");
    EXPECT_EQ(GetEnvLimited("VORLAN_TEST_VAR", 4), "abcd");
    // A value over the limit gives nullopt, not a shortened value.
    EXPECT_EQ(GetEnvLimited("VORLAN_TEST_VAR", 3), std::nullopt);
    env.Set("VORLAN_TEST_VAR", nullptr);
    EXPECT_EQ(GetEnvLimited("VORLAN_TEST_VAR", 10), std::nullopt);
}

TEST(MachineStore, KeysMustExistUnlessCreated) {
    // The process id keeps the folders of test processes running at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("store_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    MachineStore store((dir / "machine.ini").string());
    EXPECT_FALSE(store.KeyExists("Software\\Vorlan\\Catalog"));
    // Without the create flag, a write to a missing key fails and stores nothing.
    EXPECT_FALSE(store.WriteValue("Software\\Vorlan\\Catalog", "Version", "R1"));
    EXPECT_EQ(store.ReadValue("Software\\Vorlan\\Catalog", "Version"), std::nullopt);
    ASSERT_TRUE(store.WriteValue("Software\\Vorlan\\Catalog", "Version", "R1", true));
    // Key paths match without regard to case, and so do value names in the read below.
    ASSERT_TRUE(store.WriteValue("software\\vorlan\\catalog", "Version", "R2"));
    EXPECT_EQ(store.ReadValue("Software\\Vorlan\\Catalog", "version"), "R2");
    // An empty value is stored and read back as "", not as a missing value.
    ASSERT_TRUE(store.WriteValue("Software\\Vorlan\\Catalog", "Empty", ""));
    EXPECT_EQ(store.ReadValue("Software\\Vorlan\\Catalog", "Empty"), "");
    EXPECT_TRUE(store.Writable());

    EnvGuard env;
    env.Set("VORLAN_MACHINE_STORE", "/some/where.ini");
    // VORLAN_MACHINE_STORE overrides the store path; once it is unset, the default path applies.
    EXPECT_EQ(MachineStore().Path(), "/some/where.ini");
    env.Set("VORLAN_MACHINE_STORE", nullptr);
    EXPECT_EQ(MachineStore().Path(), "/etc/vorlan/machine.ini");
    fs::remove_all(dir);
}

} // namespace
