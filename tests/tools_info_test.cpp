// ashfx-info run as users run it, without a display: it attaches headless, names what it
// found, draws and saves one frame, and its exit status says whether the show can run.
#include <gtest/gtest.h>

#include <string>

#include "image/canvas.h"
#include "testutil.h"
#include "tools_testutil.h"

namespace {

using fxtest::ToolRun;

// The tool with the given arguments, under env (assignments before the command), no DISPLAY.
ToolRun RunInfo(const std::string& env, const std::string& args)
{
    return fxtest::RunCommand("env -u DISPLAY " + env + " '" ASHFX_INFO_TOOL "' " + args + " 2>&1");
}

bool Has(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

TEST(AshfxInfo, HeadlessTheShowCanRunAndTheFrameIsSaved)
{
    const std::string png = fxtest::ScratchPath("info.png");
    ToolRun r = RunInfo("", "--save '" + png + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* line :
         {"device:      headless (EGL), since ", "renderer:    ", "version:     ",
          "  EXT_bgra                         yes", "  EXT_separate_specular_color      yes",
          "  EXT_texture_edge_clamp           yes", "  ARB_multitexture                 yes",
          "  ARB_texture_cube_map             yes", "  ARB_texture_non_power_of_two     yes",
          "framebuffer: 8/8/8 colour", "frame:       drawn and read back (64 x 64)", "DevIL:       found",
          "sans-serif: /", "verdict:     the show can run\n"})
        EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;

    // The frame as saved: the quad in the middle, the dark blue background in the corners.
    ASSERT_TRUE(fxLoadDevil());
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(png.c_str())) << png;
    ASSERT_EQ(c.GetWidth(), 64);
    ASSERT_EQ(c.GetHeight(), 64);
    float mid[4], corner[4];
    c.GetColor(0.5f, 0.5f, mid);
    c.GetColor(0.02f, 0.02f, corner);
    EXPECT_GT(mid[0], 0.4f);
    EXPECT_LT(mid[2], 0.4f);
    EXPECT_LT(corner[0], 0.05f);
    EXPECT_NEAR(corner[2], 0.25f, 0.02f);
    fxUnloadDevil();
}

struct FailCase {
    const char* what;
    const char* env;
    const char* args;
    int status;
    std::vector<std::string> said;
};

TEST(AshfxInfo, WhatStopsTheShowIsNamedAndTheStatusIsNotZero)
{
    const FailCase cases[] = {
        // Mesa told to hide extensions newer than 1997: ARB_multitexture (1998) is gone.
        {"driver without multitexturing",
         "MESA_EXTENSION_MAX_YEAR=1997",
         "",
         1,
         {"  ARB_multitexture                 missing", "  EXT_texture_edge_clamp           yes",
          "verdict:     the show can't run:\n  - ARB_multitexture missing\n"}},
        // Before 1995 nothing the device needs is left: attaching fails and says why.
        {"driver without edge clamping",
         "MESA_EXTENSION_MAX_YEAR=1990",
         "--headless",
         1,
         {"the device can't attach: OpenGL: the driver offers neither EXT_texture_edge_clamp nor "
          "SGIS_texture_edge_clamp",
          "  EXT_bgra                         missing", "  - no OpenGL device\n"}},
        {"unknown option", "", "--frobnicate", 2, {"usage: ashfx-info"}},
    };
    for (const FailCase& k : cases) {
        ToolRun r = RunInfo(k.env, k.args);
        EXPECT_EQ(r.status, k.status) << k.what << "\n" << r.out;
        for (const std::string& s : k.said)
            EXPECT_TRUE(Has(r.out, s)) << k.what << ": " << s << "\n" << r.out;
        EXPECT_FALSE(Has(r.out, "the show can run")) << k.what;
    }
}

}  // namespace
