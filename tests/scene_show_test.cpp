// The whole show played headless on a simulated clock: the stage machine, the first frame, the
// preview, and pictures of every stage checked on features.
#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "scene_testutil.h"

using namespace fxtest;

// Every glClear of the process passes through here on its way to the driver, so that a test can
// see which buffers a frame clears.
static int gColourClears = 0;
extern "C" void glClear(GLbitfield mask)
{
    typedef void (*ClearProc)(GLbitfield);
    static ClearProc real = reinterpret_cast<ClearProc>(dlsym(RTLD_NEXT, "glClear"));
    if (mask & GL_COLOR_BUFFER_BIT) gColourClears++;
    if (real) real(mask);
}

// Frames of one cycle: the stage each frame was drawn in and the transitions seen.
struct CycleLog {
    std::vector<double> times;
    std::vector<int> stages;        // stage before the frame
    std::map<int, double> entered;  // first time a frame was drawn in the stage
    std::map<int, double> left;     // time of the frame that left it
};

TEST(SceneShow, StageMachineFollowsTheClock)
{
    ShowRun run(160, 90);
    run.Start();
    const double dt = 0.05;
    CycleLog log;
    // In the 20-second wait of stage 2 (nothing happens there but the wait) the clock moves a
    // second a frame after its first frame and up to 19 s into it, and dt again from there: its
    // first and its last frame, and so its length, are measured as finely as every other stage's.
    auto step = [&](int stage) {
        if (stage != 2) return dt;
        const double start = log.left[1];  // the frame that began the wait
        return run.sim > start + 1e-6 && run.sim + 1.0 < start + 19.0 ? 1.0 : dt;
    };
    int stage = fxSceneStage();
    ASSERT_EQ(stage, 0);
    bool fireDoneBeforeLeaving = false, animEndedBeforeLeaving = false;
    int cycles = 0;
    while (run.sim < 600.0 && cycles < 1) {
        int before = fxSceneStage();
        if (!log.entered.count(before)) log.entered[before] = run.sim + dt;
        int after = run.Step(step(before));
        log.times.push_back(run.sim);
        log.stages.push_back(before);
        if (after != before) {
            ASSERT_EQ(after, (before + 1) % 5) << "at " << run.sim << " s";
            log.left[before] = run.sim;
            if (before == 1) fireDoneBeforeLeaving = fire.done;
            if (before == 3) animEndedBeforeLeaving = !reopen.playing;
            if (before == 4) {
                cycles++;
                // The rebuild: a fresh fire, the desktop fading from full opacity again.
                EXPECT_FALSE(fire.done);
                EXPECT_FLOAT_EQ(scr_phaser.phase, 0.0f);
            }
        } else if (before == 1) {
            ASSERT_FALSE(fire.done) << "stage 1 went on after the fire was done, at " << run.sim;
        }
    }
    ASSERT_EQ(cycles, 1) << "no whole cycle within 600 s; stuck in stage " << fxSceneStage();
    // Each stage's length from its first frame to the frame that ended it.
    auto length = [&](int s) { return log.left[s] - log.entered[s] + dt; };
    EXPECT_NEAR(length(0), 2.0, dt + 1e-6);
    EXPECT_NEAR(length(2), 20.0, dt + 1e-6);
    EXPECT_NEAR(length(4), 2.0, dt + 1e-6);
    EXPECT_TRUE(fireDoneBeforeLeaving);
    EXPECT_TRUE(animEndedBeforeLeaving);
    EXPECT_GT(length(1), 1.0);  // the burn takes time
    ASSERT_GT(reopen.frames.count, 0) << "the built package has no reassembly animation";
    EXPECT_GT(length(3), 0.5);  // and so does the animation (a show without one: SceneRobust)
    std::printf("stage lengths: %.2f %.2f %.2f %.2f %.2f s\n", length(0), length(1), length(2), length(3),
                length(4));

    // A stalled loop: one frame after a long gap still ends a timed stage on that frame.
    // (Half-second frames on the way there: nothing is looked at before the gap.)
    while (fxSceneStage() != 2 && run.sim < 1200.0) run.Step(0.5);
    ASSERT_EQ(fxSceneStage(), 2);
    EXPECT_EQ(run.Step(60.0), 3);
}

TEST(SceneShow, OnlyTheFirstFullScreenFrameLeavesTheBuffersAlone)
{
    ShowRun run(96, 64);
    run.Start();
    gColourClears = 0;
    run.Step(0.05);
    EXPECT_EQ(gColourClears, 0) << "the first frame cleared the colour buffer";
    run.Step(0.05);
    EXPECT_EQ(gColourClears, 1);
    run.Step(0.05);
    EXPECT_EQ(gColourClears, 2);
}

TEST(SceneShow, PreviewDrawsOnlyItsPictureAndBuildsNothingElse)
{
    ShowRun run(152, 112, ASHFX_PACKAGE_DIR, true);
    gColourClears = 0;
    run.Start();
    EXPECT_FALSE(fxSceneHasError());
    EXPECT_EQ(planet.layerCount, 0);
    EXPECT_EQ(reopen.frames.count, 0);
    EXPECT_EQ(fire.desk.columns, 0);
    EXPECT_FALSE(desk0_mat.hasTexture);
    EXPECT_TRUE(preview_mat.hasTexture);
    for (int i = 0; i < 30; i++) EXPECT_EQ(run.Step(1.0), 0);
    EXPECT_EQ(stage, 0);
    EXPECT_GE(gColourClears, 30);  // every preview frame is a whole picture
    Frame f = run.Grab();
    SaveFrame(f, run.w, run.h, "scene_preview");
    // The preview picture fills the window: the frame is neither black nor the desktop.
    RGBA mid = PixelAt(f, run.w, run.w / 2, run.h / 2);
    EXPECT_GT(Luma(mid) + Luma(PixelAt(f, run.w, run.w / 4, run.h / 4)), 20);
}
