// The render loop: one thread drawing the environment's target frame after frame, each frame
// under the environment's lock and with the context current on the loop thread.
#include <new>

#include "base/other.h"
#include "base/thread.h"
#include "base/trace.h"
#include "render/env.h"

// Each loop thread carries the token it was started with. A thread that a stop could not
// wait for (it is left running, not killed) sees a newer token and leaves at its next check
// instead of drawing beside a later loop.
static thread_local unsigned localToken = 0;

struct localStart {
    PEnv* env;
    unsigned token;
};

static void localRenderLoop(void* argument)
{
    localStart* start = static_cast<localStart*>(argument);
    PEnv* env = start->env;
    localToken = start->token;
    delete start;
    env->RenderLoop();
}

static unsigned localNextToken(std::atomic<unsigned>& token)
{
    unsigned t = ++token;
    if (t == 0) t = ++token;  // 0 means "no token" (RenderLoop called directly)
    return t;
}

bool PEnv::StartLoop(PRender* target)
{
    stopRequested = false;
    render = target;
    if (loopRunning || loopThread) return true;
    loopFailed = false;
    // Marked running before the thread exists, so that a second StartLoop before the thread's
    // first instruction cannot start a second thread.
    loopRunning = true;
    localStart* start = new localStart{this, localNextToken(loopToken)};
    loopThread = fxCreateThread(localRenderLoop, start);
    if (!loopThread) {
        delete start;
        loopRunning = false;
        return false;
    }
    return true;
}

void PEnv::StopLoop(double timeout)
{
    stopRequested = true;
    // The record is joined whenever it exists: the loop may have seen the request and left
    // already, and its thread must still be waited for and released.
    if (loopThread) {
        localNextToken(loopToken);
        fxWaitThread(loopThread, timeout);
        fxDestroyThread(loopThread);  // a thread that did not finish in time is left to itself
        loopThread = nullptr;
        loopRunning = false;
    }
    render = nullptr;
}

void PEnv::Lock(bool on)
{
    if (!mutex) return;
    if (on)
        fxLock(mutex);
    else
        fxUnlock(mutex);
}

// The frame interval in whole ticks (milliseconds); 0 without a cap.
static unsigned localIntervalTicks(double seconds)
{
    if (!(seconds > 0.0)) return 0;  // also NaN
    double ms = seconds * 1000.0 + 0.5;
    return ms >= 3600000.0 ? 3600000u : static_cast<unsigned>(ms);
}

void PEnv::RenderLoop()
{
    const unsigned mine = localToken;
    auto current = [this, mine]() { return mine == 0 || loopToken == mine; };
    if (current()) loopRunning = true;
    // The first frame is drawn at once: no pause before it (the window is up by now).
    while (!stopRequested && current()) {
        if (!render) {
            // No target: wait a millisecond rather than spin a core.
            fxSleep(0.001);
            continue;
        }
        bool locked = lockInLoop;
        if (locked) Lock(true);
        PRender* target = render;
        const unsigned frameStart = fxGetTicks();
        bool outOfMemory = false;
        if (target) {
            SetAct(true);
            // A frame that runs out of memory (a low ulimit -v) ends the loop, with the context
            // released and the lock given back, instead of the process.
            try {
                target->OnRender(this, frameStart / 1000.0);  // fxGetTime() at the frame's start
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
            SetAct(false);
        }
        if (locked) Lock(false);
        if (outOfMemory) {
            err("render loop: out of memory in a frame; no more frames\n");
            loopFailed = true;
            break;
        }
        fxSleep(0.001);
        // The cap: wait out the rest of the frame's interval, in slices short enough that a
        // stop request is seen within 50 ms. The time spent is the unsigned difference of two
        // tick counts, so the 32-bit count's wrap changes nothing; a clock that stepped back
        // reads as a long time and ends the wait; and what was slept counts as well, so that
        // a clock standing still cannot stretch a wait beyond one interval either.
        const unsigned interval = localIntervalTicks(frameInterval);
        unsigned slept = 1;
        for (;;) {
            unsigned spent = fxGetTicks() - frameStart;
            if (spent < slept) spent = slept;
            if (spent >= interval || stopRequested || !current()) break;
            unsigned slice = interval - spent < 50u ? interval - spent : 50u;
            fxSleep(slice / 1000.0);
            slept += slice;
        }
    }
    if (current()) loopRunning = false;
}
