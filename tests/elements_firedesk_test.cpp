// Fire desk numbers: the grid and ring colours, the first frame, the spacing table after every
// update, the glow's change limit, the speed bumps against a plain model of them (with the
// wrap round the circle), the time to done, ReCreate, and broken input (divisions, clocks).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/other.h"
#include "elements/firedesk.h"
#include "elements_testutil.h"

static const float kG = 0.01f;

class FireNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        fxSetTickSource(fxtest::FixedTicks, nullptr);
        fxSeedRandom(7);
    }
    void TearDown() override { fxSetTickSource(nullptr, nullptr); }
    static float R(const FXFireDesk& f, int j, int i) { return f.radii.items[j * f.divisions + i]; }
    static const tagFXVertex& V(const FXFireDesk& f, int j, int i)
    {
        return f.desk.mesh.vertices[j * (f.divisions + 1) + i];
    }
};

TEST_F(FireNumbers, GridDirectionsColoursAndStartingRings)
{
    const int n = 64;
    FXFireDesk f;
    EXPECT_EQ(f.divisions, 4);
    EXPECT_EQ(f.outerRadius, 2.0f);
    EXPECT_EQ(f.ringGap, kG);
    EXPECT_EQ(f.minSpeed, 0.7f);
    EXPECT_EQ(f.timeScale, 90.0);
    ASSERT_TRUE(f.Create(n));
    EXPECT_FALSE(f.done);
    EXPECT_TRUE(f.firstFrame);
    EXPECT_TRUE(f.speedsPending);
    ASSERT_EQ(f.directions.count, 2 * n);
    ASSERT_EQ(f.speeds.count, 9 * n);
    ASSERT_EQ(f.radii.count, 9 * n);
    EXPECT_EQ(f.desk.columns, n);
    EXPECT_EQ(f.desk.rows, 9);
    EXPECT_EQ(f.desk.mesh.vertexCount, 10 * (n + 1));
    EXPECT_EQ(f.desk.mesh.colourMode, 1);
    const float step = 6.283f / (float)(n - 1);
    for (int i = 0; i < n; i++) {
        EXPECT_FLOAT_EQ(f.directions.items[2 * i], sinf(i * step)) << i;
        EXPECT_FLOAT_EQ(f.directions.items[2 * i + 1], cosf(i * step)) << i;
    }
    EXPECT_NEAR(6.283185f - (n - 1) * step, 0.000185f, 2e-6);  // the last direction falls short
    const float ash[4] = {128 / 255.0f, 99 / 255.0f, 68 / 255.0f, 1};
    const float want[10][4] = {{0, 0, 0, 0},
                               {0, 0, 0, 1},
                               {0, 0, 0, 1},
                               {1, 0, 0, 1},
                               {1, 0, 0, 1},
                               {ash[0], ash[1], ash[2], 1},
                               {ash[0], ash[1], ash[2], 1},
                               {0.750980f, 0.694118f, 0.633333f, 1},
                               {1, 1, 1, 1},
                               {1, 1, 1, 1}};
    for (int j = 0; j < 10; j++) {
        for (int i : {0, 17, n - 1})
            for (int k = 0; k < 4; k++) EXPECT_NEAR(V(f, j, i).col[k], want[j][k], 1e-5) << j << "," << i;
        fxtest::Expect4(V(f, j, n).col, 1, 1, 1, 1, "closing vertex");
    }
    for (int j = 0; j < 9; j++)
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(R(f, j, i), -0.02f + j * kG, 1e-7) << j;
            EXPECT_EQ(f.speeds.items[j * n + i], 1.0f);
        }
}

TEST_F(FireNumbers, FirstFrameMovesNothingAndDrawsTinyRings)
{
    const int n = 32;
    FXFireDesk f;
    ASSERT_TRUE(f.Create(n));
    std::vector<float> before(f.radii.items, f.radii.items + 9 * n);
    f.OnRender(nullptr, 1000.0);
    EXPECT_FALSE(f.done);
    EXPECT_FALSE(f.firstFrame);
    EXPECT_FALSE(f.speedsPending);
    EXPECT_EQ(f.burnStart, 1000.0);
    EXPECT_EQ(f.lastTime, 1000.0);
    EXPECT_EQ(f.lastSpeedTime, 1000.0);
    for (int k = 0; k < 9 * n; k++) EXPECT_EQ(f.radii.items[k], before[k]);
    for (int j = 0; j < 10; j++) {
        const float r = j < 9 ? -0.02f + j * kG : 2.0f;
        for (int i = 0; i <= n; i++) {
            int d = i < n ? i : 0;
            EXPECT_NEAR(V(f, j, i).pos[0], f.directions.items[2 * d] * r, 1e-6) << j << "," << i;
            EXPECT_NEAR(V(f, j, i).pos[1], f.directions.items[2 * d + 1] * r, 1e-6) << j << "," << i;
            // No material: texture scale 0.5, the picture fixed on the screen.
            EXPECT_NEAR(V(f, j, i).uv[0], (V(f, j, i).pos[0] + 1) * 0.5f, 1e-6);
            EXPECT_NEAR(V(f, j, i).uv[1], (1 - V(f, j, i).pos[1]) * 0.5f, 1e-6);
        }
    }
    // The speeds were rebuilt at once: at least minSpeed everywhere, bumps above it.
    float most = 0;
    for (int k = 0; k < 9 * n; k++) {
        EXPECT_GE(f.speeds.items[k], 0.7f);
        most = std::max(most, f.speeds.items[k]);
    }
    EXPECT_GT(most, 1.5f);
}

// The spacing table holds after every update, the vertices follow the radii, the closing
// vertices repeat vertex 0, and the speeds are rebuilt every half second.
TEST_F(FireNumbers, SpacingTableHoldsAfterEveryUpdate)
{
    const int n = 256;
    FXFireDesk f;
    ASSERT_TRUE(f.Create(n));
    FXMaterial m;  // texture scale from a material that has a picture
    m.hasTexture = true;
    m.texScaleU = 0.75f;
    m.texScaleV = 0.5f;
    f.desk.mesh.material = &m;
    int rebuilds = 0;
    double lastSpeed = -1;
    for (int frame = 0; frame <= 20 * 30; frame++) {
        const double t = 10.0 + frame / 30.0;
        f.OnRender(nullptr, t);
        if (f.lastSpeedTime != lastSpeed) {
            if (lastSpeed >= 0) {
                EXPECT_GT(t - lastSpeed, 0.5) << t;
            }
            lastSpeed = f.lastSpeedTime;
            rebuilds++;
        }
        if (frame == 0) continue;  // the first frame only starts the clocks
        int bad = 0;
        for (int i = 0; i < n; i++) {
            float d[8];
            for (int j = 0; j < 8; j++) d[j] = (R(f, j + 1, i) - R(f, j, i)) / kG;
            const float lo[8] = {1, 1, 0.01f, 0.01f, 0.99f, 0.01f, 3, 3};
            const float hi[8] = {1, 2, 0.01f, 0.01f, 0.99f, 0.01f, 6, 6};  // 0 -> 1 is exactly g
            for (int j = 0; j < 8; j++)
                if (d[j] < lo[j] - 1e-3f || d[j] > hi[j] + 1e-3f) {
                    if (bad++ < 3)
                        ADD_FAILURE() << "t " << t << " dir " << i << " ring " << j << ": " << d[j] << " g";
                }
            for (int j = 0; j < 9; j++) {
                const tagFXVertex& v = V(f, j, i);
                if (std::fabs(v.pos[0] - f.directions.items[2 * i] * R(f, j, i)) > 1e-6f ||
                    std::fabs(v.uv[0] - (v.pos[0] + 1) * 0.375f) > 1e-6f ||
                    std::fabs(v.uv[1] - (1 - v.pos[1]) * 0.25f) > 1e-6f) {
                    if (bad++ < 3) ADD_FAILURE() << "vertex " << j << "," << i << " off its ring at " << t;
                }
            }
        }
        ASSERT_EQ(bad, 0);
        for (int j = 0; j < 10; j++) {
            EXPECT_EQ(V(f, j, n).pos[0], V(f, j, 0).pos[0]);
            EXPECT_EQ(V(f, j, n).pos[1], V(f, j, 0).pos[1]);
            EXPECT_EQ(V(f, j, n).uv[1], V(f, j, 0).uv[1]);
        }
    }
    EXPECT_GE(rebuilds, 36);  // 20 s, a rebuild each time more than 0.5 s have passed
    EXPECT_LE(rebuilds, 41);
    // Ring 9 stays at the outer radius.
    EXPECT_NEAR(V(f, 9, n / 4).pos[0], f.directions.items[2 * (n / 4)] * 2.0f, 1e-6);
}

// The glow value of each glow vertex, read back from its colour change: the colour moves 3% of
// the way to a target on the line black -> dark red -> yellow, and the target gives the value.
static float GlowValue(const float* before, const float* after)
{
    float t[3];
    for (int c = 0; c < 3; c++) t[c] = (after[c] * 100.0f - before[c] * 97.0f) / 3.0f;
    if (t[1] > 1e-3f) return 0.5f + t[1] * 0.5f;  // dark red -> yellow: green = f
    return t[0] / 0.8f * 0.5f;                    // black -> dark red: red = 0.8 f
}

TEST_F(FireNumbers, GlowChangesByAtMostATenthAlongTheVisitingOrder)
{
    const int n = 128;
    FXFireDesk f;
    ASSERT_TRUE(f.Create(n));
    f.OnRender(nullptr, 0.0);
    float largestStep = 0;
    int yellow = 0, red = 0;
    for (int frame = 1; frame <= 300; frame++) {
        std::vector<float> before;
        for (int i = 0; i < n; i++)
            for (int j : {3, 4}) before.insert(before.end(), V(f, j, i).col, V(f, j, i).col + 4);
        f.OnRender(nullptr, frame / 30.0);
        float prev = 0;
        int k = 0;
        for (int i = 0; i < n; i++)
            for (int j : {3, 4}) {
                const float* c = V(f, j, i).col;
                const float v = GlowValue(&before[4 * k++], c);
                ASSERT_GE(v, -1e-3f);
                ASSERT_LE(v, 1 + 1e-3f);
                ASSERT_LE(std::fabs(v - prev), 0.1f + 2e-3f)
                    << "frame " << frame << " dir " << i << " ring " << j;
                largestStep = std::max(largestStep, std::fabs(v - prev));
                prev = v;
                EXPECT_NEAR(c[2], 0.0f, 1e-6);  // no blue anywhere on the glow
                EXPECT_NEAR(c[3], 1.0f, 1e-6);
                EXPECT_GE(c[0] + 1e-6f, c[1]);  // red never below green: red to yellow
                if (frame == 300) {
                    if (c[0] > 0.7f && c[1] > 0.6f) yellow++;
                    if (c[0] > 0.3f && c[1] < 0.2f * c[0]) red++;
                }
            }
    }
    EXPECT_GT(largestStep, 0.09f);  // the limit is reached, not merely respected
    EXPECT_GT(yellow, 0);
    EXPECT_GT(red, 0);
}

// A plain model of the bumps: the same draws of the generator, indices wrapped by k - n.
struct BumpModel {
    int n;
    float minSpeed;
    std::vector<float> s;
    void Bump(int j, float ws, float h, bool replace)
    {
        const int N = n + 1;
        int a = (int)(fxGetRandom() * N);
        int w = (int)((fxGetRandom() * ws + ws) * N);
        int b = a + w, half = w / 2, mid = a + half;
        for (int k = a; k <= b; k++) {
            int index = k >= n ? k - n : k;
            float ramp = k < mid ? (float)(k - a) / half : (float)(b - k) / half;
            float v = (fxGetRandom() * 0.01f + 2.0f) * h * ramp;
            float& x = s[j * n + index];
            x = replace ? minSpeed + v : x + v;
        }
    }
    void All()
    {
        fxResetRandom();
        s.assign(9 * n, minSpeed);
        for (int j = 0; j < 9; j++) Bump(j, 0.25f, 0.75f, true);
        fxResetRandom();
        for (int p = 0; p < 3; p++)
            for (int j = 0; j < 9; j++) Bump(j, 0.125f, 0.5f, false);
        fxResetRandom();
        for (int p = 0; p < 10; p++)
            for (int j = 0; j < 9; j++) Bump(j, 0.05f, 0.25f, false);
    }
};

TEST_F(FireNumbers, SpeedBumpsMatchTheModelAndWrapRoundTheCircle)
{
    const int n = 1024;
    FXFireDesk f;
    ASSERT_TRUE(f.Create(n));
    BumpModel model{n, 0.7f, {}};
    for (unsigned seed : {1u, 99u, 12345u}) {
        fxSeedRandom(seed);
        model.All();
        fxSeedRandom(seed);
        f.UpdateSpeeds1();
        f.UpdateSpeeds2();
        f.UpdateSpeeds3();
        for (int k = 0; k < 9 * n; k++)
            ASSERT_EQ(f.speeds.items[k], model.s[k]) << "seed " << seed << " at " << k;
    }
    // A seed whose first wide bump starts at a = n: it wraps completely, its first index is 0
    // (at the foot of the ramp, so still minSpeed there), and the last direction is untouched.
    unsigned seed = 0;
    int a = -1, w = 0;
    for (unsigned s = 1; s < 2000000 && a != n; s++) {
        fxSeedRandom(s);
        fxResetRandom();
        a = (int)(fxGetRandom() * (n + 1));
        w = (int)((fxGetRandom() * 0.25f + 0.25f) * (n + 1));
        seed = s;
    }
    ASSERT_EQ(a, n) << "no seed found";
    fxSeedRandom(seed);
    f.UpdateSpeeds1();
    EXPECT_EQ(f.speeds.items[0], 0.7f);
    EXPECT_GT(f.speeds.items[1], 0.7f);
    EXPECT_GT(f.speeds.items[w / 2], 2.1f);  // the top of the bump: about 0.7 + 2 * 0.75
    EXPECT_EQ(f.speeds.items[w], 0.7f);      // its far foot
    EXPECT_EQ(f.speeds.items[n - 1], 0.7f);
    for (int i = w + 1; i < n; i++) ASSERT_EQ(f.speeds.items[i], 0.7f) << i;
}

TEST_F(FireNumbers, DoneWhenTheSlowestDirectionLeavesTheScreen)
{
    const int n = 1024;
    FXFireDesk f;
    ASSERT_TRUE(f.Create(n));
    f.UpdatePositions(0.0);
    for (int k = 0; k < 9 * n; k++) f.speeds.items[k] = f.minSpeed;
    double reachedSqrt2 = -1, doneAt = -1;
    for (int frame = 1; frame <= 60 * 20 && doneAt < 0; frame++) {
        const double t = frame / 60.0;
        f.UpdatePositions(t);
        if (reachedSqrt2 < 0 && R(f, 1, 0) >= std::sqrt(2.0f)) reachedSqrt2 = t;
        if (f.done) doneAt = t;
    }
    // Radius -0.01 + 0.7 t^3 / 2700: sqrt(2) at 17.645 s; the diagonal's ring 0 (g inside
    // ring 1) leaves the corner at 17.685 s.
    RecordProperty("reachedSqrt2", std::to_string(reachedSqrt2));
    RecordProperty("doneAt", std::to_string(doneAt));
    EXPECT_NEAR(reachedSqrt2, 17.645, 0.05);
    EXPECT_NEAR(doneAt, 17.685, 0.05);

    // With the speeds rebuilt every half second (never below minSpeed) the burn is done within
    // 18 s of its first frame, and stays done while the caller keeps rendering.
    FXFireDesk g;
    ASSERT_TRUE(g.Create(n));
    double first = 500.0, done = -1;
    for (int frame = 0; frame <= 60 * 20; frame++) {
        g.OnRender(nullptr, first + frame / 60.0);
        if (g.done && done < 0) done = frame / 60.0;
        if (done >= 0) {
            ASSERT_TRUE(g.done);
        }
    }
    EXPECT_GT(done, 5.0);
    EXPECT_LE(done, 18.0);
    ASSERT_TRUE(g.done);
    for (int frame = 1; frame < 100; frame++) g.OnRender(nullptr, first + 20 + frame / 60.0);
    EXPECT_TRUE(g.done);
}

TEST_F(FireNumbers, ReCreateRestartsTheBurnAndKeepsTheGlow)
{
    const int n = 64;
    FXFireDesk f;
    ASSERT_TRUE(f.Create(n));
    for (int frame = 0; frame <= 20 * 30; frame++) f.OnRender(nullptr, frame / 30.0);
    ASSERT_TRUE(f.done);
    std::vector<float> glow;
    for (int i = 0; i < n; i++) glow.insert(glow.end(), V(f, 3, i).col, V(f, 3, i).col + 4);
    f.ReCreate();
    EXPECT_FALSE(f.done);
    EXPECT_TRUE(f.firstFrame);
    EXPECT_TRUE(f.speedsPending);
    for (int j = 0; j < 9; j++)
        for (int i = 0; i < n; i++) {
            ASSERT_NEAR(R(f, j, i), -0.02f + j * kG, 1e-7);
            ASSERT_EQ(f.speeds.items[j * n + i], 1.0f);
        }
    for (int i = 0; i < n; i++)
        for (int c = 0; c < 4; c++) ASSERT_EQ(V(f, 3, i).col[c], glow[4 * i + c]);
    // The positions follow at the next frame, which starts the clocks again.
    EXPECT_GT(std::fabs(V(f, 8, 5).pos[1]), 1.0f);
    f.OnRender(nullptr, 40.0);
    EXPECT_EQ(f.burnStart, 40.0);
    EXPECT_NEAR(V(f, 8, 0).pos[1], 0.06f, 1e-6);
    EXPECT_FALSE(f.done);
}

TEST_F(FireNumbers, BrokenClocksMoveNothingAndBackwardsKeepsTheBurnAge)
{
    const int n = 64;
    FXFireDesk f;
    ASSERT_TRUE(f.Create(n));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    f.OnRender(nullptr, nan);  // before the first frame: the clocks don't start on it
    EXPECT_TRUE(f.firstFrame);
    for (int frame = 0; frame <= 240; frame++) f.OnRender(nullptr, 100.0 + frame / 30.0);
    std::vector<float> before(f.radii.items, f.radii.items + 9 * n);
    const double last = f.lastTime, start = f.burnStart, speedTime = f.lastSpeedTime;
    for (double t :
         {nan, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        f.OnRender(nullptr, t);
        EXPECT_EQ(f.lastTime, last);
        EXPECT_EQ(f.burnStart, start);
        EXPECT_EQ(f.lastSpeedTime, speedTime);
        for (int k = 0; k < 9 * n; k++) ASSERT_EQ(f.radii.items[k], before[k]);
    }
    // The millisecond clock wraps: nothing shrinks, the burn keeps its age of 8 s, and the
    // speeds are rebuilt at once.
    f.OnRender(nullptr, 0.25);
    EXPECT_EQ(f.lastTime, 0.25);
    EXPECT_NEAR(f.burnStart, 0.25 - 8.0, 1e-9);
    EXPECT_EQ(f.lastSpeedTime, 0.25);
    for (int k = 0; k < 9 * n; k++) ASSERT_GE(f.radii.items[k], before[k] - 1e-7f);
    f.OnRender(nullptr, 0.25 + 1 / 30.0);
    bool moved = false;
    for (int k = n; k < 9 * n; k++) moved |= f.radii.items[k] > before[k] + 1e-6f;
    EXPECT_TRUE(moved);
    for (int k = 0; k < 9 * n; k++) ASSERT_TRUE(std::isfinite(f.radii.items[k]));
}

TEST_F(FireNumbers, OddDivisionCountsNeitherCrashNorHang)
{
    // No grid: nothing to burn, so done at the first frame, and the show is not held up.
    for (int n : {0, 1, -3, FX_FIRE_MAX_DIVISIONS + 1, 1 << 30, std::numeric_limits<int>::max()}) {
        FXFireDesk f;
        EXPECT_FALSE(f.Create(n)) << n;
        EXPECT_EQ(f.desk.mesh.vertexCount, 0) << n;
        f.OnRender(nullptr, 1.0);
        f.OnRender(nullptr, 2.0);
        EXPECT_TRUE(f.done) << n;
        f.ReCreate();
        EXPECT_FALSE(f.done);
        f.OnRender(nullptr, 3.0);
        EXPECT_TRUE(f.done);
    }
    // Two and three directions make degenerate rings and bumps too narrow for a slope: every
    // number stays finite and the burn ends.
    for (int n : {2, 3, 5, 7}) {
        FXFireDesk f;
        ASSERT_TRUE(f.Create(n)) << n;
        for (int frame = 0; frame <= 25 * 30 && !f.done; frame++) {
            f.OnRender(nullptr, frame / 30.0);
            for (int k = 0; k < 9 * n; k++) {
                ASSERT_TRUE(std::isfinite(f.radii.items[k])) << n;
                ASSERT_TRUE(std::isfinite(f.speeds.items[k])) << n;
            }
        }
        EXPECT_TRUE(f.done) << n;
    }
    // The largest grid is built and runs.
    FXFireDesk big;
    ASSERT_TRUE(big.Create(FX_FIRE_MAX_DIVISIONS));
    big.OnRender(nullptr, 0.0);
    big.OnRender(nullptr, 1.0);
    EXPECT_FALSE(big.done);
    // Destroy twice, and a fire desk never created.
    big.Destroy();
    big.Destroy();
    FXFireDesk never;
    never.Destroy();
}
