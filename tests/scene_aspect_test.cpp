// The show on screens of other shapes than 4:3 (wide, very wide, portrait): round things stay
// round, the background covers the screen with square pixels, and the cube stays on screen.
// Each test hides every element but the one it measures, so that the frame shows its shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "elements/aspect.h"
#include "scene_testutil.h"

using namespace fxtest;

namespace {

struct Shape {
    int w, h;
    const char* name;
};

// 16:9, 4:3, portrait 9:16 and 32:9, small.
const Shape kShapes[] = {{320, 180, "16x9"}, {240, 180, "4x3"}, {180, 320, "9x16"}, {576, 162, "32x9"}};

// A frame pixel that is lit (not the black the hidden scene leaves).
bool Lit(const Frame& f, int w, int x, int y, int level)
{
    const unsigned char* p = &f[((size_t)y * w + x) * 4];
    return std::max(p[0], std::max(p[1], p[2])) > level;
}

}  // namespace

TEST(SceneAspect, ShorterSideAndCoverFactorsAreOneAtFourToThree)
{
    struct Case {
        int w, h;
        float kx, ky, cx, cy;
    } cases[] = {
        {1024, 768, 1, 1, 1, 1},       {1600, 1200, 1, 1, 1, 1},         {1920, 1080, 0.75f, 1, 1, 4.0f / 3},
        {1080, 1920, 4.0f / 3, 0.5625f, 64.0f / 27, 1}, {3840, 1080, 0.375f, 1, 1, 8.0f / 3},
        {1280, 1024, 16.0f / 15, 1, 16.0f / 15, 1},     {0, 768, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        float kx, ky, cx, cy;
        fxShorterSideScale(c.w, c.h, &kx, &ky);
        fxCoverScale(c.w, c.h, &cx, &cy);
        EXPECT_NEAR(kx, c.kx, 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(ky, c.ky, 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(cx, c.cx, 1e-5) << c.w << "x" << c.h;
        EXPECT_NEAR(cy, c.cy, 1e-5) << c.w << "x" << c.h;
        if (c.w == 1024 || c.w == 1600) {
            EXPECT_TRUE(kx == 1.0f && ky == 1.0f && cx == 1.0f && cy == 1.0f);
        }
        // A circle of radius r (shorter-side units) is as wide as high in pixels.
        if (c.w > 0) {
            EXPECT_NEAR(kx * c.w * 0.75f, ky * c.h, 1e-3 * c.h) << c.w << "x" << c.h;
        }
    }
}

// The sun's core alone, in the pause: as far from its centre to the right as upwards.
TEST(SceneAspect, SunCoreIsRoundOnEveryShape)
{
    // Large enough that a pixel is about 1% of the radius.
    const Shape shapes[] = {{480, 270, "16x9"}, {360, 270, "4x3"}, {270, 480, "9x16"}, {864, 243, "32x9"}};
    for (const Shape& s : shapes) {
        ShowRun run(s.w, s.h);
        run.Start();
        HideAllBut(false, true, false);
        run.Step(0.1);
        run.Step(0.1);
        Frame f = run.Grab();
        SaveFrame(f, s.w, s.h, std::string("aspect_sun_core_") + s.name);
        // The core sits at (0.2, 0.8) of the screen (from the top left); it may be cut by the
        // screen's left and bottom edges, so its radius is taken to the right and upwards.
        // Radii from the exact centre to the far edge of the last lit pixel.
        const double ex = 0.2 * s.w, ey = 0.8 * s.h;
        const int cx = (int)ex, cy = (int)ey;
        ASSERT_TRUE(Lit(f, s.w, cx, cy, 100)) << s.name << ": no sun at its place";
        int x = cx, y = cy;
        while (x + 1 < s.w && Lit(f, s.w, x + 1, cy, 60)) x++;
        while (y - 1 >= 0 && Lit(f, s.w, cx, y - 1, 60)) y--;
        const double right = x + 1 - ex, up = ey - y;
        ASSERT_GT(up, 10) << s.name;
        const double ratio = right / up;
        std::printf("%s: the core's radius %.1f px to the right, %.1f px upwards (ratio %.3f)\n", s.name, right,
                    up, ratio);
        EXPECT_NEAR(ratio, 1.0, 0.03) << s.name << ": right " << right << " px, up " << up << " px";
        // Sized by the shorter side: the model's radius 0.4 times the scene's 0.8, over the
        // half of the shorter side, 0.16 of it.
        const int shorter = std::min(s.w, s.h);
        EXPECT_NEAR(up, 0.16 * shorter, 0.02 * shorter) << s.name;
        run.Stop();
    }
}

// The background with a test picture of a disc: its pixels are square (the disc stays round),
// and it covers the whole screen, cropped rather than squeezed.
TEST(SceneAspect, BackgroundCoversByCroppingWithSquarePixels)
{
    const int pw = 400, ph = 300, radius = 60;
    for (const Shape& s : kShapes) {
        ShowRun run(s.w, s.h);
        run.Start();
        HideAllBut(true, false, false);
        // A grey 4:3 picture with a white disc at the sun's place (0.2, 0.8).
        std::vector<unsigned char> rgba((size_t)pw * ph * 4, 255);
        for (int y = 0; y < ph; y++)
            for (int x = 0; x < pw; x++) {
                const float dx = x + 0.5f - 0.2f * pw, dy = y + 0.5f - 0.8f * ph;
                if (dx * dx + dy * dy > (float)(radius * radius))
                    for (int k = 0; k < 3; k++) rgba[((size_t)y * pw + x) * 4 + k] = 64;
            }
        FXCanvas disc;
        ASSERT_TRUE(fxRasterFromRGBA(&disc, rgba.data(), pw, ph));
        {
            FXGRAutoAct act(fxSceneDevice());
            desk0_mat.SetTexture(&disc);
            desk0.SetMaterial(&desk0_mat);
        }
        run.Step(0.1);
        run.Step(0.1);
        Frame f = run.Grab();
        SaveFrame(f, s.w, s.h, std::string("aspect_background_") + s.name);
        long unlit = 0;
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++) unlit += !Lit(f, s.w, x, y, 40);
        EXPECT_EQ(unlit, 0) << s.name << ": the background leaves part of the screen uncovered";
        const int cx = (int)(0.2 * s.w), cy = (int)(0.8 * s.h);
        ASSERT_TRUE(Lit(f, s.w, cx, cy, 200)) << s.name;
        int right = 0, up = 0;
        while (cx + right + 1 < s.w && Lit(f, s.w, cx + right + 1, cy, 200)) right++;
        while (cy - up - 1 >= 0 && Lit(f, s.w, cx, cy - up - 1, 200)) up++;
        std::printf("%s: the background's test disc %d px to the right, %d px upwards\n", s.name, right, up);
        EXPECT_NEAR((double)right / up, 1.0, 0.05) << s.name << ": right " << right << ", up " << up;
        run.Stop();
    }
}

// The cube alone, over a whole trip along its curve, tumbling: never a lit pixel on the
// screen's border rows and columns, and it does travel.
TEST(SceneAspect, CubeStaysOnScreenOverAWholeCycle)
{
    for (const Shape& s : kShapes) {
        ShowRun run(s.w, s.h);
        run.Start();
        HideAllBut(false, false, true);
        run.Step(0.1);   // the cube's wait starts at its first frame
        run.Step(15.1);  // and ends
        run.Step(2.1);   // and the fade-in
        const double trip = demo.travel.duration;
        ASSERT_GT(trip, 10.0);
        int frames = 0, borderHits = 0, litFrames = 0;
        int minX = s.w, maxX = -1;
        Frame worst;
        for (double t = 0.0; t < trip; t += trip / 240.0) {
            const int before = fxSceneStage(), after = run.Step(trip / 240.0);
            if (before >= 3 || after >= 3) continue;  // the shards cover the screen
            Frame f = run.Grab();
            frames++;
            bool lit = false, border = false;
            for (int y = 0; y < s.h; y++)
                for (int x = 0; x < s.w; x++) {
                    if (!Lit(f, s.w, x, y, 8)) continue;
                    lit = true;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    if (x == 0 || y == 0 || x == s.w - 1 || y == s.h - 1) border = true;
                }
            litFrames += lit;
            if (border) {
                borderHits++;
                if (worst.empty()) worst = f;
            }
        }
        if (!worst.empty()) SaveFrame(worst, s.w, s.h, std::string("aspect_cube_cut_") + s.name);
        EXPECT_EQ(borderHits, 0) << s.name << ": the cube touched the screen's edge in " << borderHits << " of "
                                 << frames << " frames";
        EXPECT_EQ(litFrames, frames) << s.name;
        EXPECT_GT(maxX - minX, s.w / 3) << s.name << ": the cube hardly travels";
        run.Stop();
    }
}
