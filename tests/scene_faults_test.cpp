// The show when its clock misbehaves (the 32-bit tick count wraps, or the clock steps back) and
// when the host has no desktop picture: it goes on, and the missing desktop burns black.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "scene_testutil.h"

using fxtest::Frame;
using fxtest::ShowRun;

namespace {

enum Fault { kWrap, kBackOneHour };

struct ClockCase {
    Fault fault;
    int stage;  // the stage the fault hits
};

std::string Name(const ClockCase& c)
{
    return std::string(c.fault == kWrap ? "wrap" : "back 1 h") + " in stage " + std::to_string(c.stage);
}

}  // namespace

// The fault hits 0.3 s into a stage; from there the show must come round to that stage
// again through every other one, in order. The faults of one kind follow each other in one show
// (stage 0, then 1, ... 4): each round back to its stage leads into the next case's stage, so
// the show is built and played up to a fault twice instead of ten times.
TEST(SceneFaults, TheShowGoesOnThroughAClockWrapAndABackwardStep)
{
    const ClockCase cases[] = {{kWrap, 0},        {kWrap, 1},        {kWrap, 2},        {kWrap, 3},
                               {kWrap, 4},        {kBackOneHour, 0}, {kBackOneHour, 1}, {kBackOneHour, 2},
                               {kBackOneHour, 3}, {kBackOneHour, 4}};
    // Frames every 0.2 s; a second in the 20-second wait of stage 2.
    auto dt = [] { return fxSceneStage() == 2 ? 1.0 : 0.2; };
    std::unique_ptr<ShowRun> run;
    Fault current = kWrap;
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(Name(c));
        if (!run || c.fault != current) {
            run.reset();  // the show of the other kind ends first
            run.reset(new ShowRun(96, 54));
            run->Start();
            current = c.fault;
        }
        const double reach = run->sim + 300.0;
        while (fxSceneStage() != c.stage && run->sim < reach) run->Step(dt());
        ASSERT_EQ(fxSceneStage(), c.stage);
        ASSERT_EQ(run->Step(0.3), c.stage) << "the stage is over before the fault";
        if (c.fault == kWrap)
            run->Shift((4294967296.0 - run->Now()) / 1000.0 - 0.3);  // the count wraps 0.3 s on
        else
            run->Shift(-3600.0);
        const unsigned before = run->Now();
        int stage = c.stage, changes = 0;
        const double limit = run->sim + 600.0;
        while (run->sim < limit && changes < 5) {
            int after = run->Step(dt());
            if (after == stage) continue;
            ASSERT_EQ(after, (stage + 1) % 5) << "at " << run->sim << " s";
            stage = after;
            changes++;
        }
        if (c.fault == kWrap) {
            EXPECT_LT(run->Now(), before) << "the count did not wrap";
        }
        EXPECT_EQ(changes, 5) << "stuck in stage " << fxSceneStage() << " after the fault";
    }
}

// Without a desktop picture the desktop, the fire desk and the reassembled shards are black,
// as the log says, not untextured white.
TEST(SceneFaults, AMissingDesktopPictureBurnsBlack)
{
    const int w = 160, h = 90;
    ShowRun run(w, h);
    run.captureFails = true;
    run.Start();
    run.Step(0.05);
    run.Step(0.05);  // the first frame leaves the buffers alone; the second shows the desktop
    Frame f = run.Grab();
    fxtest::SaveFrame(f, w, h, "scene-faults-no-desktop");
    // Away from the centre (where the burn starts), the medallion and the cube.
    const int points[][2] = {{8, 8}, {w / 4, h / 3}, {w - 40, 10}, {10, h - 10}, {w / 3, h / 2}};
    for (const auto& p : points) {
        const unsigned char* px = &f[((size_t)p[1] * w + p[0]) * 4];
        EXPECT_LT(std::max(px[0], std::max(px[1], px[2])), 40)
            << "at " << p[0] << "," << p[1] << ": " << (int)px[0] << " " << (int)px[1] << " " << (int)px[2];
    }
    // The reassembly: the shards carry the desktop's material too.
    while (fxSceneStage() != 4 && run.sim < 300.0) run.Step(0.1);
    ASSERT_EQ(fxSceneStage(), 4);
    Frame shards = run.Grab();
    fxtest::SaveFrame(shards, w, h, "scene-faults-no-desktop-shards");
    int white = 0;
    for (size_t i = 0; i < shards.size(); i += 4)
        if (shards[i] > 230 && shards[i + 1] > 230 && shards[i + 2] > 230) white++;
    EXPECT_LT(white, w * h / 50) << "white pixels where the shards are";
}
