// The demo's CatSync part as a user runs it without a display: the demo
// repository served by Apache, the Catalog at the oldest release, CatSync
// offscreen performing the catalog update and writing its picture; then the
// server stopped.
#include "tests/fixtures/loopback_servers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// The demo script gets the temporary root and the folder that holds the CatSync program; its
// output, the picture, the Catalog files and the machine store are all checked in that root.
TEST(CatSyncDemo, TheDemoServesItsRepositoryUpdatesTheCatalogOffscreenAndStopsItsServer) {
    fixtures::CTempFolder root("catsync-demo");
    fs::create_directories(root / "Catalog/Common/Dict");
    fixtures::WriteWholeFile(root / "Catalog/Common/Dict/IT.dic", "<Change log\n>Registro delle modifiche\n");
    const std::string bin = fs::path(CATSYNC_PROGRAM).parent_path().string();
    // DISPLAY and WAYLAND_DISPLAY are set empty rather than left out, and HOME points into the
    // temporary root.
    const std::vector<std::string> env{"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=" + (root / "home")};

    fixtures::CRunResult run = fixtures::RunProgram({"bash", DEMO_CATSYNC_SCRIPT, root.Path(), bin}, {}, env);
    const std::string pidfile = root / "CatSyncServer/apache/httpd.pid";
    // The pid is read before the stop call, because the test expects the stop to delete this file
    // and nothing would be left to read afterwards.
    const std::string pid = fixtures::ReadWholeFile(pidfile);
    fixtures::CRunResult stop = fixtures::RunProgram({"bash", DEMO_CATSYNC_SCRIPT, "stop", root.Path()});

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("ParamDesk  "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Catalog    "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The catalog is up to date"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(root / "CatSyncServer/catsync.png"));
    EXPECT_NE(fixtures::ReadWholeFile(root / "Catalog/Common/Templates/BR4.vlt").find("2026.3"),
              std::string::npos);
    EXPECT_NE(fixtures::ReadWholeFile(root / "Settings/machine.ini").find("Version=2026.3"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(root / "Catalog/Common/Dict/IT.dic")) << "the Catalog laid out before is kept";

    EXPECT_EQ(stop.exitCode, 0) << stop.output;
    EXPECT_FALSE(pid.empty());
    EXPECT_FALSE(fs::exists(pidfile));
    // Only the text before the first newline is the pid: for a file holding "4242\n" the path
    // checked is /proc/4242, which disappears once that process has exited. An empty file would
    // check "/proc/" itself, which exists, so this expectation fails too.
    EXPECT_FALSE(fs::exists("/proc/" + pid.substr(0, pid.find('\n')))) << "the demo's server is stopped";
}
