// ashfx-info on the shared X server: it attaches to a window of its own, and the frame it
// draws there is the one it draws headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testutil.h"
#include "tools_testutil.h"

namespace {

TEST(AshfxInfoX11, AttachesToAWindowWhenTheDisplayWorks)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs the X server ./test starts";
    const std::string png = fxtest::ScratchPath("info_x11.png");
    fxtest::ToolRun r = fxtest::RunCommand("'" ASHFX_INFO_TOOL "' --save '" + png + "' 2>&1");
    const std::string& out = r.out;
    EXPECT_EQ(r.status, 0) << out;
    EXPECT_NE(out.find(std::string("device:      an X window on ") + display + " (GLX)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("double buffered"), std::string::npos) << out;
    EXPECT_NE(out.find("frame:       drawn and read back (64 x 64)"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict:     the show can run\n"), std::string::npos) << out;

    const std::string headless = fxtest::ScratchPath("info_headless.png");
    const std::string cmd2 = "'" ASHFX_INFO_TOOL "' --headless --save '" + headless + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd2.c_str()), 0);
    EXPECT_EQ(fxtest::ReadFile(png), fxtest::ReadFile(headless)) << "the same frame in a window and headless";
}

}  // namespace
