// The frame-cost savings change no picture: one cycle of the show drawn with them and without
// them gives the same frames, and the layers under the opaque desktop really are left out
// where they are hidden (a box round the fire's hole in stages 0 and 1, nothing in stage 4),
// and the translucent layers' clear parts are left out where the layers are drawn.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "scene_testutil.h"

namespace {

using fxtest::Frame;
using fxtest::ShowRun;

const int kW = 320, kH = 180;
const double kStep = 0.1;  // ten frames a simulated second
// One frame a second in the 20-second wait of stage 2: the same layers drawn the same way,
// only the sun and the logo turn; at ten a second it took half of the frames.
const double kWaitStep = 1.0;
const double kSeconds = 42.0;  // one cycle and the start of the next

struct Cycle {
    std::vector<Frame> frames;
    std::vector<int> stages, under, leftOut, nearest, cut, split, desktopNearest, shardDepth;
};

Cycle Play(bool savings)
{
    Cycle c;
    fxSceneSetFrameSavings(savings);
    ShowRun run(kW, kH);
    run.Start();
    while (run.sim < kSeconds - 1e-6 && !::testing::Test::HasFatalFailure()) {
        c.stages.push_back(run.Step(fxSceneStage() == 2 ? kWaitStep : kStep));
        c.under.push_back(fxSceneUnderLayers());
        c.leftOut.push_back(fxSceneTrianglesLeftOut());
        c.nearest.push_back(fxSceneBackgroundNearest());
        c.cut.push_back(fxSceneMedallionCut());
        c.split.push_back(fxSceneDesktopSplit());
        c.desktopNearest.push_back(fxSceneDesktopNearest());
        c.shardDepth.push_back(fxSceneShardDepthFirst());
        c.frames.push_back(run.Grab());
    }
    run.Stop();
    fxSceneSetFrameSavings(true);
    return c;
}

int LargestDifference(const Frame& a, const Frame& b)
{
    int d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) d = std::max(d, std::abs((int)a[i] - (int)b[i]));
    return d;
}

TEST(SceneSavings, FramesAreTheSameWithAndWithoutThemAndHiddenLayersAreLeftOut)
{
    Cycle with = Play(true);
    ASSERT_FALSE(HasFatalFailure());
    Cycle without = Play(false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(with.frames.size(), without.frames.size());
    ASSERT_EQ(with.stages, without.stages) << "the stage machine must not see the savings";

    std::map<int, int> seen, box, none, trimmed, cut, split, desktopNearest, shardDepth;
    int worst = 0, differing = 0;
    for (size_t i = 0; i < with.frames.size(); i++) {
        const int s = with.stages[i];
        seen[s]++;
        EXPECT_EQ(without.under[i], 0) << "frame " << i << ": without the savings every layer is drawn";
        if (with.under[i] == 1) box[s]++;
        if (with.under[i] == 2) none[s]++;
        EXPECT_EQ(without.leftOut[i], 0) << "frame " << i << ": without the savings every triangle is drawn";
        if (with.under[i] != 2 && with.leftOut[i] > 0) trimmed[s]++;
        EXPECT_FALSE(with.nearest[i] || without.nearest[i]) << "frame " << i << ": the background is scaled here";
        EXPECT_FALSE(without.cut[i]) << "frame " << i;
        EXPECT_TRUE(!with.cut[i] || with.under[i] == 1) << "frame " << i << ": cut only outside the hole's box";
        if (with.cut[i]) cut[s]++;
        EXPECT_FALSE(without.split[i]) << "frame " << i << ": without the savings both desks are drawn whole";
        if (with.split[i]) split[s]++;
        EXPECT_FALSE(without.desktopNearest[i]) << "frame " << i;
        if (with.desktopNearest[i]) desktopNearest[s]++;
        EXPECT_FALSE(without.shardDepth[i]) << "frame " << i;
        if (with.shardDepth[i]) shardDepth[with.stages[i > 0 ? i - 1 : 0]]++;
        // Depth slices keep two bits less depth precision than a clear: where two surfaces nearly
        // coincide (the cube's two skins, the sun's shells) a pixel on an edge may go the other
        // way. A layer wrongly left out shows as a band or a patch: hundreds of pixels here.
        const double share = fxtest::ShareDiffering(with.frames[i], without.frames[i], kW, kH, 2);
        EXPECT_LE(share, 0.0005) << "frame " << i << " (stage " << s << ")";
        worst = std::max(worst, LargestDifference(with.frames[i], without.frames[i]));
        if (share > 0.0) differing++;
    }
    EXPECT_LE(differing, (int)with.frames.size() / 20) << "largest channel difference " << worst;
    for (int s = 0; s < 5; s++) EXPECT_GT(seen[s], 0) << "stage " << s << " was not reached";
    // The stage an index names is the one after the frame; the frames of stages 0, 1 and 4
    // are mostly drawn with the savings.
    EXPECT_GT(box[1] + box[0], (seen[0] + seen[1]) / 2) << "the fire's hole box was hardly used";
    EXPECT_GT(none[4] + none[0], seen[4] / 2) << "stage 4 drew the hidden layers";
    // The medallion, in the corner, lies outside the hole while the fire starts.
    EXPECT_GT(cut[0] + cut[1], seen[0] / 2) << "the medallion was drawn under the desk";
    EXPECT_EQ(box[2] + none[2] + box[3] + none[3], 0) << "stages 2 and 3 show every layer";
    // Stage 0's two desks: the fire desk held to the box round its tinted rings, the desktop
    // opaque outside it, in (nearly) every frame of the fade; no other stage draws both.
    EXPECT_GE(split[0] + split[1], seen[0] - 1) << "the fading desktop was blended over the whole fire desk";
    EXPECT_EQ(split[2] + split[3] + split[4], 0);
    // Both desks lay the desktop 1:1 in stages 0 and 1 (sampled nearest); the shards do not.
    EXPECT_GE(desktopNearest[0] + desktopNearest[1], seen[0] + seen[1] - 1);
    EXPECT_EQ(desktopNearest[2] + desktopNearest[3] + desktopNearest[4], 0);
    // The flying shards' depth is laid before the layers in the frames drawn in stage 3 (the
    // stage before the step), and in no other: the layers under them are not shaded, and the
    // frames above show that no layer shows through a shard nor the medallion's light changed.
    EXPECT_GE(shardDepth[3], seen[3] - 2) << "the layers were shaded under the shards";
    EXPECT_EQ(shardDepth[0] + shardDepth[1] + shardDepth[2] + shardDepth[4], 0);
    // The clear cells of the rays, corona and lens, and the clear triangles of the sun's shells,
    // are left out wherever those layers are drawn.
    for (int s = 2; s <= 3; s++) EXPECT_EQ(trimmed[s], seen[s]) << "stage " << s;
}

// At 1920 x 1080 the background picture (1920 x 1440, cropped to the screen's shape) lands 1:1
// on the pixels: it is sampled nearest, with the same pixels as linear filtering gives.
TEST(SceneSavings, BackgroundDrawnOneToOneIsSampledNearestWithTheSamePixels)
{
    Frame frames[2];
    for (int savings = 0; savings < 2; savings++) {
        fxSceneSetFrameSavings(savings == 1);
        ShowRun run(1920, 1080);
        run.Start();
        // To 6 s: the fire's hole shows a good part of the background.
        for (int i = 0; i < 6 && !HasFatalFailure(); i++) {
            run.Step(1.0);
            EXPECT_EQ(fxSceneBackgroundNearest(), savings == 1) << "frame " << i;
        }
        frames[savings] = run.Grab();
        run.Stop();
        fxSceneSetFrameSavings(true);
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(LargestDifference(frames[0], frames[1]), 0);
    EXPECT_EQ(fxtest::ShareDiffering(frames[0], frames[1], 1920, 1080, 0), 0.0);
}

// The flying shards sample one level of the desktop's chain (bilinearly) instead of two: the
// texture's filter says so while they fly, and the frames stay close to the trilinear ones.
// Level 0 alone is sampled again once they have locked.
struct ShardCycle {
    std::vector<Frame> frames;  // stage 3
    std::vector<int> filters;   // the desktop's minification filter in each of them
    int after = 0;              // the filter in stage 4
};

ShardCycle PlayShards(bool trilinear)
{
    ShardCycle c;
    fxSceneSetShardTrilinear(trilinear);
    ShowRun run(kW, kH);
    run.Start();
    auto filter = [] {
        GLint f = 0;
        FXGRAutoAct act(fxSceneDevice());
        glBindTexture(GL_TEXTURE_2D, scr_mat.texId);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f);
        glBindTexture(GL_TEXTURE_2D, 0);
        return (int)f;
    };
    while (run.sim < kSeconds - 1e-6 && !::testing::Test::HasFatalFailure()) {
        const int s = run.Step(fxSceneStage() == 2 ? kWaitStep : kStep);
        if (s == 3) {
            c.frames.push_back(run.Grab());
            c.filters.push_back(filter());
        }
        if (s == 4) {
            c.after = filter();
            break;
        }
    }
    run.Stop();
    fxSceneSetShardTrilinear(false);
    return c;
}

TEST(SceneSavings, FlyingShardsSampleOneLevelOfTheChainCloseToTwo)
{
    ShardCycle one = PlayShards(false);
    ASSERT_FALSE(HasFatalFailure());
    ShardCycle two = PlayShards(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(one.frames.size(), 10u);
    ASSERT_EQ(one.frames.size(), two.frames.size());
    for (size_t i = 0; i < one.frames.size(); i++) {
        EXPECT_EQ(one.filters[i], GL_LINEAR_MIPMAP_NEAREST) << "frame " << i;
        EXPECT_EQ(two.filters[i], GL_LINEAR_MIPMAP_LINEAR) << "frame " << i;
    }
    EXPECT_EQ(one.after, GL_LINEAR);
    EXPECT_EQ(two.after, GL_LINEAR);
    // The same shards in the same places: a shard drawn from the wrong level, or the desktop
    // lost, changes much more than the sharpness of its texels.
    int differing = 0;
    for (size_t i = 0; i < one.frames.size(); i++) {
        const double share = fxtest::ShareDiffering(one.frames[i], two.frames[i], kW, kH, 24);
        EXPECT_LE(share, 0.02) << "frame " << i;
        if (fxtest::ShareDiffering(one.frames[i], two.frames[i], kW, kH, 0) > 0.0) differing++;
    }
    EXPECT_GT(differing, 0) << "the shards were sampled the same way";
}

}  // namespace
