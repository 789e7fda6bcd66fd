// Zero-filled allocation, powers of two, integer rectangles, and the clock difference.
#include "base/other.h"

#include <cstdlib>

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
