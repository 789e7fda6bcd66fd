// The runtime layer on Windows: the multimedia clock, Sleep's rounding, critical sections,
// threads and their timed waits, priority classes and levels, and run-time library loading.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/dynlib.h"
#include "base/other.h"
#include "base/thread.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

TEST(W32Time, ClockIsTheMultimediaTimerInSeconds)
{
    DWORD before = timeGetTime();
    unsigned int ticks = fxGetTicks();
    DWORD after = timeGetTime();
    EXPECT_GE(ticks - before, 0u);
    EXPECT_LE(ticks - before, after - before);
    double a = fxGetTime();
    Sleep(30);
    double b = fxGetTime();
    EXPECT_GE(b - a, 0.029);
    EXPECT_LT(b - a, 5.0);
    double ms = b * 1000.0;
    EXPECT_NEAR(ms, static_cast<double>(static_cast<long long>(ms + 0.5)), 1e-6);  // whole milliseconds
}

// The rounding is fxSleepMilliseconds' (its table is in base_time_test.cpp); here Sleep waits
// at least that long. How long a yield or a sleep takes beyond that depends on the machine's
// load (a yield on a busy core can take a whole time slice): no upper bound is asserted.
TEST(W32Time, SleepRoundsToWholeMilliseconds)
{
    const double sleeps[] = {0.0, 0.0004, 0.0006, 0.001, 0.02, 0.1};
    const unsigned int want[] = {0, 0, 1, 1, 20, 100};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(sleeps[i]);
        EXPECT_EQ(fxSleepMilliseconds(sleeps[i]), want[i]);
        auto t0 = std::chrono::steady_clock::now();
        fxSleep(sleeps[i]);
        EXPECT_GE(MsSince(t0), want[i] - 0.05);
    }
}

struct Gate {
    std::atomic<bool> started{false}, release{false}, finished{false};
    std::atomic<unsigned> id{0};
    std::atomic<int> priority{-100};
};

void GateBody(void* p)
{
    Gate* g = static_cast<Gate*>(p);
    g->id = GetCurrentThreadId();
    g->started = true;
    while (!g->release) Sleep(1);
    g->priority = GetThreadPriority(GetCurrentThread());
    g->finished = true;
}

TEST(W32Locks, CriticalSectionsAreRecursiveAndExclusive)
{
    FXMUTEX m = fxCreateMutex();
    ASSERT_NE(m, nullptr);
    fxLock(m);
    EXPECT_TRUE(fxTryLock(m));  // the holder may take it again
    std::atomic<int> other{-1};
    std::thread t([&] { other = fxTryLock(m) ? 1 : 0; });
    t.join();
    EXPECT_EQ(other, 0);  // held twice: another thread can't have it
    fxUnlock(m);
    std::thread t2([&] { other = fxTryLock(m) ? 1 : 0; });
    t2.join();
    EXPECT_EQ(other, 0);  // still held once
    fxUnlock(m);
    std::thread t3([&] {
        other = fxTryLock(m) ? 1 : 0;
        if (other) fxUnlock(m);
    });
    t3.join();
    EXPECT_EQ(other, 1);

    // Writers serialised by the lock lose no increments.
    long long counter = 0;
    auto body = [&] {
        for (int i = 0; i < 20000; i++) {
            fxLock(m);
            long long v = counter;
            if ((i & 255) == 0) Sleep(0);
            counter = v + 1;
            fxUnlock(m);
        }
    };
    std::thread a(body), b(body), c(body);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
    fxDestroyMutex(m);
    fxDestroyMutex(nullptr);
    EXPECT_FALSE(fxTryLock(nullptr));
    fxLock(nullptr);
    fxUnlock(nullptr);
}

TEST(W32Thread, RunsWithItsIdAndWaitsTruncateTheTimeOut)
{
    Gate g;
    FXTHREAD t = fxCreateThread(GateBody, &g);
    ASSERT_NE(t, nullptr);
    while (!g.started) Sleep(1);
    EXPECT_NE(g.id.load(), 0u);
    EXPECT_NE(g.id.load(), fxGetCurrentThreadId());
    EXPECT_EQ(fxGetCurrentThreadId(), GetCurrentThreadId());

    // Time-outs are truncated (0.0009 s waits 0 ms, not 1); how long a wait of 0 ms takes here
    // depends on the machine's load (each is a round trip to Wine's server): not asserted.
    EXPECT_EQ(fxWaitMilliseconds(0.0009), 0u);
    EXPECT_EQ(fxWaitMilliseconds(0.0019), 1u);
    EXPECT_FALSE(fxWaitThread(t, 0.0009));
    struct {
        double seconds, minMs;
    } cases[] = {{0.0019, 1.0}, {0.05, 50.0}};
    for (auto& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(fxWaitThread(t, c.seconds));
        EXPECT_GE(MsSince(t0), c.minMs - 0.05) << c.seconds;
    }

    fxSetThreadPriority(t, -3);  // any negative level is the lowest
    std::thread releaser([&] {
        Sleep(150);
        g.release = true;
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(fxWaitThread(t, 100000.0));  // unbounded
    EXPECT_GE(MsSince(t0), 140.0);
    releaser.join();
    EXPECT_TRUE(g.finished);
    EXPECT_EQ(g.priority.load(), THREAD_PRIORITY_LOWEST);
    fxTerminateThread(t);
    fxTerminateThread(t);  // a second time is harmless
    EXPECT_TRUE(fxWaitThread(t, 0.0));
    fxSetThreadPriority(t, 1);  // no handle: ignored
    fxDestroyThread(t);
    EXPECT_TRUE(fxWaitThread(nullptr, 1.0));
    fxDestroyThread(nullptr);
}

TEST(W32Thread, PriorityLevelsReachTheThread)
{
    struct {
        int level, expected;
    } levels[] = {{1, THREAD_PRIORITY_TIME_CRITICAL}, {-1, THREAD_PRIORITY_LOWEST}, {0, THREAD_PRIORITY_NORMAL}};
    for (auto& l : levels) {
        Gate g;
        FXTHREAD t = fxCreateThread(GateBody, &g);
        ASSERT_NE(t, nullptr);
        fxSetThreadPriority(t, l.level);
        g.release = true;
        ASSERT_TRUE(fxWaitThread(t, 100000.0));
        EXPECT_EQ(g.priority.load(), l.expected) << l.level;
        fxDestroyThread(t);
    }
}

TEST(W32Thread, TerminatingARunningThreadLeavesItToFinish)
{
    Gate* g = new Gate;
    FXTHREAD t = fxCreateThread(GateBody, g);
    ASSERT_NE(t, nullptr);
    while (!g->started) Sleep(1);
    fxTerminateThread(t);
    EXPECT_TRUE(fxWaitThread(t, 100000.0));  // the record no longer names a thread
    fxDestroyThread(t);
    EXPECT_FALSE(g->finished);
    g->release = true;
    for (int i = 0; i < 5000 && !g->finished; i++) Sleep(1);
    EXPECT_TRUE(g->finished);
    Sleep(20);
    delete g;
}

TEST(W32Priority, LevelsChooseThePriorityClass)
{
    struct {
        int level;
        DWORD cls;
    } cases[] = {{1, HIGH_PRIORITY_CLASS}, {-1, BELOW_NORMAL_PRIORITY_CLASS}, {5, HIGH_PRIORITY_CLASS},
                 {-9, BELOW_NORMAL_PRIORITY_CLASS}, {0, NORMAL_PRIORITY_CLASS}};
    for (auto& c : cases) {
        EXPECT_TRUE(fxSetAppPriority(c.level)) << c.level;
        EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), c.cls) << c.level;
    }
}

TEST(W32Library, LoadsSystemDllsAndExplainsFailures)
{
    FXLIB k = fxLoadLibrary("kernel32.dll");
    ASSERT_NE(k, nullptr) << fxLibraryError();
    EXPECT_STREQ(fxLibraryError(), "");
    void* p = fxGetProc(k, "GetTickCount");
    EXPECT_EQ(p, reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount")));
    EXPECT_EQ(fxGetProc(k, "NoSuchEntryPointAnywhere"), nullptr);
    EXPECT_EQ(fxGetProc(nullptr, "GetTickCount"), nullptr);
    EXPECT_EQ(fxGetProc(k, nullptr), nullptr);
    fxFreeLibrary(k);

    // A DLL not loaded before: loading maps it, freeing unmaps it.
    ASSERT_EQ(GetModuleHandleA("windowscodecs.dll"), nullptr);
    FXLIB w = fxLoadLibrary("windowscodecs.dll");
    ASSERT_NE(w, nullptr) << fxLibraryError();
    EXPECT_NE(GetModuleHandleA("windowscodecs.dll"), nullptr);
    EXPECT_NE(fxGetProc(w, "DllGetClassObject"), nullptr);
    fxFreeLibrary(w);
    EXPECT_EQ(GetModuleHandleA("windowscodecs.dll"), nullptr);

    const char* bad[] = {"no-such-library-at-all.dll", "", nullptr};
    for (const char* name : bad) {
        EXPECT_EQ(fxLoadLibrary(name), nullptr);
        EXPECT_STRNE(fxLibraryError(), "") << (name ? name : "(null)");
    }
    fxFreeLibrary(nullptr);
    // The reason is per thread.
    fxLoadLibrary("no-such-library-at-all.dll");
    std::string other = "x";
    std::thread t([&] { other = fxLibraryError(); });
    t.join();
    EXPECT_EQ(other, "");
}

}  // namespace
