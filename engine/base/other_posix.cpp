// Clock, sleep, random numbers and process priority on POSIX.
#include "base/other.h"

#include <dirent.h>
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
    long ms = 0;
    if (seconds != 0.0) {
        double v = seconds * 1000.0 + 0.5;
        if (v > 0.0) ms = v > 2.0e9 ? 2000000000L : static_cast<long>(v);
    }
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

// ---- random numbers ---------------------------------------------------------------------
// PCG32 (XSH-RR output of a 64-bit LCG); the top 15 bits of each output are the integer
// 0..32767. Seeded with 1 at start, like the C runtime's generator. The state is shared by
// all threads and not locked: only one thread draws at a time.

static uint64_t localRandomState = 0;
static const uint64_t localRandomInc = 1442695040888963407ull;

static uint32_t localRandomNext()
{
    uint64_t old = localRandomState;
    localRandomState = old * 6364136223846793005ull + localRandomInc;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

void fxSeedRandom(unsigned int seed)
{
    localRandomState = 0;
    localRandomNext();
    localRandomState += seed;
    localRandomNext();
}

namespace {
struct LocalRandomInit {
    LocalRandomInit() { fxSeedRandom(1); }
} localRandomInit;
}  // namespace

int fxRandomInt()
{
    return static_cast<int>(localRandomNext() >> 17);
}

float fxGetRandom()
{
    return static_cast<float>(fxRandomInt() / 32767.0);
}

void fxResetRandom()
{
    unsigned int v = static_cast<unsigned int>(fxRandomInt());
    fxSeedRandom(v * fxGetTicks());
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
