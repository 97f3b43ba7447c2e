// The startup id a started program gets, on an X server: its time is the
// server's, the one the window manager compares with the user's inputs when
// the program's first window asks for the focus. ctest runs this program on
// a private X server and gives it its own XDG folders (GIO reads them once
// per process).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/GioWorkspace.h"
#include "platform/linux/X11WindowActivation.h"
#include "support/FreltTest.h"
#include "support/GioTestRoot.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

using giotest::testRoot;
using giotest::write;

class GioStartupTimeTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        if (testRoot().empty()) GTEST_SKIP() << "run through ctest, which gives this program its own XDG folders";
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X server (xvfb-run is missing)";
    }
};

// The time at the end of the id lies between the server's times before and
// after the start: neither the wall clock's seconds (far ahead of a server
// that started today, behind one that has run for weeks) nor missing.
TEST_F(GioStartupTimeTest, AStartedProgramsStartupIdCarriesTheServersTime) {
    const auto script = testRoot() / "bin/startup-id.sh";
    const auto recorded = testRoot() / "startup-id";
    write(script, "#!/bin/sh\nprintf '%s' \"$DESKTOP_STARTUP_ID\" > '" + recorded.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    const auto entry = testRoot() / "home/.local/share/applications/frelt-startup-time.desktop";
    write(entry, "[Desktop Entry]\nType=Application\nName=Startup Time\nExec=\"" + script.string() + "\"\n");
    fs::remove(recorded);

    const std::uint32_t before = x11::serverTime();
    ASSERT_NE(before, 0u) << "the server tells its time";
    auto workspace = GioWorkspace::make();
    workspace->openURL(URL::fileURL(entry.string()), {}, nullptr);
    std::string id;
    ASSERT_TRUE(eventually([&] {
        drain();
        std::ifstream in(recorded);
        return std::getline(in, id) && !id.empty();
    })) << "the program got no startup id";
    const std::uint32_t after = x11::serverTime();

    const auto mark = id.rfind("_TIME");
    ASSERT_NE(mark, std::string::npos) << id;
    const std::string digits = id.substr(mark + 5);
    ASSERT_FALSE(digits.empty()) << id;
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << id;
    const auto time = std::stoull(digits);
    EXPECT_GE(time, before) << id;
    EXPECT_LE(time, after) << id;
}

}  // namespace
