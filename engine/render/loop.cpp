// The render loop: one thread drawing the environment's target frame after frame, each frame
// under the environment's lock and with the context current on the loop thread.
#include "base/other.h"
#include "base/thread.h"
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
        const double frameStart = fxGetTime();
        if (target) {
            SetAct(true);
            target->OnRender(this, frameStart);
            SetAct(false);
        }
        if (locked) Lock(false);
        fxSleep(0.001);
        // The cap: wait out the rest of the frame's interval, in slices short enough that a
        // stop request is seen within 50 ms.
        for (;;) {
            double left = frameStart + frameInterval - fxGetTime();
            if (left < 0.001 || stopRequested || !current()) break;
            fxSleep(left < 0.05 ? left : 0.05);
        }
    }
    if (current()) loopRunning = false;
}
