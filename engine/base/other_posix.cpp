// Clock, sleep and process priority on POSIX.
#include "base/other.h"

#include <dirent.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/trace.h"

// ---- time -------------------------------------------------------------------------------

static std::atomic<FXTickSource> localTickSource{nullptr};
static std::atomic<void*> localTickContext{nullptr};

void fxSetTickSource(FXTickSource source, void* context)
{
    localTickContext.store(context);
    localTickSource.store(source);
}

static unsigned int localMonotonicTicks()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<unsigned int>(ms);  // wraps at 2^32 ms
}

unsigned int fxGetTicks()
{
    FXTickSource source = localTickSource.load();
    if (source) return source(localTickContext.load());
    return localMonotonicTicks();
}

double fxGetTime()
{
    return fxGetTicks() / 1000.0;
}

void fxSleep(double seconds)
{
    long ms = static_cast<long>(fxSleepMilliseconds(seconds));
    if (ms <= 0) {  // exactly 0.0, and sleeps that round to 0 ms: give up the time slice
        sched_yield();
        return;
    }
    struct timespec req;
    req.tv_sec = ms / 1000;
    req.tv_nsec = (ms % 1000) * 1000000L;
    struct timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

// ---- process priority -------------------------------------------------------------------
// Linux has no priority classes; the levels map onto nice values for every thread of the
// process: normal 0, raised -10, lowered 5. The raised level deliberately avoids a real-time
// policy: a real-time process that keeps a render loop busy can starve the whole desktop.
// Raising (and returning to normal after raising) needs CAP_SYS_NICE; without it the call
// fails softly and returns false.

bool fxSetAppPriority(int level)
{
    int nice = level > 0 ? -10 : (level < 0 ? 5 : 0);
    bool ok = true;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) {
        ok = setpriority(PRIO_PROCESS, 0, nice) == 0;
    } else {
        while (struct dirent* e = readdir(dir)) {
            char* end = nullptr;
            long tid = std::strtol(e->d_name, &end, 10);
            if (tid <= 0 || !end || *end) continue;
            if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) ok = false;
        }
        closedir(dir);
    }
    if (!ok) trc("fxSetAppPriority(%d): nice %d not granted\n", level, nice);
    return ok;
}

void fxTrimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void fxHoldLargeBlocksApart(bool on)
{
#if defined(__GLIBC__)
    // A fixed threshold either way: glibc no longer moves it. Off, it is the largest glibc
    // itself would move it to, as after a set-up that freed large blocks.
    mallopt(M_MMAP_THRESHOLD, on ? 1 << 20 : 32 << 20);
#else
    (void)on;
#endif
}
