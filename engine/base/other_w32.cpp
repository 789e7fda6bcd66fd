// Clock, sleep and process priority on Windows: the multimedia timer, Sleep, priority classes.
#include "base/other.h"

#include <windows.h>
#include <malloc.h>
#include <mmsystem.h>

#include <atomic>

#include "base/trace.h"

// ---- time -------------------------------------------------------------------------------

static std::atomic<FXTickSource> localTickSource{nullptr};
static std::atomic<void*> localTickContext{nullptr};

void fxSetTickSource(FXTickSource source, void* context)
{
    localTickContext.store(context);
    localTickSource.store(source);
}

// The timer's resolution is raised to 1 ms once, for the whole process: timeGetTime and Sleep
// otherwise step by the system's default of up to 15.6 ms.
static void localFineTimer()
{
    static std::atomic<bool> done{false};
    if (!done.exchange(true)) timeBeginPeriod(1);
}

unsigned int fxGetTicks()
{
    FXTickSource source = localTickSource.load();
    if (source) return source(localTickContext.load());
    localFineTimer();
    return static_cast<unsigned int>(timeGetTime());  // wraps at 2^32 ms
}

double fxGetTime()
{
    return fxGetTicks() / 1000.0;
}

void fxSleep(double seconds)
{
    DWORD ms = fxSleepMilliseconds(seconds);
    localFineTimer();
    Sleep(ms);  // 0: gives up the rest of the time slice
}

// ---- process priority -------------------------------------------------------------------
// Normal, high and below-normal priority classes. The raised level is the high class, not the
// real-time one: a real-time process that keeps a render loop busy starves the input and the
// rest of the desktop (and without the privilege Windows grants the high class anyway).

bool fxSetAppPriority(int level)
{
    DWORD cls = level > 0 ? HIGH_PRIORITY_CLASS : (level < 0 ? BELOW_NORMAL_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
    bool ok = SetPriorityClass(GetCurrentProcess(), cls) != 0;
    if (!ok) trc("fxSetAppPriority(%d): priority class 0x%lx not granted (%lu)\n", level, cls, GetLastError());
    return ok;
}

void fxTrimHeap()
{
    _heapmin();
}

void fxHoldLargeBlocksApart(bool)
{
    // The Windows heap gives blocks of about half a MiB and more pages of their own already.
}
