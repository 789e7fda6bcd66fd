// Timing graph, bezier evaluation: control points around the keys, segment sampling and
// drawing the sampled segments into the table.
#include <climits>
#include <cmath>

#include "geom/beziergraph.h"

// Segments are sampled with at most this many points: a record's sample count is untrusted,
// and more points than this only redraw the same table lines.
static const int localMaxSegSamples = 4096;

static void localNormalize(Point2D* p)
{
    float l = std::sqrt(p->x * p->x + p->y * p->y);
    // Written as a negated test so that a NaN length is caught as well as zero.
    if (!(l > 0.0f)) return;  // no direction: stays as it is
    p->x /= l;
    p->y /= l;
}

static Point2D localBezier3(const Point2D* p, float t)
{
    float u = 1.0f - t;
    Point2D r;
    r.x = p[0].x * u * u + 2.0f * p[1].x * u * t + p[2].x * t * t;
    r.y = p[0].y * u * u + 2.0f * p[1].y * u * t + p[2].y * t * t;
    return r;
}

// Converts the four control values to power form and evaluates that. For 0, 0, 1, 1 the
// coefficients are c1 = 0, c2 = 3 and c3 = -2, which gives 0.5 at t = 0.5.
static float localCubic(float p0, float p1, float p2, float p3, float t)
{
    float c1 = 3.0f * (p1 - p0);
    float c2 = 3.0f * (p2 - p1) - c1;
    float c3 = p3 - p0 - c1 - c2;
    return c3 * t * t * t + c2 * t * t + c1 * t + p0;
}

static Point2D localBezier4(const Point2D* p, float t)
{
    Point2D r;
    r.x = localCubic(p[0].x, p[1].x, p[2].x, p[3].x, t);
    r.y = localCubic(p[0].y, p[1].y, p[2].y, p[3].y, t);
    return r;
}

// Replaces out with n points at evenly spaced parameters, both ends included: n = 5 gives t = 0,
// 0.25, 0.5, 0.75 and 1. A count below 1 leaves out empty.
template <class Curve>
static void localSample(const Point2D* p, int n, FXFloatArray* out, Curve curve)
{
    out->RemoveAll();
    if (n > localMaxSegSamples) n = localMaxSegSamples;
    if (n < 1) return;
    out->Realloc(2 * n);
    for (int i = 0; i < n; i++) {
        // A single sample would divide by zero, so it is taken at the start of the curve.
        float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        Point2D q = curve(p, t);
        out->Push(q.x);
        out->Push(q.y);
    }
}

static void localComputeBezier3(const Point2D* p, int n, FXFloatArray* out)
{
    localSample(p, n, out, localBezier3);
}

static void localComputeBezier4(const Point2D* p, int n, FXFloatArray* out)
{
    localSample(p, n, out, localBezier4);
}

static void localDrawCurve(const FXFloatArray* polyline, FXBezierGraph* g)
{
    int n = polyline->count / 2;
    // A polyline of one or two points draws nothing, so segSamples must be at least 3 for a curve
    // to reach the table.
    if (n <= 2) return;
    const float* q = polyline->items;
    // q moves on by one point while each line uses two, so neighbouring lines share an end and
    // leave no gap between them.
    for (int i = 0; i + 1 < n; i++, q += 2)
        g->SetSplineLn(fxTruncSat(q[0]), fxTruncSat(q[1]), fxTruncSat(q[2]), fxTruncSat(q[3]));
}

static void localPush(FXFloatArray* a, Point2D p)
{
    a->Push(p.x);
    a->Push(p.y);
}

void FXBezierGraph::ComputeSplineBezier(int count, int scale)
{
    // With two keys or fewer there is no inner key to carry a tangent, so the straight-line
    // evaluation takes over.
    if (KeyCount() <= 2) {
        ComputeSplineLinear(count, scale);
        return;
    }
    // resY and samples.count must be set before RenderBezier, because SetSplinePt limits its
    // writes by both.
    resY = scale;
    if (count < 0) count = 0;
    int old = samples.count;
    samples.Realloc(count);
    if (samples.capacity < count) count = samples.capacity;
    // Only columns beyond the old count are zeroed; the others are changed just where the curve is
    // drawn over them.
    for (int i = old; i < count; i++) samples.SetInt(i, 0);
    samples.count = count;
    RenderBezier(static_cast<float>(count), static_cast<float>(scale));
}

// Scales the keys to table units and gives each inner key a control point on either side. For
// three or more keys this makes 3n - 4 points, the count RenderBezier checks for.
void FXBezierGraph::PreparePoints(float sx, float sy)
{
    ctrl.RemoveAll();
    int n = KeyCount();
    if (n < 1 || n > INT_MAX / 6) return;  // ctrl's size must stay an int
    float fx = sx / static_cast<float>(FrameSpan());
    float fy = sy / static_cast<float>(ValueDivisor());
    auto key = [&](int k) {
        return Point2D{static_cast<float>(keyFrames.GetInt(k)) * fx,
                       static_cast<float>(keyValues.GetInt(k)) * fy};
    };
    ctrl.Realloc(2 * (3 * n));
    localPush(&ctrl, key(0));
    for (int i = 1; i < n - 1; i++) {
        Point2D A = key(i - 1), B = key(i), C = key(i + 1);
        Point2D u1{B.x - A.x, B.y - A.y}, u2{B.x - C.x, B.y - C.y};
        float len1 = std::sqrt(u1.x * u1.x + u1.y * u1.y);
        float len2 = std::sqrt(u2.x * u2.x + u2.y * u2.y);
        localNormalize(&u1);
        localNormalize(&u2);
        // The sum of the unit vectors away from both neighbours points along the bisector of the
        // angle at B; turned by a quarter it becomes the tangent.
        Point2D s{(u1.x + u2.x) * 0.5f, (u1.y + u2.y) * 0.5f};
        Point2D a, b;
        // A bisector that is vertical or has no length is replaced by straight down. For A, B, C
        // at x = 0, 10, 20 on one level and tension 0.3, a is (0, -3) and the control points land
        // at x = 7 and 13.
        if (s.x > -1e-8f && s.x < 1e-8f) {
            a = Point2D{0.0f, -len1 * tension};
            b = Point2D{0.0f, -len2 * tension};
        } else {
            localNormalize(&s);
            a = Point2D{s.x * (tension * len1), s.y * (tension * len1)};
            b = Point2D{s.x * (tension * len2), s.y * (tension * len2)};
        }
        // Flips both offsets when their y sum is positive. Since a and b share a direction,
        // neither y is then above 0, so the first control point is never right of B and the second
        // never left of it.
        if (a.y > -b.y) {
            a = Point2D{-a.x, -a.y};
            b = Point2D{-b.x, -b.y};
        }
        localPush(&ctrl, Point2D{B.x + a.y, B.y - a.x});
        localPush(&ctrl, B);
        localPush(&ctrl, Point2D{B.x - b.y, B.y + b.x});
    }
    localPush(&ctrl, key(n - 1));
}

void FXBezierGraph::RenderBezier(float sx, float sy)
{
    PreparePoints(sx, sy);
    int n = KeyCount();
    if (n < 3 || ctrl.count != 2 * (3 * n - 4)) return;
    const float* items = ctrl.items;
    auto c = [items](int i) { return Point2D{items[2 * i], items[2 * i + 1]}; };
    // ctrl: K0, then (before, key, after) per inner key, then the last key.
    auto K = [n](int i) { return i == 0 ? 0 : (i == n - 1 ? 3 * n - 5 : 3 * i - 1); };
    // For n = 4 the keys sit at 0, 2, 5 and 7, with before(1) = 1, after(1) = 3, before(2) = 4 and
    // after(2) = 6.
    auto before = [](int i) { return 3 * i - 2; };
    auto after = [](int i) { return 3 * i; };
    // The end keys have no control point of their own, so the first and last segments are
    // quadratics; the ones between use one control point from each key and are cubics.
    Point2D q[4] = {c(K(0)), c(before(1)), c(K(1))};
    localComputeBezier3(q, segSamples, &curve);
    localDrawCurve(&curve, this);
    for (int i = 1; i <= n - 3; i++) {
        Point2D p[4] = {c(K(i)), c(after(i)), c(before(i + 1)), c(K(i + 1))};
        localComputeBezier4(p, segSamples, &curve);
        localDrawCurve(&curve, this);
    }
    Point2D e[3] = {c(K(n - 2)), c(after(n - 2)), c(K(n - 1))};
    localComputeBezier3(e, segSamples, &curve);
    localDrawCurve(&curve, this);
}

// Scales the prepared points in place, on top of the scale they already hold. The keys are not
// read again, so edited keys need PreparePoints.
void FXBezierGraph::RecomputePoints(float sx, float sy)
{
    float fx = sx / static_cast<float>(FrameSpan());
    float fy = sy / static_cast<float>(ValueDivisor());
    for (int i = 0; i + 1 < ctrl.count; i += 2) {
        ctrl.items[i] *= fx;
        ctrl.items[i + 1] *= fy;
    }
}
