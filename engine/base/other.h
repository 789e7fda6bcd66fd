// Clock, sleep, random numbers, process priority and small utilities.
#pragma once

// ---- time -------------------------------------------------------------------------------
// The clock is an unsigned 32-bit millisecond tick count (it wraps after 2^32 ms).
// A process-wide tick source can be installed (the recorder plays the show on a simulated
// clock); null restores the monotonic clock.
typedef unsigned int (*FXTickSource)(void* context);
void fxSetTickSource(FXTickSource source, void* context);
unsigned int fxGetTicks();

double fxGetTime();            // ticks / 1000.0
void fxSleep(double seconds);  // waits fxSleepMilliseconds(seconds) ms; 0 only yields
// The whole milliseconds fxSleep waits: (int)(seconds * 1000 + 0.5), at most 2e9; 0 for 0.0,
// for what rounds to 0 and for negative or NaN times.
unsigned int fxSleepMilliseconds(double seconds);

class FXTimeDiff {
public:
    double last;
    FXTimeDiff() : last(0.0) {}
    double OnTime();  // fxGetTime() - last, then last = fxGetTime()
};

// ---- random numbers -------------------------------------------------------------------------
// PCG32, seeded with 1 at start; each draw is the top 15 bits of one output. The state is
// shared by all threads and not locked.
void fxResetRandom();  // reseed with (next draw * tick count), 32-bit wrapping
float fxGetRandom();   // uniform integer 0..32767 divided by 32767.0
int fxRandomInt();     // the generator's next integer, 0..32767
void fxSeedRandom(unsigned int seed);

// ---- process priority -----------------------------------------------------------------------
// 0 normal, > 0 raised, < 0 lowered. Returns true when the platform accepted the change.
// On Linux: nice 0, -10 and 5 for every thread of the process (no real-time policy).
bool fxSetAppPriority(int level);

// ---- utilities ------------------------------------------------------------------------------
void* fxMalloc(unsigned int size);  // zero-filled; null on failure
int fxPower2(int n);                // smallest power of two >= n; 1 for n <= 1
// Gives the heap's free memory back to the system where the C library can (after set-up).
void fxTrimHeap();
// On: blocks of 1 MiB and more (pictures, textures, payloads) get pages of their own from the
// system and give them back when freed. Otherwise the C library raises that size to the largest
// block freed so far, and later large blocks come from the heap, where what is freed amid it
// stays resident. Off: blocks up to 32 MiB come from the heap (what the C library would reach).
void fxHoldLargeBlocksApart(bool on);

struct FXRect {
    int x1, y1, x2, y2;  // maximum edges exclusive
    void SetZero();
    void Set(int ax1, int ay1, int ax2, int ay2);
    void CombineOr(const FXRect* r);
    bool CombineAnd(const FXRect* r);
    bool IsEmpty() const;
};
