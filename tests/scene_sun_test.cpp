// The sun's flame shells over its core: no hard seam where a shell meets the core or leaves
// the picture. Measured on the light the shells add to the core alone: a seam is a step in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene_testutil.h"

using namespace fxtest;

namespace {

const int kSunW = 480, kSunH = 360;  // 4:3: the core's radius is 0.16 of the height, 57.6 px

int Luma(const Frame& f, int x, int y)
{
    const unsigned char* p = &f[((size_t)y * kSunW + x) * 4];
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
}

// Over the inner 90% of the core: the largest step between neighbouring pixels of the
// difference between the frame with shells and the core alone (the flames' own detail makes
// small steps; a shell's edge cut by the core or by its outline a large one).
double SeamStep(const Frame& with, const Frame& alone)
{
    const double cx = 0.2 * kSunW, cy = 0.8 * kSunH, r = 0.16 * kSunH * 0.9;
    std::vector<int> steps;
    for (int y = 1; y < kSunH - 1; y++)
        for (int x = 1; x < kSunW - 1; x++) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy > r * r) continue;
            auto d = [&](int px, int py) { return Luma(with, px, py) - Luma(alone, px, py); };
            const int here = d(x, y);
            steps.push_back(std::max(std::abs(here - d(x + 1, y)), std::abs(here - d(x, y + 1))));
        }
    return steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end());
}

}  // namespace

TEST(SceneSun, ShellsLeaveNoSeamAcrossTheCore)
{
    ShowRun run(kSunW, kSunH);
    run.Start();
    double worstSoft = 0, sumSoft = 0, sumHard = 0;
    // Several moments of the shells' turning and stretching, in the pause.
    for (double t : {18.0, 21.0, 24.0, 27.0, 30.0}) {
        while (run.sim < t) run.Step(0.5);
        Frame frames[3];
        const float soft = planet.softCore;
        for (int k = 0; k < 3; k++) {
            // 0: core and shells as the show draws them, 1: the core alone, 2: hard shells
            // (no fading), for comparison: the measure must see their seams.
            HideAllBut(false, true, false, k != 1);
            planet.softCore = k == 2 ? 0.0f : soft;
            run.Step(0.0);
            frames[k] = run.Grab();
        }
        planet.softCore = soft;
        const double s = SeamStep(frames[0], frames[1]), h = SeamStep(frames[2], frames[1]);
        std::printf("at %.0f s: largest step across the core %.0f (soft shells), %.0f (hard shells)\n", t, s, h);
        worstSoft = std::max(worstSoft, s);
        sumSoft += s;
        sumHard += h;
        char name[64];
        std::snprintf(name, sizeof name, "sun_shells_%.0fs", t);
        SaveFrame(frames[0], kSunW, kSunH, name);
        std::snprintf(name, sizeof name, "sun_shells_hard_%.0fs", t);
        SaveFrame(frames[2], kSunW, kSunH, name);
    }
    EXPECT_GE(sumHard, 1.4 * sumSoft) << "the measure does not see the hard shells' seams";
    EXPECT_LE(worstSoft, 30.0) << "a seam across the core";
    ShowAll();
}
