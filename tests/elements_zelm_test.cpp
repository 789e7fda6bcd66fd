// The logo gadget: corner placement and size in 1600 x 1200, 1920 x 1080, 1000 x 1000 and
// portrait windows, the spin, the label's span and states, restarts, missing pictures and
// models, a window without pixels, and the medallion drawn headless: lit and round in any
// aspect, never hidden by what was drawn before it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "elements/zelm_gadget.h"
#include "elements_testutil.h"
#include "geom/light.h"
#include "image_testutil.h"
#include "package/package.h"

using fxtest::Near;
using fxtest::RGBA;

class ZelmTest : public fxtest::ElementTestOn<fxtest::RecordingGL> {
protected:
    FXPackage pkg;
    FXLight light;
    const RGBA background{0, 0, 60, 255};
    ZelmTest()
    {
        w = 160;
        h = 120;
    }
    void SetUp() override
    {
        ElementTestOn<fxtest::RecordingGL>::SetUp();
        std::string model = fxtest::WriteModel("medallion.zm", {fxtest::SphereMesh(1.0f, 48, 24)});
        FXCanvas label;
        ASSERT_TRUE(label.Realloc(64, 16));
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 64; x++) label.data[y * label.width + x] = fximg::Rgba(255, 255, 255, 255);
        std::string picture = fxtest::ScratchPath("label.png");
        ASSERT_TRUE(label.SaveToPict(picture.c_str()));
        ASSERT_TRUE(fximg::BuildPackage(&pkg, {{4, model}, {5, picture}}, fxtest::ScratchPath("p.dat")));
        light.SetDefDiffuse(1.0f);
        ASSERT_TRUE(gl.RegisterLight(&light));
        gl.UpdateLights();
    }
    void Draw(FXZelmGadget& g, double t)
    {
        gl.draws.clear();
        g.OnRender(&gl, t);
    }
    // The draws of the medallion (lit) and of the label (unlit).
    const fxtest::RecordingGL::Draw* Medallion() const
    {
        for (const auto& d : gl.draws)
            if (d.lights) return &d;
        return nullptr;
    }
    const fxtest::RecordingGL::Draw* Label() const
    {
        for (const auto& d : gl.draws)
            if (!d.lights) return &d;
        return nullptr;
    }
};

TEST_F(ZelmTest, PlacementInWindowsOfEveryShape)
{
    FXZelmGadget g;
    ASSERT_TRUE(g.CreateCN(&pkg, 5, 4));
    EXPECT_TRUE(g.restartPending);
    EXPECT_EQ(g.spin.duration, 8.0);
    EXPECT_EQ(g.spin.duration, FXZelmGadget::rotate_dur);
    EXPECT_TRUE(g.spin.loop);
    EXPECT_EQ(g.label.mesh.colourMode, 1);
    fxtest::Expect4(g.label.mesh.vertices[0].col, 1, 1, 1, 0.4f, "label tint");
    EXPECT_EQ(g.label.mesh.material, &g.labelMaterial);
    struct {
        int w, h;
        float sx, sy, cx, cy;
    } cases[] = {
        {1600, 1200, 0.135f, 0.18f, 0.765f, -0.67f},
        {1000, 1000, 0.18f, 0.18f, 0.72f, -0.67f},
        {1920, 1080, 0.10125f, 0.18f, 0.79875f, -0.67f},
        {1080, 1920, 0.18f, 0.10125f, 0.72f, -0.74875f},
    };
    const int realW = gl.width, realH = gl.height;
    for (const auto& c : cases) {
        gl.width = c.w;  // the client size the gadget sizes itself by
        gl.height = c.h;
        Draw(g, 100.0);
        const auto* m = Medallion();
        const auto* l = Label();
        ASSERT_TRUE(m && l) << c.w << "x" << c.h;
        float o[3], x[3], y[3];
        fxtest::Transform(m->matrix, 0, 0, 0, o);
        fxtest::Transform(m->matrix, 1, 0, 0, x);
        fxtest::Transform(m->matrix, 0, 1, 0, y);
        EXPECT_NEAR(o[0], c.cx, 1e-5) << c.w << "x" << c.h;
        EXPECT_NEAR(o[1], c.cy, 1e-5) << c.w << "x" << c.h;
        EXPECT_NEAR(o[2], -1.0f, 1e-6);
        EXPECT_NEAR(x[0] - o[0], c.sx, 1e-5);
        EXPECT_NEAR(y[1] - o[1], c.sy, 1e-5);
        // Round on screen: the same number of pixels across as down.
        EXPECT_NEAR((x[0] - o[0]) * c.w, (y[1] - o[1]) * c.h, 1e-2);
        EXPECT_TRUE(m->depthTest && m->depthWrite);
        EXPECT_FALSE(l->depthTest || l->depthWrite);
        // The label spans tx -+ 1.332 sx across and, moved down by 0.25 of the medallion's size,
        // lies over its lower part: from ty - 0.583 sy to ty + 0.083 sy.
        float a[3], b[3];
        fxtest::Transform(l->matrix, -1, 1, 0, a);
        fxtest::Transform(l->matrix, 1, -1, 0, b);
        EXPECT_NEAR(a[0], c.cx - 1.332f * c.sx, 1e-5);
        EXPECT_NEAR(b[0], c.cx + 1.332f * c.sx, 1e-5);
        EXPECT_NEAR(a[1], c.cy + 0.083f * c.sy, 1e-5);
        EXPECT_NEAR(b[1], c.cy - 0.583f * c.sy, 1e-5);
        EXPECT_GT(b[1], c.cy - c.sy) << "over the medallion's lower part";
        EXPECT_GT(b[1], -1.0f) << "on the screen";
    }
    EXPECT_FALSE(gl.lightsOn);
    EXPECT_FALSE(gl.depthTest);

    // A window without pixels: nothing drawn, no state touched.
    for (auto s : {std::make_pair(0, 0), std::make_pair(0, 100), std::make_pair(100, 0)}) {
        gl.width = s.first;
        gl.height = s.second;
        gl.EnableLights(true);
        Draw(g, 101.0);
        EXPECT_TRUE(gl.draws.empty());
        EXPECT_TRUE(gl.lightsOn);
    }
    gl.width = realW;
    gl.height = realH;
}

TEST_F(ZelmTest, TurnsAQuarterInTwoSecondsAndRestartsOnCreate)
{
    FXZelmGadget g;
    ASSERT_TRUE(g.CreateCN(&pkg, 5, 4));
    auto turn = [&]() {  // degrees the medallion has turned, from where its X axis points
        float o[3], x[3];
        fxtest::Transform(Medallion()->matrix, 0, 0, 0, o);
        fxtest::Transform(Medallion()->matrix, 1, 0, 0, x);
        const float sx = 0.135f;  // 160 x 120
        return std::atan2(x[2] - o[2], (x[0] - o[0]) / sx) * 180.0 / M_PI;
    };
    Draw(g, 50.0);  // the first drawn frame starts the spin
    EXPECT_FALSE(g.restartPending);
    EXPECT_NEAR(turn(), 0.0, 1e-3);
    Draw(g, 51.0);
    EXPECT_NEAR(turn(), 45.0, 0.05);
    Draw(g, 52.0);
    EXPECT_NEAR(turn(), 90.0, 0.05);
    Draw(g, 53.0);
    EXPECT_NEAR(g.spin.phase, 0.375f, 1e-6);
    // A clock that is not a number skips the frame; the turn goes on with the next good one.
    Draw(g, std::nan(""));
    EXPECT_TRUE(gl.draws.empty());
    Draw(g, 54.0);
    EXPECT_NEAR(g.spin.phase, 0.5f, 1e-6);
    ASSERT_TRUE(g.CreateCN(&pkg, 5, 4));  // again: the turn starts from 0 at the next frame
    Draw(g, std::nan(""));
    EXPECT_TRUE(g.restartPending);
    Draw(g, 60.0);
    EXPECT_NEAR(turn(), 0.0, 1e-3);
    Draw(g, 62.0);
    EXPECT_NEAR(turn(), 90.0, 0.05);
}

TEST_F(ZelmTest, MissingPartsAreLeftOut)
{
    FXZelmGadget none;
    EXPECT_FALSE(none.CreateCN(&pkg, 7, 8));
    gl.EnableLights(true);
    Draw(none, 1.0);
    EXPECT_TRUE(gl.draws.empty());
    EXPECT_TRUE(gl.lightsOn);  // no state touched
    FXZelmGadget noLabel;
    EXPECT_FALSE(noLabel.CreateCN(&pkg, 7, 4));
    Draw(noLabel, 1.0);
    EXPECT_TRUE(Medallion() != nullptr);
    EXPECT_TRUE(Label() == nullptr);
    FXZelmGadget noModel;
    EXPECT_FALSE(noModel.CreateCN(&pkg, 5, 8));
    Draw(noModel, 1.0);
    EXPECT_TRUE(Medallion() == nullptr);
    EXPECT_TRUE(Label() != nullptr);
    FXZelmGadget nullPackage;
    EXPECT_FALSE(nullPackage.CreateCN(nullptr, 5, 4));
    Draw(nullPackage, 1.0);
    EXPECT_TRUE(gl.draws.empty());
    nullPackage.Destroy();
    nullPackage.Destroy();
    nullPackage.OnRender(nullptr, 1.0);
}

TEST_F(ZelmTest, FilesByTheirNames)
{
    std::string dir = fxtest::ScratchDir();
    fxtest::WriteModel("zelm_medallion.zm", {fxtest::SphereMesh(1.0f)});
    FXCanvas label;
    ASSERT_TRUE(label.Realloc(8, 8));
    for (int i = 0; i < 64; i++) label.data[i] = fximg::Rgba(200, 200, 200, 255);
    ASSERT_TRUE(label.SaveToPict(fxtest::ScratchPath("label.png").c_str()));
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    FXZelmGadget g;
    bool ok = g.Create();
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(ok);
    // From the file the medallion is tinted like the label.
    fxtest::Expect4(g.medallion.EnumMeshes(0)->vertices[0].col, 1, 1, 1, 0.4f, "medallion tint");
    EXPECT_EQ(g.medallion.EnumMeshes(0)->colourMode, 1);
    Draw(g, 1.0);
    EXPECT_EQ(gl.draws.size(), 2u);
}

// The medallion in three window shapes: round, lit (brighter towards its middle) and drawn over
// a nearer quad that was drawn before it.
class ZelmPicture : public ZelmTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    ZelmPicture()
    {
        w = GetParam().first;
        h = GetParam().second;
    }
};

TEST_P(ZelmPicture, MedallionLitAndRound)
{
    FXZelmGadget g;
    ASSERT_TRUE(g.CreateCN(&pkg, 5, 4));
    ClearTo(0, 0, 60 / 255.0f, 1);
    // A near, depth-writing quad over the corner first.
    FXMesh cover;
    const float grey[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    fxtest::SetQuad(cover, 0.2f, -1.0f, 1.0f, -0.2f, -1.9f, grey);
    cover.colourMode = 1;
    gl.ApplyMatrixIdentity();
    gl.EnableLights(false);
    gl.EnableDepthTest(true);
    gl.EnableDepthWrite(true);
    gl.RenderMesh(&cover);
    Draw(g, 10.0);
    const std::string name = "zelm_" + std::to_string(w) + "x" + std::to_string(h);
    Save(name);
    std::vector<unsigned char> f = Frame();
    const float sx = (w > h ? (float)h / w : 1.0f) * 0.18f, sy = (w > h ? 1.0f : (float)w / h) * 0.18f;
    const float tx = 0.9f - sx, ty = -0.85f + sy;
    auto px = [&](float x) { return (int)((x + 1) * 0.5f * w); };
    auto py = [&](float y) { return (int)((1 - y) * 0.5f * h); };
    auto medallion = [&](const RGBA& p) {
        return !Near(p, RGBA{77, 77, 77, 255}, 3) && !Near(p, background, 3);
    };
    // Chords half a radius off the centre, across and down (above the label): equal.
    int across = 0, down = 0;
    for (int x = 0; x < w; x++) across += medallion(fxtest::PixelAt(f, w, x, py(ty + 0.5f * sy)));
    for (int y = py(ty + 1.2f * sy); y <= py(ty - 1.03f * sy) && y < h; y++)
        down += medallion(fxtest::PixelAt(f, w, px(tx + 0.5f * sx), y));
    const float want = std::sqrt(3.0f) * sy * 0.5f * h;  // the radius in pixels is sy * h / 2
    EXPECT_NEAR(across, want, 2.5) << name;
    EXPECT_NEAR(down, want, 2.5) << name;
    // Lit by a light towards the viewer: bright in the middle, darker towards the rim.
    RGBA mid = fxtest::PixelAt(f, w, px(tx), py(ty + 0.3f * sy));
    RGBA rim = fxtest::PixelAt(f, w, px(tx), py(ty + 0.92f * sy));
    EXPECT_GT(fxtest::Luma(mid), 150) << name;
    EXPECT_GT(fxtest::Luma(mid), fxtest::Luma(rim) + 40) << name;
    // The label over its lower part, wider than the medallion: beside it, 40 % of white over
    // the quad drawn before.
    RGBA beside = fxtest::PixelAt(f, w, px(tx + 1.2f * sx), py(ty - 0.25f * sy));
    EXPECT_TRUE(Near(beside, RGBA{148, 148, 148, 255}, 4)) << name;
}

INSTANTIATE_TEST_SUITE_P(Aspects, ZelmPicture,
                         ::testing::Values(std::make_pair(160, 120), std::make_pair(192, 108),
                                           std::make_pair(100, 100), std::make_pair(90, 160)));
