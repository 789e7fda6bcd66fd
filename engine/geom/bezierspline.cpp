// Bezier splines through 3-D points: control points, segments, the active segment, and
// evaluation by local and by global phase.
#include "geom/bezierspline.h"

#include <cmath>
#include <cstring>

static void localCopyPt(const float* src, float* dst)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

static void localDelta(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 3; c++) out[c] = b[c] - a[c];
}

static float localLenght(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// A vector without a direction (length 0, or not a number) becomes the zero vector: when a
// point's two neighbours coincide its control points sit on the point itself, so the curve
// passes through it without a tangent instead of turning into non-numbers.
static void localNormalizeSize(float* v, float len)
{
    float l = localLenght(v);
    if (!(l > 0.0f) || !std::isfinite(l)) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    float k = len / l;
    for (int c = 0; c < 3; c++) v[c] *= k;
}

// t = 0 gives a and t = 1 gives b; values outside that range extend the line.
static void localPtOnLine(const float* a, const float* b, float t, float* out)
{
    for (int c = 0; c < 3; c++) out[c] = (b[c] - a[c]) * t + a[c];
}

static void localShiftPt(const float* a, float* b, const float* d)
{
    for (int c = 0; c < 3; c++) b[c] = a[c] + d[c];
}

static void localShiftPt1(const float* a, float* b, const float* d, float t)
{
    for (int c = 0; c < 3; c++) b[c] = d[c] * t + a[c];
}

// Two points differ when some coordinate is not equal (a NaN never is).
static bool localTestPt2a(const float* a, const float* b)
{
    return !(a[0] == b[0]) || !(a[1] == b[1]) || !(a[2] == b[2]);
}

static bool localTestPt2(const float* p)
{
    return localTestPt2a(p, p + 3);
}

// Comparing the two ends is enough: a control point's distance from its own point grows with the
// distance to the neighbour, so when the ends coincide the middle point lies on them too.
static bool localTestPt3(const FXBezier3* s)
{
    return localTestPt2a(s->pts, s->pts + 6);
}

static bool localTestPt4(const FXBezier4* s)
{
    return localTestPt2a(s->pts, s->pts + 9);
}

// Places the two control points of cur on a line parallel to the one from prev to next, in
// opposite directions. Each lies at half the distance to its own neighbour, times k. For x = 0, 4,
// 12 and k = 1 the distances are 2 and 4, so the control points land at x = 2 and x = 8.
static void localComputePt(const float* prev, const float* cur, const float* next, float* before,
                           float* after, float k)
{
    float d[3], m1[3], m2[3], mm[3], dBefore[3], dAfter[3];
    localDelta(cur, prev, d);
    float lenBefore = localLenght(d) * 0.5f * k;
    localDelta(cur, next, d);
    float lenAfter = localLenght(d) * 0.5f * k;
    localPtOnLine(cur, prev, 0.5f, m1);
    localPtOnLine(cur, next, 0.5f, m2);
    // mm halves the line between the two midpoints, so the deltas to m1 and m2 are exact opposites
    // and the curve keeps its direction through cur.
    localPtOnLine(m1, m2, 0.5f, mm);
    localDelta(mm, m1, dBefore);
    localNormalizeSize(dBefore, lenBefore);
    localDelta(mm, m2, dAfter);
    localNormalizeSize(dAfter, lenAfter);
    localShiftPt(cur, before, dBefore);
    localShiftPt(cur, after, dAfter);
}

FXBezierSpline::FXBezierSpline()
    : closed(false),
      smooth(1.0f),
      beziers(nullptr),
      bezierCnt(0),
      constant(false),
      actFrom(nullptr),
      actTo(nullptr),
      act3(nullptr),
      act4(nullptr),
      actKind(0),
      actSeg(0),
      length(0.0f),
      meanSeg(0.0f),
      useGet1(false),
      linear(false)
{
    std::memset(ends, 0, sizeof ends);
    actDelta[0] = actDelta[1] = actDelta[2] = 0.0f;
    delta2[0] = delta2[1] = delta2[2] = 0.0f;
}

FXBezierSpline::~FXBezierSpline()
{
    Destroy();
}

void FXBezierSpline::Destroy()
{
    points.DestroyBuf();
    ctrlPoints.DestroyBuf();
    phases.DestroyBuf();
    DestroyBeziers();
    constant = false;
    // These pointers may refer to the points or segments just released, so they are cleared with
    // them. The settings closed, smooth and linear stay.
    actFrom = actTo = nullptr;
    act3 = nullptr;
    actKind = 0;
    actSeg = 0;
}

// Must run again after the points or smooth change. The order matters: segments are built from the
// control points, and a segment can be selected only once it exists. Phases are not computed here;
// they have their own calls.
void FXBezierSpline::Precompute()
{
    actSeg = 0;
    PrecomputeCtrlPoints();
    DestroyBeziers();
    PrecomputeBeziers();
    SetActPoints(0, 1);
}

void FXBezierSpline::PrecomputeCtrlPoints()
{
    int n = GetCnt();
    // Deselects the active segment, which no longer matches the data; SetActPoints has to choose
    // again.
    actKind = 0;
    if (n > 2) {
        ctrlPoints.Realloc(6 * n);
        if (ctrlPoints.capacity < 6 * n) {
            ctrlPoints.count = 0;
            return;
        }
        ctrlPoints.count = 6 * n;
        for (int i = 0; i < n; i++) {
            // Neighbours wrap around on an open spline too. The outer control points this gives
            // the first and last point go only into the cubics; the end quadratics do not use
            // them.
            int prev = i == 0 ? n - 1 : i - 1;
            int next = i == n - 1 ? 0 : i + 1;
            // Six floats per point: the control point before it, then the one after it.
            float* c = ctrlPoints.items + 6 * i;
            localComputePt(Pt(prev), Pt(i), Pt(next), c, c + 3, smooth);
        }
        return;
    }
    ctrlPoints.count = 0;
    // Two points need no control points, just the difference that Get adds to the first point.
    if (n == 2) localDelta(Pt(0), Pt(1), delta2);
}

void FXBezierSpline::DestroyBeziers()
{
    delete[] beziers;
    beziers = nullptr;
    bezierCnt = 0;
    // act4 points into the released array, so it goes too, along with a selection that would use
    // it.
    act4 = nullptr;
    if (actKind == 4) actKind = 0;
}

// Keeps an array that already has the right size. New segments hold no usable values until
// PrecomputeBeziers fills them.
void FXBezierSpline::ReallocBeziers(int n)
{
    if (beziers && bezierCnt == n) return;
    DestroyBeziers();
    if (n <= 0) return;
    beziers = new FXBezier4[n];
    bezierCnt = n;
}

void FXBezierSpline::PrecomputeBeziers()
{
    int n = GetCnt();
    if (n <= 2) {
        DestroyBeziers();
        return;
    }
    // Control points computed for another point count are redone first. If the count is still
    // wrong afterwards, the buffer could not grow and no segments are built.
    if (ctrlPoints.count != 6 * n) PrecomputeCtrlPoints();
    if (ctrlPoints.count != 6 * n) {
        DestroyBeziers();
        return;
    }
    ReallocBeziers(n);
    const float* ctrl = ctrlPoints.items;
    auto before = [ctrl](int i) { return ctrl + 6 * i; };
    auto after = [ctrl](int i) { return ctrl + 6 * i + 3; };
    // The quadratic ends have one control point each, taken from the inner neighbour: before(1)
    // for the first and after(n - 2) for the last.
    localCopyPt(Pt(0), ends[0].pts);
    localCopyPt(before(1), ends[0].pts + 3);
    localCopyPt(Pt(1), ends[0].pts + 6);
    localCopyPt(Pt(n - 2), ends[1].pts);
    localCopyPt(after(n - 2), ends[1].pts + 3);
    localCopyPt(Pt(n - 1), ends[1].pts + 6);
    // All n cubics are built, the closing one from the last point to the first included, whatever
    // closed says. Choosing between cubic and quadratic is left to SetActPoints.
    for (int i = 0; i < n; i++) {
        int next = i == n - 1 ? 0 : i + 1;
        FXBezier4& b = beziers[i];
        localCopyPt(Pt(i), b.pts);
        localCopyPt(after(i), b.pts + 3);
        localCopyPt(before(next), b.pts + 6);
        localCopyPt(Pt(next), b.pts + 9);
        // Has to follow the four copies, since the coefficients are derived from them.
        b.Precompute();
    }
}

// Indices beyond the points (other than -1 for the last one) are clamped to the points, and a
// spline whose segments were not built for its current points selects no segment.
void FXBezierSpline::SetActPoints(int from, int to)
{
    constant = false;
    actFrom = actTo = nullptr;
    int n = GetCnt();
    if (n > 2) {
        // For n = 5, both -1 and 7 become 4, and -3 becomes 0.
        auto fix = [n](int i) { return (i == -1 || i >= n) ? n - 1 : (i < 0 ? 0 : i); };
        from = fix(from);
        to = fix(to);
        actSeg = from;
        // Straight lines need only the points, so this case comes before the test for built
        // segments.
        if (linear) {
            actFrom = Pt(from);
            actTo = Pt(to);
            if (localTestPt2a(actFrom, actTo))
                localDelta(actFrom, actTo, actDelta);
            else
                constant = true;
            return;
        }
        if (bezierCnt != n || !beziers) {
            actKind = 0;
            return;
        }
        // On an open spline of five points, 0 to 1 and 3 to 4 use the quadratics, while 1 to 2
        // uses beziers[1]. The wrap from 4 to 0 also gets a cubic, which FindSegment then
        // evaluates at 0, the last point.
        if (closed || (from != 0 && to != n - 1)) {
            actKind = 4;
            act4 = &beziers[from];
            if (!localTestPt4(act4)) {
                constant = true;
                actFrom = act4->pts;
            }
        } else {
            actKind = 3;
            act3 = from == 0 ? &ends[0] : &ends[1];
            if (!localTestPt3(act3)) {
                constant = true;
                actFrom = act3->pts;
            }
        }
        return;
    }
    if (n == 2) {
        actKind = 2;
        actFrom = Pt(0);
        actTo = Pt(1);
        constant = !localTestPt2(points.items);
    }
}

// A spline of three or more points without a selected segment (its points changed and were
// not precomputed again) yields the first point of its active segment.
void FXBezierSpline::Get(float* out, float t)
{
    int n = GetCnt();
    if (n < 2) {
        if (n == 1)
            localCopyPt(Pt(0), out);
        else
            out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    // The order of these tests matters: a constant segment wins over the rest, then straight
    // lines, and only then does actKind decide. GetH and GetActive keep the same order.
    if (constant && actFrom) {
        localCopyPt(actFrom, out);
        return;
    }
    if (linear && n > 2 && actFrom) {
        localShiftPt1(actFrom, out, actDelta, t);
        return;
    }
    switch (actKind) {
        case 2:
            localShiftPt1(Pt(0), out, delta2, t);
            break;
        case 3:
            // With useGet1 a quadratic leaves out[0] as the caller had it, because its Get1 writes
            // y and z only; the cubic's Get1 writes all three.
            if (useGet1)
                act3->Get1(out, t);
            else
                act3->Get(out, t);
            break;
        case 4:
            if (useGet1)
                act4->Get1(out, t);
            else
                act4->Get(out, t);
            break;
        default:
            localCopyPt(Pt(actSeg >= 0 && actSeg < n ? actSeg : 0), out);
            break;
    }
}

// Gives the curve segments the shared powers in h, which must have been prepared. Constant points
// and lines read just h->t.
void FXBezierSpline::GetH(float* out, const FXBezierPhaseH* h)
{
    int n = GetCnt();
    if (n < 2 || (constant && actFrom)) {
        Get(out, h->t);
        return;
    }
    if (linear && n > 2 && actFrom) {
        localShiftPt1(actFrom, out, actDelta, h->t);
        return;
    }
    switch (actKind) {
        case 3:
            if (useGet1)
                act3->Get1H(out, h);
            else
                act3->GetH(out, h);
            break;
        case 4:
            if (useGet1)
                act4->Get1H(out, h);
            else
                act4->GetH(out, h);
            break;
        // Two points and a missing selection land here; neither needs the powers, so Get handles
        // them.
        default:
            Get(out, h->t);
            break;
    }
}

// Follows GetH's choices one by one.
void FXBezierSpline::GetActive(FXBezierActive* out) const
{
    int n = GetCnt();
    const float* p = nullptr;
    // The layout of a depends on kind: a constant fills 3 floats, a line start and delta, a
    // quadratic its three points, and a cubic its nine coefficients followed by P0. useGet1 plays
    // no part, since Get1H is the same as GetH in both segment classes.
    out->kind = FXBezierActive::kConstant;
    if (n < 2 || (constant && actFrom)) {
        p = n == 0 ? nullptr : (n == 1 ? Pt(0) : actFrom);
    } else if (linear && n > 2 && actFrom) {
        out->kind = FXBezierActive::kLine;
        localCopyPt(actFrom, out->a);
        localCopyPt(actDelta, out->a + 3);
        return;
    } else if (actKind == 3) {
        out->kind = FXBezierActive::kQuadratic;
        std::memcpy(out->a, act3->pts, sizeof act3->pts);
        return;
    } else if (actKind == 4) {
        out->kind = FXBezierActive::kCubic;
        std::memcpy(out->a, act4->coef, sizeof act4->coef);
        localCopyPt(act4->pts, out->a + 9);
        return;
    } else if (actKind == 2) {
        out->kind = FXBezierActive::kLine;
        localCopyPt(Pt(0), out->a);
        localCopyPt(delta2, out->a + 3);
        return;
    } else {
        p = Pt(actSeg >= 0 && actSeg < n ? actSeg : 0);
    }
    if (p)
        localCopyPt(p, out->a);
    else
        out->a[0] = out->a[1] = out->a[2] = 0.0f;
}

// Point i stands at i / (n - 1), so five points are 0.25 apart and the last is at 1. With one
// point the loop does not run, which keeps n - 1 = 0 from becoming a divisor.
void FXBezierSpline::PrecomputePhasesLinear()
{
    int n = GetCnt();
    phases.Realloc(n);
    if (phases.capacity < n) return;
    phases.count = n;
    for (int i = 1; i < n; i++) phases.items[i] = static_cast<float>(i) / static_cast<float>(n - 1);
}

// A curve of length 0 (all points equal) gets evenly spaced phases, and a single point a mean
// segment of 0, instead of non-numbers.
void FXBezierSpline::PrecomputePhasesLenght()
{
    int n = GetCnt();
    phases.Realloc(n);
    length = 0.0f;
    meanSeg = 0.0f;
    if (phases.capacity < n || n < 1) {
        phases.count = 0;
        return;
    }
    phases.count = n;
    phases.items[0] = 0.0f;
    float d[3];
    // Sums the straight distances between points, not the length of the curve. Points at x = 0, 3,
    // 4 give running lengths 0, 3, 4, and on an open spline phases 0, 0.75 and 1.
    for (int i = 1; i < n; i++) {
        localDelta(Pt(i), Pt(i - 1), d);
        length += localLenght(d);
        phases.items[i] = length;
    }
    // The way back to the first point counts towards the length but gets no entry. In the same
    // example the length becomes 8 and the phases 0, 0.375 and 0.5, leaving 0.5 to 1 for the
    // closing segment.
    if (closed) {
        localDelta(Pt(n - 1), Pt(0), d);
        length += localLenght(d);
    }
    int segs = closed ? n : n - 1;
    meanSeg = segs > 0 ? length / static_cast<float>(segs) : 0.0f;
    if (!(length > 0.0f) || !std::isfinite(length)) {
        PrecomputePhasesLinear();
        return;
    }
    float inv = 1.0f / length;
    for (int i = 1; i < n; i++) phases.items[i] *= inv;
}

// Points without a computed phase (phases not computed, or computed for fewer points) stand
// at their evenly spaced phase.
float FXBezierSpline::PhaseAt(int i) const
{
    if (i >= 0 && i < phases.count) return phases.items[i];
    int n = GetCnt();
    return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
}

// Tells where t lies relative to the segment from a to b: -1 before it, 1 after it, 0 inside or on
// either end. An index outside the points counts as 0.
int FXBezierSpline::TestPhase(int a, int b, float t) const
{
    int n = GetCnt();
    if (a > n - 1 || a < 0) a = 0;
    if (b > n - 1 || b < 0) b = 0;
    if (PhaseAt(a) > t) return -1;
    // An end index of 0 marks the segment that leaves the last point; it has no upper limit, so
    // the forward search ends there.
    if (b == 0) return 0;
    return t > PhaseAt(b) ? 1 : 0;
}

// The segment that holds t, activated; *local is the parameter within it. Where the segment
// spans no phase (phases that do not increase, or t past the last point of an open spline)
// the parameter is 0, the segment's first point.
int FXBezierSpline::FindSegment(float t, float* local)
{
    int n = GetCnt();
    // The search starts at the active segment, so a t close to the previous one takes few steps.
    int seg = actSeg >= 0 && actSeg < n ? actSeg : 0;
    int r = TestPhase(seg, seg + 1, t);
    // Walks forward, then if needed backward, and cannot run past either end. A t exactly on a
    // shared point stays in the segment where the search meets it first.
    while (r > 0 && seg < n - 1) {
        seg++;
        r = TestPhase(seg, seg + 1, t);
    }
    while (r < 0 && seg > 0) {
        seg--;
        r = TestPhase(seg, seg + 1, t);
    }
    int next = seg + 1 > n - 1 ? 0 : seg + 1;
    // SetActPoints runs only on a change of segment, so the current one must already have been
    // selected, as Precompute does.
    if (seg != actSeg) SetActPoints(seg, next);
    float start = PhaseAt(seg);
    // The closing segment ends at phase 1. With phases 0, 0.375, 0.5 on a closed spline, t = 0.75
    // lies in segment 2 at (0.75 - 0.5) / 0.5 = 0.5.
    float end = next == 0 ? 1.0f : PhaseAt(next);
    float span = end - start;
    *local = span > 0.0f ? (t - start) / span : 0.0f;
    return seg;
}

// Turns the global phase into a segment and a local parameter, then leaves the evaluation to Get.
// The chosen segment stays active for later calls of Get and GetH.
void FXBezierSpline::GetAll(float* out, float t)
{
    if (GetCnt() < 2) {
        Get(out, t);
        return;
    }
    float s;
    FindSegment(t, &s);
    Get(out, s);
}

// Interpolates just the x coordinate, in a straight line between the segment's two points and
// without the curve: x values 2 and 6 at s = 0.25 give 3. Like GetAll, it can change the active
// segment.
float FXBezierSpline::GetAllPos(float t)
{
    int n = GetCnt();
    if (n < 1) return 0.0f;
    if (n == 1) return Pt(0)[0];
    float s;
    int seg = FindSegment(t, &s);
    int next = seg + 1 > n - 1 ? 0 : seg + 1;
    float a = Pt(seg)[0], b = Pt(next)[0];
    return a + (b - a) * s;
}
