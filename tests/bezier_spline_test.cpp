/*
 * Checks splines through 3D points, from the single quadratic and cubic segments up to walking a
 * whole curve by phase. Fill stores the points and calls Precompute, which derives the control
 * points and the segments. SetActPoints then chooses the active segment and how it is evaluated,
 * and Get, GetH and GetActive work on that choice. GetAll instead takes a phase over the whole
 * curve, using the phases prepared from chord lengths or indexes, and moves the active segment
 * itself. Tests that change closed or linear afterwards select a segment again, because the flags
 * take effect there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geom/bezier.h"
#include "geom/bezierspline.h"
#include "testutil.h"

namespace {

using fxtest::P3;

// Destroy empties the points but keeps the flags, so linear, smooth or useGet1 can be set before
// the call and are in place when Precompute runs. closed is the exception: the argument overwrites
// it. Point i occupies the floats 3 * i to 3 * i + 2.
void Fill(FXBezierSpline& s, const std::vector<P3>& pts, bool closed = false)
{
    s.Destroy();
    s.closed = closed;
    for (const P3& p : pts) {
        s.points.Push(p.x);
        s.points.Push(p.y);
        s.points.Push(p.z);
    }
    s.Precompute();
}

// With tol 0 the coordinates must be exactly equal. The tests use that where a stored point should
// come out without any arithmetic error.
void ExpectPt(const float* got, float x, float y, float z, float tol, const char* what)
{
    EXPECT_NEAR(got[0], x, tol) << what;
    EXPECT_NEAR(got[1], y, tol) << what;
    EXPECT_NEAR(got[2], z, tol) << what;
}

const std::vector<P3> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST(BezierSegments, CubicEndsQuadraticMiddleAndPreparedPowers)
{
    FXBezier4 c;
    const float pts[12] = {1, 2, 3, 4, -1, 0, 7, 7, 2, -3, 5, 9};
    for (int i = 0; i < 12; i++) c.pts[i] = pts[i];
    // Must run after pts is filled, since it turns the points into the power coefficients that Get
    // evaluates.
    c.Precompute();
    float out[3];
    c.Get(out, 0.0f);
    ExpectPt(out, 1, 2, 3, 1e-6f, "cubic at 0");
    c.Get(out, 1.0f);
    ExpectPt(out, -3, 5, 9, 1e-5f, "cubic at 1");
    // Power basis against the Bernstein form at an inner parameter.
    float t = 0.3f, u = 0.7f;
    float want[3];
    // Computes the same point from the control points directly, with weights u^3, 3u^2t, 3ut^2 and
    // t^3, so a wrong coefficient shows at a parameter where all four points count.
    for (int k = 0; k < 3; k++)
        want[k] = pts[k] * u * u * u + 3 * pts[3 + k] * u * u * t + 3 * pts[6 + k] * u * t * t +
                  pts[9 + k] * t * t * t;
    c.Get(out, t);
    ExpectPt(out, want[0], want[1], want[2], 1e-5f, "cubic at 0.3");
    FXBezierPhaseH h;
    // Prepares the powers of one t for use by several segments: for 0.3, t2 is 0.09, u is 0.7 and
    // tu2 is 0.42. A new t needs a new Prepare, as before the quadratic below.
    h.Prepare(t);
    EXPECT_FLOAT_EQ(h.t2, t * t);
    EXPECT_FLOAT_EQ(h.u, u);
    EXPECT_FLOAT_EQ(h.tu2, 2 * u * t);
    float outH[3];
    c.GetH(outH, &h);
    ExpectPt(outH, out[0], out[1], out[2], 1e-6f, "cubic GetH");

    FXBezier3 q;
    const float qp[9] = {0, 0, 0, 4, 8, 0, 8, 0, 4};
    for (int i = 0; i < 9; i++) q.pts[i] = qp[i];
    q.Get(out, 0.5f);
    // The weights at 0.5 are 0.25, 0.5 and 0.25, so x = 2 + 2 = 4, y = 0.5 * 8 = 4 and z = 0.25 *
    // 4 = 1.
    ExpectPt(out, 0.25f * 0 + 0.5f * 4 + 0.25f * 8, 4, 1, 1e-6f, "quadratic at 0.5");
    h.Prepare(0.5f);
    q.GetH(outH, &h);
    ExpectPt(outH, out[0], out[1], out[2], 1e-6f, "quadratic GetH");
}

TEST(BezierSpline, ControlPointsOfASquareCorner)
{
    FXBezierSpline s;
    Fill(s, kSquare);
    // Each point has a control point before it and one after it, of three floats each: 4 * 2 * 3 =
    // 24. Those of point i start at 6 * i and 6 * i + 3.
    ASSERT_EQ(s.ctrlPoints.count, 24);
    const float* c = s.ctrlPoints.items + 6;  // point 1
    // The tangent at point 1 runs parallel to the line from point 0 to point 2, direction (1, 1) /
    // sqrt(2). Half the edge length of 1 along it is 0.354 in x and in y, giving (0.646, -0.354)
    // before the point and (1.354, 0.354) after it.
    float r = std::sqrt(0.5f) * 0.5f;
    ExpectPt(c, 1 - r, -r, 0, 1e-5f, "before of point 1");
    ExpectPt(c + 3, 1 + r, r, 0, 1e-5f, "after of point 1");
    EXPECT_NEAR(c[0], 0.646f, 1e-3f);
    EXPECT_NEAR(c[4], 0.354f, 1e-3f);
    // smooth scales the distance.
    s.smooth = 2.0f;
    // The control points are stored, so a new smooth shows only after they are computed again.
    s.Precompute();
    ExpectPt(s.ctrlPoints.items + 6, 1 - 2 * r, -2 * r, 0, 1e-5f, "smooth 2");
}

TEST(BezierSpline, OpenUsesQuadraticEndsClosedUsesCubicsBackToTheStart)
{
    const std::vector<P3> tri = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    FXBezierSpline s;
    Fill(s, tri);
    // There is one cubic per point, the closing one included, even while the spline is open.
    ASSERT_EQ(s.bezierCnt, 3);
    float out[3];
    s.SetActPoints(0, 1);
    // The first and last segments of an open spline end in a point with a neighbour on one side
    // only, so they are quadratics with a single inner control point.
    EXPECT_EQ(s.actKind, 3);
    EXPECT_EQ(s.act3, &s.ends[0]);
    s.Get(out, 0.0f);
    ExpectPt(out, 0, 0, 0, 1e-6f, "first end at 0");
    s.Get(out, 1.0f);
    ExpectPt(out, 2, 0, 0, 1e-6f, "first end at 1");
    // The first end's middle point is point 1's before control point.
    ExpectPt(s.ends[0].pts + 3, s.ctrlPoints.items[6], s.ctrlPoints.items[7], s.ctrlPoints.items[8], 0,
             "first end control");
    s.SetActPoints(1, 2);
    EXPECT_EQ(s.actKind, 3);
    EXPECT_EQ(s.act3, &s.ends[1]);
    s.Get(out, 1.0f);
    ExpectPt(out, 2, 2, 0, 1e-6f, "second end at 1");

    // No Precompute is needed here: the cubics already exist, and SetActPoints now picks them in
    // place of the quadratic ends.
    s.closed = true;
    for (int seg = 0; seg < 3; seg++) {
        s.SetActPoints(seg, (seg + 1) % 3);
        EXPECT_EQ(s.actKind, 4) << seg;
        EXPECT_EQ(s.act4, &s.beziers[seg]) << seg;
        s.Get(out, 0.0f);
        ExpectPt(out, tri[seg].x, tri[seg].y, 0, 1e-5f, "closed segment start");
        s.Get(out, 1.0f);
        const P3& e = tri[(seg + 1) % 3];
        ExpectPt(out, e.x, e.y, 0, 1e-5f, "closed segment end");
    }
    // The closing segment bends: its middle is off the straight chord from (2,2) to (0,0).
    s.SetActPoints(2, 0);
    s.Get(out, 0.5f);
    // On the chord x equals y, so the difference between the two measures how far the curve has
    // left it.
    EXPECT_GT(std::fabs(out[0] - out[1]), 0.05f);
}

TEST(BezierSpline, PhasesByIndexAndByChordLength)
{
    FXBezierSpline s;
    Fill(s, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    s.PrecomputePhasesLenght();
    ASSERT_EQ(s.phases.count, 3);
    EXPECT_FLOAT_EQ(s.phases.items[0], 0);
    // The chords are 3 and 4 long, so point 1 stands at 3 / 7 and the mean of the two is 3.5.
    EXPECT_FLOAT_EQ(s.phases.items[1], 3.0f / 7);
    EXPECT_FLOAT_EQ(s.phases.items[2], 1);
    EXPECT_FLOAT_EQ(s.length, 7);
    EXPECT_FLOAT_EQ(s.meanSeg, 3.5f);
    s.closed = true;
    // The closing chord from (3, 4) back to the origin adds 5 and makes 12 in three segments. The
    // last point moves from phase 1 to 7 / 12, as the closing segment takes up the rest.
    s.PrecomputePhasesLenght();
    EXPECT_FLOAT_EQ(s.length, 12);
    EXPECT_FLOAT_EQ(s.phases.items[1], 0.25f);
    EXPECT_FLOAT_EQ(s.phases.items[2], 7.0f / 12);
    EXPECT_FLOAT_EQ(s.meanSeg, 4);

    FXBezierSpline l;
    Fill(l, kSquare);
    l.PrecomputePhasesLinear();
    ASSERT_EQ(l.phases.count, 4);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(l.phases.items[i], i / 3.0f);

    // All points equal: no length to divide by; evenly spaced phases instead of non-numbers.
    FXBezierSpline z;
    Fill(z, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    z.PrecomputePhasesLenght();
    EXPECT_FLOAT_EQ(z.length, 0);
    EXPECT_FLOAT_EQ(z.phases.items[1], 0.5f);
    EXPECT_FLOAT_EQ(z.phases.items[2], 1.0f);
}

TEST(BezierSpline, TestPhaseAroundTheFirstSegment)
{
    FXBezierSpline s;
    Fill(s, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    s.PrecomputePhasesLenght();
    float p1 = s.phases.items[1];
    // The answer is -1 for a phase before the segment, 0 inside and 1 behind it. Both ends count
    // as inside, so p1 still belongs to segment 0.
    struct {
        float t;
        int want;
    } cases[] = {{-0.1f, -1}, {0.0f, 0}, {0.2f, 0}, {p1, 0}, {p1 + 0.01f, 1}, {1.0f, 1}};
    for (auto& c : cases) EXPECT_EQ(s.TestPhase(0, 1, c.t), c.want) << c.t;
    // An index past the last point stands for point 0: the closing segment never answers 1.
    EXPECT_EQ(s.TestPhase(2, 3, 5.0f), 0);
    // Point 2 stands at phase 1 while the spline is open, so 0.5 lies before this segment.
    EXPECT_EQ(s.TestPhase(2, 3, 0.5f), -1);
}

TEST(BezierSpline, GetAllWalksTheCurveBothWays)
{
    FXBezierSpline s;
    Fill(s, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {0, 4, 0}});
    // The chords 3, 4 and 3 give the phases 0, 0.3, 0.7 and 1.
    s.PrecomputePhasesLenght();
    float out[3];
    // GetAll starts looking from the active segment, so the calls below depend on their order.
    // This one moves to the last segment, and the next comes down from there.
    s.GetAll(out, 1.0f);
    ExpectPt(out, 0, 4, 0, 1e-5f, "t = 1 open");
    s.GetAll(out, s.phases.items[1]);
    ExpectPt(out, 3, 0, 0, 1e-5f, "t = phase 1");
    EXPECT_EQ(s.actSeg, 1);  // reached from above: the start of segment 1
    s.GetAll(out, s.phases.items[2]);
    ExpectPt(out, 3, 4, 0, 1e-5f, "t = phase 2");
    // Phase 2 is the end of segment 1 and still counts as inside it, so going up the walk stays
    // there. The shared point is the same from either side.
    EXPECT_EQ(s.actSeg, 1);
    s.GetAll(out, 0.0f);
    ExpectPt(out, 0, 0, 0, 1e-5f, "back to 0");
    EXPECT_EQ(s.actSeg, 0);
    // Small forward steps stay continuous across segment changes.
    float prev[3];
    s.GetAll(prev, 0.0f);
    for (int i = 1; i <= 200; i++) {
        s.GetAll(out, i / 200.0f);
        // The chords total 10, so 200 even steps cover about 0.05 each. A jump at a segment change
        // would exceed the limit of 0.2.
        float d = std::hypot(out[0] - prev[0], out[1] - prev[1]);
        EXPECT_LT(d, 0.2f) << i;
        for (int k = 0; k < 3; k++) prev[k] = out[k];
    }
    // The expected numbers equal the x coordinate on the straight chords: 1.5 halfway from (0, 0,
    // 0) to (3, 0, 0), and 0 at the last point (0, 4, 0).
    EXPECT_FLOAT_EQ(s.GetAllPos(s.phases.items[1] * 0.5f), 1.5f);
    EXPECT_FLOAT_EQ(s.GetAllPos(1.0f), 0.0f);

    // Closed: the closing segment runs from phase 3 to 1, back to point 0.
    s.closed = true;
    // The closing chord of 4 raises the length to 14, so point 3 moves from phase 1 to 10 / 14.
    // Without this call no range would be left for the closing segment.
    s.PrecomputePhasesLenght();
    s.SetActPoints(0, 1);
    s.GetAll(out, 0.999999f);
    ExpectPt(out, 0, 0, 0, 1e-3f, "closed near 1");
    EXPECT_EQ(s.actSeg, 3);
    EXPECT_NEAR(s.GetAllPos(s.phases.items[3] + (1 - s.phases.items[3]) * 0.5f), 0.0f, 1e-6f);
}

TEST(BezierSpline, UndefinedPhasesStayOnThePoints)
{
    FXBezierSpline s;
    Fill(s, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    s.PrecomputePhasesLenght();
    float out[3];
    // Past the end of an open spline: the last point.
    for (float t : {1.5f, 100.0f, INFINITY}) {
        s.GetAll(out, t);
        ExpectPt(out, 3, 4, 0, 1e-5f, "past the end");
    }
    // Every ordered comparison with NaN is false, so the walk must end without relying on one, and
    // the NaN must not reach the point.
    s.GetAll(out, NAN);
    EXPECT_FALSE(std::isnan(out[0]));
    // Phases that do not increase: every answer is finite and on the points' hull.
    s.phases.items[1] = 0.9f;
    s.phases.items[2] = 0.2f;
    for (int i = -5; i <= 25; i++) {
        s.GetAll(out, i / 20.0f);
        for (int k = 0; k < 3; k++) ASSERT_TRUE(std::isfinite(out[k])) << i;
        ASSERT_TRUE(std::isfinite(s.GetAllPos(i / 20.0f)));
    }
    // Phases missing altogether stand at their even spacing.
    s.phases.DestroyBuf();
    // Three points without phases stand at 0, 0.5 and 1, so 0.5 is point 1.
    s.GetAll(out, 0.5f);
    ExpectPt(out, 3, 0, 0, 1e-5f, "no phases");
}

TEST(BezierSpline, CoincidingNeighboursAndEndsGiveFinitePoints)
{
    // Point 1's neighbours coincide: its control points sit on it, the curve stays finite.
    FXBezierSpline s;
    // Points 0 and 2 are equal, so the direction between them has no length to divide by.
    Fill(s, {{0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {5, 5, 5}});
    for (int i = 0; i < s.ctrlPoints.count; i++) ASSERT_TRUE(std::isfinite(s.ctrlPoints.items[i])) << i;
    ExpectPt(s.ctrlPoints.items + 6, 1, 1, 0, 0, "before on the point");
    float out[3];
    s.SetActPoints(1, 2);
    for (int i = 0; i <= 10; i++) {
        s.Get(out, i / 10.0f);
        for (int k = 0; k < 3; k++) ASSERT_TRUE(std::isfinite(out[k]));
    }
    // A segment whose ends coincide yields that point for every t.
    FXBezierSpline c;
    Fill(c, {{0, 0, 0}, {2, 2, 2}, {2, 2, 2}, {7, 0, 1}});
    c.SetActPoints(1, 2);
    // The flag marks a segment that is a single point, and the zero tolerance below demands that
    // very point for each t.
    EXPECT_TRUE(c.constant);
    for (float t : {0.0f, 0.3f, 1.0f}) {
        c.Get(out, t);
        ExpectPt(out, 2, 2, 2, 0, "constant segment");
    }
}

TEST(BezierSpline, SmallSplinesInEveryMode)
{
    float out[3];
    FXBezierPhaseH h;
    h.Prepare(0.25f);
    for (int mode = 0; mode < 4; mode++) {
        FXBezierSpline s;
        // Bit 0 of mode is linear and bit 1 is closed, so the loop covers all four combinations.
        // linear is set before Fill, which sets only closed.
        s.linear = mode & 1;
        Fill(s, {{1, 2, 3}, {5, 2, -1}}, mode & 2);
        s.SetActPoints(0, 1);
        // Two points are joined by a straight line whatever the flags say. A quarter of the way
        // from (1, 2, 3) to (5, 2, -1) is (2, 2, 2).
        EXPECT_EQ(s.actKind, 2);
        s.Get(out, 0.25f);
        ExpectPt(out, 2, 2, 2, 1e-6f, "two points");
        s.GetH(out, &h);
        ExpectPt(out, 2, 2, 2, 1e-6f, "two points GetH");
    }
    FXBezierSpline one;
    Fill(one, {{4, 5, 6}});
    // No segment was selected: Precompute alone must leave the spline ready for Get.
    one.Get(out, 0.7f);
    ExpectPt(out, 4, 5, 6, 0, "one point");
    one.GetAll(out, 0.7f);
    ExpectPt(out, 4, 5, 6, 0, "one point GetAll");
    FXBezierSpline none;
    none.Precompute();
    // Filled with nines first, so the zeros show that GetH wrote to out even without points.
    out[0] = out[1] = out[2] = 9;
    none.GetH(out, &h);
    ExpectPt(out, 0, 0, 0, 0, "empty");
    EXPECT_EQ(none.points.count, 0);
    EXPECT_EQ(none.GetAllPos(0.5f), 0.0f);
}

TEST(BezierSpline, LinearSegmentsLastIndexAndPreparedPowersAgree)
{
    FXBezierSpline s;
    Fill(s, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}});
    // An index of -1 stands for the last point, here 4.
    s.SetActPoints(-1, -1);
    EXPECT_EQ(s.actSeg, 4);
    s.linear = true;
    s.SetActPoints(1, 2);
    float out[3], outH[3];
    s.Get(out, 0.25f);
    ExpectPt(out, 1, 0.25f, 0, 1e-6f, "linear");
    // The same index at both ends gives a segment without length, which is treated as constant.
    s.SetActPoints(2, 2);
    EXPECT_TRUE(s.constant);
    // Bezier and closed segments: GetH with prepared powers equals Get.
    FXBezierPhaseH h;
    for (int closed = 0; closed < 2; closed++) {
        s.linear = false;
        s.closed = closed;
        for (int seg = 0; seg < 5; seg++) {
            s.SetActPoints(seg, (seg + 1) % 5);
            for (float t : {0.0f, 0.4f, 0.9f}) {
                h.Prepare(t);
                s.Get(out, t);
                s.GetH(outH, &h);
                ExpectPt(outH, out[0], out[1], out[2], 1e-5f, "GetH");
            }
        }
    }
    // Destroy keeps the flags and empties the points; the spline can be refilled.
    s.smooth = 0.5f;
    s.Destroy();
    EXPECT_TRUE(s.closed);
    EXPECT_EQ(s.smooth, 0.5f);
    EXPECT_EQ(s.points.count, 0);
    // The segments go together with the points. Refilling builds new ones, four for the square.
    EXPECT_EQ(s.beziers, nullptr);
    Fill(s, kSquare);
    EXPECT_EQ(s.bezierCnt, 4);
}

}  // namespace

namespace {

// The active segment taken as numbers evaluates bit for bit as GetH, in every mode.
TEST(BezierSpline, ActiveSegmentEvaluatesExactlyAsGetH)
{
    const std::vector<std::vector<P3>> shapes = {
        {},
        {{4, 5, 6}},
        {{1, 2, 3}, {5, 2, -1}},
        {{1, 1, 1}, {1, 1, 1}},
        {{0, 0, 0}, {1, 0.3f, 0}, {1, 1, 0.7f}, {0, 1, 0}, {0.2f, 0.1f, 1}},
        {{0, 0, 0}, {2, 2, 2}, {2, 2, 2}, {7, 0, 1}},
    };
    FXBezierPhaseH h;
    for (size_t sh = 0; sh < shapes.size(); sh++)
        for (int mode = 0; mode < 8; mode++) {
            FXBezierSpline s;
            s.linear = mode & 1;
            s.useGet1 = mode & 4;
            Fill(s, shapes[sh], mode & 2);
            int n = s.GetCnt();
            // Starts at -1 to include the index that stands for the last point. Without points the
            // loop still runs for -1 and 0, so the empty spline is covered too.
            for (int a = -1; a < (n > 0 ? n : 1); a++) {
                // The last point is followed by point 0, which is the closing segment.
                s.SetActPoints(a, a + 1 >= n ? 0 : a + 1);
                FXBezierActive act;
                // Taken again after each SetActPoints, because act describes the segment that was
                // active at the time of the call.
                s.GetActive(&act);
                // 1.4 lies past the segment's end, where both ways must still extend the curve
                // identically.
                for (float t : {0.0f, 0.13f, 0.5f, 0.87f, 1.0f, 1.4f}) {
                    h.Prepare(t);
                    // The results are compared with ==, without a tolerance, so Eval has to give
                    // the very floats GetH gives; a different order of operations could already
                    // differ in the last bit.
                    float want[3], got[3];
                    s.GetH(want, &h);
                    act.Eval(got, &h);
                    for (int c = 0; c < 3; c++)
                        ASSERT_EQ(got[c], want[c])
                            << "shape " << sh << " mode " << mode << " seg " << a << " t " << t;
                }
            }
        }
}

}  // namespace
