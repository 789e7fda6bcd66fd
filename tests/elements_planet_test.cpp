// The planet: layer lists and setters, the per-layer matrices (turning senses, stretch) and
// tints (opacity pulse) at given phases recorded on the real device, material tints, the
// ten-layer limit, missing models, broken clocks, and the sun drawn headless.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "elements/planet.h"
#include "elements_testutil.h"
#include "geom/model.h"
#include "image_testutil.h"
#include "package/package.h"

using fxtest::Near;
using fxtest::RGBA;
using fxtest::SameMatrix;

class PlanetTest : public fxtest::ElementTestOn<fxtest::RecordingGL> {
protected:
    FXPackage pkg;
    std::string coreFile, shellFile;
    PlanetTest()
    {
        w = 160;
        h = 120;
    }
    void SetUp() override
    {
        ElementTestOn<fxtest::RecordingGL>::SetUp();
        coreFile = fxtest::WriteModel("core.zm", {fxtest::SphereMesh(0.5f)});
        shellFile = fxtest::WriteModel("shell.zm", {fxtest::SphereMesh(0.8f)});
        ASSERT_TRUE(fximg::BuildPackage(&pkg,
                                        {{11, coreFile}, {13, shellFile}, {15, shellFile}, {17, shellFile}},
                                        fxtest::ScratchPath("p.dat")));
    }
    // The scene's sun: a core and three fluid shells.
    void BuildSun(FXPlanet& p)
    {
        EXPECT_TRUE(p.AddLayerCN(&pkg, 11));
        const double d[3][3] = {{80, 90, 8}, {90, 100, 9}, {110, 120, 10}};
        for (int i = 0; i < 3; i++) {
            EXPECT_TRUE(p.AddLayerCN(&pkg, 13 + 2 * i));
            p.SetLayerRot(3, d[i][0], d[i][1]);
            p.SetLayerScale(1, d[i][2]);
            p.SetLayerTransp(FX_PLANET_PULSE, d[i][2]);
            p.SetLayerFluid(true);
        }
    }
    void Draw(FXPlanet& p, double t, const FXMatrix* base = nullptr)
    {
        gl.draws.clear();
        if (base)
            gl.ApplyMatrix(const_cast<FXMatrix*>(base));
        else
            gl.ApplyMatrixIdentity();
        p.OnRender(&gl, t);
    }
};

TEST_F(PlanetTest, DefaultsListsAndSetters)
{
    FXPlanet p;
    EXPECT_FALSE(p.useMaterialColours);
    fxtest::Expect4(p.colour, 1, 1, 1, 1, "colour");
    EXPECT_EQ(p.layerCount, 0);
    EXPECT_EQ(p.currentLayer, -1);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(p.firstTurn[i].duration, 10.0);
        EXPECT_EQ(p.secondTurn[i].duration, 12.0);
        EXPECT_EQ(p.pulse[i].duration, 4.0);
        for (FXPhaser* q : {&p.firstTurn[i], &p.secondTurn[i], &p.pulse[i]})
            EXPECT_TRUE(q->running && q->loop && !q->pingPong && !q->smoothStep && !q->halfSmoothStep);
    }
    // No layer yet: the setters change nothing.
    p.SetLayerRot(3, 1, 2);
    p.SetLayerScale(1, 5);
    p.SetLayerTransp(FX_PLANET_PULSE, 5);
    p.SetLayerFluid(true);
    EXPECT_EQ(p.firstTurn[0].duration, 10.0);
    EXPECT_EQ(p.pulse[0].duration, 4.0);
    EXPECT_EQ(p.layerFlags.count, 0);

    BuildSun(p);
    ASSERT_EQ(p.layerCount, 4);
    EXPECT_EQ(p.currentLayer, 3);
    for (FXArray* a : {&p.layers, &p.layerAxes, &p.layerFlags, &p.layerFluid}) EXPECT_EQ(a->count, 4);
    const int axes[4] = {0, 3, 3, 3}, flags[4] = {0, 0x201, 0x201, 0x201}, fluid[4] = {0, 1, 1, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(p.layerAxes.GetInt(i), axes[i]) << i;
        EXPECT_EQ(p.layerFlags.GetInt(i), flags[i]) << i;
        EXPECT_EQ(p.layerFluid.GetInt(i), fluid[i]) << i;
    }
    EXPECT_EQ(p.firstTurn[2].duration, 90.0);
    EXPECT_EQ(p.secondTurn[3].duration, 120.0);
    EXPECT_EQ(p.pulse[1].duration, 8.0);
    // Each setter replaces only its own bits.
    p.SetLayerScale(2, 10);
    EXPECT_EQ(p.layerFlags.GetInt(3), 0x202);
    p.SetLayerTransp(0, 10);
    EXPECT_EQ(p.layerFlags.GetInt(3), 0x002);
    p.SetLayerFluid(false);
    EXPECT_EQ(p.layerFluid.GetInt(3), 0);
}

TEST_F(PlanetTest, LayerMatricesAndTintsAtGivenPhases)
{
    FXPlanet p;
    const float c[4] = {1.0f, 0.5f, 0.25f, 0.8f};
    for (int k = 0; k < 4; k++) p.colour[k] = c[k];
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(p.AddLayer(i == 0 ? coreFile.c_str() : shellFile.c_str()));
        if (i == 0) continue;  // the core keeps every setting at 0
        p.SetLayerRot(3, 10, 12);
        p.SetLayerScale(i, 4);  // stretch along X, Y and Z
        p.SetLayerTransp(FX_PLANET_PULSE, 4);
        p.SetLayerFluid(true);
    }
    // Added layers are tinted with the colour; the core is never tinted again.
    fxtest::Expect4(
        p.layers.items ? static_cast<FXModel*>(p.layers.items[0])->EnumMeshes(0)->vertices[0].col : c, 1,
        0.5f, 0.25f, 0.8f, "added core");
    float green[4] = {0, 1, 0, 1};
    static_cast<FXModel*>(p.layers.items[0])->UpdateColCol(green);

    FXMatrix base;
    base.SetMoveF(0.1f, -0.2f, 0.0f);
    const double t0 = 10000.0;  // far from 0: every clock starts its period at the first frame
    Draw(p, t0, &base);
    ASSERT_EQ(gl.draws.size(), 4u);
    for (int i = 1; i < 4; i++)
        EXPECT_NEAR(gl.draws[i].colour[3], 0.0f, 1e-6) << "pulse at p = 0, layer " << i;

    // 3 s later: first turn 0.3 (108 degrees), second turn 0.25 (90 degrees), pulse 0.75:
    // grow 1.525, shrink 0.325, opacity 2 (1 - 0.75) = 0.5 of the colour's 0.8.
    Draw(p, t0 + 3.0, &base);
    ASSERT_EQ(gl.draws.size(), 4u);
    EXPECT_TRUE(SameMatrix(gl.draws[0].matrix, base)) << "core: the caller's matrix";
    EXPECT_TRUE(gl.draws[0].depthWrite);
    fxtest::Expect4(gl.draws[0].colour, 0, 1, 0, 1, "core not re-tinted");
    const float senses[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};  // layer i: about X, about Y
    const float scales[4][3] = {
        {1, 1, 1}, {1.525f, 0.325f, 0.325f}, {0.325f, 1.525f, 0.325f}, {0.325f, 0.325f, 1.525f}};
    for (int i = 1; i < 4; i++) {
        FXMatrix rx, ry, s, a, b, want;
        rx.SetRotateX(108.0f * senses[i][0]);
        ry.SetRotateY(90.0f * senses[i][1]);
        s.SetScaleF(scales[i][0], scales[i][1], scales[i][2]);
        a.Multiply(&base, &rx);
        b.Multiply(&a, &ry);
        want.Multiply(&b, &s);
        EXPECT_TRUE(SameMatrix(gl.draws[i].matrix, want, 1e-4f)) << "layer " << i;
        EXPECT_FALSE(gl.draws[i].depthWrite) << "fluid layer " << i;
        fxtest::Expect4(gl.draws[i].colour, 1, 0.5f, 0.25f, 0.4f, "pulsed tint");
    }
    // Layer 1 turns by +108 about X: the model's +Y axis goes to (0, cos 108, sin 108) before
    // the Y turn, which here is -90: +Z goes to -X... checked independently on the y axis.
    float y1[3], y2[3], o[3];
    fxtest::Transform(gl.draws[1].matrix, 0, 1, 0, y1);
    fxtest::Transform(gl.draws[2].matrix, 0, 1, 0, y2);
    fxtest::Transform(base, 0, 0, 0, o);
    EXPECT_NEAR((y1[1] - o[1]) / 0.325f, std::cos(108 * M_PI / 180), 1e-3);
    EXPECT_NEAR((y2[1] - o[1]) / 1.525f, std::cos(108 * M_PI / 180), 1e-3);
    EXPECT_NEAR((y1[0] - o[0]) / 0.325f, -(y2[0] - o[0]) / 1.525f, 1e-3);  // opposite senses

    // Half way through the pulse: full opacity and stretch 1.35 / 0.55; just before the wrap,
    // nearly transparent again.
    FXPlanet q;
    for (int k = 0; k < 4; k++) q.colour[k] = c[k];
    ASSERT_TRUE(q.AddLayer(shellFile.c_str()));
    q.SetLayerScale(1, 4);
    q.SetLayerTransp(FX_PLANET_PULSE, 4);
    Draw(q, t0);
    Draw(q, t0 + 2.0);
    fxtest::Expect4(gl.draws[0].colour, 1, 0.5f, 0.25f, 0.8f, "p = 0.5");
    FXMatrix half;
    half.SetScaleF(1.35f, 0.55f, 0.55f);
    EXPECT_TRUE(SameMatrix(gl.draws[0].matrix, half, 1e-5f));
    EXPECT_TRUE(gl.draws[0].depthWrite);
    Draw(q, t0 + 3.99);
    EXPECT_NEAR(gl.draws[0].colour[3], 0.8f * 2 * 0.01f / 4, 1e-4);
    Draw(q, t0 + 4.0);
    EXPECT_NEAR(gl.draws[0].colour[3], 0.0f, 1e-6);  // the wrap: transparent, at rest shape
    EXPECT_TRUE(SameMatrix(gl.draws[0].matrix, FXMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}));
}

TEST_F(PlanetTest, MaterialTintsAndOneAxisModes)
{
    FXPlanet p;
    p.useMaterialColours = true;
    p.colour[3] = 0.6f;
    ASSERT_TRUE(p.AddLayer(shellFile.c_str()));
    FXMaterial m;  // the layer's mesh gets a material of its own
    m.SetDefDiffuse(1.0f);
    static_cast<FXModel*>(p.layers.items[0])->EnumMeshes(0)->material = &m;
    m.PreserveCols();
    p.SetLayerRot(1, 10, 12);
    p.SetLayerTransp(FX_PLANET_PULSE, 4);
    ASSERT_TRUE(p.AddLayer(shellFile.c_str()));
    p.SetLayerRot(2, 10, 12);
    const tagFXVertex loaded = static_cast<FXModel*>(p.layers.items[1])->EnumMeshes(0)->vertices[0];
    Draw(p, 10000.0);
    Draw(p, 10001.0);  // turn 0.1 (36 degrees), pulse 0.25: opacity 0.5 of 0.6
    EXPECT_NEAR(m.diffuse[3], 0.3f, 1e-6);
    EXPECT_NEAR(m.diffuse[0], 1.0f, 1e-6);
    FXMatrix rx, ry;
    rx.SetRotateX(-36.0f);  // layer 0: negative sense
    ry.SetRotateY(36.0f);   // layer 1: positive sense about its one axis
    EXPECT_TRUE(SameMatrix(gl.draws[0].matrix, rx, 1e-4f));
    EXPECT_TRUE(SameMatrix(gl.draws[1].matrix, ry, 1e-4f));
    fxtest::Expect4(gl.draws[1].colour, loaded.col[0], loaded.col[1], loaded.col[2], loaded.col[3],
                    "vertex colours as loaded");
}

TEST_F(PlanetTest, TenLayersAtMostAndDestroyStartsAfresh)
{
    FXPlanet p;
    for (int i = 0; i < 10; i++) ASSERT_TRUE(p.AddLayerCN(&pkg, 13)) << i;
    p.SetLayerFluid(true);
    EXPECT_FALSE(p.AddLayerCN(&pkg, 13));
    EXPECT_EQ(p.layerCount, 10);
    EXPECT_EQ(p.currentLayer, -1);
    p.SetLayerRot(3, 1, 1);  // belongs to the refused layer: nothing happens
    EXPECT_EQ(p.layerAxes.GetInt(9), 0);
    EXPECT_EQ(p.layerFluid.GetInt(9), 1);
    Draw(p, 5.0);
    EXPECT_EQ(gl.draws.size(), 10u);

    p.SetLayerFluid(false);
    p.Destroy();
    EXPECT_EQ(p.layerCount, 0);
    EXPECT_EQ(p.currentLayer, -1);
    EXPECT_EQ(p.layers.count, 0);
    p.Destroy();
    FXPlanet q;
    ASSERT_TRUE(q.AddLayerCN(&pkg, 13));
    q.SetLayerFluid(true);
    q.SetLayerRot(3, 33, 44);
    q.Destroy();
    ASSERT_TRUE(q.AddLayerCN(&pkg, 11));
    EXPECT_EQ(q.layerFluid.GetInt(0), 0);
    EXPECT_EQ(q.layerAxes.GetInt(0), 0);
    EXPECT_EQ(q.firstTurn[0].duration, 33.0);  // the clocks keep their durations
    Draw(q, 5.0);
    ASSERT_EQ(gl.draws.size(), 1u);
    EXPECT_TRUE(gl.draws[0].depthWrite);
}

TEST_F(PlanetTest, MissingModelsAddEmptyLayersAndBrokenClocksKeepTheLastPhase)
{
    FXPlanet p;
    EXPECT_FALSE(p.AddLayerCN(&pkg, 99));
    EXPECT_FALSE(p.AddLayerCN(nullptr, 11));
    EXPECT_FALSE(p.AddLayer(fxtest::ScratchPath("missing.zm").c_str()));
    EXPECT_EQ(p.layerCount, 3);
    p.SetLayerRot(3, 10, 12);  // the empty layer is still configured
    EXPECT_EQ(p.layerAxes.GetInt(2), 3);
    ClearTo(0, 0, 0, 1);
    Draw(p, 1.0);
    EXPECT_TRUE(gl.draws.empty());
    EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 0, 255}, 0));
    ASSERT_TRUE(p.AddLayerCN(&pkg, 13));  // layer 3: the only one drawn
    p.SetLayerRot(3, 10, 12);
    p.SetLayerScale(1, 4);
    p.SetLayerTransp(FX_PLANET_PULSE, 4);
    Draw(p, 10000.0);
    Draw(p, 10001.0);
    ASSERT_EQ(gl.draws.size(), 1u);
    FXMatrix before;
    before.Copy(&gl.draws[0].matrix);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Draw(p, nan);
    ASSERT_EQ(gl.draws.size(), 1u);
    EXPECT_TRUE(SameMatrix(gl.draws[0].matrix, before));
    for (float v : gl.draws[0].matrix.m) EXPECT_FALSE(std::isnan(v));
    p.OnRender(nullptr, 10002.0);  // no environment: nothing
}

TEST_F(PlanetTest, SunDrawnHeadless)
{
    FXPlanet p;
    const float orange[4] = {1.0f, 0.55f, 0.1f, 1.0f};
    for (int k = 0; k < 4; k++) p.colour[k] = orange[k];
    ASSERT_TRUE(p.AddLayerCN(&pkg, 11));
    float red[4] = {0.9f, 0.1f, 0.0f, 1.0f};
    static_cast<FXModel*>(p.layers.items[0])->UpdateColCol(red);
    ASSERT_TRUE(p.AddLayerCN(&pkg, 13));
    p.SetLayerRot(3, 80, 90);
    p.SetLayerScale(1, 8);
    p.SetLayerTransp(FX_PLANET_PULSE, 8);
    p.SetLayerFluid(true);
    auto frame = [&](double t) {
        ClearTo(0, 0, 0, 1);
        gl.EnableLights(false);
        gl.EnableDepthTest(true);
        gl.EnableDepthWrite(true);
        Draw(p, t);
        return Frame();
    };
    const double t0 = 20000.0;
    frame(t0);
    // A quarter through the pulse (2 s of 8): the shell at half opacity, stretched 1.175 along
    // X and shrunk to 0.775 across: its outline reaches x 0.94 and y 0.62.
    std::vector<unsigned char> f = frame(t0 + 2.0);
    ASSERT_TRUE(fxtest::SavePicture(f, w, h, "planet_quarter"));
    auto at = [&](float x, float y) {
        return fxtest::PixelAt(f, w, (int)((x + 1) * 0.5f * w), (int)((1 - y) * 0.5f * h));
    };
    RGBA centre = at(0, 0), shellOnly = at(0.75f, 0), above = at(0, 0.75f);
    // Beside the core both surfaces of the half-opaque shell blend over black (1 - 0.5^2);
    // over the core only its front surface shows, the back one lies behind the core.
    EXPECT_TRUE(Near(shellOnly, RGBA{191, 105, 19, 255}, 6)) << "shell over black";
    EXPECT_TRUE(Near(above, RGBA{0, 0, 0, 255}, 0)) << "outside the flattened shell and the core";
    EXPECT_TRUE(Near(centre, RGBA{243, 83, 13, 255}, 6)) << "the shell blended over the core";
    // The shell wider than tall: count lit pixels along the two axes.
    int across = 0, down = 0;
    for (int x = 0; x < w; x++) across += fxtest::Luma(fxtest::PixelAt(f, w, x, h / 2)) > 10;
    for (int y = 0; y < h; y++) down += fxtest::Luma(fxtest::PixelAt(f, w, w / 2, y)) > 10;
    EXPECT_GT(across, w * 85 / 100);
    EXPECT_LT(down, h * 65 / 100);
    f = frame(t0 + 4.0);  // fully opaque and most stretched
    ASSERT_TRUE(fxtest::SavePicture(f, w, h, "planet_half"));
    f = frame(t0 + 7.9);  // nearly transparent before the snap
    ASSERT_TRUE(fxtest::SavePicture(f, w, h, "planet_late"));
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, w / 2, h / 2), RGBA{230, 26, 0, 255}, 10));
    EXPECT_TRUE(Near(at(0, 0.3f), RGBA{230, 26, 0, 255}, 10)) << "the core, the shell thin and faint";
    EXPECT_TRUE(Near(at(0, 0.7f), RGBA{0, 0, 0, 255}, 0));
}

// With dropClear the soft shells leave out the triangles whose corners are all but clear: the
// picture stays the same to the bit, while a stretched shell loses many of its triangles.
TEST_F(PlanetTest, ClearShellTrianglesAreLeftOutWithoutChangingThePicture)
{
    FXPlanet p;
    p.softCore = 0.5f;
    BuildSun(p);
    auto frame = [&](double t, bool drop) {
        p.dropClear = drop;
        ClearTo(0, 0, 0.2f, 1);
        gl.EnableLights(false);
        gl.EnableDepthTest(true);
        gl.EnableDepthWrite(true);
        Draw(p, t);
        return Frame();
    };
    auto shellIndices = [&](int layer) {
        FXModel* m = static_cast<FXModel*>(p.layers.items[layer]);
        return m->EnumMeshes(0)->indexCount;
    };
    const int loaded = static_cast<FXMesh*>(static_cast<FXModel*>(p.layers.items[1])->srcMeshes.items[0])->indexCount;
    const double t0 = 20000.0;
    frame(t0, false);
    int mostlyLeftOut = 0, kept = 0;
    // Through the pulses: nearly clear at the start, half stretched, most stretched, late.
    for (double dt : {0.1, 2.0, 4.0, 6.0, 7.9}) {
        std::vector<unsigned char> all = frame(t0 + dt, false);
        for (int layer = 1; layer <= 3; layer++) EXPECT_EQ(shellIndices(layer), loaded) << "every triangle drawn";
        std::vector<unsigned char> some = frame(t0 + dt, true);
        EXPECT_EQ(all, some) << "at " << dt << " s";
        for (int layer = 1; layer <= 3; layer++) {
            EXPECT_LE(shellIndices(layer), loaded);
            EXPECT_EQ(shellIndices(layer) % 3, 0);
            mostlyLeftOut += shellIndices(layer) * 10 < loaded * 6;
            kept += shellIndices(layer);
        }
        EXPECT_EQ(shellIndices(0), loaded) << "the core is no soft shell";
    }
    // Late in the pulse each shell is thin and faint: four triangles in ten go.
    EXPECT_GE(mostlyLeftOut, 3) << "the shells, stretched into the core, are largely clear";
    EXPECT_LT(kept * 10, loaded * 15 * 9) << "a tenth of the triangles at least";
    frame(t0 + 8.5, false);
    EXPECT_EQ(shellIndices(2), loaded) << "dropClear off puts the whole list back";
}
