// The render loop: one thread drawing the environment's target frame after frame, each frame
// under the environment's lock and with the context current on the loop thread.
#include "base/other.h"
#include "base/thread.h"
#include "render/env.h"

static void localRenderLoop(void* argument)
{
    static_cast<PEnv*>(argument)->RenderLoop();
}

bool PEnv::StartLoop(PRender* target)
{
    stopRequested = false;
    render = target;
    if (loopRunning || loopThread) return true;
    // Marked running before the thread exists, so that a second StartLoop before the thread's
    // first instruction cannot start a second thread.
    loopRunning = true;
    loopThread = fxCreateThread(localRenderLoop, this);
    if (!loopThread) {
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
        fxWaitThread(loopThread, timeout);
        fxDestroyThread(loopThread);  // ends a thread that did not finish in time
        loopThread = nullptr;
        loopRunning = false;          // also after a forced end, which never reaches the loop's end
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
    loopRunning = true;
    fxSleep(0.1);
    while (!stopRequested) {
        if (!render) {
            // No target: wait a millisecond rather than spin a core.
            fxSleep(0.001);
            continue;
        }
        bool locked = lockInLoop;
        if (locked) Lock(true);
        PRender* target = render;
        if (target) {
            SetAct(true);
            target->OnRender(this, fxGetTime());
            SetAct(false);
        }
        if (locked) Lock(false);
        fxSleep(0.001);
    }
    loopRunning = false;
}
