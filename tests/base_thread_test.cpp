// Recursive locks, thread records, timed waits, termination and priorities.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>

#include "base/thread.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Gate {  // a thread body that runs until released
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::atomic<unsigned int> tid{0};
    std::atomic<int> nice{-100};
    std::atomic<bool> readNice{false};
};

void GateBody(void* p)
{
    Gate* g = static_cast<Gate*>(p);
    g->tid = fxGetCurrentThreadId();
    g->started = true;
    while (!g->release) {
        if (g->readNice.exchange(false)) g->nice = getpriority(PRIO_PROCESS, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    g->finished = true;
}

// Whether this process may give a thread the nice value n (asked on a thread of its own).
bool CanRaiseTo(int n)
{
    bool ok = false;
    std::thread([&] {
        ok = setpriority(PRIO_PROCESS, gettid(), n) == 0 && getpriority(PRIO_PROCESS, gettid()) == n;
    }).join();
    return ok;
}

TEST(Mutex, RecursiveAndExclusive)
{
    FXMUTEX m = fxCreateMutex();
    ASSERT_NE(m, nullptr);
    fxLock(m);
    EXPECT_TRUE(fxTryLock(m));  // the holder may take it again
    auto tryFromOther = [&] {
        bool got = false;
        std::thread t([&] {
            got = fxTryLock(m);
            if (got) fxUnlock(m);
        });
        t.join();
        return got;
    };
    EXPECT_FALSE(tryFromOther());
    fxUnlock(m);
    EXPECT_FALSE(tryFromOther());  // still held once
    fxUnlock(m);
    EXPECT_TRUE(tryFromOther());
    fxDestroyMutex(m);

    // A null handle stands for no lock.
    fxLock(nullptr);
    fxUnlock(nullptr);
    EXPECT_FALSE(fxTryLock(nullptr));
    fxDestroyMutex(nullptr);
}

TEST(Mutex, SerialisesWriters)
{
    FXMUTEX m = fxCreateMutex();
    long counter = 0;
    std::thread ts[4];
    for (auto& t : ts)
        t = std::thread([&] {
            for (int i = 0; i < 20000; i++) {
                fxLock(m);
                fxLock(m);
                counter++;
                fxUnlock(m);
                fxUnlock(m);
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(counter, 80000);
    fxDestroyMutex(m);
}

void SetFlag(void* p)
{
    static_cast<std::atomic<int>*>(p)->store(42);
}

TEST(Thread, RunsEntryWithArgumentAndEnds)
{
    std::atomic<int> flag{0};
    FXTHREAD t = fxCreateThread(SetFlag, &flag);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(fxWaitThread(t, 100000.0));
    EXPECT_EQ(flag, 42);
    EXPECT_TRUE(fxWaitThread(t, 0.0));
    fxDestroyThread(t);

    FXTHREAD empty = fxCreateThread(nullptr, nullptr);  // no entry: ends at once
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(fxWaitThread(empty, 5.0));
    fxDestroyThread(empty);

    EXPECT_TRUE(fxWaitThread(nullptr, 1.0));
    fxTerminateThread(nullptr);
    fxDestroyThread(nullptr);
    fxSetThreadPriority(nullptr, 1);
}

TEST(Thread, KernelThreadIds)
{
    EXPECT_EQ(fxGetCurrentThreadId(), static_cast<unsigned int>(getpid()));  // main thread
    Gate g;
    FXTHREAD t = fxCreateThread(GateBody, &g);
    ASSERT_NE(t, nullptr);
    while (!g.started) std::this_thread::yield();
    EXPECT_NE(g.tid.load(), 0u);
    EXPECT_NE(g.tid.load(), fxGetCurrentThreadId());
    g.release = true;
    EXPECT_TRUE(fxWaitThread(t, 100000.0));
    fxDestroyThread(t);
}

TEST(Thread, TimedWaitTruncatesAndUnboundedWaitWaits)
{
    Gate g;
    FXTHREAD t = fxCreateThread(GateBody, &g);
    ASSERT_NE(t, nullptr);

    // Truncated, not rounded.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        double seconds;
        unsigned int ms;
    } truncation[] = {{0.0, 0},   {0.0009, 0}, {0.001, 1}, {0.0019, 1},
                      {0.05, 50}, {-1.0, 0},   {nan, 0},   {99999.0, 99999000u}};
    for (const auto& c : truncation) EXPECT_EQ(fxWaitMilliseconds(c.seconds), c.ms) << c.seconds;
    // 0.0009 s truncates to 0 ms: returns at once (rounding would wait 1 ms). A wait of 0 ms
    // never blocks, so even on a busy machine one of ten returns within a millisecond.
    double fastest = 1e9;
    for (int i = 0; i < 10; i++) {
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(fxWaitThread(t, 0.0009));
        fastest = std::min(fastest, MsSince(t0));
    }
    EXPECT_LT(fastest, 0.9);

    struct {
        double seconds, minMs;
    } cases[] = {{0.0019, 1.0}, {0.05, 50.0}};
    for (auto& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(fxWaitThread(t, c.seconds));
        EXPECT_GE(MsSince(t0), c.minMs - 0.01) << c.seconds;
    }

    // An unbounded wait outlasts any short time-out.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        g.release = true;
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(fxWaitThread(t, 100000.0));
    EXPECT_GE(MsSince(t0), 140.0);
    EXPECT_TRUE(g.finished);
    releaser.join();
    fxDestroyThread(t);
}

TEST(Thread, TerminateIsRepeatableAndClearsTheRecord)
{
    std::atomic<int> flag{0};
    FXTHREAD t = fxCreateThread(SetFlag, &flag);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(fxWaitThread(t, 100000.0));
    fxTerminateThread(t);
    fxTerminateThread(t);
    EXPECT_TRUE(fxWaitThread(t, 0.0));
    fxSetThreadPriority(t, 1);  // no handle: ignored
    fxDestroyThread(t);
}

TEST(Thread, TerminatingARunningThreadLeavesItToFinish)
{
    Gate* g = new Gate;
    FXTHREAD t = fxCreateThread(GateBody, g);
    ASSERT_NE(t, nullptr);
    while (!g->started) std::this_thread::yield();
    fxTerminateThread(t);
    EXPECT_TRUE(fxWaitThread(t, 100000.0));  // the record no longer names a thread
    fxDestroyThread(t);
    EXPECT_FALSE(g->finished);
    g->release = true;  // the detached thread ends on its own, after its record is gone
    // Waited for until its entry under /proc/self/task is gone (two minutes at most: a limit
    // for a hang, not a timing).
    std::string task = "/proc/self/task/" + std::to_string(g->tid.load());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (access(task.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(access(task.c_str(), F_OK), 0) << "the thread did not end";
    EXPECT_TRUE(g->finished);
    delete g;
}

TEST(Thread, PriorityLevelsBecomeNiceValues)
{
    const int own = getpriority(PRIO_PROCESS, 0);  // the suite may itself run niced
    Gate g;
    FXTHREAD t = fxCreateThread(GateBody, &g);
    ASSERT_NE(t, nullptr);
    auto niceOf = [&] {
        g.nice = -100;
        g.readNice = true;
        while (g.nice == -100) std::this_thread::yield();
        return g.nice.load();
    };
    fxSetThreadPriority(t, -1);
    EXPECT_EQ(niceOf(), 10);
    fxSetThreadPriority(t, 0);
    int n0 = niceOf();
    EXPECT_TRUE(n0 == 0 || n0 == 10);  // going back up needs privileges
    fxSetThreadPriority(t, 1);
    int n1 = niceOf();
    EXPECT_EQ(n1, CanRaiseTo(-10) ? -10 : n0);  // without the privilege nothing moves
    fxSetThreadPriority(t, -1);
    EXPECT_EQ(niceOf(), 10);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own);  // the caller's own priority is untouched
    g.release = true;
    EXPECT_TRUE(fxWaitThread(t, 100000.0));
    fxDestroyThread(t);
}

}  // namespace
