// The capability checks against a real Mesa driver told to hide newer extensions
// (MESA_EXTENSION_MAX_YEAR, read when a context is made). In Mesa's table EXT_bgra dates
// from 1995, edge clamping (EXT and SGIS) and separate specular colour from 1997,
// ARB_multitexture from 1998, ARB_texture_cube_map from 1999 and
// ARB_texture_non_power_of_two from 2003: no year hides edge clamping but keeps
// multitexturing, and MESA_EXTENSION_OVERRIDE can't either (Mesa switches all of these
// always-present extensions with one flag).
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gl_testutil.h"
#include "render/gl.h"

using fxtest::Near;
using fxtest::RGBA;
using fxtest::SetQuad;

namespace {

class YearTest : public ::testing::Test {
protected:
    FXGL gl;
    bool Attach(const char* year)
    {
        setenv("MESA_EXTENSION_MAX_YEAR", year, 1);
        bool ok = gl.CreateHeadless(32, 32);
        unsetenv("MESA_EXTENSION_MAX_YEAR");
        fxSetEnv(&gl);
        return ok;
    }
    void TearDown() override
    {
        gl.SetAct(false);
        gl.Destroy();
        fxSetEnv(nullptr);
    }
    RGBA Centre()
    {
        std::vector<unsigned char> f = fxtest::ReadFrame(gl);
        return fxtest::PixelAt(f, gl.width, 16, 16);
    }
};

}  // namespace

TEST_F(YearTest, WithoutMultitextureTheShowCantRun)
{
    ASSERT_TRUE(Attach("1997"));  // edge clamping is there: attaching succeeds
    EXPECT_TRUE(gl.extEdgeClamp);
    EXPECT_TRUE(gl.extBgra);
    EXPECT_FALSE(gl.extMultitexture);
    EXPECT_FALSE(gl.extCubeMap);
    EXPECT_FALSE(gl.npotTextures);
    EXPECT_EQ(fxglActiveTexture, nullptr);
    EXPECT_EQ(fxglMultiTexCoord2f, nullptr);
    EXPECT_EQ(fxglMultiTexCoord2fv, nullptr);
    EXPECT_FALSE(gl.TestGL(false));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(gl.TestGL(true));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("ZelmCo"), std::string::npos) << said;
    EXPECT_NE(said.find("Your Graphics Capabilities seems to be insufficient. Either you have no "
                        "Graphics Card, or you have not installed the drivers for it."),
              std::string::npos)
        << said;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gl.TestGL(false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A one-layer mesh draws; a two-layer one is skipped, and unit 1 is never touched.
    ASSERT_TRUE(gl.SetAct(true));
    FXMesh one, two, layer;
    SetQuad(one, -1, -1, 1, 1, 0);
    SetQuad(two, -1, -1, 1, 1, 0);
    SetQuad(layer, -1, -1, 1, 1, 0);
    two.layer2 = &layer;
    for (int submit : {FX_SUBMIT_IMMEDIATE, FX_SUBMIT_ARRAYS}) {
        gl.meshSubmit = submit;
        const float black[4] = {0, 0, 0, 0};
        gl.SetClrColor(black);
        gl.Clrscr(true, true, false);
        gl.RenderMesh(&two);
        EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 0, 0}, 0));
        gl.RenderMesh(&one);
        EXPECT_TRUE(Near(Centre(), RGBA{255, 255, 255, 0}, 0));
    }
    FXMaterial m;
    m.hasTexture = true;
    m.texId = 1;
    gl.texture1On = true;
    gl.ApplyMaterial2(&m);  // no entry point: nothing
    EXPECT_TRUE(gl.texture1On);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(YearTest, WithoutEdgeClampingAttachingFailsButTheContextWorks)
{
    EXPECT_FALSE(Attach("1996"));
    EXPECT_FALSE(gl.extEdgeClamp);
    EXPECT_FALSE(gl.extSeparateSpecular);
    EXPECT_TRUE(gl.extBgra);
    EXPECT_FALSE(gl.extMultitexture);  // Mesa dates it later than edge clamping
    ASSERT_NE(gl.binding, nullptr);
    // The context was made, set up and released; it draws.
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    ASSERT_TRUE(gl.SetAct(true));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LEQUAL);  // ClrParams ran
    const float blue[4] = {0, 0, 1, 1};
    gl.SetClrColor(blue);
    gl.Clrscr(true, true, true);
    FXMesh q;
    const float red[4] = {1, 0, 0, 1};
    SetQuad(q, -0.5f, -0.5f, 0.5f, 0.5f, 0, red);
    q.colourMode = 1;
    gl.RenderMesh(&q);
    std::vector<unsigned char> f = fxtest::ReadFrame(gl);
    EXPECT_TRUE(Near(fxtest::PixelAt(f, 32, 16, 16), RGBA{255, 0, 0, 0}, 0));
    EXPECT_TRUE(Near(fxtest::PixelAt(f, 32, 1, 1), RGBA{0, 0, 255, 0}, 0));
}

TEST_F(YearTest, EachYearShowsWhatItDates)
{
    struct Case {
        const char* year;
        bool bgra, separate, clamp, multi, cube, npot;
    } cases[] = {
        {"1994", false, false, false, false, false, false}, {"1995", true, false, false, false, false, false},
        {"1998", true, true, true, true, false, false},     {"1999", true, true, true, true, true, false},
        {"2003", true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Attach(c.year), c.clamp) << c.year;
        EXPECT_EQ(gl.extBgra, c.bgra) << c.year;
        EXPECT_EQ(gl.extSeparateSpecular, c.separate) << c.year;
        EXPECT_EQ(gl.extEdgeClamp, c.clamp) << c.year;
        EXPECT_EQ(gl.extMultitexture, c.multi) << c.year;
        EXPECT_EQ(gl.extCubeMap, c.cube) << c.year;
        EXPECT_EQ(gl.npotTextures, c.npot) << c.year;
        EXPECT_EQ(gl.TestGL(false), c.multi) << c.year;
        EXPECT_EQ(fxglMultiTexCoord2fv != nullptr, c.multi) << c.year;
    }
    // Without the variable everything is back: the setting is read per context.
    EXPECT_TRUE(gl.CreateHeadless(8, 8));
    EXPECT_TRUE(gl.extMultitexture && gl.extCubeMap && gl.npotTextures);
}
