// Clock, sleep, random numbers, priorities and the small utilities.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "base/other.h"

namespace {

double ElapsedMs(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

unsigned int FakeTicks(void* ctx)
{
    return *static_cast<unsigned int*>(ctx);
}

struct TickSourceGuard {
    unsigned int ticks = 0;
    TickSourceGuard() { fxSetTickSource(FakeTicks, &ticks); }
    ~TickSourceGuard() { fxSetTickSource(nullptr, nullptr); }
};

TEST(Time, MonotonicClockInSecondsWithMillisecondSteps)
{
    double a = fxGetTime();
    unsigned int t = fxGetTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    double b = fxGetTime();
    EXPECT_GE(b - a, 0.029);
    EXPECT_LT(b - a, 5.0);
    EXPECT_GE(fxGetTicks() - t, 29u);
    // A whole number of milliseconds.
    double ms = b * 1000.0;
    EXPECT_NEAR(ms, static_cast<double>(static_cast<long long>(ms + 0.5)), 1e-6);
}

TEST(Time, TickSourceDrivesTheClockAndTheWrap)
{
    TickSourceGuard g;
    g.ticks = 1234567;
    EXPECT_EQ(fxGetTicks(), 1234567u);
    EXPECT_DOUBLE_EQ(fxGetTime(), 1234.567);
    g.ticks = 0xFFFFFFFFu;  // the last millisecond before the wrap
    EXPECT_DOUBLE_EQ(fxGetTime(), 4294967.295);
    g.ticks += 1;
    EXPECT_DOUBLE_EQ(fxGetTime(), 0.0);
    fxSetTickSource(nullptr, nullptr);
    EXPECT_GT(fxGetTicks(), 0u);
}

TEST(Time, TimeDiff)
{
    TickSourceGuard g;
    g.ticks = 5000;
    FXTimeDiff d;
    EXPECT_EQ(d.last, 0.0);
    EXPECT_DOUBLE_EQ(d.OnTime(), 5.0);  // the first call gives the absolute time
    EXPECT_DOUBLE_EQ(d.OnTime(), 0.0);  // same millisecond
    g.ticks = 5250;
    EXPECT_DOUBLE_EQ(d.OnTime(), 0.25);
    EXPECT_DOUBLE_EQ(d.last, 5.25);
}

// Voluntary context switches of the calling thread so far: a thread that sleeps or blocks
// gives up its core voluntarily; one that only yields it (sched_yield) or is preempted does not.
long VoluntarySwitches()
{
    struct rusage ru;
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_nvcsw;
}

// The rounding, and what a sleep does: those that round to 0 ms only yield and never block,
// however busy the machine is (a yield on a busy core may well take a whole time slice, so its
// duration is no measure); every other sleep blocks for at least the rounded time.
TEST(Time, SleepRounding)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double seconds;
        unsigned int ms;
    } rounding[] = {{0.0, 0},    {0.0004, 0},          {0.0005, 1},          {0.0006, 1},       {0.001, 1},
                    {0.0015, 2}, {0.02, 20},           {0.1, 100},           {-0.5, 0},         {nan, 0},
                    {-inf, 0},   {1.0e6, 1000000000u}, {3.0e6, 2000000000u}, {inf, 2000000000u}};
    for (const auto& c : rounding) EXPECT_EQ(fxSleepMilliseconds(c.seconds), c.ms) << c.seconds;

    const double sleeps[] = {0.0, 0.0004, 0.0006, 0.001, 0.02, 0.1};
    for (double seconds : sleeps) {
        SCOPED_TRACE(seconds);
        const unsigned int ms = fxSleepMilliseconds(seconds);
        long fewestBlocks = 1000000;
        for (int i = 0; i < (ms == 0 ? 20 : 2); i++) {
            long before = VoluntarySwitches();
            auto t0 = std::chrono::steady_clock::now();
            fxSleep(seconds);
            double took = ElapsedMs(t0);
            long blocks = VoluntarySwitches() - before;
            fewestBlocks = std::min(fewestBlocks, blocks);
            if (ms > 0) {
                EXPECT_GE(took, ms - 0.01);
                EXPECT_GE(blocks, 1);
            }
        }
        // The fewest of several: the first call may fault its code in from disk.
        if (ms == 0) {
            EXPECT_EQ(fewestBlocks, 0);
        }
    }
}

TEST(Random, RangeEndsAndRoughUniformity)
{
    fxSeedRandom(1234);
    const int n = 1 << 20;
    std::vector<int> buckets(32, 0);
    bool sawZero = false, sawOne = false;
    for (int i = 0; i < n; i++) {
        int v = fxRandomInt();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        buckets[v >> 10]++;
        float f = fxGetRandom();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        if (f == 0.0f) sawZero = true;
        if (f == 1.0f) sawOne = true;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawOne);
    double expect = n / 32.0;
    for (int b = 0; b < 32; b++) EXPECT_NEAR(buckets[b], expect, expect * 0.03) << "bucket " << b;
}

TEST(Random, SeedingAndReset)
{
    fxSeedRandom(99);
    int a[8];
    for (int& v : a) v = fxRandomInt();
    fxSeedRandom(99);
    for (int v : a) EXPECT_EQ(fxRandomInt(), v);
    fxSeedRandom(100);
    int same = 0;
    for (int v : a) same += fxRandomInt() == v;
    EXPECT_LT(same, 8);

    // Reset: one draw times the tick count (wrapping) becomes the new seed.
    TickSourceGuard g;
    g.ticks = 0xDEADBEEFu;
    fxSeedRandom(7);
    unsigned int first = static_cast<unsigned int>(fxRandomInt());
    fxSeedRandom(first * 0xDEADBEEFu);
    int want[8];
    for (int& v : want) v = fxRandomInt();
    fxSeedRandom(7);
    fxResetRandom();
    for (int v : want) EXPECT_EQ(fxRandomInt(), v);
}

TEST(Priority, LoweredAppliesToEveryThread)
{
    std::atomic<bool> stop{false};
    std::atomic<pid_t> otherTid{0};
    std::thread other([&] {
        otherTid = gettid();
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!otherTid) std::this_thread::yield();
    bool canRaise = false;  // whether this process may use nice -10 at all
    std::thread([&] {
        canRaise =
            setpriority(PRIO_PROCESS, gettid(), -10) == 0 && getpriority(PRIO_PROCESS, gettid()) == -10;
    }).join();
    EXPECT_TRUE(fxSetAppPriority(-1));
    EXPECT_EQ(getpriority(PRIO_PROCESS, gettid()), 5);
    EXPECT_EQ(getpriority(PRIO_PROCESS, otherTid), 5);
    // Going back up needs privileges; the result must say whether it happened.
    bool back = fxSetAppPriority(0);
    EXPECT_EQ(back, getpriority(PRIO_PROCESS, gettid()) == 0);
    bool raised = fxSetAppPriority(1);
    EXPECT_EQ(raised, getpriority(PRIO_PROCESS, gettid()) == -10);
    EXPECT_EQ(raised, canRaise);
    if (raised) {
        EXPECT_EQ(getpriority(PRIO_PROCESS, otherTid), -10);
    }
    fxSetAppPriority(0);
    stop = true;
    other.join();
}

TEST(Utilities, Power2)
{
    struct {
        int n, want;
    } cases[] = {{-5, 1}, {0, 1},   {1, 1},    {2, 2},       {3, 4},
                 {5, 8},  {64, 64}, {65, 128}, {1000, 1024}, {1 << 30, 1 << 30}};
    for (auto& c : cases) EXPECT_EQ(fxPower2(c.n), c.want) << c.n;
}

TEST(Utilities, MallocIsZeroFilled)
{
    for (unsigned int size : {0u, 1u, 17u, 4096u, 100000u}) {
        unsigned char* p = static_cast<unsigned char*>(fxMalloc(size));
        ASSERT_NE(p, nullptr) << size;
        for (unsigned int i = 0; i < size; i++) ASSERT_EQ(p[i], 0) << size;
        free(p);
    }
}

TEST(Utilities, Rect)
{
    FXRect r;
    r.Set(1, 2, 3, 4);
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.y1, 2);
    EXPECT_EQ(r.x2, 3);
    EXPECT_EQ(r.y2, 4);
    r.SetZero();
    EXPECT_TRUE(r.IsEmpty());

    struct Case {
        FXRect a, b, orWant, andWant;
        bool andNonEmpty;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, {10, 0, 10, 10}, false},  // touching edges
        {{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 0, 10, 20}, {0, 10, 10, 10}, false},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}, true},
        {{-5, -5, 0, 0}, {1, 1, 2, 2}, {-5, -5, 2, 2}, {1, 1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        FXRect o = c.a, a = c.a;
        o.CombineOr(&c.b);
        EXPECT_EQ(std::memcmp(&o, &c.orWant, sizeof(FXRect)), 0);
        EXPECT_EQ(a.CombineAnd(&c.b), c.andNonEmpty);
        EXPECT_EQ(std::memcmp(&a, &c.andWant, sizeof(FXRect)), 0);
        EXPECT_EQ(a.IsEmpty(), !c.andNonEmpty);
    }
}

}  // namespace
