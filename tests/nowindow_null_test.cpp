// The headless-only build (no window system): the process never loads Xlib, window devices and
// desktop captures fail softly with an error line, and headless devices draw.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "gl_testutil.h"
#include "image/scrshot.h"
#include "testutil.h"

using fxtest::Near;
using fxtest::RGBA;

namespace {

bool MapsMention(const std::string& what)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(what) != std::string::npos) return true;
    return false;
}

TEST(NoWindowSystem, WindowsAndCapturesFailSoftlyAndHeadlessDraws)
{
    // Checked before anything draws: Mesa's EGL driver, loaded on the first headless device,
    // brings Xlib in by itself.
    EXPECT_FALSE(MapsMention("libX11.so")) << "a build without X links no Xlib";
    EXPECT_FALSE(MapsMention("libGLX")) << "nor GLX";

    fxtest::TraceLog log;
    FXGL win;
    EXPECT_FALSE(win.CreateChild(reinterpret_cast<void*>(0x400001)));
    EXPECT_EQ(win.binding, nullptr);
    win.Enlarge(true);
    EXPECT_FALSE(win.enlarged);
    FXScrShot shot;
    EXPECT_FALSE(shot.Update());
    EXPECT_EQ(shot.updateCount, 0);

    FXGL gl;
    ASSERT_TRUE(gl.CreateHeadless(16, 16));
    ASSERT_TRUE(gl.SetAct(true));
    const float red[4] = {1, 0, 0, 1};
    gl.SetClrColor(red);
    gl.Clrscr(true, true, true);
    std::vector<unsigned char> f = fxtest::ReadFrame(gl);
    EXPECT_TRUE(Near(fxtest::PixelAt(f, 16, 8, 8), RGBA{255, 0, 0, 255}, 0, true));
    gl.SetAct(false);

    const std::string text = log.Text();
    EXPECT_EQ(fxtest::TraceLog::Count(text, "#ERROR"), 2) << text;
    EXPECT_EQ(fxtest::TraceLog::Count(text, "no window 0x400001: this build has no window system"), 1)
        << text;
    EXPECT_EQ(fxtest::TraceLog::Count(text, "no desktop capture: this build has no window system"), 1)
        << text;
}

}  // namespace
