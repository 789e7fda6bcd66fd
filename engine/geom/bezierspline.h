// A smooth curve through a list of 3-D points: one bezier segment per pair of neighbours,
// evaluated per segment (key-frame morphs) or over the whole curve by a global phase.
#pragma once
#include "base/arrays.h"
#include "geom/bezier.h"

// The active segment of a spline as plain numbers, for callers that evaluate many splines on
// one segment and phase (the animation's morph): Eval gives exactly what GetH of the spline
// gives until the spline's segment or points change.
struct FXBezierActive {
    enum { kConstant = 0, kLine = 1, kQuadratic = 3, kCubic = 4 };
    int kind;
    float a[12];  // constant: the point; line: start, delta; quadratic: P0, P1, P2; cubic: coef, P0

    void Eval(float* out, const FXBezierPhaseH* h) const
    {
        switch (kind) {
            case kLine:
                for (int c = 0; c < 3; c++) out[c] = a[3 + c] * h->t + a[c];
                break;
            case kQuadratic:
                for (int c = 0; c < 3; c++) out[c] = a[c] * h->u2 + a[3 + c] * h->tu2 + a[6 + c] * h->t2;
                break;
            case kCubic:
                for (int c = 0; c < 3; c++)
                    out[c] = a[3 * c] * h->t3 + a[3 * c + 1] * h->t2 + a[3 * c + 2] * h->t + a[9 + c];
                break;
            default:
                out[0] = a[0];
                out[1] = a[1];
                out[2] = a[2];
                break;
        }
    }
};

class FXBezierSpline {
public:
    bool closed;
    float smooth;
    FXFloatArray points;      // x, y, z per point; filled by the owner
    FXFloatArray ctrlPoints;  // per point: its before and its after control point
    FXBezier3 ends[2];        // first and last segment of an open spline
    FXBezier4* beziers;       // owned; segment i runs from point i to point i + 1 (wrapping)
    int bezierCnt;
    bool constant;
    const float* actFrom;
    const float* actTo;
    float actDelta[3];
    const FXBezier3* act3;
    const FXBezier4* act4;
    int actKind;  // 0 none, 2 two-point line, 3 quadratic, 4 cubic
    float delta2[3];
    FXFloatArray phases;
    int actSeg;
    float length;
    float meanSeg;
    bool useGet1;
    bool linear;

    FXBezierSpline();
    ~FXBezierSpline();
    FXBezierSpline(const FXBezierSpline&) = delete;
    FXBezierSpline& operator=(const FXBezierSpline&) = delete;

    void Destroy();
    void Precompute();
    void PrecomputeCtrlPoints();
    void PrecomputeBeziers();
    void DestroyBeziers();
    void ReallocBeziers(int n);

    void SetActPoints(int from, int to);
    void Get(float* out, float t);
    void GetH(float* out, const FXBezierPhaseH* h);
    int GetCnt() const { return points.count / 3; }
    void GetActive(FXBezierActive* out) const;  // the active segment as GetH evaluates it

    void PrecomputePhasesLinear();
    void PrecomputePhasesLenght();
    void GetAll(float* out, float t);
    float GetAllPos(float t);
    int TestPhase(int a, int b, float t) const;

private:
    const float* Pt(int i) const { return points.items + 3 * i; }
    float PhaseAt(int i) const;
    int FindSegment(float t, float* local);
};
