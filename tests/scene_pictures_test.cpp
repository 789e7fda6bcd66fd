// Pictures of the show through one whole cycle, checked on features: the intact desktop at the
// start, the hole with its dark, glowing rim and the sun behind it, the pause, the shards, the
// desktop fading back in without a jump, the medallion in its corner and the cube after 15 s.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene_testutil.h"

using namespace fxtest;

namespace {

const int W = 320, H = 180;
const double DT = 0.05;
const int kBeforeCube = 299;  // the frame at 14.95 s
const int kAfterCube = 350;   // at 17.5 s, the cube has faded in

struct Kept {
    double time;
    int stage;
    Frame frame;
};

// One cycle, keeping a frame every half second and the frames around each stage change.
struct Cycle {
    std::vector<Kept> frames;
    Frame lastOf3, firstOf4, lastOf4, beforeCube, afterCube;
    double stageStart[5] = {0, 0, 0, 0, 0};
    Box cube{0, 0, 0, 0};       // where the cube was at the end of the cycle
    Box cubeAfter{0, 0, 0, 0};  // and at 17.5 s
    bool waitingBefore = false, waitingAfter = true;
};

// The cube's screen box at the moment: its centre on the path, its half-diagonal as extent.
Box CubeBox()
{
    float pos[3] = {0, 0, 0}, sx = 0, sy = 0;
    demo.Place(W, H, pos, &sx, &sy);
    float rx = sx * 1.8f, ry = sy * 1.8f;  // half-diagonal of the scaled cube, with a margin
    auto px = [](float nx) { return (int)((nx + 1.0f) * 0.5f * W); };
    auto py = [](float ny) { return (int)((1.0f - ny) * 0.5f * H); };
    return Box{px(pos[0] - rx), py(pos[1] + ry), px(pos[0] + rx) + 1, py(pos[1] - ry) + 1};
}

Cycle& RecordOnce()
{
    static Cycle c;
    static bool done = false;
    if (done) return c;
    done = true;
    ShowRun run(W, H);
    run.Start();
    double nextKeep = 0.0;
    bool cubeSeen = false;
    for (int i = 1; i <= 20000; i++) {
        int before = fxSceneStage();
        int after = run.Step(DT);
        bool keep = run.sim >= nextKeep;
        if (keep || after != before || before == 3 || (!cubeSeen && run.sim > 14.0)) {
            Frame f = run.Grab();
            if (keep) {
                c.frames.push_back({run.sim, before, f});
                nextKeep += 0.5;
            }
            if (before == 3) c.lastOf3 = f;
            if (before == 4 && c.firstOf4.empty()) c.firstOf4 = f;
            if (after != before) c.stageStart[after] = run.sim + DT;
            if (i == kBeforeCube) {
                c.beforeCube = f;
                c.waitingBefore = demo.waiting;
            }
            if (i == kAfterCube) {
                c.afterCube = f;
                c.waitingAfter = demo.waiting;
                c.cubeAfter = CubeBox();
                cubeSeen = true;
            }
            if (before == 4 && after == 0) {
                c.lastOf4 = f;
                c.cube = CubeBox();
                break;
            }
        }
    }
    return c;
}

const Kept* At(const Cycle& c, int stage, double fraction)
{
    std::vector<const Kept*> in;
    for (const Kept& k : c.frames)
        if (k.stage == stage) in.push_back(&k);
    if (in.empty()) return nullptr;
    size_t i = (size_t)(fraction * (in.size() - 1) + 0.5);
    return in[std::min(i, in.size() - 1)];
}

RGBA Px(const Frame& f, int x, int y)
{
    return PixelAt(f, W, x, y);
}

}  // namespace

TEST(ScenePictures, TheDesktopBurnsAwayFromTheCentre)
{
    Cycle& c = RecordOnce();
    ASSERT_FALSE(c.lastOf4.empty()) << "the cycle did not complete";
    ShowRun ref(W, H);  // the same sample desktop, for comparisons
    ASSERT_TRUE(fxDrawSampleDesktop(&ref.desktop, W, H));
    Frame desktop = ref.DesktopFrame();
    const Box medallion = MedallionBox(W, H);

    // Stage 0 begins with the intact desktop.
    ASSERT_FALSE(c.frames.empty());
    SaveFrame(c.frames[0].frame, W, H, "scene_stage0_start");
    EXPECT_LT(ShareDiffering(c.frames[0].frame, desktop, W, H, 8, {medallion}), 0.02);

    // Half-way through the burn: the centre is gone, the corners are intact, and between them
    // lies a dark rim with a red-to-yellow glow.
    const Kept* burning = At(c, 1, 0.6);
    ASSERT_NE(burning, nullptr);
    SaveFrame(burning->frame, W, H, "scene_stage1_burning");
    RGBA centre = Px(burning->frame, W / 2, H / 2);
    EXPECT_GT(std::abs(Luma(centre) - Luma(ref.DesktopAt(W / 2, H / 2))), 40) << "the centre has not burnt";
    EXPECT_TRUE(Near(Px(burning->frame, 3, 3), ref.DesktopAt(3, 3), 10)) << "the corner burnt too soon";
    int darkRims = 0, glows = 0;
    for (int ray = 0; ray < 16; ray++) {
        float a = ray * 6.2831853f / 16.0f;
        bool dark = false, glow = false;
        for (int step = 0; step < W; step++) {
            int x = W / 2 + (int)(std::cos(a) * step), y = H / 2 + (int)(std::sin(a) * step);
            if (x < 0 || y < 0 || x >= W || y >= H) break;
            RGBA p = Px(burning->frame, x, y);
            if (Near(p, ref.DesktopAt(x, y), 6)) break;  // reached the intact desktop
            if (Luma(p) < 45) dark = true;
            if (p.r > 150 && p.r > p.g && p.g > p.b + 20) glow = true;
        }
        darkRims += dark;
        glows += glow;
    }
    EXPECT_GE(darkRims, 8) << "rays crossing a dark rim";
    EXPECT_GE(glows, 4) << "rays crossing a red-to-yellow glow";

    // Late in the burn the hole has reached the sun: bright and warm at its place.
    const Kept* late = At(c, 1, 1.0);
    ASSERT_NE(late, nullptr);
    SaveFrame(late->frame, W, H, "scene_stage1_late");
    RGBA sun = Px(late->frame, (int)(0.2 * W), (int)(0.8 * H));
    EXPECT_GT(sun.r, 150);
    EXPECT_GE(sun.r, sun.b);
}

TEST(ScenePictures, PauseShowsBackgroundSunAndMedallion)
{
    Cycle& c = RecordOnce();
    const Kept* pause = At(c, 2, 0.5);
    ASSERT_NE(pause, nullptr);
    SaveFrame(pause->frame, W, H, "scene_stage2_pause");
    ShowRun ref(W, H);
    ASSERT_TRUE(fxDrawSampleDesktop(&ref.desktop, W, H));
    EXPECT_GT(ShareDiffering(pause->frame, ref.DesktopFrame(), W, H, 30), 0.9) << "desktop still visible";
    RGBA sun = Px(pause->frame, (int)(0.2 * W), (int)(0.8 * H));
    EXPECT_GT(Luma(sun), 150) << "no sun";
    EXPECT_LT(Luma(Px(pause->frame, W - 8, 8)), 70) << "the sky in the top-right corner is not dark";
    // The medallion: lit, in the bottom-right corner, brighter than the sky beside it.
    Box m = MedallionBox(W, H);
    RGBA medal = Px(pause->frame, (m.x0 + m.x1) / 2, (m.y0 + m.y1) / 2 - (m.y1 - m.y0) / 6);
    EXPECT_GT(Luma(medal), Luma(Px(pause->frame, m.x0 - 10, m.y0 + 2)) + 25);
}

TEST(ScenePictures, ShardsThenTheDesktopFadesInWithoutAJump)
{
    Cycle& c = RecordOnce();
    ASSERT_FALSE(c.lastOf3.empty());
    ASSERT_FALSE(c.firstOf4.empty());
    ASSERT_FALSE(c.lastOf4.empty());
    const Kept* shards = At(c, 3, 0.3);
    const Kept* pause = At(c, 2, 1.0);
    ASSERT_NE(shards, nullptr);
    ASSERT_NE(pause, nullptr);
    SaveFrame(shards->frame, W, H, "scene_stage3_shards");
    SaveFrame(c.lastOf3, W, H, "scene_stage3_last");
    SaveFrame(c.firstOf4, W, H, "scene_stage4_first");
    SaveFrame(c.lastOf4, W, H, "scene_stage4_last");
    // Shards of the desktop cover part of the pause's picture.
    EXPECT_GT(ShareDiffering(shards->frame, pause->frame, W, H, 30), 0.10);

    std::vector<Box> skip = {MedallionBox(W, H), c.cube};
    EXPECT_LT(ShareDiffering(c.lastOf3, c.firstOf4, W, H, 8, skip), 0.02) << "jump into the fade";
    ShowRun ref(W, H);
    ASSERT_TRUE(fxDrawSampleDesktop(&ref.desktop, W, H));
    EXPECT_LT(ShareDiffering(c.lastOf4, ref.DesktopFrame(), W, H, 8, skip), 0.02)
        << "the end of the fade differs from the intact desktop";
}

TEST(ScenePictures, TheCubeComesOnlyAfterFifteenSeconds)
{
    Cycle& c = RecordOnce();
    ASSERT_FALSE(c.beforeCube.empty());
    ASSERT_FALSE(c.afterCube.empty());
    SaveFrame(c.beforeCube, W, H, "scene_cube_14.95s");
    SaveFrame(c.afterCube, W, H, "scene_cube_17.5s");
    // At 14.95 s the cube was still waiting (it drew nothing); by 17.5 s it has faded in. Both
    // frames fall in the pause, where only the sun and the turning layers change slowly: the
    // picture changed where the cube is and hardly anywhere else.
    EXPECT_TRUE(c.waitingBefore);
    EXPECT_FALSE(c.waitingAfter);
    const Box& box = c.cubeAfter;
    long inside = 0, changed = 0;
    for (int y = std::max(0, box.y0); y < std::min(H, box.y1); y++)
        for (int x = std::max(0, box.x0); x < std::min(W, box.x1); x++) {
            inside++;
            RGBA a = Px(c.beforeCube, x, y), b = Px(c.afterCube, x, y);
            changed += std::max(std::abs(a.r - b.r), std::max(std::abs(a.g - b.g), std::abs(a.b - b.b))) > 30;
        }
    ASSERT_GT(inside, 100);
    double insideShare = (double)changed / inside;
    double outsideShare = ShareDiffering(c.beforeCube, c.afterCube, W, H, 30, {box});
    EXPECT_GT(insideShare, 0.3) << "no cube at 17.5 s";
    EXPECT_LT(outsideShare, insideShare / 3) << "the picture changed everywhere, not where the cube is";
}
