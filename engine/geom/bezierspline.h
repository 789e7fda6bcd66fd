// A smooth curve through a list of 3-D points: one bezier segment per pair of neighbours,
// evaluated per segment (key-frame morphs) or over the whole curve by a global phase.
#pragma once
#include "base/arrays.h"
#include "geom/bezier.h"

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
