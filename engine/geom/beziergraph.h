// An editable timing curve: integer keys over a row of frame positions, joined straight or
// smoothly, rasterised into a table of integer samples; with its record.
#pragma once
#include <cstdio>

#include "base/arrays.h"

class FXPackage;
class FXPackageData;

struct Point2D {
    float x, y;
};

class FXBezierGraph {
public:
    int resPoints;      // frame positions 0 .. resPoints - 1
    int maxValue;       // key value that stands for full scale
    FXArray keyFrames;  // int, strictly ascending
    FXArray keyValues;  // int, parallel to keyFrames
    bool flagA;
    bool flagB;
    float tension;
    int segSamples;
    int resY;            // value scale of samples, set by the compute operations
    FXArray samples;     // int
    FXFloatArray ctrl;   // prepared bezier points, x and y alternating
    FXFloatArray curve;  // polyline of the segment being rasterised

    FXBezierGraph();
    ~FXBezierGraph();
    FXBezierGraph(const FXBezierGraph&) = delete;
    FXBezierGraph& operator=(const FXBezierGraph&) = delete;

    void Destroy();
    void Save(FILE* f) const;
    // False (keys emptied, scalars kept, an err line) on a damaged record.
    bool Load(FILE* f);
    bool LoadC(FXPackage* pkg, FXPackageData* rec);

    int FindFrame(int frame) const;
    int FindNearest(int frame) const;
    int FindNearestRight(int frame) const;

    void InsertFrame(int index);
    void DeleteFrame(int index);
    int InsertFramePos(int frame);
    void MoveFrame(int dst, int src);
    int MoveFramePos(int newFrame, int oldFrame);
    void InsertResolutionPoint(int frame);
    void DeleteResolutionPoint(int frame);

    int ComputePointLinear(float x, int scale) const;
    void ComputeSplineLinear(int count, int scale);
    void ComputeSplineBezier(int count, int scale);
    int GetSplineResX() const { return samples.count; }
    int GetFromSpline(int i) const;
    float GetFromSpline1(int frame) const;
    void PreparePoints(float sx, float sy);
    void RenderBezier(float sx, float sy);
    void RecomputePoints(float sx, float sy);
    void SetSplinePt(int x, int y);
    void SetSplineLn(int x1, int y1, int x2, int y2);

    int KeyCount() const { return keyFrames.count < keyValues.count ? keyFrames.count : keyValues.count; }
    // The divisors of the evaluation; a zero divisor counts as 1 (see beziergraph.cpp).
    long long FrameSpan() const
    {
        long long s = static_cast<long long>(resPoints) - 1;
        return s != 0 ? s : 1;
    }
    int ValueDivisor() const { return maxValue != 0 ? maxValue : 1; }
};

// v truncated toward zero, saturated to the int range; a NaN gives 0.
int fxTruncSat(double v);
