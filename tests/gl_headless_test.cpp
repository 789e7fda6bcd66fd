// The OpenGL device on the headless binding: attaching, the fixed state, frames, matrices,
// lights, depth and culling, drawn by Mesa and read back.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/trace.h"
#include "geom/light.h"
#include "gl_testutil.h"
#include "render/gl_binding.h"
#include "testutil.h"

// GL 1.2 names that the GL 1.1 header of some platforms lacks.
#ifndef GL_LIGHT_MODEL_COLOR_CONTROL
#define GL_LIGHT_MODEL_COLOR_CONTROL 0x81F8
#define GL_SINGLE_COLOR 0x81F9
#endif

using fxtest::HeadlessTest;
using fxtest::Near;
using fxtest::RGBA;
using fxtest::SetQuad;

// These tests probe the real GL state with glGetString(GL_VERSION), which gives null while the
// calling thread has no current context and a string once it has one. That checks the device from
// outside instead of relying on what it records about itself.
TEST(GLHeadless, AttachesWithoutLeavingTheContextCurrent)
{
    FXGL gl;
    ASSERT_TRUE(gl.CreateHeadless(96, 48));
    EXPECT_EQ(gl.width, 96);
    EXPECT_EQ(gl.height, 48);
    // An offscreen device has no display to measure, so its screen size is the surface size as
    // well, here 96 by 48.
    EXPECT_EQ(gl.screenWidth, 96);
    EXPECT_EQ(gl.screenHeight, 48);
    EXPECT_EQ(gl.window, nullptr);
    EXPECT_NE(gl.mutex, nullptr);
    // llvmpipe offers every extension the device looks for.
    EXPECT_TRUE(gl.extBgra);
    EXPECT_TRUE(gl.extSeparateSpecular);
    EXPECT_TRUE(gl.extEdgeClamp);
    EXPECT_TRUE(gl.extMultitexture);
    EXPECT_TRUE(gl.extCubeMap);
    EXPECT_TRUE(gl.npotTextures);
    EXPECT_TRUE(gl.TestGL(false));
    EXPECT_NE(fxglActiveTexture, nullptr);
    EXPECT_NE(fxglMultiTexCoord2f, nullptr);
    EXPECT_NE(fxglMultiTexCoord2fv, nullptr);
    // Nothing current after attaching; SetAct makes it current and releases it again.
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    ASSERT_TRUE(gl.SetAct(true));
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    ASSERT_TRUE(gl.SetAct(false));
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
}

TEST(GLHeadless, DestroyIsRepeatableAndDetaches)
{
    FXGL gl;
    gl.Destroy();  // never attached
    ASSERT_TRUE(gl.CreateHeadless(16, 16));
    ASSERT_TRUE(gl.SetAct(true));
    gl.Destroy();  // releases the context it had current here
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    EXPECT_EQ(gl.binding, nullptr);
    EXPECT_EQ(gl.mutex, nullptr);
    // Destroy has dropped the binding, so SetAct reports failure through its result, while
    // RenderEnd has no result and must simply return. Both have to cope with a device that is no
    // longer attached.
    EXPECT_FALSE(gl.SetAct(true));
    gl.RenderEnd();  // nothing to present
    gl.Destroy();
    // And it attaches again.
    ASSERT_TRUE(gl.CreateHeadless(8, 8));
    EXPECT_NE(gl.mutex, nullptr);
}

// One zero and one negative size, each in a different dimension. The refusal comes back as false,
// and the binding stays null, so a later call sees a device that is not attached.
TEST(GLHeadless, RefusesSizesNoSurfaceCanHave)
{
    FXGL gl;
    EXPECT_FALSE(gl.CreateHeadless(0, 10));
    EXPECT_FALSE(gl.CreateHeadless(10, -1));
    EXPECT_EQ(gl.binding, nullptr);
}

TEST(GLHeadless, TestExtensionString)
{
    struct Case {
        const char* list;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_ARB_multitexture GL_EXT_bgra", "ARB_multitexture", true},
        {"GL_ARB_multitexture GL_EXT_bgra", "EXT_bgra", true},
        {"GL_EXT_bgra2", "EXT_bgra", false},
        {"GL_EXT_bgra2 GL_EXT_bgra", "EXT_bgra", true},
        {"GL_EXT_bgra ", "EXT_bgra", true},
        {"GL_EXT_bgra", "", false},
        {"", "EXT_bgra", false},
        {nullptr, "EXT_bgra", false},
        {"GL_EXT_bgra", nullptr, false},
        {"GL_EXT_bgraX GL_EXT_bgraY", "EXT_bgra", false},
        // The search restarts one name length after its previous start, so an overlapping
        // match that a full search would find is not seen.
        {"aaa", "aa", false},
        {"aa", "aa", true},
        {"xaa", "aa", true},
    };
    // A match counts only if the name ends there: in "GL_EXT_bgra2" the 2 after the match rejects
    // it. What stands before the match is not checked, which lets names be given without their
    // "GL_" and makes "xaa" match "aa". In "aaa" the match at 0 is followed by another a, and the
    // restart at 2 leaves one letter, too short for "aa". Null and empty arguments give false.
    for (const Case& c : cases)
        EXPECT_EQ(FXGL::TestExtensionString(c.list, c.name), c.found)
            << "list \"" << (c.list ? c.list : "(null)") << "\" name \"" << (c.name ? c.name : "(null)")
            << "\"";
}

TEST(GLHeadless, InitExtensionsTracesDriverAndExtensions)
{
    // The log has to exist before the device attaches, because the driver and extension lines are
    // written during CreateHeadless. The inner block ends the device before the text is read.
    fxtest::TraceLog trace;
    {
        FXGL gl;
        ASSERT_TRUE(gl.CreateHeadless(8, 8));
    }
    const std::string log = trace.Text();
    const char* lines[] = {"OpenGL info:\n",
                           "vendor: ",
                           "renderer: llvmpipe",
                           "version: ",
                           "EXT_bgra\n",
                           "EXT_separate_specular_color\n",
                           "EXT_texture_edge_clamp\n",
                           "ARB_multitexture\n",
                           "ARB_texture_cube_map\n",
                           "ARB_texture_non_power_of_two\n"};
    // Each search starts one character past the start of the previous hit, so a line that is
    // present but too early counts as missing. The newline at the end of the extension names keeps
    // a longer name with the same beginning from matching.
    size_t at = 0;
    for (const char* l : lines) {
        size_t next = log.find(l, at);
        ASSERT_NE(next, std::string::npos) << "missing or out of order: " << l << "\n" << log;
        at = next + 1;
    }
}

// Adds nothing to the fixture; it gives the fixed-state tests a group name of their own. Their
// bodies call GL directly without SetAct, so they depend on the fixture having made the context
// current.
class GLState : public HeadlessTest {};

// Nothing is set here before the queries: the values are those that attaching left in the context.
// A change to the device's fixed state has to be matched here.
TEST_F(GLState, ClrParamsSetsTheFixedState)
{
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], gl.width);
    EXPECT_EQ(vp[3], gl.height);

    // glOrtho(-1, 1, -1, 1, 2, -2): z maps to z / 2 with its sign kept.
    GLfloat proj[16];
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    // The matrix is stored by columns, so element 10 is the z scale: -2 / (far - near) = -2 / (-2
    // - 2) = 0.5. The z offset in element 14 is 0 because near and far cancel out.
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(proj[i], want[i]) << i;
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, hence the test for multiples of
    // 5.
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(mv[i], (i % 5 == 0) ? 1.0f : 0.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    GLfloat v4[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, v4);
    EXPECT_EQ(v4[0] + v4[1] + v4[2] + v4[3], 0.0f);
    GLfloat depthClear = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClear);
    EXPECT_FLOAT_EQ(depthClear, 1.0f);  // 2.0 clamped
    GLint i1 = -1;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &i1);
    EXPECT_EQ(i1, 0);
    glGetIntegerv(GL_SHADE_MODEL, &i1);
    EXPECT_EQ(i1, GL_SMOOTH);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &i1);
    EXPECT_EQ(i1, GL_NICEST);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint poly[2];
    glGetIntegerv(GL_POLYGON_MODE, poly);
    EXPECT_EQ(poly[0], GL_FILL);
    EXPECT_EQ(poly[1], GL_FILL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glGetIntegerv(GL_DEPTH_FUNC, &i1);
    EXPECT_EQ(i1, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &i1);
    EXPECT_EQ(i1, GL_GREATER);
    GLfloat ref = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    // With GL_GREATER a fragment whose alpha equals the reference fails too: in 8-bit steps alpha
    // 0, 1 and 2 are dropped, and 3 is the first that draws. Dropped fragments leave no depth
    // either.
    EXPECT_NEAR(ref, 2.0f / 255.0f, 1e-6);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC, &i1);
    EXPECT_EQ(i1, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &i1);
    EXPECT_EQ(i1, GL_ONE_MINUS_SRC_ALPHA);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &i1);
    EXPECT_EQ(i1, GL_MODULATE);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v4);
    EXPECT_EQ(v4[0] + v4[1] + v4[2] + v4[3], 0.0f);
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &i1);
    EXPECT_EQ(i1, GL_SINGLE_COLOR);
    // GL holds an error until it is read, so this one check also covers the queries above.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GLState, ClearsTheBuffersItIsAskedFor)
{
    ClearTo(0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 255, 0}, 1));
    const float red[4] = {1, 0, 0, 1};
    gl.SetClrColor(red);
    // SetClrColor changes no pixels by itself. The colour is kept in clearColor and shows up at
    // the next Clrscr whose first flag is true, which is why the frame is still blue after the
    // next call.
    for (int i = 0; i < 4; i++) EXPECT_EQ(gl.clearColor[i], red[i]);
    gl.Clrscr(false, true, true);  // colour untouched
    EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 255, 0}, 1));
    gl.Clrscr(true, false, false);
    EXPECT_TRUE(Near(Centre(), RGBA{255, 0, 0, 0}, 1));
}

// Two quads over the whole frame; which one shows decides the depth rules.
class GLDepth : public HeadlessTest {
protected:
    FXMesh nearQuad, farQuad;
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    // The near quad goes first, so without a working depth test the far red one would paint over
    // it. Green in the centre therefore means that depth decided, and red means that drawing order
    // did. colourMode 1 is set so that the quads show their vertex colours.
    void DrawNearThenFar(float zNear, float zFar)
    {
        SetQuad(nearQuad, -1, -1, 1, 1, zNear, green);
        SetQuad(farQuad, -1, -1, 1, 1, zFar, red);
        nearQuad.colourMode = farQuad.colourMode = 1;
        ClearTo(0, 0, 0);
        gl.RenderMesh(&nearQuad);
        gl.RenderMesh(&farQuad);
    }
};

TEST_F(GLDepth, MinusTwoIsNearestAndLaterEqualDepthWins)
{
    // Window depth is (z / 2 + 1) / 2, so -1.9 gives 0.025 and 1.9 gives 0.975; the next pair
    // gives 0.375 and 0.625. The smaller value is the nearer one.
    DrawNearThenFar(-1.9f, 1.9f);
    EXPECT_TRUE(Near(Centre(), RGBA{0, 255, 0, 0}, 1));
    DrawNearThenFar(-0.5f, 0.5f);
    EXPECT_TRUE(Near(Centre(), RGBA{0, 255, 0, 0}, 1));
    DrawNearThenFar(0.25f, 0.25f);  // GL_LEQUAL: the later one passes
    EXPECT_TRUE(Near(Centre(), RGBA{255, 0, 0, 0}, 1));
    // Outside -2..2 is clipped away.
    FXMesh q;
    // -2.5 / 2 = -1.25 lies outside the clip range of -1 to 1, so the whole quad disappears and
    // the cleared black remains.
    SetQuad(q, -1, -1, 1, 1, -2.5f, green);
    q.colourMode = 1;
    ClearTo(0, 0, 0);
    gl.RenderMesh(&q);
    EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 0, 0}, 1));
}

TEST_F(GLDepth, DepthTestAndDepthWriteSwitches)
{
    EXPECT_TRUE(gl.depthTest);
    EXPECT_TRUE(gl.depthWrite);
    gl.EnableDepthTest(false);
    EXPECT_FALSE(gl.depthTest);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // While the depth test is off GL stores no depth either, so neither of these quads leaves a
    // value in the depth buffer.
    DrawNearThenFar(-1.0f, 1.0f);
    EXPECT_TRUE(Near(Centre(), RGBA{255, 0, 0, 0}, 1)) << "no depth test: the last one drawn";
    gl.EnableDepthTest(true);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    gl.EnableDepthWrite(false);
    EXPECT_FALSE(gl.depthWrite);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    // The GL depth mask holds back glClear as well as drawing. The previous draw stored no depth,
    // so the far quad meets an empty buffer here. A depth-writing draw put between the two could
    // change the result.
    DrawNearThenFar(-1.0f, 1.0f);
    EXPECT_TRUE(Near(Centre(), RGBA{255, 0, 0, 0}, 1)) << "the near quad left no depth";
    gl.EnableDepthWrite(true);
    DrawNearThenFar(-1.0f, 1.0f);
    EXPECT_TRUE(Near(Centre(), RGBA{0, 255, 0, 0}, 1));
}

TEST_F(GLState, CullingFollowsBothFlags)
{
    struct Case {
        bool front, back;
        bool drawsFrontFacing, drawsBackFacing;
    } cases[] = {
        {false, false, true, true},
        {true, true, true, false},  // both: back faces culled
        {false, true, true, false},
        {true, false, false, true},
    };
    const float white[4] = {1, 1, 1, 1};
    for (const Case& c : cases) {
        // With both flags set the device culls back faces only; GL_FRONT_AND_BACK would make every
        // polygon vanish. Front-facing means counter-clockwise, the GL default, so the clockwise
        // quad is the back-facing one.
        gl.EnableCullface(c.front, c.back);
        EXPECT_EQ(gl.cullFront, c.front);
        EXPECT_EQ(gl.cullBack, c.back);
        EXPECT_EQ((bool)glIsEnabled(GL_CULL_FACE), c.front || c.back);
        for (int clockwise = 0; clockwise < 2; clockwise++) {
            FXMesh q;
            SetQuad(q, -1, -1, 1, 1, 0, white, clockwise != 0);
            ClearTo(0, 0, 0);
            gl.RenderMesh(&q);
            bool drawn = Centre().r > 200;
            EXPECT_EQ(drawn, clockwise ? c.drawsBackFacing : c.drawsFrontFacing)
                << "front " << c.front << " back " << c.back << " clockwise " << clockwise;
        }
    }
}

TEST_F(GLState, MatricesAreLoadedAndKept)
{
    FXMatrix a, b;
    a.SetMoveF(0.5f, -0.25f, 0.0f);
    b.SetScaleF(2.0f, 3.0f, 1.0f);
    gl.ApplyMatrix(&a);
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(mv[i], a.m[i]);
        EXPECT_FLOAT_EQ(gl.currentMatrix.m[i], a.m[i]);
    }
    // currentMatrix x b, the product glMultMatrixf forms.
    gl.MultiplyMatrix(&b);
    // GL works out the expected product itself, so the test does not repeat the device's
    // arithmetic. The push and pop put the model-view matrix back, so the read that follows sees
    // what MultiplyMatrix loaded and not this calculation.
    GLfloat want[16];
    glPushMatrix();
    glLoadMatrixf(a.m);
    glMultMatrixf(b.m);
    glGetFloatv(GL_MODELVIEW_MATRIX, want);
    glPopMatrix();
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(mv[i], want[i]) << i;
        EXPECT_FLOAT_EQ(gl.currentMatrix.m[i], want[i]) << i;
    }
    // A quad drawn through it lands where the matrix puts it: (0.5 + 2x, -0.25 + 3y).
    FXMesh q;
    const float white[4] = {1, 1, 1, 1};
    // The scale acts first and the move second: x 0.2 becomes 0.5 + 2 * 0.2 = 0.9. With the
    // product the other way round x would run from 1.0 to 1.4, outside the frame, and the first
    // pixel check would fail.
    SetQuad(q, 0.0f, 0.0f, 0.2f, 0.2f, 0, white);
    ClearTo(0, 0, 0);
    gl.RenderMesh(&q);
    // x 0.5..0.9, y -0.25..0.35 in clip space: pixel column 48..60, row 21..40 of 64.
    EXPECT_GT(At(54, 28).r, 200);
    // Column 40 is left of the quad, which begins at 48; the next check takes row 45, below its
    // last row of 40.
    EXPECT_LT(At(40, 28).r, 50);
    EXPECT_LT(At(54, 45).r, 50);

    gl.ApplyMatrixIdentity();
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    for (int i = 0; i < 16; i++) {
        float id = (i % 5 == 0) ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ(mv[i], id);
        EXPECT_FLOAT_EQ(gl.currentMatrix.m[i], id);
    }
}

TEST_F(GLState, UpdateLightsNumbersRegisteredEnabledLights)
{
    FXLight l0, l2, off;
    l0.diffuse[0] = 0.25f;
    l0.spotCutoff = 45.0f;
    l0.attLinear = 0.5f;
    off.disabled = true;
    // The slot index fixes the GL light: slot 2 becomes GL_LIGHT2 even though the light in slot 1
    // is disabled and gets number 0. Numbers are not closed up over gaps.
    gl.lights[0] = &l0;
    gl.lights[1] = &off;
    gl.lights[2] = &l2;
    glEnable(GL_LIGHT1);  // disabled by the update
    glEnable(GL_LIGHT5);  // empty slot: disabled as well
    FXMatrix move;
    move.SetMoveF(0, 0, 1);
    gl.ApplyMatrix(&move);  // directions go through the model-view matrix; a move doesn't turn them
    gl.UpdateLights();
    EXPECT_EQ(l0.glLight, GL_LIGHT0);
    EXPECT_EQ(off.glLight, 0);
    EXPECT_EQ(l2.glLight, GL_LIGHT2);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ((bool)glIsEnabled(GL_LIGHT0 + i), i == 0 || i == 2) << "light " << i;
    GLfloat v[4];
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, v);
    EXPECT_FLOAT_EQ(v[0], 45.0f);
    glGetLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    // The position has w = 0, so the move of 1 along z is multiplied by 0 and z stays -1. With w =
    // 1 it would have become 0.
    EXPECT_FLOAT_EQ(v[2], -1.0f);
    EXPECT_FLOAT_EQ(v[3], 0.0f);
    // The slots hold plain pointers to lights local to this test, while the device belongs to the
    // fixture and outlives them. They are emptied before the lights go out of scope.
    gl.lights[0] = gl.lights[1] = gl.lights[2] = nullptr;
}

// Every parameter reaches its own GL light parameter: distinct values show any mix-up. The
// position and spot direction go through the model-view matrix loaded at that moment.
TEST_F(GLState, UpdateLightsPassesEveryParameter)
{
    FXLight l;
    const float pos[4] = {0.5f, -1.5f, 2.0f, 1.0f}, dir[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const float amb[4] = {0.11f, 0.12f, 0.13f, 0.14f}, dif[4] = {0.21f, 0.22f, 0.23f, 0.24f},
                spec[4] = {0.31f, 0.32f, 0.33f, 0.34f};
    memcpy(l.position, pos, sizeof pos);
    memcpy(l.spotDir, dir, sizeof dir);
    memcpy(l.ambient, amb, sizeof amb);
    memcpy(l.diffuse, dif, sizeof dif);
    memcpy(l.specular, spec, sizeof spec);
    l.spotExponent = 7.0f;
    l.spotCutoff = 33.0f;
    l.attConstant = 0.6f;
    l.attLinear = 0.7f;
    l.attQuadratic = 0.8f;
    gl.lights[4] = &l;
    FXMatrix move;
    // With w = 1 the move is added to the position: (0.5 + 1, -1.5 + 2, 2 + 3) = (1.5, 0.5, 5).
    // ApplyMatrix has to come before UpdateLights, since GL transforms the position when it is set
    // and not when something is drawn.
    move.SetMoveF(1.0f, 2.0f, 3.0f);
    gl.ApplyMatrix(&move);
    gl.UpdateLights();
    ASSERT_EQ(l.glLight, GL_LIGHT4);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT4));
    struct Param {
        GLenum name;
        int n;
        float want[4];
    } params[] = {
        {GL_POSITION, 4, {1.5f, 0.5f, 5.0f, 1.0f}},  // moved: a positional light
        {GL_SPOT_DIRECTION, 3, {0.0f, 1.0f, 0.0f}},  // a direction: not moved
        {GL_AMBIENT, 4, {amb[0], amb[1], amb[2], amb[3]}},
        {GL_DIFFUSE, 4, {dif[0], dif[1], dif[2], dif[3]}},
        {GL_SPECULAR, 4, {spec[0], spec[1], spec[2], spec[3]}},
        {GL_SPOT_EXPONENT, 1, {7.0f}},
        {GL_SPOT_CUTOFF, 1, {33.0f}},
        {GL_CONSTANT_ATTENUATION, 1, {0.6f}},
        {GL_LINEAR_ATTENUATION, 1, {0.7f}},
        {GL_QUADRATIC_ATTENUATION, 1, {0.8f}},
    };
    for (const Param& p : params) {
        // The filler of -9 is not among the expected values, so a query that wrote nothing would
        // show up as a mismatch.
        GLfloat v[4] = {-9, -9, -9, -9};
        glGetLightfv(GL_LIGHT4, p.name, v);
        for (int i = 0; i < p.n; i++)
            EXPECT_FLOAT_EQ(v[i], p.want[i]) << "0x" << std::hex << p.name << " " << i;
    }
    gl.ApplyMatrixIdentity();
    gl.lights[4] = nullptr;
    gl.UpdateLights();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT4));
}

TEST_F(GLState, EnableLightTouchesOnlyNumberedLights)
{
    FXLight fresh, numbered;
    gl.lights[3] = &numbered;
    gl.UpdateLights();
    ASSERT_EQ(numbered.glLight, GL_LIGHT3);
    GLboolean before[8];
    for (int i = 0; i < 8; i++) before[i] = glIsEnabled(GL_LIGHT0 + i);

    // This light was in no slot when UpdateLights ran, so it has no GL light to switch. The
    // comparison with the saved states shows that number 0 is not taken for GL_LIGHT0.
    gl.EnableLight(false, &fresh);  // glLight 0: only the flag
    EXPECT_TRUE(fresh.disabled);
    gl.EnableLight(true, &fresh);
    EXPECT_FALSE(fresh.disabled);
    for (int i = 0; i < 8; i++) EXPECT_EQ(glIsEnabled(GL_LIGHT0 + i), before[i]);

    // Once a light is numbered, EnableLight switches the GL light at once, without another
    // UpdateLights.
    gl.EnableLight(false, &numbered);
    EXPECT_TRUE(numbered.disabled);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
    gl.EnableLight(true, &numbered);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));

    // This light sits in a slot but still has no number, and GL_LIGHT6 is on with an empty slot.
    // DisableAllLights must therefore set the flag of each registered light and also switch off
    // all eight GL lights, whatever the slots hold.
    gl.lights[5] = &fresh;
    glEnable(GL_LIGHT6);
    gl.DisableAllLights();
    EXPECT_TRUE(numbered.disabled);
    EXPECT_TRUE(fresh.disabled);
    for (int i = 0; i < 8; i++) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i));
    gl.lights[3] = gl.lights[5] = nullptr;
}

TEST_F(GLState, LightsSwitchAndAmbient)
{
    gl.EnableLights(true);
    EXPECT_TRUE(gl.lightsOn);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    gl.EnableLights(false);
    EXPECT_FALSE(gl.lightsOn);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    const float amb[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    gl.SetAmbient(amb);
    GLfloat v[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(v[i], amb[i]);
}

TEST_F(GLState, OffscreenDeviceHasNothingToEnlarge)
{
    gl.SetAct(false);
    gl.Enlarge(true);
    EXPECT_FALSE(gl.enlarged);
    EXPECT_EQ(gl.width, w);
    gl.Enlarge(false);
    EXPECT_EQ(gl.width, w);
    // Takes the context back, so that the fixture finishes in the state in which it handed the
    // device over.
    ASSERT_TRUE(gl.SetAct(true));
}

// One frame drawn on another thread, read back on this one.
TEST(GLHeadless, ContextMovesBetweenThreads)
{
    FXGL gl;
    ASSERT_TRUE(gl.CreateHeadless(32, 32));
    bool drawn = false;
    std::thread t([&] {
        // A context can be current on one thread at a time, so the worker has to release it before
        // the main thread may take it. If either SetAct fails, drawn stays false and the check
        // after the join stops the test.
        if (!gl.SetAct(true)) return;
        const float c[4] = {0, 1, 0, 1};
        gl.SetClrColor(c);
        gl.Clrscr(true, true, false);
        glFinish();
        drawn = gl.SetAct(false);
    });
    t.join();
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(gl.SetAct(true));
    std::vector<unsigned char> f = fxtest::ReadFrame(gl);
    EXPECT_TRUE(Near(fxtest::PixelAt(f, 32, 5, 5), RGBA{0, 255, 0, 0}, 1));
    gl.SetAct(false);
}

// The device current on a thread is the one its last make-current was for, per thread.
TEST(GLHeadless, TheCurrentDeviceIsRecordedPerThread)
{
    FXGL a, b;
    ASSERT_TRUE(a.CreateHeadless(8, 8));
    ASSERT_TRUE(b.CreateHeadless(8, 8));
    EXPECT_EQ(fxglCurrentDevice(), nullptr) << "attaching leaves nothing current";
    ASSERT_TRUE(a.SetAct(true));
    EXPECT_EQ(fxglCurrentDevice(), &a);
    // Making b current replaces a on this thread without a being released first.
    ASSERT_TRUE(b.SetAct(true));
    EXPECT_EQ(fxglCurrentDevice(), &b);
    EXPECT_TRUE(a.SetAct(false)) << "releasing a device that is not current changes nothing";
    EXPECT_EQ(fxglCurrentDevice(), &b);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    ASSERT_TRUE(b.SetAct(false));
    EXPECT_EQ(fxglCurrentDevice(), nullptr);

    ASSERT_TRUE(a.SetAct(true));
    // Both start as &a, which is neither of the expected answers, so a thread that failed to set
    // them cannot pass by accident.
    FXGL* seenBefore = &a;
    FXGL* seenAfter = &a;
    std::thread t([&] {
        seenBefore = fxglCurrentDevice();
        if (b.SetAct(true)) seenAfter = fxglCurrentDevice();
        // Released before the thread ends, so that b is not left bound to it.
        b.SetAct(false);
    });
    t.join();
    EXPECT_EQ(seenBefore, nullptr) << "another thread has nothing current";
    EXPECT_EQ(seenAfter, &b);
    EXPECT_EQ(fxglCurrentDevice(), &a) << "this thread still has its own";

    a.Enlarge(true);  // offscreen: nothing to enlarge, and the context stays as it was
    EXPECT_EQ(fxglCurrentDevice(), &a);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    a.Destroy();
    EXPECT_EQ(fxglCurrentDevice(), nullptr) << "a destroyed device is no longer current";
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
}

// A scene with depth, blending and a gradient, drawn once into a pbuffer and once into a
// framebuffer object: the two offscreen forms give the same frame.
static std::vector<unsigned char> localDrawOffscreen(bool fbo)
{
    // The form is chosen while the device attaches. The switch is put back straight after
    // CreateHeadless, before the early return, so a failure here does not change what later tests
    // get.
    fxglSetHeadlessFbo(fbo);
    FXGL gl;
    bool ok = gl.CreateHeadless(40, 30);
    fxglSetHeadlessFbo(false);
    if (!ok || !gl.SetAct(true)) return {};
    const float grey[4] = {0.2f, 0.2f, 0.2f, 1};
    gl.SetClrColor(grey);
    gl.Clrscr(true, true, true);
    FXMesh a, b;
    const float red[4] = {1, 0, 0, 1}, half[4] = {0, 0, 1, 0.5f};
    fxtest::SetQuad(a, -0.8f, -0.8f, 0.4f, 0.6f, 0.5f, red);
    a.colourMode = 1;
    a.vertices[2].col[1] = 1.0f;  // a gradient towards one corner
    // The translucent quad is nearer (-0.5 against 0.5) and is drawn second, so it blends over the
    // first. Drawn first, it would hide the other through the depth test and there would be
    // nothing to blend with.
    fxtest::SetQuad(b, -0.2f, -0.5f, 0.9f, 0.9f, -0.5f, half);
    b.colourMode = 1;
    gl.RenderMesh(&a);
    gl.RenderMesh(&b);
    std::vector<unsigned char> f = fxtest::ReadFrame(gl);
    gl.SetAct(false);
    return f;
}

TEST(GLHeadless, PbufferAndFramebufferObjectDrawTheSame)
{
    std::vector<unsigned char> p = localDrawOffscreen(false);
    std::vector<unsigned char> f = localDrawOffscreen(true);
    ASSERT_EQ(p.size(), (size_t)40 * 30 * 4);
    // An empty result stands for a failed attach, and the loop below indexes both frames by the
    // size of one, so the sizes must agree before it runs.
    ASSERT_EQ(f.size(), p.size());
    // Interpolated colours may round one step apart between the two kinds of buffer (seen on
    // one row of the gradient with llvmpipe); nothing differs by more.
    int differing = 0;
    for (size_t i = 0; i < p.size(); i++) {
        // Each byte that is off by more than 1 is counted, but just the first five are reported,
        // which keeps a wholly different frame from flooding the output.
        if (std::abs(p[i] - f[i]) > 1 && differing++ < 5)
            ADD_FAILURE() << "byte " << i << ": pbuffer " << (int)p[i] << ", fbo " << (int)f[i];
    }
    EXPECT_EQ(differing, 0);
    // And it is a real picture: half blue over the red-to-yellow gradient in the middle,
    // the grey background in a corner.
    RGBA mid = fxtest::PixelAt(p, 40, 20, 15);
    // Red is 1 across the first quad and the blue one covers it with alpha 0.5, so both channels
    // come to about 255 * 0.5 = 128. Green depends on the place in the gradient, hence the loose
    // bound. The corner is 0.2 * 255 = 51.
    EXPECT_NEAR(mid.r, 128, 3);
    EXPECT_NEAR(mid.b, 128, 2);
    EXPECT_GT(mid.g, 10);
    EXPECT_TRUE(Near(fxtest::PixelAt(p, 40, 0, 0), RGBA{51, 51, 51, 255}, 1));
}
