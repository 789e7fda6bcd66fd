// Fuzzes the timing graph record through a package entry and through the file reader, then
// edits and evaluates whatever was accepted.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_package.h"
#include "geom/beziergraph.h"

namespace {

// Runs one input through both loaders of the timing graph, each into a fresh object, and exercises
// what they accept. Positions and values must be equal in number after loading and again after the
// edits. Sampling comes first, since the edits change the graph it is computed from.
void Exercise(FXBezierGraph& g, const uint8_t* data, size_t size)
{
    if (g.keyFrames.count != g.keyValues.count) __builtin_trap();
    // Gives 1 to 1021 samples: a first byte of 2 asks for 9, and empty input for 33.
    int count = size > 0 ? data[0] * 4 + 1 : 33;
    g.ComputeSplineLinear(count, 1000);
    g.ComputeSplineBezier(count, g.maxValue);
    if (g.samples.count != count) __builtin_trap();
    // Starts below the range and can end above it: 33 samples are read at -2, 5, 12, 19, 26 and
    // 33.
    for (int i = -2; i < count + 2; i += 7) (void)g.GetFromSpline1(i);
    (void)g.ComputePointLinear(static_cast<float>(g.resPoints) * 0.5f, 100);
    g.InsertFramePos(g.resPoints / 2);
    g.MoveFramePos(3, g.keyFrames.count > 0 ? g.keyFrames.GetInt(0) : 0);
    g.DeleteResolutionPoint(g.resPoints / 3);
    g.InsertResolutionPoint(1);
    g.MoveFrame(0, -1);
    g.RecomputePoints(2.0f, 0.5f);
    if (g.keyFrames.count != g.keyValues.count) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FXPackage pkg;
    if (fxfuzz::LoadOneEntry(pkg, data, size)) {
        FXPackageData* rec = pkg.GetDataPtr(fxfuzz::kEntry);
        if (!rec) __builtin_trap();
        FXBezierGraph g;
        if (g.LoadC(&pkg, rec)) Exercise(g, data, size);
        if (rec->remaining < 0 || rec->remaining > rec->size) __builtin_trap();
    }
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (f) {
        FXBezierGraph g;
        if (g.Load(f)) Exercise(g, data, size);
        fclose(f);
    }
    return 0;
}
