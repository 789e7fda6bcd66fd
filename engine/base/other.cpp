// Random numbers (PCG32), zero-filled allocation, powers of two, integer rectangles, and the
// clock difference: the platform-neutral half of other.h.
#include "base/other.h"

#include <cstdint>
#include <cstdlib>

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

// Seeds the generator with 1 before main, like the C runtime's.
struct localRandomSeeder {
    localRandomSeeder() { fxSeedRandom(1); }
};
static localRandomSeeder localRandomInit;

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

void* fxMalloc(unsigned int size)
{
    // A zero size still yields a distinct block, so null always means failure.
    return std::calloc(size ? size : 1, 1);
}

int fxPower2(int n)
{
    // Capped at 2^30, the largest power of two an int holds.
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

unsigned int fxSleepMilliseconds(double seconds)
{
    if (!(seconds != 0.0)) return 0;  // also NaN
    double v = seconds * 1000.0 + 0.5;
    if (!(v > 0.0)) return 0;
    return v > 2.0e9 ? 2000000000u : static_cast<unsigned int>(v);
}

double FXTimeDiff::OnTime()
{
    double now = fxGetTime();
    double d = now - last;
    last = now;
    return d;
}

void FXRect::SetZero()
{
    x1 = y1 = x2 = y2 = 0;
}

void FXRect::Set(int ax1, int ay1, int ax2, int ay2)
{
    x1 = ax1;
    y1 = ay1;
    x2 = ax2;
    y2 = ay2;
}

void FXRect::CombineOr(const FXRect* r)
{
    if (!r) return;
    if (r->x1 < x1) x1 = r->x1;
    if (r->y1 < y1) y1 = r->y1;
    if (r->x2 > x2) x2 = r->x2;
    if (r->y2 > y2) y2 = r->y2;
}

bool FXRect::CombineAnd(const FXRect* r)
{
    if (r) {
        if (r->x1 > x1) x1 = r->x1;
        if (r->y1 > y1) y1 = r->y1;
        if (r->x2 < x2) x2 = r->x2;
        if (r->y2 < y2) y2 = r->y2;
    }
    return !IsEmpty();
}

bool FXRect::IsEmpty() const
{
    return x1 >= x2 || y1 >= y2;
}
