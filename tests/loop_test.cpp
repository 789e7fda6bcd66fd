// The render loop: starting, replacing the target, stopping, the lock around each frame and
// the context current on the loop thread. No timed assertions: only orderings and lower
// bounds that sleeping guarantees.
#include <GL/gl.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/other.h"
#include "gl_testutil.h"
#include "render/gl.h"

namespace {

// Polls until cond holds; generous so that a loaded machine doesn't fail the test.
template <typename F>
bool WaitFor(F cond, double seconds = 20.0)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the thread of that id has ended (its entry under /proc/self/task is gone), waited
// for: a loop thread that a stop gave up on still reads its environment and target, which
// must outlive it.
bool ThreadEnded(pid_t tid)
{
    return WaitFor(
        [&] { return tid == 0 || access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) != 0; });
}

class Target : public PRender {
public:
    int id;
    int sleepMs;
    std::atomic<int> frames{0};
    std::atomic<bool> inFrame{false};
    std::atomic<bool> sawContext{false};
    std::atomic<bool> heldLock{true};
    std::atomic<pid_t> tid{0};  // the thread that drew the last frame
    std::mutex m;
    std::vector<double> times;
    std::vector<int>* order = nullptr;
    std::mutex* orderLock = nullptr;
    PEnv* seenEnv = nullptr;

    Target(int i, int ms) : id(i), sleepMs(ms) {}
    void OnRender(PEnv* env, double time) override
    {
        inFrame = true;
        tid = gettid();
        seenEnv = env;
        if (glGetString(GL_VERSION)) sawContext = true;
        // The loop holds the environment's lock: another thread can't take it now.
        if (env->mutex) {
            bool other = true;
            std::thread([&] {
                other = fxTryLock(env->mutex);
                if (other) fxUnlock(env->mutex);
            }).join();
            if (other) heldLock = false;
        }
        {
            std::lock_guard<std::mutex> hold(m);
            times.push_back(time);
        }
        if (order) {
            std::lock_guard<std::mutex> hold(*orderLock);
            order->push_back(id);
        }
        if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        frames++;
        inFrame = false;
    }
};

}  // namespace

TEST(Loop, DrawsFramesUnderTheLockWithTheContextCurrent)
{
    FXGL gl;
    ASSERT_TRUE(gl.CreateHeadless(16, 16));
    Target t(1, 0);
    double started = fxGetTime();
    ASSERT_TRUE(gl.StartLoop(&t));
    EXPECT_TRUE(gl.loopRunning);
    EXPECT_NE(gl.loopThread, nullptr);
    ASSERT_TRUE(WaitFor([&] { return t.frames >= 20; }));
    gl.StopLoop(FX_WAIT_FOREVER);
    EXPECT_EQ(t.seenEnv, &gl);
    EXPECT_TRUE(t.sawContext);
    EXPECT_TRUE(t.heldLock);
    std::lock_guard<std::mutex> hold(t.m);
    ASSERT_GE(t.times.size(), 20u);
    // The first frame comes at once (no pause before it); every frame gets the absolute time,
    // at least 1 ms after the previous one.
    EXPECT_GE(t.times[0], started);
    for (size_t i = 1; i < t.times.size(); i++) EXPECT_GE(t.times[i] - t.times[i - 1], 0.001 - 1e-9);
    std::printf("frames taking no time: %.2f ms apart on average\n",
                1000.0 * (t.times.back() - t.times.front()) / (double)(t.times.size() - 1));
    // The context is not left current on this thread.
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
}

TEST(Loop, FramesOfFiveMillisecondsComeAtLeastSixApart)
{
    FXGL gl;  // not attached: SetAct fails, the target is drawn all the same
    Target t(1, 5);
    ASSERT_TRUE(gl.StartLoop(&t));
    ASSERT_TRUE(WaitFor([&] { return t.frames >= 30; }));
    gl.StopLoop(FX_WAIT_FOREVER);
    std::lock_guard<std::mutex> hold(t.m);
    double first = t.times.front(), last = t.times.back();
    for (size_t i = 1; i < t.times.size(); i++) EXPECT_GE(t.times[i] - t.times[i - 1], 0.006 - 1e-9);
    // Informational: the cadence seen here (not asserted).
    std::printf("frames of 5 ms: %.2f ms apart on average\n",
                1000.0 * (last - first) / (double)(t.times.size() - 1));
}

TEST(Loop, StopWaitsForTheCurrentFrame)
{
    FXGL gl;
    ASSERT_TRUE(gl.CreateHeadless(16, 16));
    Target slow(1, 300);
    ASSERT_TRUE(gl.StartLoop(&slow));
    ASSERT_TRUE(WaitFor([&] { return slow.inFrame.load(); }));
    gl.StopLoop(FX_WAIT_FOREVER);
    EXPECT_FALSE(slow.inFrame);
    EXPECT_GE(slow.frames, 1);
    EXPECT_EQ(gl.render.load(), nullptr);
    EXPECT_FALSE(gl.loopRunning);
    EXPECT_EQ(gl.loopThread, nullptr);
    EXPECT_TRUE(gl.stopRequested);
    int frames = slow.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(slow.frames, frames);  // no thread left drawing
}

TEST(Loop, StopOnANeverStartedLoopOnlyClearsTheTarget)
{
    FXGL gl;
    Target t(1, 0);
    gl.render = &t;
    gl.StopLoop(0.5);
    EXPECT_EQ(gl.render.load(), nullptr);
    EXPECT_FALSE(gl.loopRunning);
    EXPECT_EQ(gl.loopThread, nullptr);
    EXPECT_EQ(t.frames, 0);
}

TEST(Loop, StartWhileRunningSwitchesTheTarget)
{
    FXGL gl;
    std::vector<int> order;
    std::mutex orderLock;
    Target a(1, 0), b(2, 0);
    a.order = b.order = &order;
    a.orderLock = b.orderLock = &orderLock;
    ASSERT_TRUE(gl.StartLoop(&a));
    ASSERT_TRUE(WaitFor([&] { return a.frames >= 3; }));
    FXTHREAD thread = gl.loopThread;
    ASSERT_TRUE(gl.StartLoop(&b));  // at once, on the same thread
    EXPECT_EQ(gl.loopThread, thread);
    ASSERT_TRUE(WaitFor([&] { return b.frames >= 3; }));
    gl.StopLoop(FX_WAIT_FOREVER);
    // A frame that had started may finish, then only b.
    std::lock_guard<std::mutex> hold(orderLock);
    size_t firstB = 0;
    while (firstB < order.size() && order[firstB] != 2) firstB++;
    ASSERT_LT(firstB, order.size());
    for (size_t i = firstB; i < order.size(); i++) EXPECT_EQ(order[i], 2) << i;
}

TEST(Loop, RestartsAfterAStop)
{
    FXGL gl;
    Target t(1, 0);
    for (int round = 0; round < 3; round++) {
        int before = t.frames;
        ASSERT_TRUE(gl.StartLoop(&t));
        EXPECT_FALSE(gl.stopRequested);
        ASSERT_TRUE(WaitFor([&] { return t.frames > before; }));
        gl.StopLoop(FX_WAIT_FOREVER);
        EXPECT_FALSE(gl.loopRunning);
    }
}

TEST(Loop, HoldingTheLockHoldsTheFrames)
{
    FXGL gl;
    ASSERT_TRUE(gl.CreateHeadless(16, 16));
    Target t(1, 0);
    ASSERT_TRUE(gl.StartLoop(&t));
    ASSERT_TRUE(WaitFor([&] { return t.frames >= 2; }));
    {
        // Another thread draws between frames: lock, context current, and back.
        FXGRAutoAct act(&gl);
        EXPECT_NE(glGetString(GL_VERSION), nullptr);
        int frozen = t.frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(t.frames, frozen);
    }
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    int after = t.frames;
    ASSERT_TRUE(WaitFor([&] { return t.frames > after; }));

    gl.StopLoop(FX_WAIT_FOREVER);

    // Without lockInLoop frames go on while the lock is held elsewhere.
    gl.lockInLoop = false;
    ASSERT_TRUE(gl.StartLoop(&t));
    gl.Lock(true);
    int held = t.frames;
    EXPECT_TRUE(WaitFor([&] { return t.frames > held + 2; }));
    gl.Lock(false);
    gl.StopLoop(FX_WAIT_FOREVER);
}

TEST(Loop, NoTargetDrawsNothingAndDestroyStopsTheLoop)
{
    FXGL gl;
    ASSERT_TRUE(gl.StartLoop(nullptr));
    EXPECT_TRUE(gl.loopRunning);
    Target t(1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(t.frames, 0);
    ASSERT_TRUE(gl.StartLoop(&t));
    ASSERT_TRUE(WaitFor([&] { return t.frames >= 1; }));
    gl.Destroy();  // stops the loop (0.5 s) before anything else
    EXPECT_FALSE(gl.loopRunning);
    EXPECT_EQ(gl.loopThread, nullptr);
    EXPECT_EQ(gl.render.load(), nullptr);
    EXPECT_FALSE(gl.stopRequested);
    // On a busy machine the thread may still be finishing its frame when the half second is
    // up; it must be gone before the target it draws is.
    EXPECT_TRUE(ThreadEnded(t.tid));
}

// A stop that can't wait for a frame leaves the thread running (threads are not killed);
// that thread must not come back drawing once the loop was started again.
TEST(Loop, AStaleLoopThreadLeaves)
{
    FXGL gl;
    Target slow(1, 400), next(2, 0);
    std::vector<int> order;
    std::mutex orderLock;
    slow.order = next.order = &order;
    slow.orderLock = next.orderLock = &orderLock;
    ASSERT_TRUE(gl.StartLoop(&slow));
    ASSERT_TRUE(WaitFor([&] { return slow.inFrame.load(); }));
    gl.StopLoop(0.01);  // gives up on the frame in progress
    EXPECT_FALSE(gl.loopRunning);
    EXPECT_EQ(gl.loopThread, nullptr);
    ASSERT_TRUE(gl.StartLoop(&next));
    ASSERT_TRUE(ThreadEnded(slow.tid));  // the stale thread finished its frame and left
    ASSERT_TRUE(WaitFor([&] { return next.frames >= 5; }));
    gl.StopLoop(FX_WAIT_FOREVER);
    EXPECT_EQ(slow.frames, 1);
    std::lock_guard<std::mutex> hold(orderLock);
    int slowEntries = 0;
    for (int id : order) slowEntries += id == 1;
    EXPECT_EQ(slowEntries, 1);
}

namespace {

// A tick count the test controls: real milliseconds plus an offset, or standing still.
struct TestClock {
    std::atomic<long long> offset{0};
    std::atomic<bool> frozen{false};
    std::atomic<unsigned> frozenAt{0};
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    unsigned Read() const
    {
        if (frozen) return frozenAt;
        long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count();
        return (unsigned)(ms + offset.load());  // wraps like the real count
    }
    static unsigned Tick(void* self) { return static_cast<TestClock*>(self)->Read(); }
};

}  // namespace

// With a frame cap, the wait after a frame must end however the clock behaves: the 32-bit count
// wraps, steps back an hour, jumps three days ahead, or stands still. Before, a wrap or a step
// back made the wait about 4.29 million seconds and the show froze.
TEST(Loop, TheFrameCapWaitEndsWhenTheClockWrapsStepsOrStops)
{
    struct Case {
        const char* name;
        void (*fault)(TestClock&);
    };
    const Case cases[] = {
        {"the count wraps", [](TestClock& c) { c.offset = 4294967296LL - 100 - (long long)c.Read() + c.offset; }},
        {"back one hour", [](TestClock& c) { c.offset = c.offset - 3600000LL; }},
        {"ahead three days", [](TestClock& c) { c.offset = c.offset + 259200000LL; }},
        {"standing still",
         [](TestClock& c) {
             c.frozenAt = c.Read();
             c.frozen = true;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestClock clock;
        clock.offset = 4294967296LL - 60000;  // a minute before the wrap
        fxSetTickSource(TestClock::Tick, &clock);
        FXGL gl;
        gl.frameInterval = 0.05;  // 20 frames a second
        Target t(1, 0);
        ASSERT_TRUE(gl.StartLoop(&t));
        ASSERT_TRUE(WaitFor([&] { return t.frames >= 3; }));
        k.fault(clock);
        const int at = t.frames;
        // Frames go on: ten more (half a second at the cap; 20 s allowed for a loaded machine).
        EXPECT_TRUE(WaitFor([&] { return t.frames >= at + 10; })) << "frames stopped at " << t.frames;
        gl.StopLoop(FX_WAIT_FOREVER);
        fxSetTickSource(nullptr, nullptr);
        // The frames' times are the clock's readings (seconds of the tick count).
        std::lock_guard<std::mutex> hold(t.m);
        if (k.fault == cases[0].fault) {
            EXPECT_GT(t.times.front(), 4294900.0);
            EXPECT_LT(t.times.back(), 100.0) << "the frames did not see the wrap";
        }
    }
}

// A frame that runs out of memory ends the loop by itself: marked failed, the context released
// and the lock free for the window thread, which then stops the loop as usual.
TEST(Loop, AFrameOutOfMemoryEndsTheLoopAndGivesTheLockBack)
{
    struct Thrower : public PRender {
        std::atomic<int> frames{0};
        void OnRender(PEnv*, double) override
        {
            if (++frames == 3) throw std::bad_alloc();
        }
    } t;
    FXGL gl;
    ASSERT_TRUE(gl.CreateHeadless(16, 16));
    ASSERT_TRUE(gl.StartLoop(&t));
    ASSERT_TRUE(WaitFor([&] { return gl.loopFailed.load(); }));
    ASSERT_TRUE(WaitFor([&] { return !gl.loopRunning.load(); }));
    EXPECT_EQ(t.frames.load(), 3);
    bool free = false;
    std::thread([&] {
        free = fxTryLock(gl.mutex);
        if (free) fxUnlock(gl.mutex);
    }).join();
    EXPECT_TRUE(free);
    {
        FXGRAutoAct act(&gl);  // the context can be made current here again
        EXPECT_NE(glGetString(GL_VERSION), nullptr);
    }
    gl.StopLoop(FX_WAIT_FOREVER);
    // A new start clears the mark.
    Target again(2, 0);
    ASSERT_TRUE(gl.StartLoop(&again));
    EXPECT_FALSE(gl.loopFailed.load());
    ASSERT_TRUE(WaitFor([&] { return again.frames >= 2; }));
    gl.StopLoop(FX_WAIT_FOREVER);
}
