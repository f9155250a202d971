// The demo's DrivePick part (scripts/demo-drivepick.sh): without a display it
// starts the simulated drive as COM 1, opens DrivePick offscreen, connects and
// writes a picture; "stop" ends the drive it left running.
#include "tests/fixtures/loopback_servers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <signal.h>

namespace fs = std::filesystem;

TEST(DrivePickDemo, ConnectsOffscreenToTheSimulatedDriveAndStopsIt) {
    fixtures::CTempFolder root("drivepick-demo");
    const std::string bin = fs::path(DRIVEPICK_PATH).parent_path().string();
    const auto run = fixtures::RunProgram({"bash", DEMO_SCRIPT, root.Path(), bin}, {},
                                          {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("connected; LED: \"LF40 BR4\""), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(root / "Drive/drivepick.png"));
    EXPECT_TRUE(fs::exists(root / "bin/DrivePick"));
    EXPECT_NE(fixtures::ReadWholeFile(root / "Settings/FieldLink.ini").find("COM1=" + root / "Drive/COM1"),
              std::string::npos);
    EXPECT_NE(fixtures::ReadWholeFile(root / "Settings/ParamDesk.ini")
                  .find("CommConf=Modbus:1,1000,M#COM:1,38400,N,8,1"),
              std::string::npos);

    std::ifstream pidFile(root / "Drive/drivesim.pid");
    pid_t pid = 0;
    ASSERT_TRUE(pidFile >> pid);
    EXPECT_EQ(::kill(pid, 0), 0) << "the drive runs on after the script";
    EXPECT_EQ(fixtures::RunProgram({"bash", DEMO_SCRIPT, "stop", root.Path()}).exitCode, 0);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ::kill(pid, 0) != 0 ||
               fixtures::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat").find(") Z ") !=
                   std::string::npos;
        if (!gone)
            ::usleep(50 * 1000);
    }
    EXPECT_TRUE(gone);
}
