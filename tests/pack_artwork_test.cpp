// The artwork package that the build makes: every entry at its number with the right type,
// loading through the engine's loaders, pictures drawn headless and checked on features, a
// deterministic build and the builder's verbs.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <GL/gl.h>

#include "geom/3dmath.h"
#include "geom/anim.h"
#include "geom/light.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "gl_testutil.h"
#include "image/canvas.h"
#include "package/package.h"
#include "testutil.h"

using fxtest::RGBA;

static const char* localPackage = ASHFX_PACKAGE_FILE;
static const char* localTool = ASHFX_PACK_TOOL;

// Runs the builder with the given arguments (shell-quoted by the caller); its exit status.
static int localRun(const std::string& args, std::string* output = nullptr)
{
    const std::string log = fxtest::ScratchPath("tool.out");
    const std::string cmd = std::string("'") + localTool + "' " + args + " >'" + log + "' 2>&1";
    const int st = std::system(cmd.c_str());
    if (output) {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        *output = ss.str();
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

static std::string Q(const std::string& s)
{
    return "'" + s + "'";
}

struct localPictureEntry {
    int id;
    int type;
    bool alpha;  // has see-through pixels
    int smaller;  // for a picture for large screens: the entry it stands in for, else -1
};

static const localPictureEntry localPictures[] = {
    {0, FX_TYPE_PNG, true, -1},   {1, FX_TYPE_JPG, false, -1},  {5, FX_TYPE_PNG, true, -1},
    {18, FX_TYPE_JPG, false, -1}, {19, FX_TYPE_PNG, true, -1},  {20, FX_TYPE_PNG, true, -1},
    {21, FX_TYPE_PNG, true, -1},  {22, FX_TYPE_JPG, false, -1}, {23, FX_TYPE_JPG, false, 18},
    {25, FX_TYPE_PNG, true, 20},  {73, FX_TYPE_JPG, false, -1},
    {74, FX_TYPE_PNG, true, -1},
};

class PackArtwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(fxLoadDevil()); }
    static void TearDownTestSuite() { fxUnloadDevil(); }
    FXPackage pkg;
    void SetUp() override { ASSERT_TRUE(pkg.Load(localPackage)) << localPackage; }
};

TEST_F(PackArtwork, EveryPictureIsAtItsNumberWithItsTypeAndDecodes)
{
    for (const localPictureEntry& e : localPictures) {
        SCOPED_TRACE("entry " + std::to_string(e.id));
        EXPECT_EQ(pkg.GetDataType(e.id), e.type);
        FXCanvas c;
        ASSERT_TRUE(c.CreateFromPictCN(&pkg, e.id));
        EXPECT_GE(c.imgWidth, 256);
        EXPECT_GE(c.imgHeight, 100);
        // Pictures for large screens are sharp at 3840 x 2160 and larger than what they stand
        // in for, with the same shape; the others no larger than 2048.
        const int limit = e.smaller >= 0 ? 3840 : 2048;
        EXPECT_LE(c.imgWidth, limit);
        EXPECT_LE(c.imgHeight, limit);
        if (e.smaller >= 0) {
            FXCanvas small;
            ASSERT_TRUE(small.CreateFromPictCN(&pkg, e.smaller));
            EXPECT_GE(c.imgWidth, 2 * small.imgWidth);
            EXPECT_EQ(c.imgWidth * small.imgHeight, c.imgHeight * small.imgWidth);
            EXPECT_GE(c.imgWidth, 2048);
        }
        EXPECT_EQ(!c.opaque, e.alpha);
    }
    // Nothing but the show's own entries sits below the numbers handed out to model parts.
    for (int i = 0; i < pkg.ids.count; i++) {
        const int id = pkg.ids.GetInt(i);
        const bool known = id == 0 || id == 1 || id == 4 || id == 5 || id == 11 || id == 13 || id == 15 ||
                           id == 17 || (id >= 18 && id <= 23) || id == 25 || (id >= 72 && id <= 74) || id >= 100;
        EXPECT_TRUE(known) << "unexpected entry " << id;
    }
}

// Share of pixels of a decoded picture that satisfy a test, and the mean of a channel.
struct localStats {
    double meanLum = 0, meanAlpha = 0, brightShare = 0, clearShare = 0;
};

static localStats localMeasure(const FXCanvas& c, int x0, int y0, int x1, int y1)
{
    localStats s;
    long n = 0, bright = 0, clear = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&c.data[(size_t)y * c.width + x]);
            const double lum = (0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]) / 255.0;
            s.meanLum += lum;
            s.meanAlpha += p[3] / 255.0;
            if (lum > 0.75) bright++;
            if (p[3] < 40) clear++;
            n++;
        }
    s.meanLum /= n;
    s.meanAlpha /= n;
    s.brightShare = (double)bright / n;
    s.clearShare = (double)clear / n;
    return s;
}

TEST_F(PackArtwork, PicturesHaveTheirFeatures)
{
    FXCanvas bg, lens, corona, rays, banner, outer;
    ASSERT_TRUE(bg.CreateFromPictCN(&pkg, 18));
    ASSERT_TRUE(lens.CreateFromPictCN(&pkg, 21));
    ASSERT_TRUE(corona.CreateFromPictCN(&pkg, 19));
    ASSERT_TRUE(rays.CreateFromPictCN(&pkg, 20));
    ASSERT_TRUE(banner.CreateFromPictCN(&pkg, 0));
    ASSERT_TRUE(outer.CreateFromPictCN(&pkg, 74));

    // Deep space: dark overall, with stars in every quarter of the sky.
    const localStats all = localMeasure(bg, 0, 0, bg.imgWidth, bg.imgHeight);
    EXPECT_LT(all.meanLum, 0.08);
    for (int q = 0; q < 4; q++) {
        const int x0 = (q % 2) * bg.imgWidth / 2, y0 = (q / 2) * bg.imgHeight / 2;
        const localStats s = localMeasure(bg, x0, y0, x0 + bg.imgWidth / 2, y0 + bg.imgHeight / 2);
        EXPECT_GT(s.brightShare, 0.0001) << "quarter " << q;
        EXPECT_LT(s.brightShare, 0.02) << "quarter " << q;
    }
    // The overlays leave most of the screen alone; their corners are clear (they turn or
    // stretch over the screen's edges).
    const localStats l = localMeasure(lens, 0, 0, lens.imgWidth, lens.imgHeight);
    EXPECT_LT(l.meanAlpha, 0.08);
    EXPECT_GT(l.clearShare, 0.85);
    const std::pair<FXCanvas*, double> layers[] = {{&corona, 0.15}, {&rays, 0.03}};
    for (const auto& layer : layers) {
        const FXCanvas* c = layer.first;
        const localStats s = localMeasure(*c, 0, 0, c->imgWidth, c->imgHeight);
        EXPECT_GT(s.clearShare, 0.6);
        EXPECT_EQ(localMeasure(*c, 0, 0, 32, 32).meanAlpha, 0.0);
        const int m = c->imgWidth / 2;
        EXPECT_GT(localMeasure(*c, m - 200, m - 200, m + 200, m + 200).meanAlpha, layer.second);
    }
    // The banner fits a 1024 x 768 screen at (10, 10): a dark panel with light text on it.
    EXPECT_LE(banner.imgWidth, 1004);
    EXPECT_LE(banner.imgHeight, 300);
    const localStats panel = localMeasure(banner, 8, 8, banner.imgWidth - 8, banner.imgHeight - 8);
    EXPECT_LT(panel.meanLum, 0.35);
    EXPECT_GT(panel.meanAlpha, 0.85);
    EXPECT_GT(panel.brightShare, 0.03);
    // The outer cube skin has openings.
    const localStats o = localMeasure(outer, 0, 0, outer.imgWidth, outer.imgHeight);
    EXPECT_GT(o.clearShare, 0.2);
    EXPECT_LT(o.clearShare, 0.7);
}

// Drawn through the OpenGL device as the scene draws its full-screen layers: a textured
// quad over the whole frame.
class PackArtworkDrawn : public fxtest::HeadlessTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(fxLoadDevil()); }
    static void TearDownTestSuite() { fxUnloadDevil(); }
    FXPackage pkg;
    void SetUp() override
    {
        w = 640;
        h = 360;
        fxtest::HeadlessTest::SetUp();
        ASSERT_TRUE(pkg.Load(localPackage));
    }
    // The quad covering the frame, texture row 0 at the top.
    void DrawLayer(FXMaterial* m)
    {
        FXMesh mesh;
        fxtest::SetQuad(mesh, -1, 1, 1, -1, 0);
        for (int i = 0; i < 4; i++) {
            mesh.vertices[i].uv[0] *= m->texScaleU;
            mesh.vertices[i].uv[1] *= m->texScaleV;
        }
        mesh.material = m;
        gl.EnableDepthTest(false);
        gl.EnableLights(false);
        gl.ApplyMatrixIdentity();
        gl.RenderMesh(&mesh);
    }
    // The frame as a PNG in the scratch directory, to be looked at.
    void SaveFrame(const std::vector<unsigned char>& f, const char* name)
    {
        FXCanvas c;
        ASSERT_TRUE(c.Realloc(w, h));
        for (int y = 0; y < h; y++)
            memcpy(&c.data[(size_t)y * c.width], &f[(size_t)y * w * 4], (size_t)w * 4);
        EXPECT_TRUE(c.SaveToPict2(fxtest::ScratchPath(name).c_str(), 0, 0, w, h));
    }
    static double Lum(const RGBA& p) { return (0.3 * p.r + 0.59 * p.g + 0.11 * p.b) / 255.0; }
};

TEST_F(PackArtworkDrawn, BackgroundIsDarkWithBrightStarsAndTheLensLeavesItMostlyAlone)
{
    FXMaterial bg, lens;
    ASSERT_TRUE(bg.LoadTextureCN(&pkg, 18));
    ASSERT_TRUE(lens.LoadTextureCN(&pkg, 21));
    ClearTo(0, 0, 0, 1);
    DrawLayer(&bg);
    const std::vector<unsigned char> plain = Frame();
    DrawLayer(&lens);
    const std::vector<unsigned char> withLens = Frame();
    SaveFrame(plain, "background.png");
    SaveFrame(withLens, "background_lens.png");
    double mean = 0;
    int bright = 0, changed = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const RGBA a = fxtest::PixelAt(plain, w, x, y), b = fxtest::PixelAt(withLens, w, x, y);
            mean += Lum(a);
            if (Lum(a) > 0.35) bright++;
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24) changed++;
        }
    mean /= w * h;
    EXPECT_LT(mean, 0.08);
    EXPECT_GE(bright, 5);
    EXPECT_LT(changed, w * h / 6);
}

TEST_F(PackArtworkDrawn, BannerTextShowsOnItsPanel)
{
    FXMaterial banner;
    ASSERT_TRUE(banner.LoadTextureCN(&pkg, 0));
    ClearTo(0.2f, 0.5f, 0.8f, 1);
    DrawLayer(&banner);
    const std::vector<unsigned char> f = Frame();
    SaveFrame(f, "banner.png");
    // Rows with light text on the dark panel: the title and the message lines.
    int textRows = 0, darkPixels = 0;
    for (int y = 0; y < h; y++) {
        int light = 0;
        for (int x = w / 8; x < w - 4; x++) {
            const double lum = Lum(fxtest::PixelAt(f, w, x, y));
            if (lum > 0.7) light++;
            if (lum < 0.15) darkPixels++;
        }
        if (light >= 3) textRows++;
    }
    EXPECT_GT(textRows, h / 5);
    EXPECT_GT(darkPixels, w * h / 3);
}

// The models load through the model loader (with the package's own libraries and textures)
// and the sun's layers grow outwards from the core.
TEST_F(PackArtworkDrawn, ModelsLoadWithTheirTexturedMaterials)
{
    const int ids[5] = {11, 13, 15, 17, 4};
    float lastRadius = 0.0f;
    for (int id : ids) {
        SCOPED_TRACE("entry " + std::to_string(id));
        EXPECT_EQ(pkg.GetDataType(id), FX_TYPE_NONE);
        FXModel m;
        ASSERT_TRUE(m.LoadCN(&pkg, id));
        m.UpdateMeshes();
        ASSERT_GE(m.meshes.count, 1);
        ASSERT_NE(m.matlib, nullptr);
        int numberedLib = 0;
        EXPECT_TRUE(fxParseInt(m.matlibName, &numberedLib));
        EXPECT_GE(numberedLib, 100);
        for (int i = 0; i < m.meshes.count; i++) {
            FXMesh* mesh = m.EnumMeshes(i);
            ASSERT_NE(mesh, nullptr);
            ASSERT_NE(mesh->material, nullptr) << mesh->materialName.str;
            EXPECT_TRUE(mesh->IndicesValid());
        }
        EXPECT_TRUE(m.EnumMeshes(0)->material->hasTexture);
        float box[6] = {0, 0, 0, 0, 0, 0};
        m.FindMaxims(box);
        const float radius = (box[1] - box[0]) * 0.5f;
        if (id != 4) {
            EXPECT_GT(radius, lastRadius);
            EXPECT_LT(radius * 1.7f, 1.1f);  // stretched shells stay inside the depth range
            lastRadius = radius;
        } else {
            EXPECT_NEAR(radius, 1.0f, 0.01f);
            EXPECT_LT(box[5] - box[4], 0.5f);  // a flat disc
        }
    }
}

// The medallion as the logo gadget draws it in a 16:9 window: in the bottom-right corner, at
// 0.18 of the shorter side, turned, lit by the scene's default light from the viewer.
TEST_F(PackArtworkDrawn, MedallionIsRoundGoldAndLit)
{
    FXModel m;
    ASSERT_TRUE(m.LoadCN(&pkg, 4));
    m.UpdateMeshes();
    m.ResizeTextCoords();
    FXLight light;
    light.SetDefDiffuse(1.0f);
    ASSERT_TRUE(gl.RegisterLight(&light));
    const float sx = 0.18f * h / w, sy = 0.18f;
    for (float turn : {0.0f, 40.0f}) {
        SCOPED_TRACE("turned " + std::to_string(turn));
        ClearTo(0, 0, 0, 1);
        FXMatrix t, s, r;
        t.SetMoveF(0.9f - sx, -0.85f + sy, -1.0f);
        s.SetScaleF(sx, sy, 1.0f);
        r.SetRotateY(turn);
        gl.ApplyMatrixIdentity();
        gl.UpdateLights();
        gl.MultiplyMatrix(&t);
        gl.MultiplyMatrix(&s);
        gl.MultiplyMatrix(&r);
        gl.EnableLights(true);
        gl.EnableDepthTest(true);
        gl.EnableDepthWrite(true);
        gl.Clrscr(false, true, false);
        m.OnRender(&gl, 0.0);
        gl.EnableLights(false);
        const std::vector<unsigned char> f = Frame();
        SaveFrame(f, turn == 0.0f ? "medallion.png" : "medallion_turned.png");
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        double sumR = 0, sumG = 0, sumB = 0;
        int n = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const RGBA p = fxtest::PixelAt(f, w, x, y);
                if (p.r + p.g + p.b < 12) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                sumR += p.r, sumG += p.g, sumB += p.b, n++;
            }
        ASSERT_GT(n, 100);
        // Centred where the gadget puts it, as tall as 0.36 of the window's height.
        const float cx = (x0 + x1 + 1) * 0.5f, cy = (y0 + y1 + 1) * 0.5f;
        EXPECT_NEAR(cx, (0.9f - sx + 1.0f) * 0.5f * w, 3.0f);
        EXPECT_NEAR(cy, (1.0f - (-0.85f + sy)) * 0.5f * h, 3.0f);
        EXPECT_NEAR(y1 - y0 + 1, sy * h, 3.0);
        if (turn == 0.0f) {
            EXPECT_NEAR(x1 - x0 + 1, y1 - y0 + 1, 3) << "not round";
            // Filled like a disc (pi / 4 of its box), not a square or a ring.
            EXPECT_NEAR((double)n / ((x1 - x0 + 1) * (y1 - y0 + 1)), 0.785, 0.05);
        } else {
            EXPECT_LT(x1 - x0 + 1, y1 - y0 + 1);  // turned about the vertical axis
        }
        // Lit gold: bright, red above green above blue.
        EXPECT_GT(sumR / n, 150);
        EXPECT_GT(sumR / n, sumG / n + 15);
        EXPECT_GT(sumG / n, sumB / n + 40);
    }
    gl.UnregisterLight(&light);
}

// The reassembly as the scene plays it: the captured desktop registered as "Material001"
// before the animation loads, the last frame stretched and given front texture coordinates,
// the morph played to its end and drawn as stage 4 lights it. Its last pose must be the
// intact desktop, pixel for pixel, so that the fade-in shows no jump.
TEST_F(PackArtworkDrawn, ReassemblyEndsOnTheIntactDesktop)
{
    // A desktop stand-in of a size that is not a power of two (the capture never is).
    FXCanvas capture;
    ASSERT_TRUE(capture.Realloc(w, h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float c[4] = {x / (float)w, y / (float)h, ((x / 16 + y / 16) % 2) ? 0.8f : 0.2f, 1.0f};
            capture.data[(size_t)y * capture.width + x] = fxColToInt1(c);
        }
    FXMaterial scr;
    ASSERT_TRUE(scr.SetTexture(&capture));
    scr.SetDefDiffuse(1.0f);
    scr.name = "Material001";
    gl.AddMaterial(&scr);

    FXAnim anim;
    ASSERT_TRUE(anim.LoadCN(&pkg, 72));
    const int frames = anim.GetFrameCount();
    ASSERT_GE(frames, 8);
    for (int f = 0; f < frames; f++) {
        FXModel* m = anim.GetFrame(f);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->meshes.count, 1);
        EXPECT_NE(m->FindMesh("Material001"), nullptr);
        EXPECT_EQ(m->EnumMeshes(0)->material, &scr) << "Material001 must resolve to the desktop";
    }
    const int last = frames - 1;
    anim.UnitizeStretch1(last);
    anim.Normalize(-1, false);
    anim.ComputeFrontTexCoords(last, -1);
    anim.ResizeTextCoords1();
    anim.loop = false;
    anim.pingPong = false;
    anim.linearSegments = true;
    anim.UpdateInterpolation(true, true);
    ASSERT_TRUE(anim.MorphReady());

    FXLight light, light1, light2;  // the scene's three lights, slots 0, 1, 2
    light.SetDefDiffuse(1.0f);
    light.position[0] = -0.5f, light.position[1] = -0.2f, light.position[2] = 0.1f;
    light.spotDir[0] = 0.5f, light.spotDir[1] = 0.2f, light.spotDir[2] = -0.1f;
    for (float& a : light.ambient) a = 0.9f;
    light1.SetDefDiffuse(1.0f);
    light1.disabled = true;
    light2.SetDefDiffuse(1.0f);
    light2.SetDiffuseDark(0.5f, 1.0f);
    light2.disabled = true;
    light2.position[2] = 1.0f;
    light2.spotDir[2] = -1.0f;
    ASSERT_TRUE(gl.RegisterLight(&light));
    ASSERT_TRUE(gl.RegisterLight(&light1));
    ASSERT_TRUE(gl.RegisterLight(&light2));

    // The animation block of stages 3 and 4.
    auto drawBlock = [&](double t) {
        ClearTo(0, 0, 0, 1);
        gl.ApplyMatrixIdentity();
        glEnable(GL_NORMALIZE);
        gl.EnableLights(true);
        gl.EnableLight(false, &light);
        gl.EnableLight(true, &light1);
        gl.EnableLight(true, &light2);
        gl.UpdateLights();
        FXMatrix flip;
        flip.SetFlipZ();
        gl.ApplyMatrix(&flip);
        gl.EnableDepthTest(true);
        gl.EnableDepthWrite(true);
        gl.Clrscr(false, true, false);
        anim.OnRender(&gl, t);
        gl.EnableLights(false);
        gl.EnableLight(true, &light);
        gl.EnableLight(false, &light1);
        gl.EnableLight(false, &light2);
        return Frame();
    };
    auto covered = [&](const std::vector<unsigned char>& f) {
        int n = 0;
        for (size_t i = 0; i < f.size(); i += 4) n += (f[i] + f[i + 1] + f[i + 2]) > 0;
        return (double)n / (w * h);
    };
    anim.backward = false;
    anim.StartAnim(100.0);
    const std::vector<unsigned char> first = drawBlock(100.0);
    SaveFrame(first, "reassembly_first.png");
    EXPECT_LT(covered(first), 0.05) << "the shards start outside the screen";
    double t = 100.0;
    std::vector<unsigned char> middle, end;
    for (int i = 0; i < 400 && anim.playing; i++) {
        t += 0.05;
        std::vector<unsigned char> f = drawBlock(t);
        if (middle.empty() && anim.frame >= frames / 2) middle = f;
        end = f;
    }
    EXPECT_FALSE(anim.playing);
    ASSERT_FALSE(middle.empty());
    SaveFrame(middle, "reassembly_middle.png");
    EXPECT_GT(covered(middle), 0.1);
    EXPECT_LT(covered(middle), 0.95);
    end = drawBlock(t + 1.0);
    SaveFrame(end, "reassembly_end.png");

    // Stage 4's fading desktop at full opacity: the capture on a one-quad desk, unlit.
    ClearTo(0, 0, 0, 1);
    DrawLayer(&scr);
    const std::vector<unsigned char> desk = Frame();
    SaveFrame(desk, "desktop.png");
    int worst = 0;
    for (size_t i = 0; i < desk.size(); i++)
        if (i % 4 != 3) worst = std::max(worst, std::abs((int)desk[i] - (int)end[i]));
    EXPECT_LE(worst, 2) << "the last pose differs from the intact desktop";
    gl.UnregisterLight(&light);
    gl.UnregisterLight(&light1);
    gl.UnregisterLight(&light2);
    gl.defaultMatlib.RemoveMaterial(&scr);
}

TEST(PackArtworkBuild, TwoBuildsAreByteIdenticalToTheBuiltPackage)
{
#if defined(__SANITIZE_ADDRESS__)
    // A build of the sanitizer tree runs its packer over the whole artwork once already, and a
    // report would have failed it; a second run would check only what the normal build checks.
    GTEST_SKIP() << "repeatable output is checked in the normal build";
#endif
    // The build made the first; this is the second, in another process, directory and time, with
    // a TMPDIR of its own (the usable one of AnUnusableTmpdirFailsTheBuildWithAMessage).
    const std::string tmp = fxtest::ScratchPath("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const std::string a = fxtest::ScratchPath("a.dat");
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string said;
    ASSERT_EQ(localRun("build " + Q(a), &said), 0) << said;
    const fxtest::Bytes ba = fxtest::ReadFile(a), built = fxtest::ReadFile(localPackage);
    ASSERT_FALSE(ba.empty());
    EXPECT_TRUE(ba == built);
    EXPECT_LE(ba.size(), 16u * 1024 * 1024);
}

TEST(PackArtworkVerbs, ListAndExtractShowWhatIsThere)
{
    std::string out;
    ASSERT_EQ(localRun("list " + Q(localPackage), &out), 0) << out;
    EXPECT_NE(out.find("background picture"), std::string::npos) << out;
    EXPECT_NE(out.find("JPEG picture 1920x1440"), std::string::npos) << out;
    EXPECT_NE(out.find("PNG picture 640x"), std::string::npos) << out;

    FXPackage pkg;
    ASSERT_TRUE(pkg.Load(localPackage));
    const std::string file = fxtest::ScratchPath("e21.png");
    ASSERT_EQ(localRun("extract " + Q(localPackage) + " 21 " + Q(file), &out), 0) << out;
    const fxtest::Bytes got = fxtest::ReadFile(file);
    FXPackageData* rec = pkg.GetDataPtr(21);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ((int)got.size(), rec->size);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), rec->start));
}

TEST(PackArtworkVerbs, SheetShowsEveryPicture)
{
    const std::string file = fxtest::ScratchPath("sheet.png");
    std::string out;
    ASSERT_EQ(localRun("sheet " + Q(localPackage) + " " + Q(file), &out), 0) << out;
    ASSERT_TRUE(fxLoadDevil());
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(file.c_str()));
    FXPackage pkg;
    ASSERT_TRUE(pkg.Load(localPackage));
    // One cell per picture and per model, three for the animation (first, middle and last
    // frames); models and animations are told by their magic.
    int pictures = 0;
    for (int i = 0; i < pkg.ids.count; i++) {
        FXPackageData* rec = pkg.GetDataPtr(pkg.ids.GetInt(i));
        FXStr magic;
        rec->ReadString(&magic);
        if (pkg.types.GetInt(i) != FX_TYPE_NONE || magic.Compare("zm03")) pictures++;
        if (magic.Compare("za03")) pictures += 3;
    }
    // One cell of 300 x 230 each, five to a row, under a title line.
    EXPECT_EQ(c.imgWidth, 1500);
    EXPECT_EQ(c.imgHeight, 40 + 230 * ((pictures + 4) / 5));
    EXPECT_NE(out.find("contact sheet of " + std::to_string(pictures) + " entries"), std::string::npos)
        << out;
    fxUnloadDevil();
}

TEST(PackArtworkVerbs, Obj2ModelConvertsAnObjWithItsLibrary)
{
    // A textured square in two triangles, its library and texture beside it.
    const std::string dir = fxtest::ScratchDir();
    const std::string mtl = "newmtl skin\nKd 1 0.5 0.25\nd 1\n";
    ASSERT_TRUE(fxtest::WriteFile(dir + "/sq.mtl", mtl.data(), mtl.size()));
    const std::string obj =
        "mtllib sq.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 1\nvt 1 1\nvt 1 0\nvt 0 0\n"
        "vn 0 0 1\nusemtl skin\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
    ASSERT_TRUE(fxtest::WriteFile(dir + "/sq.obj", obj.data(), obj.size()));
    const std::string out = fxtest::ScratchPath("sq.zm");
    std::string said;
    ASSERT_EQ(localRun("obj2model " + Q(dir + "/sq.obj") + " " + Q(out), &said), 0) << said;
    EXPECT_NE(said.find("1 meshes, 4 vertices"), std::string::npos) << said;
    FXGL gl;
    ASSERT_TRUE(gl.CreateHeadless(8, 8));
    fxSetEnv(&gl);
    ASSERT_TRUE(gl.SetAct(true));
    {
        FXModel m;
        ASSERT_TRUE(m.Load(out.c_str()));
        m.UpdateMeshes();
        ASSERT_EQ(m.meshes.count, 1);
        EXPECT_EQ(m.GetTotalVertices(), 4);
        EXPECT_EQ(m.EnumMeshes(0)->indexCount, 6);
        EXPECT_STREQ(m.EnumMeshes(0)->materialName.str, "skin");
    }
    gl.SetAct(false);
    gl.Destroy();
    fxSetEnv(nullptr);
    // No faces, or no file: refused.
    const std::string empty = "# nothing\nv 0 0 0\n";
    ASSERT_TRUE(fxtest::WriteFile(dir + "/empty.obj", empty.data(), empty.size()));
    EXPECT_EQ(localRun("obj2model " + Q(dir + "/empty.obj") + " " + Q(out), &said), 1) << said;
    EXPECT_NE(said.find("no faces"), std::string::npos) << said;
    EXPECT_EQ(localRun("obj2model " + Q(dir + "/missing.obj") + " " + Q(out), &said), 1) << said;
    EXPECT_NE(said.find("cannot open"), std::string::npos) << said;
}

// A build that can't make its temporary files ($TMPDIR missing, a FIFO, not writable, a
// name too long) fails with a message naming the place, and writes no package; the same
// directory usable builds the whole package.
TEST(PackArtworkBuild, AnUnusableTmpdirFailsTheBuildWithAMessage)
{
    const std::string dir = fxtest::ScratchDir();
    const std::string fifo = dir + "/fifo", locked = dir + "/locked";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    const bool asRoot = geteuid() == 0;
    struct Case {
        const char* what;
        std::string tmpdir;
        const char* says;
    };
    const Case cases[] = {
        {"missing", dir + "/nonexistent", "No such file or directory"},
        {"a FIFO", fifo, "Not a directory"},
        {"not writable", locked, "Permission denied"},
        {"over-long", "/" + std::string(1100, 'x'), "too long"},
        {"a file name too long for the system", dir + "/" + std::string(300, 'y'), "too long"},
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/out.dat";
        std::string said;
        std::string run = "build " + Q(out);
        std::string env = "env TMPDIR=" + Q(c.tmpdir) + " ";
        if (std::string(c.what) == "not writable" && asRoot) {
            // Root may write anywhere: the build runs as another user, in a place of its own.
            ASSERT_EQ(chown(dir.c_str(), 1234, 1234), 0);
            env = "setpriv --reuid=1234 --regid=1234 --clear-groups " + env;
        }
        const std::string log = dir + "/said.txt";
        const int st = std::system((env + "'" + localTool + "' " + run + " >" + Q(log) + " 2>&1").c_str());
        {
            std::ifstream in(log);
            std::stringstream ss;
            ss << in.rdbuf();
            said = ss.str();
        }
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << c.what << "\n" << said;
        EXPECT_NE(said.find("TMPDIR"), std::string::npos) << c.what << "\n" << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << "\n" << said;
        struct stat st2;
        EXPECT_NE(stat(out.c_str(), &st2), 0) << c.what << ": a package was written";
        if (asRoot) {
            ASSERT_EQ(chown(dir.c_str(), 0, 0), 0);
        }
    }
    // With a usable TMPDIR the build succeeds: TwoBuildsAreByteIdenticalToTheBuiltPackage builds
    // the whole package that way (a build of the artwork takes 10-20 s).
}

TEST(PackArtworkVerbs, BadInputIsRefusedWithAMessage)
{
    const std::string junk = fxtest::ScratchPath("junk.dat");
    ASSERT_TRUE(fxtest::WriteFile(junk, "not a package", 13));
    const std::string missing = fxtest::ScratchPath("missing.dat");
    struct Case {
        std::string args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"", 2, "usage"},
        {"frobnicate x", 2, "unknown verb"},
        {"list", 2, "usage"},
        {"list " + Q(missing), 1, "cannot open"},
        {"list " + Q(junk), 1, "not a package"},
        {"extract " + Q(localPackage) + " twelve " + Q(junk), 2, "entry number"},
        {"extract " + Q(localPackage) + " 999 " + Q(fxtest::ScratchPath("x")), 1, "no entry 999"},
        {"extract " + Q(localPackage) + " 0 /nonexistent-dir/x.png", 1, "cannot create"},
        {"build /nonexistent-dir/ashfx.dat", 1, "cannot"},
        {"sheet " + Q(junk) + " " + Q(fxtest::ScratchPath("s.png")), 1, "not a package"},
        {"sheet " + Q(localPackage) + " /nonexistent-dir/s.png", 1, "cannot write"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(localRun(c.args, &out), c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
}
