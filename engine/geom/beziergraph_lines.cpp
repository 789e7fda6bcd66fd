// Timing graph, straight-line evaluation and rasterising into the sample table.
#include <climits>

#include "geom/beziergraph.h"

static float localLinearPt(float d, float span, float a, float b)
{
    return (b - a) * (d / span) + a;
}

// value * scale / divisor in integer arithmetic, saturated to the int range.
static int localScaleValue(int value, int scale, int divisor)
{
    long long p = static_cast<long long>(value) * scale / divisor;
    if (p > INT_MAX) return INT_MAX;
    if (p < INT_MIN) return INT_MIN;
    return static_cast<int>(p);
}

int FXBezierGraph::ComputePointLinear(float x, int scale) const
{
    int n = KeyCount();
    if (n < 1) return 0;
    int div = ValueDivisor();
    int k = FindNearestRight(fxTruncSat(x + 0.99999f));
    if (k < 0) return localScaleValue(keyValues.GetInt(n - 1), scale, div);
    if (k == 0) return localScaleValue(keyValues.GetInt(0), scale, div);
    float a = static_cast<float>(keyValues.GetInt(k - 1)) / static_cast<float>(div);
    float b = static_cast<float>(keyValues.GetInt(k)) / static_cast<float>(div);
    int f0 = keyFrames.GetInt(k - 1), f1 = keyFrames.GetInt(k);
    float span = static_cast<float>(static_cast<long long>(f1) - f0);
    float v = localLinearPt(x - static_cast<float>(f0), span, a, b);
    return fxTruncSat(v * static_cast<float>(scale));
}

void FXBezierGraph::ComputeSplineLinear(int count, int scale)
{
    resY = scale;
    if (count < 0) count = 0;
    samples.Realloc(count);
    if (samples.capacity < count) count = samples.capacity;
    samples.count = count;
    long long span = static_cast<long long>(resPoints) - 1;
    for (int s = 0; s < count; s++) {
        float x = static_cast<float>(span * s) / static_cast<float>(count);
        samples.SetInt(s, ComputePointLinear(x, scale));
    }
}

void FXBezierGraph::SetSplinePt(int x, int y)
{
    if (x < 0 || x >= samples.count) return;
    if (y < 1) y = 1;
    if (y > resY) y = resY;
    samples.SetInt(x, y);
}

// Only the columns inside the table are visited, and of a vertical run only its last (upper)
// value is written: the same table as writing every point in order.
void FXBezierGraph::SetSplineLn(int x1, int y1, int x2, int y2)
{
    if (x1 == x2) {
        SetSplinePt(x1, y1 > y2 ? y1 : y2);
        return;
    }
    if (x1 > x2) {
        int t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
    }
    long long from = x1 > 0 ? x1 : 0;
    long long to = x2 < samples.count - 1 ? x2 : samples.count - 1;
    long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    for (long long x = from; x <= to; x++) {
        __int128 y = y1 + (static_cast<__int128>(x - x1) * dy) / dx;  // the product may pass 64 bits
        SetSplinePt(static_cast<int>(x),
                    y > INT_MAX ? INT_MAX : (y < INT_MIN ? INT_MIN : static_cast<int>(y)));
    }
}
