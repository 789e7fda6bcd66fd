// The demo cube: face placement, the random closed curve, the 15 s wait and the 2 s fade, the
// sphere-mapped inner skin (recorded per drawn face on the real device), texture-coordinate
// generation switched off afterwards, missing pictures, and the cube drawn headless with its
// openings showing the inner skin.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "elements/demo_gadget.h"
#include "elements_testutil.h"
#include "geom/light.h"
#include "image_testutil.h"
#include "package/package.h"

using fxtest::Near;
using fxtest::RGBA;

class DemoTest : public fxtest::ElementTestOn<fxtest::RecordingGL> {
protected:
    FXLight light;
    FXPackage pkg;
    const RGBA background{20, 20, 20, 255};

    DemoTest()
    {
        w = 160;
        h = 120;
    }
    // Inner picture 73: uniform yellow. Outer picture 74: a blue frame a quarter of the side
    // wide around a transparent opening.
    void SetUp() override
    {
        ElementTestOn<fxtest::RecordingGL>::SetUp();
        FXCanvas inner, outer;
        ASSERT_TRUE(inner.Realloc(64, 64));
        ASSERT_TRUE(outer.Realloc(64, 64));
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                inner.data[y * 64 + x] = fximg::Rgba(255, 255, 0, 255);
                bool opening = x >= 16 && x < 48 && y >= 16 && y < 48;
                outer.data[y * 64 + x] = opening ? fximg::Rgba(0, 0, 0, 0) : fximg::Rgba(0, 0, 255, 255);
            }
        std::string a = fxtest::ScratchPath("inner.png"), b = fxtest::ScratchPath("outer.png");
        ASSERT_TRUE(inner.SaveToPict(a.c_str()));
        ASSERT_TRUE(outer.SaveToPict2(b.c_str(), 0, 0, 64, 64));
        ASSERT_TRUE(fximg::BuildPackage(&pkg, {{73, a}, {74, b}}, fxtest::ScratchPath("p.dat")));
        // The scene's overlay state: one directional light towards the viewer, lighting and
        // depth on, normals normalised.
        light.SetDefDiffuse(1.0f);
        ASSERT_TRUE(gl.RegisterLight(&light));
        gl.UpdateLights();
        glEnable(GL_NORMALIZE);
    }
    void Draw(FXDemoGadget& d, double t)
    {
        ClearTo(20 / 255.0f, 20 / 255.0f, 20 / 255.0f, 1);
        gl.ApplyMatrixIdentity();
        gl.EnableLights(true);
        gl.EnableDepthTest(true);
        gl.EnableDepthWrite(true);
        gl.draws.clear();
        d.OnRender(&gl, t);
    }
    int CountNotBackground()
    {
        std::vector<unsigned char> f = Frame();
        int n = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) n += !Near(fxtest::PixelAt(f, w, x, y), background, 1);
        return n;
    }
};

TEST_F(DemoTest, FacesPathAndClocks)
{
    FXDemoGadget d;
    ASSERT_TRUE(d.CreateCN(&pkg, 73, 74));
    const float centres[6][3] = {{0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 6; i++) {
        const float* m = d.faceMatrices[i].m;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(m[12 + k], centres[i][k], 1e-3) << "face " << i << " axis " << k;
        // The face's normal (0, 0, -1) points out of the cube.
        for (int k = 0; k < 3; k++) EXPECT_NEAR(-m[8 + k], centres[i][k], 1e-3) << "normal of face " << i;
        EXPECT_EQ(d.innerFaces[i].mesh.material, &d.innerMaterial);
        EXPECT_EQ(d.outerFaces[i].mesh.material, &d.outerMaterial);
        EXPECT_EQ(d.innerFaces[i].columns, 1);
    }
    ASSERT_EQ(d.path.GetCnt(), 20);
    EXPECT_TRUE(d.path.closed);
    for (int i = 0; i < 20; i++) {
        EXPECT_LE(std::fabs(d.path.points.items[3 * i]), 0.7f);
        EXPECT_LE(std::fabs(d.path.points.items[3 * i + 1]), 0.7f);
        EXPECT_EQ(d.path.points.items[3 * i + 2], 0.0f);
    }
    EXPECT_GT(d.path.meanSeg, 0.0f);
    EXPECT_DOUBLE_EQ(d.travel.duration, 2.0 * 320.0 * d.path.meanSeg);
    EXPECT_EQ(d.tumbleX.duration, 56.0);
    EXPECT_EQ(d.tumbleY.duration, 72.0);
    EXPECT_EQ(d.wait.duration, 15.0);
    EXPECT_EQ(d.fade.duration, 2.0);
    for (FXPhaser* p : {&d.travel, &d.tumbleX, &d.tumbleY}) EXPECT_TRUE(p->loop);
    for (FXPhaser* p : {&d.wait, &d.fade}) EXPECT_FALSE(p->loop);
    for (FXPhaser* p : {&d.travel, &d.tumbleX, &d.tumbleY, &d.wait, &d.fade})
        EXPECT_FALSE(p->pingPong || p->smoothStep || p->halfSmoothStep);
    EXPECT_TRUE(d.restartPending && d.waiting && d.fadingIn);
    EXPECT_FLOAT_EQ(d.innerMaterial.diffuse[0], 0.5f);
    EXPECT_FLOAT_EQ(d.outerMaterial.diffuse[0], 1.0f);
    // The same clock and seed give the same curve; a new Create takes fresh points.
    std::vector<float> first(d.path.points.items, d.path.points.items + 60);
    ASSERT_TRUE(d.CreateCN(&pkg, 73, 74));
    EXPECT_NE(std::vector<float>(d.path.points.items, d.path.points.items + 60), first);
    fxSeedRandom(1);
    FXDemoGadget e;
    ASSERT_TRUE(e.CreateCN(&pkg, 73, 74));
    EXPECT_EQ(std::vector<float>(e.path.points.items, e.path.points.items + 60), first);
}

TEST_F(DemoTest, WaitsFifteenSecondsThenFadesInOverTwo)
{
    FXDemoGadget d;
    ASSERT_TRUE(d.CreateCN(&pkg, 73, 74));
    const double t0 = 300.0;
    for (double s : {0.0, 1.0, 7.5, 14.99}) {
        Draw(d, t0 + s);
        EXPECT_TRUE(gl.draws.empty()) << s;
        EXPECT_EQ(CountNotBackground(), 0) << s;
    }
    Draw(d, t0 + 15.0);  // the wait ends: the fade starts, still nothing drawn
    EXPECT_TRUE(gl.draws.empty());
    EXPECT_FALSE(d.waiting);
    Draw(d, t0 + 16.0);
    EXPECT_EQ(gl.draws.size(), 12u);
    EXPECT_NEAR(d.innerMaterial.diffuse[3], 0.5f, 1e-6);
    EXPECT_NEAR(d.outerMaterial.diffuse[3], 0.5f, 1e-6);
    EXPECT_NEAR(d.outerMaterial.ambient[0], 0.2f, 1e-6);  // only alpha is faded
    EXPECT_GT(CountNotBackground(), 0);
    for (double s : {17.0, 18.0, 40.0}) {
        Draw(d, t0 + s);
        EXPECT_FALSE(d.fadingIn) << s;
        EXPECT_EQ(d.innerMaterial.diffuse[3], 1.0f) << s;
        EXPECT_EQ(d.outerMaterial.diffuse[3], 1.0f) << s;
    }
    // A new Create starts the wait again at the next frame.
    ASSERT_TRUE(d.CreateCN(&pkg, 73, 74));
    Draw(d, t0 + 50.0);
    Draw(d, t0 + 64.0);
    EXPECT_TRUE(gl.draws.empty());
    Draw(d, t0 + 65.0);
    Draw(d, t0 + 65.5);
    EXPECT_EQ(gl.draws.size(), 12u);
}

TEST_F(DemoTest, InnerSkinIsSphereMappedAndGenerationEndsOff)
{
    FXDemoGadget d;
    ASSERT_TRUE(d.CreateCN(&pkg, 73, 74));
    Draw(d, 0.0);
    Draw(d, 15.0);
    glEnable(GL_TEXTURE_GEN_S);  // switched on by someone before: off after a drawing call
    Draw(d, 20.0);
    ASSERT_EQ(gl.draws.size(), 12u);
    for (int i = 0; i < 12; i++) {
        const bool inner = i < 6;
        EXPECT_EQ(gl.draws[i].mesh, inner ? &d.innerFaces[i].mesh : &d.outerFaces[i - 6].mesh) << i;
        EXPECT_EQ(gl.draws[i].genS, inner) << i;
        EXPECT_EQ(gl.draws[i].genT, inner) << i;
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    // The outer shell is 1.001 times the inner one, about the same centre.
    const float* in = gl.draws[0].matrix.m;
    const float* out = gl.draws[6].matrix.m;
    EXPECT_NEAR(out[0] / in[0], 1.001f, 1e-5);
    EXPECT_NEAR(out[14] / in[14], 1.001f, 1e-4);
}

TEST_F(DemoTest, OpeningsShowTheInnerSkin)
{
    FXDemoGadget d;
    ASSERT_TRUE(d.CreateCN(&pkg, 73, 74));
    // The first drawn frame (after the wait and a whole fade) on a clock far from 0 starts
    // every clock at phase 0: the cube faces the viewer, centred on the curve's first point
    // (the curve shrunk so that the cube stays on the screen).
    const double t0 = 5000.0;
    Draw(d, t0);
    Draw(d, t0 + 15.0);
    Draw(d, t0 + 17.5);
    ASSERT_EQ(gl.draws.size(), 12u);
    Save("demo_cube_facing");
    const float fit = d.PathFit(0.3f, 0.366f);  // a 4:3 window: the cube's own scale
    EXPECT_GT(fit, 0.3f);
    EXPECT_LT(fit, 1.0f);
    const float px = d.path.points.items[0] * fit, py = d.path.points.items[1] * fit;
    const int cx = (int)((px + 1) * 0.5f * w), cy = (int)((1 - py) * 0.5f * h);
    std::vector<unsigned char> f = Frame();
    auto at = [&](float fx, float fy) {  // a point of the front face, in face units -1..1
        int x = (int)((px + fx * 0.3f + 1) * 0.5f * w), y = (int)((1 - (py + fy * 0.366f)) * 0.5f * h);
        return fxtest::PixelAt(f, w, x, y);
    };
    // The opening: yellow, darkened to half (diffuse 0.5) and lit.
    for (auto p : {std::make_pair(0.0f, 0.0f), std::make_pair(0.3f, -0.3f), std::make_pair(-0.35f, 0.35f)}) {
        RGBA c = at(p.first, p.second);
        EXPECT_TRUE(c.r > 110 && c.r < 170 && std::abs(c.r - c.g) < 8 && c.b < 8)
            << "inner at " << p.first << "," << p.second << ": " << c.r << " " << c.g << " " << c.b;
    }
    // The frame: blue, fully lit.
    for (auto p : {std::make_pair(0.75f, 0.0f), std::make_pair(-0.75f, 0.75f), std::make_pair(0.0f, -0.8f)})
        EXPECT_TRUE(Near(at(p.first, p.second), RGBA{0, 0, 255, 255}, 12))
            << "outer at " << p.first << "," << p.second;
    // Outside the cube: the background.
    EXPECT_TRUE(Near(at(1.2f, 0), background, 1));
    EXPECT_TRUE(Near(at(0, -1.2f), background, 1));
    EXPECT_GT(cx, 0);
    EXPECT_GT(cy, 0);

    // Later, tumbling: saved for looking at.
    for (double t = t0 + 17.5; t <= t0 + 30.0; t += 0.5) Draw(d, t);
    Save("demo_cube_tumbling");
    EXPECT_GT(CountNotBackground(), 500);
}

TEST_F(DemoTest, MissingPicturesAndBrokenClocksDrawNothing)
{
    FXDemoGadget d;
    EXPECT_FALSE(d.CreateCN(&pkg, 73, 75));  // no outer picture
    for (double t : {0.0, 15.0, 20.0}) Draw(d, t);
    EXPECT_TRUE(gl.draws.empty());
    EXPECT_FALSE(d.CreateCN(nullptr, 73, 74));
    Draw(d, 30);
    EXPECT_TRUE(gl.draws.empty());
    FXDemoGadget never;
    Draw(never, 1.0);
    EXPECT_TRUE(gl.draws.empty());
    never.Destroy();

    // A clock that is not a number neither starts the wait nor ends it.
    FXDemoGadget e;
    ASSERT_TRUE(e.CreateCN(&pkg, 73, 74));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Draw(e, nan);
    EXPECT_TRUE(e.restartPending);
    Draw(e, 100.0);
    Draw(e, nan);
    Draw(e, 115.0);
    Draw(e, 116.0);
    EXPECT_EQ(gl.draws.size(), 12u);
    EXPECT_NEAR(e.outerMaterial.diffuse[3], 0.5f, 1e-6);
    e.Destroy();
    e.Destroy();
}
