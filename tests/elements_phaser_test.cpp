// Phasers: phases and shaping, ends of non-looping runs, ping-pong, jumps of the clock (forward,
// backward, the 2^32 ms wrap, broken values), the auto-restarting variant, and both stored forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/other.h"
#include "elements/phaser.h"
#include "package/package.h"
#include "testutil.h"

TEST(Phaser, DefaultsAndFirstFrameAlignsToTheClock)
{
    FXPhaser p;
    EXPECT_EQ(p.phase, 0.0f);
    EXPECT_TRUE(p.running);
    EXPECT_FALSE(p.reverse);
    EXPECT_TRUE(p.loop);
    EXPECT_FALSE(p.pingPong);
    EXPECT_EQ(p.periodStart, 0.0);
    EXPECT_EQ(p.duration, 1.0);
    EXPECT_FALSE(p.smoothStep);
    EXPECT_FALSE(p.halfSmoothStep);
    // Never restarted: the first frame at a large clock value starts the period there.
    p.OnRender(nullptr, 5000.25);
    EXPECT_EQ(p.periodStart, 5000.25);
    EXPECT_EQ(p.phase, 0.0f);
    p.OnRender(nullptr, 5000.5);
    EXPECT_FLOAT_EQ(p.phase, 0.25f);
}

// One row: configuration, then (time, expected phase, expected running) steps.
struct PhaserStep {
    double time;
    float phase;
    bool running;
};
struct PhaserCase {
    const char* what;
    double duration;
    bool loop, pingPong, reverseAfterRestart;
    double restartAt;
    std::vector<PhaserStep> steps;
};

TEST(Phaser, RunsEndsAndLoops)
{
    const PhaserCase cases[] = {
        {"forward, no loop",
         10,
         false,
         false,
         false,
         100,
         {{105, 0.5f, true}, {110, 1.0f, false}, {200, 1.0f, false}, {105, 1.0f, false}}},
        {"reverse, no loop",
         10,
         false,
         false,
         true,
         100,
         {{105, 0.5f, true}, {110, 0.0f, false}, {300, 0.0f, false}}},
        {"saw tooth",
         4,
         true,
         false,
         false,
         0,
         {{1, 0.25f, true}, {4, 0.0f, true}, {5, 0.25f, true}, {7, 0.75f, true}}},
        {"triangle",
         2,
         true,
         true,
         false,
         0,
         {{1, 0.5f, true}, {2.5, 0.75f, true}, {3.5, 0.25f, true}, {4.5, 0.25f, true}, {5.5, 0.75f, true}}},
        // The reverse period ends at 10, finds 8 s elapsed (more than two periods), and
        // restarts the period at 10 running forward.
        {"triangle after a stall",
         2,
         true,
         true,
         false,
         0,
         {{2.5, 0.75f, true}, {10, 0.0f, true}, {11, 0.5f, true}}},
    };
    for (const PhaserCase& c : cases) {
        FXPhaser p;
        p.duration = c.duration;
        p.loop = c.loop;
        p.pingPong = c.pingPong;
        p.Restart(c.restartAt);
        p.reverse = c.reverseAfterRestart;
        for (const PhaserStep& s : c.steps) {
            p.OnRender(nullptr, s.time);
            EXPECT_NEAR(p.phase, s.phase, 1e-6) << c.what << " at " << s.time;
            EXPECT_EQ(p.running, s.running) << c.what << " at " << s.time;
        }
    }
    // The period start of the triangle advances by exactly one period.
    FXPhaser t;
    t.duration = 2;
    t.pingPong = true;
    t.Restart(0);
    t.OnRender(nullptr, 2.5);
    EXPECT_EQ(t.periodStart, 2.0);
    EXPECT_TRUE(t.reverse);
}

TEST(Phaser, RestartKeepsConfiguration)
{
    FXPhaser p;
    p.duration = 3;
    p.loop = false;
    p.pingPong = true;
    p.smoothStep = true;
    p.Restart(0);
    p.reverse = true;
    p.OnRender(nullptr, 5);
    ASSERT_FALSE(p.running);
    p.Restart(7);
    EXPECT_EQ(p.periodStart, 7.0);
    EXPECT_EQ(p.phase, 0.0f);
    EXPECT_TRUE(p.running);
    EXPECT_FALSE(p.reverse);
    EXPECT_FALSE(p.loop);
    EXPECT_TRUE(p.pingPong);
    EXPECT_TRUE(p.smoothStep);
    EXPECT_EQ(p.duration, 3.0);
}

TEST(Phaser, ShapingAndEnvelope)
{
    FXPhaser p;
    p.duration = 4;
    p.Restart(0);
    p.smoothStep = true;
    p.OnRender(nullptr, 1);
    EXPECT_FLOAT_EQ(p.phase, 0.15625f);
    p.smoothStep = false;
    p.halfSmoothStep = true;
    p.OnRender(nullptr, 1);
    EXPECT_FLOAT_EQ(p.phase, 0.203125f);
    p.smoothStep = true;  // smooth-step wins
    p.OnRender(nullptr, 1);
    EXPECT_FLOAT_EQ(p.phase, 0.15625f);
    p.reverse = true;
    p.OnRender(nullptr, 1);
    EXPECT_FLOAT_EQ(p.phase, 1.0f - 0.15625f);

    const float phases[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.9f};
    const float want[] = {1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
    for (int i = 0; i < 5; i++) {
        p.phase = phases[i];
        EXPECT_FLOAT_EQ(p.GetOnOff(0.2f, 0.6f), want[i]) << phases[i];
    }
    p.phase = 0.5f;
    EXPECT_EQ(p.GetOnOff(0.5f, 0.5f), 1.0f);  // an empty ramp divides by nothing
    p.phase = 0.51f;
    EXPECT_EQ(p.GetOnOff(0.5f, 0.5f), 0.0f);
}

TEST(Phaser, ClockJumpingBackwardsRestartsThePeriod)
{
    FXPhaser p;
    p.duration = 10;
    p.Restart(100);
    p.OnRender(nullptr, 104);
    EXPECT_FLOAT_EQ(p.phase, 0.4f);
    p.OnRender(nullptr, 50);  // the clock went back
    EXPECT_EQ(p.phase, 0.0f);
    EXPECT_EQ(p.periodStart, 50.0);
    p.OnRender(nullptr, 52.5);
    EXPECT_FLOAT_EQ(p.phase, 0.25f);

    // A stopped phaser stays stopped whatever the clock does.
    FXPhaser s;
    s.loop = false;
    s.Restart(0);
    s.OnRender(nullptr, 2);
    ASSERT_FALSE(s.running);
    s.OnRender(nullptr, -5);
    EXPECT_EQ(s.phase, 1.0f);
    EXPECT_FALSE(s.running);
}

static unsigned int gTicks;
static unsigned int localTicks(void*)
{
    return gTicks;
}

TEST(Phaser, ClockWrappingAt32BitsKeepsTurning)
{
    fxSetTickSource(localTicks, nullptr);
    FXPhaser p;
    p.duration = 2;
    gTicks = 0xFFFFFFFFu - 1499;  // 1.5 s before the wrap
    p.Restart(fxGetTime());
    gTicks += 1000;
    p.OnRender(nullptr, fxGetTime());
    EXPECT_FLOAT_EQ(p.phase, 0.5f);
    gTicks += 1000;  // wraps: the time reads 0.5 s
    ASSERT_LT(fxGetTime(), 1.0);
    p.OnRender(nullptr, fxGetTime());
    EXPECT_EQ(p.phase, 0.0f);
    gTicks += 1000;
    p.OnRender(nullptr, fxGetTime());
    EXPECT_FLOAT_EQ(p.phase, 0.5f);
    gTicks += 1000;
    p.OnRender(nullptr, fxGetTime());
    EXPECT_NEAR(p.phase, 0.0f, 1e-6);  // the next period of the saw tooth
    fxSetTickSource(nullptr, nullptr);
}

TEST(Phaser, BrokenTimesAndDurations)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    FXPhaser p;
    p.duration = 4;
    p.Restart(0);
    p.OnRender(nullptr, 1);
    for (double t : {nan, inf, -inf}) {
        p.OnRender(nullptr, t);
        EXPECT_FLOAT_EQ(p.phase, 0.25f) << t;
        EXPECT_EQ(p.periodStart, 0.0) << t;
    }
    p.OnRender(nullptr, 2);
    EXPECT_FLOAT_EQ(p.phase, 0.5f);
    // Restarted at a broken time: the next good reading starts the period.
    p.Restart(nan);
    p.OnRender(nullptr, 7);
    EXPECT_EQ(p.periodStart, 7.0);
    p.OnRender(nullptr, 8);
    EXPECT_FLOAT_EQ(p.phase, 0.25f);

    // A period of no length is over at once: a non-looping run ends at 1 on its first frame.
    for (double d : {0.0, -1.0, nan}) {
        FXPhaser z;
        z.duration = d;
        z.loop = false;
        z.Restart(10);
        z.OnRender(nullptr, 10);
        EXPECT_EQ(z.phase, 1.0f) << d;
        EXPECT_FALSE(std::isnan(z.phase)) << d;
    }
    // Differences no float holds, and an endless period of an endless difference.
    for (double d : {inf, 1e-300, 1.0}) {
        FXPhaser e;
        e.duration = d;
        e.Restart(-1e308);
        e.OnRender(nullptr, 1e308);
        EXPECT_GE(e.phase, 0.0f) << d;
        EXPECT_LE(e.phase, 1.0f) << d;
    }
    FXPhaser z;
    z.duration = 0;
    z.Restart(10);
    for (double t : {10.0, 10.5, 11.0}) {
        z.OnRender(nullptr, t);
        EXPECT_EQ(z.phase, 1.0f) << t;
    }
}

TEST(Phaser1, StopsAfterTheReverseRunAndRestartsAfterTheDelay)
{
    FXPhaser1 p;
    EXPECT_FALSE(p.autoRestart);
    EXPECT_EQ(p.restartDelay, 0.0);
    p.duration = 2;
    p.pingPong = true;
    p.autoRestart = true;
    p.restartDelay = 3;
    p.Restart(0);
    EXPECT_TRUE(p.loop);
    const PhaserStep steps[] = {
        {1, 0.5f, true},    {2.5, 0.75f, true}, {3.5, 0.25f, true},  // forward, then reverse
        {4, 0.0f, false},                                            // stops at the end of the reverse run
        {6.5, 0.0f, false},                                          // pausing, 3 s from 4
        {7, 0.0f, true},    {8, 0.5f, true},                         // restarted at 7
    };
    for (const PhaserStep& s : steps) {
        p.OnRender(nullptr, s.time);
        EXPECT_NEAR(p.phase, s.phase, 1e-6) << s.time;
        EXPECT_EQ(p.running, s.running) << s.time;
    }
    EXPECT_EQ(p.periodStart, 7.0);
    EXPECT_TRUE(p.loop);

    // Paused when the clock goes back: the pause is measured from the new reading.
    FXPhaser1 q;
    q.duration = 1;
    q.loop = false;
    q.autoRestart = true;
    q.restartDelay = 2;
    q.Restart(100);
    q.reverse = true;
    q.OnRender(nullptr, 101);
    ASSERT_FALSE(q.running);
    q.OnRender(nullptr, 5);
    EXPECT_FALSE(q.running);
    q.OnRender(nullptr, 7);
    EXPECT_TRUE(q.running);
}

static std::string Bytes(const fxtest::Bytes& b)
{
    return std::string(b.begin(), b.end());
}

TEST(Phaser, FileFormRoundTripsAndReadsOnlyOneAsTrue)
{
    FXPhaser p;
    p.phase = 0.75f;
    p.duration = 12.5;
    p.running = true;
    p.reverse = false;
    p.loop = false;
    p.pingPong = true;
    p.smoothStep = false;
    p.halfSmoothStep = true;
    std::string path = fxtest::ScratchPath("phaser.bin");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    EXPECT_TRUE(p.Save(f));
    fclose(f);
    fxtest::Bytes b = fxtest::ReadFile(path);
    ASSERT_EQ(b.size(), 18u);
    fxtest::Bytes want;
    fxtest::PutFloat(want, 0.75f);
    double d = 12.5;
    unsigned char db[8];
    memcpy(db, &d, 8);
    want.insert(want.end(), db, db + 8);
    for (int v : {1, 0, 0, 1, 0, 1}) want.push_back((unsigned char)v);
    EXPECT_EQ(Bytes(b), Bytes(want));

    // Flag bytes of 2 read as false; 1 as true.
    b[12] = 2;
    b[13] = 1;
    ASSERT_TRUE(fxtest::WriteFile(path, b));
    FXPhaser q;
    f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_TRUE(q.Load(f));
    fclose(f);
    EXPECT_EQ(q.phase, 0.75f);
    EXPECT_EQ(q.duration, 12.5);
    EXPECT_FALSE(q.running);
    EXPECT_TRUE(q.reverse);
    EXPECT_FALSE(q.loop);
    EXPECT_TRUE(q.pingPong);
    EXPECT_FALSE(q.smoothStep);
    EXPECT_TRUE(q.halfSmoothStep);

    // A short file is refused and leaves the phaser as it was.
    b.resize(17);
    ASSERT_TRUE(fxtest::WriteFile(path, b));
    FXPhaser r;
    r.duration = 3;
    f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_FALSE(r.Load(f));
    fclose(f);
    EXPECT_EQ(r.duration, 3.0);
    EXPECT_TRUE(r.loop);
    EXPECT_FALSE(r.Load(nullptr));
    EXPECT_FALSE(r.Save(nullptr));
}

TEST(Phaser, PackageRecordInItsOrderAndShortRecords)
{
    fxtest::Bytes rec;
    fxtest::PutFloat(rec, 0.5f);
    double d = 20.0;
    unsigned char db[8];
    memcpy(db, &d, 8);
    rec.insert(rec.end(), db, db + 8);
    for (int v : {0, 1, 0, 1, 1, 0}) rec.push_back((unsigned char)v);
    FXPackageData data;
    data.InitData(rec.data(), (int)rec.size());
    FXPhaser p;
    p.LoadC(nullptr, &data);
    EXPECT_EQ(p.phase, 0.5f);
    EXPECT_EQ(p.duration, 20.0);
    EXPECT_FALSE(p.running);
    EXPECT_TRUE(p.reverse);
    EXPECT_FALSE(p.loop);
    EXPECT_TRUE(p.pingPong);
    EXPECT_TRUE(p.smoothStep);
    EXPECT_FALSE(p.halfSmoothStep);
    EXPECT_EQ(data.remaining, 0);

    // A record cut after the duration: the missing flags read as false. A stored phase that is
    // not a number or lies outside 0..1 comes back in range.
    fxtest::Bytes cut;
    fxtest::PutFloat(cut, std::numeric_limits<float>::quiet_NaN());
    cut.insert(cut.end(), db, db + 8);
    data.InitData(cut.data(), (int)cut.size());
    FXPhaser q;
    q.LoadC(nullptr, &data);
    EXPECT_EQ(q.phase, 0.0f);
    EXPECT_EQ(q.duration, 20.0);
    EXPECT_FALSE(q.running);
    EXPECT_FALSE(q.loop);
    fxtest::Bytes big;
    fxtest::PutFloat(big, 7.0f);
    data.InitData(big.data(), (int)big.size());
    q.LoadC(nullptr, &data);
    EXPECT_EQ(q.phase, 1.0f);
    EXPECT_EQ(q.duration, 0.0);
    q.LoadC(nullptr, nullptr);  // no record: nothing happens
    EXPECT_EQ(q.phase, 1.0f);
}
