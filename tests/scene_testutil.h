// Helpers for the tests of the whole show: the scene played headless on a simulated clock over
// the sample desktop, frames read back, and picture comparisons on features.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/other.h"
#include "geom/model.h"
#include "gl_testutil.h"
#include "image/canvas.h"
#include "raster.h"
#include "render/gl.h"
#include "sample_desktop.h"
#include "scene.h"
#include "scene_objects.h"
#include "testutil.h"

namespace fxtest {

typedef std::vector<unsigned char> Frame;

// One show, from InitScene to DestroyScene. Time is simulated: Step advances the clock that every
// reader of time follows, and draws one frame at it.
class ShowRun {
public:
    int w, h;
    bool preview;
    std::string dataDir;
    FXCanvas desktop;  // the intact desktop the show burns, w x h
    double sim;        // seconds since the start
    unsigned base = 10000;      // the tick count at the start (near 2^32: the count wraps on the way)
    bool captureFails = false;  // the host has no desktop picture to give
    int plain = -1;             // set before Start: burn a desktop of this one colour (0xRRGGBB)

    ShowRun(int width, int height, const std::string& dir = ASHFX_PACKAGE_DIR, bool previewMode = false)
        : w(width), h(height), preview(previewMode), dataDir(dir), sim(0.0)
    {
    }
    ~ShowRun() { Stop(); }
    ShowRun(const ShowRun&) = delete;
    ShowRun& operator=(const ShowRun&) = delete;

    void Start()
    {
        fxSetTickSource(Tick, nullptr);
        Ticks() = base;
        fxSeedRandom(1);
        ASSERT_TRUE(fxDrawSampleDesktop(&desktop, w, h));
        if (plain >= 0)  // a desktop of one colour instead: 0xRRGGBB
            for (int i = 0; i < desktop.width * desktop.height; i++)
                desktop.data[i] = 0xff000000u | ((unsigned)plain & 0xffu) << 16 | ((unsigned)plain & 0xff00u) |
                                  ((unsigned)plain >> 16 & 0xffu);
        snprintf(zelmPath, sizeof(zelmPath), "%s", dataDir.c_str());
        FXSceneHost host{Attach, Desktop, false, nullptr, this};
        fxSetSceneHost(&host);
        InitScene(nullptr, preview);
        started = true;
        ASSERT_NE(fxSceneDevice()->binding, nullptr) << "no headless device";
    }
    void Stop()
    {
        if (!started) return;
        DestroyScene();
        fxSetSceneHost(nullptr);
        fxSetTickSource(nullptr, nullptr);
        started = false;
    }
    // The tick count the next Step starts from.
    unsigned Now() const { return base + (unsigned)std::llround(sim * 1000.0); }
    // Moves the clock by seconds (negative: back) without drawing; the count wraps at 2^32.
    void Shift(double seconds) { base += (unsigned)std::llround(seconds * 1000.0); }
    // Advances the clock by dt seconds and draws a frame; the stage after it.
    int Step(double dt)
    {
        sim += dt;
        Ticks() = base + (unsigned)std::llround(sim * 1000.0);  // wraps like the real count
        fxSceneFrame(fxGetTime());
        return fxSceneStage();
    }
    Frame Grab()
    {
        FXGL* gr = fxSceneDevice();
        Frame f((size_t)gr->width * gr->height * 4);
        FXGRAutoAct act(gr);
        EXPECT_TRUE(gr->ReadPixels(f.data()));
        return f;
    }
    RGBA DesktopAt(int x, int y) const
    {
        unsigned v = desktop.data[(size_t)y * desktop.width + x];
        return RGBA{(int)(v & 255), (int)((v >> 8) & 255), (int)((v >> 16) & 255), (int)(v >> 24)};
    }
    Frame DesktopFrame() const
    {
        Frame f((size_t)w * h * 4);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                RGBA p = DesktopAt(x, y);
                unsigned char* d = &f[((size_t)y * w + x) * 4];
                d[0] = (unsigned char)p.r;
                d[1] = (unsigned char)p.g;
                d[2] = (unsigned char)p.b;
                d[3] = 255;
            }
        return f;
    }

private:
    bool started = false;
    static unsigned& Ticks()
    {
        static unsigned ticks = 10000;
        return ticks;
    }
    static unsigned Tick(void*) { return Ticks(); }
    static bool Attach(FXGL* gr, void*, void* context)
    {
        ShowRun* run = static_cast<ShowRun*>(context);
        return gr->CreateHeadless(run->w, run->h);
    }
    static bool Desktop(FXCanvas* picture, void* context)
    {
        ShowRun* run = static_cast<ShowRun*>(context);
        if (run->captureFails) return false;
        picture->Copy(&run->desktop);
        return picture->data != nullptr;
    }
};

// A rectangle of pixels left out of a comparison (the medallion, the cube).
struct Box {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Share of the pixels outside the boxes whose largest channel difference exceeds the tolerance.
inline double ShareDiffering(const Frame& a, const Frame& b, int w, int h, int tolerance,
                             const std::vector<Box>& skip = {})
{
    long differ = 0, total = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            bool skipped = false;
            for (const Box& box : skip) skipped = skipped || box.Holds(x, y);
            if (skipped) continue;
            const unsigned char* p = &a[((size_t)y * w + x) * 4];
            const unsigned char* q = &b[((size_t)y * w + x) * 4];
            int d = std::max(std::abs(p[0] - q[0]), std::max(std::abs(p[1] - q[1]), std::abs(p[2] - q[2])));
            total++;
            if (d > tolerance) differ++;
        }
    return total ? (double)differ / (double)total : 0.0;
}

inline int Luma(const RGBA& p)
{
    return (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
}

// Writes a frame as tests/pictures/<name>.png for looking at.
inline void SaveFrame(const Frame& f, int w, int h, const std::string& name)
{
    FXCanvas c;
    ASSERT_TRUE(fxRasterFromRGBA(&c, f.data(), w, h));
    std::string path = PicturePath(name);
    const bool bound = fxDevilLoaded();  // the scene unbinds DevIL when it is torn down
    if (!bound) fxLoadDevil();
    EXPECT_TRUE(c.SaveToPict(path.c_str())) << path;
    if (!bound) fxUnloadDevil();
}

// The medallion's screen box (with a margin) in a w x h window: it sits in the bottom-right
// corner, 0.18 of the shorter side in size.
inline Box MedallionBox(int w, int h)
{
    float sx = 0.18f, sy = 0.18f;
    if (w > h)
        sx *= (float)h / (float)w;
    else
        sy *= (float)w / (float)h;
    float tx = 0.9f - sx, ty = -0.85f + sy;
    // The label reaches 1.332 sx to either side; the medallion 1 sx and 1 sy.
    float x0 = tx - 1.45f * sx, x1 = tx + 1.45f * sx, y0 = ty - 1.15f * sy, y1 = ty + 1.15f * sy;
    auto px = [&](float nx) { return (int)((nx + 1.0f) * 0.5f * w); };
    auto py = [&](float ny) { return (int)((1.0f - ny) * 0.5f * h); };
    return Box{px(x0), py(y1), px(x1) + 1, py(y0) + 1};
}

// Hiding elements, so that a frame shows the shape of the one a test measures.
inline void Hide(FXMesh* m, bool hide)
{
    if (m) m->disabled = hide;
}

inline void HideModel(FXModel* model, bool hide)
{
    for (int i = 0; model && i < model->meshes.count; i++) Hide(static_cast<FXMesh*>(model->meshes.items[i]), hide);
}

// Everything but what the test keeps: the layers, the desktop, the sun's shells, the logo, the
// cube. (The shards of stages 3 and 4 stay; tests that run through them skip those frames.)
// The program-wide elements keep the flags across shows, so every flag is set either way.
inline void HideAllBut(bool background, bool sunCore, bool cube, bool shells = false)
{
    for (FXDesk* d : {&desk1, &desk2, &desk_lens, &scr_desk, &fire.desk, &fire.glow}) Hide(&d->mesh, true);
    Hide(&desk0.mesh, !background);
    for (int i = 0; i < planet.layers.count; i++)
        HideModel(static_cast<FXModel*>(planet.layers.items[i]), i > 0 ? !shells : !sunCore);
    HideModel(&gad.medallion, true);
    Hide(&gad.label.mesh, true);
    for (int i = 0; i < 6; i++) {
        Hide(&demo.innerFaces[i].mesh, !cube);
        Hide(&demo.outerFaces[i].mesh, !cube);
    }
}

// Every element shown again (the flags outlive a show).
inline void ShowAll()
{
    for (FXDesk* d : {&desk0, &desk1, &desk2, &desk_lens, &scr_desk, &fire.desk, &fire.glow}) Hide(&d->mesh, false);
    HideAllBut(true, true, true, true);
    for (FXDesk* d : {&desk1, &desk2, &desk_lens, &scr_desk, &fire.desk, &fire.glow}) Hide(&d->mesh, false);
    HideModel(&gad.medallion, false);
    Hide(&gad.label.mesh, false);
}

}  // namespace fxtest
