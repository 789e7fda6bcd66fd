// The burning rim over desktops of different colours: a band of warm light several pixels wide
// between the hole and the intact desktop, over a light, a blue and a dark desktop alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene_testutil.h"

using namespace fxtest;

namespace {

const int W = 640, H = 360;

// Warm light: red clearly above blue, green between, and bright enough to read as a glow.
bool Warm(const RGBA& p)
{
    return p.r >= 170 && p.r >= p.g + 25 && p.g >= p.b + 15;
}

struct Band {
    double medianWidth;  // warm pixels in a row along a ray, median over the rays that cross the rim
    int rays;            // rays that met a warm band
    RGBA mean;           // mean colour of the band's pixels
};

// Walks outward from the screen's centre along 64 rays; on each, the longest run of warm pixels.
Band MeasureBand(const Frame& f)
{
    std::vector<int> widths;
    long sum[3] = {0, 0, 0}, n = 0;
    for (int k = 0; k < 64; k++) {
        const double a = 2.0 * 3.14159265358979 * k / 64.0;
        int run = 0, best = 0;
        std::vector<RGBA> cur, keep;
        for (double r = 0; r < std::max(W, H); r += 1.0) {
            const int x = (int)(W / 2 + r * std::cos(a)), y = (int)(H / 2 + r * std::sin(a));
            if (x < 0 || y < 0 || x >= W || y >= H) break;
            const RGBA p = PixelAt(f, W, x, y);
            if (Warm(p)) {
                run++;
                cur.push_back(p);
                if (run > best) {
                    best = run;
                    keep = cur;
                }
            } else {
                run = 0;
                cur.clear();
            }
        }
        if (best > 0) {
            widths.push_back(best);
            for (const RGBA& p : keep) {
                sum[0] += p.r;
                sum[1] += p.g;
                sum[2] += p.b;
                n++;
            }
        }
    }
    Band b{0, (int)widths.size(), RGBA{0, 0, 0, 255}};
    if (!widths.empty()) {
        std::sort(widths.begin(), widths.end());
        b.medianWidth = widths[widths.size() / 2];
        b.mean = RGBA{(int)(sum[0] / n), (int)(sum[1] / n), (int)(sum[2] / n), 255};
    }
    return b;
}

}  // namespace

TEST(SceneRim, GlowsWarmAndSeveralPixelsWideOverLightBlueAndDarkDesktops)
{
    struct Desk {
        int rgb;
        const char* name;
    } desks[] = {{0xf2f2ee, "light"}, {0x1d5fb4, "blue"}, {0x101014, "dark"}};
    for (const Desk& d : desks) {
        ShowRun run(W, H);
        run.plain = d.rgb;
        run.Start();
        // Into the burn: 8 s after the start the hole spans about half the screen.
        while (run.sim < 8.0) run.Step(1.0 / 15.0);
        ASSERT_EQ(fxSceneStage(), 1) << d.name;
        Frame f = run.Grab();
        SaveFrame(f, W, H, std::string("rim_over_") + d.name);
        const Band b = MeasureBand(f);
        std::printf("rim over the %s desktop: warm band %.0f px (median of %d rays), mean colour %d %d %d\n",
                    d.name, b.medianWidth, b.rays, b.mean.r, b.mean.g, b.mean.b);
        // The rim crosses (almost) every ray; its warm band is at least 4 px wide at this size
        // (the ring spacing is 1.8 px here, 5.4 px at 1920x1080).
        EXPECT_GE(b.rays, 56) << d.name;
        EXPECT_GE(b.medianWidth, 4.0) << d.name;
        EXPECT_GT(b.mean.r, b.mean.g) << d.name;
        EXPECT_GT(b.mean.g, b.mean.b) << d.name;
        // Without the embers' light the rim over this desktop would be black or olive; the
        // desktop itself shows no warm pixel at all.
        RGBA plain = run.DesktopAt(4, 4);
        EXPECT_FALSE(Warm(plain)) << d.name;
        run.Stop();
    }
}
