// Timing graph storage: the record in its file and package forms, key lookup, key and frame
// position editing, and reading the sampled table.
//
// A graph whose maxValue is 0, or with a single frame position (resPoints - 1 = 0), has no
// scale: the evaluation then divides by 1 instead (FrameSpan, ValueDivisor), so such a graph
// gives its raw key values over raw positions; a table value scale resY of 0 reads the same way.
#include "geom/beziergraph.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/fileio.h"
#include "base/trace.h"
#include "package/package.h"

// Both bounds are tested before the cast, because converting a double outside the int range is
// undefined. So 2.9 gives 2, -2.9 gives -2 and 3e9 gives INT_MAX.
int fxTruncSat(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

FXBezierGraph::FXBezierGraph()
    : resPoints(0),
      maxValue(1000),
      flagA(false),
      flagB(false),
      tension(0.3f),
      segSamples(16),
      resY(0),
      ctrl(64),
      curve(128)
{
}

FXBezierGraph::~FXBezierGraph()
{
    Destroy();
}

// Releases the five buffers but leaves the scalars, which lets a failed Load keep the earlier
// resPoints, maxValue and tension.
void FXBezierGraph::Destroy()
{
    keyFrames.DestroyBuf();
    keyValues.DestroyBuf();
    samples.DestroyBuf();
    ctrl.DestroyBuf();
    curve.DestroyBuf();
}

// ---- record ---------------------------------------------------------------------------------

void FXBezierGraph::Save(FILE* f) const
{
    // The field order here is the file format and must match Load step for step. The sample table
    // and resY are not stored, so a loaded graph needs a compute operation before its table can be
    // read.
    fxWriteInt32(f, resPoints);
    fxWriteInt32(f, maxValue);
    keyFrames.Save(f);
    keyValues.Save(f);
    std::fputc(flagA ? 1 : 0, f);
    std::fputc(flagB ? 1 : 0, f);
    int t;
    // The float's bits travel as an int, so the tension comes back exactly as it was.
    std::memcpy(&t, &tension, 4);
    fxWriteInt32(f, t);
    fxWriteInt32(f, segSamples);
}

bool FXBezierGraph::Load(FILE* f)
{
    Destroy();
    // Scalars are read into locals and reach the members only after the last check; a record that
    // breaks off halfway changes none of them.
    int res = 0, maxv = 0, a = 0, b = 0, t = 0, seg = 0;
    const char* what = nullptr;
    // The chain stops at the first failure, so no later field is read from a position that is
    // already wrong.
    if (!fxReadInt32(f, &res) || !fxReadInt32(f, &maxv))
        what = "ends in its header";
    else if (!keyFrames.Load(f))
        what = "has a damaged key position array";
    else if (!keyValues.Load(f))
        what = "has a damaged key value array";
    else if (keyFrames.count != keyValues.count)
        what = "has unequal key position and value counts";
    else if ((a = std::fgetc(f)) == EOF || (b = std::fgetc(f)) == EOF || !fxReadInt32(f, &t) ||
             !fxReadInt32(f, &seg))
        what = "ends before its tension and samples";
    if (what) {
        err("timing graph %s", what);
        Destroy();
        return false;
    }
    resPoints = res;
    maxValue = maxv;
    flagA = a == 1;
    flagB = b == 1;
    std::memcpy(&tension, &t, 4);
    segSamples = seg;
    return true;
}

bool FXBezierGraph::LoadC(FXPackage* pkg, FXPackageData* rec)
{
    Destroy();
    const char* what = nullptr;
    int res = 0, maxv = 0;
    // Eight bytes cover the two header ints; a null record is reported the same way as a short
    // one.
    if (!rec || rec->remaining < 8) {
        what = "ends in its header";
    } else {
        res = rec->ReadInt();
        maxv = rec->ReadInt();
        if (!rec->ReadArrayHeld(&keyFrames))
            what = "has a key position count beyond its bytes";
        else if (!rec->ReadArrayHeld(&keyValues))
            what = "has a key value count beyond its bytes";
        else if (keyFrames.count != keyValues.count)
            what = "has unequal key position and value counts";
        else if (rec->remaining < 10)
            what = "ends before its tension and samples";
    }
    // The reads below have no checks of their own: the test for 10 remaining bytes has already
    // covered both flags, the tension and the sample count.
    if (what) {
        err("timing graph record %s", what);
        Destroy();
        return false;
    }
    resPoints = res;
    maxValue = maxv;
    flagA = rec->ReadBool();
    flagB = rec->ReadBool();
    tension = rec->ReadFloat();
    segSamples = rec->ReadInt();
    return true;
}

// ---- key lookup -------------------------------------------------------------------------------

int FXBezierGraph::FindFrame(int frame) const
{
    int n = KeyCount();
    for (int k = 0; k < n; k++)
        if (keyFrames.GetInt(k) == frame) return k;
    return -1;
}

// On a tie the earlier key wins, because only a strictly smaller distance replaces the best: with
// keys at 10 and 20, frame 15 gives index 0. Without keys the result is -1.
int FXBezierGraph::FindNearest(int frame) const
{
    int n = KeyCount(), best = -1;
    long long bestDist = 0;
    for (int k = 0; k < n; k++) {
        // Widened first, since the difference of two ints may not fit an int.
        long long d = static_cast<long long>(keyFrames.GetInt(k)) - frame;
        if (d < 0) d = -d;
        if (d == 0) return k;
        if (best < 0 || d < bestDist) {
            best = k;
            bestDist = d;
        }
    }
    return best;
}

// Relies on ascending positions, so the first match is also the closest. Keys at 10 and 20 give
// index 1 for frame 15 and -1 for frame 21.
int FXBezierGraph::FindNearestRight(int frame) const
{
    int n = KeyCount();
    for (int k = 0; k < n; k++)
        if (keyFrames.GetInt(k) >= frame) return k;
    return -1;
}

// ---- key editing ------------------------------------------------------------------------------

void FXBezierGraph::InsertFrame(int index)
{
    // Both arrays change together, here and in the other edits, because a key is the pair of
    // entries at one index.
    keyFrames.Insert(index, nullptr);
    keyValues.Insert(index, nullptr);
}

void FXBezierGraph::DeleteFrame(int index)
{
    if (index < 0 || index >= KeyCount()) return;
    keyFrames.RemovePos(index);
    keyValues.RemovePos(index);
}

// Refuses a position that is already taken with -1, which keeps positions unique. Otherwise it
// returns the index of the new key; only its position is set here, the value is up to the caller.
int FXBezierGraph::InsertFramePos(int frame)
{
    if (FindFrame(frame) >= 0) return -1;
    int at = FindNearestRight(frame);
    if (at < 0) at = KeyCount();
    keyFrames.Insert(at, nullptr);
    keyValues.Insert(at, nullptr);
    keyFrames.SetInt(at, frame);
    return at;
}

// dst is the index the key has afterwards: moving 0 to 2 turns a b c d into b c a d. Positions are
// not compared, so keeping them ascending is the caller's task.
void FXBezierGraph::MoveFrame(int dst, int src)
{
    int n = KeyCount();
    if (n < 1) return;
    if (dst < 0 || dst >= n) dst = n - 1;
    if (src < 0 || src >= n) src = n - 1;
    if (dst == src) return;
    int f = keyFrames.GetInt(src), v = keyValues.GetInt(src);
    keyFrames.RemovePos(src);
    keyValues.RemovePos(src);
    keyFrames.Insert(dst, nullptr);
    keyValues.Insert(dst, nullptr);
    keyFrames.SetInt(dst, f);
    keyValues.SetInt(dst, v);
}

// Returns the new index only if the key changed its place in the order; -1 means a refused move or
// a key that kept its index at its new position.
int FXBezierGraph::MoveFramePos(int newFrame, int oldFrame)
{
    int n = KeyCount();
    if (n < 1) return -1;
    int k = FindFrame(oldFrame);
    if (k < 0 || FindFrame(newFrame) >= 0) return -1;
    int r = FindNearestRight(newFrame);
    if (r < 0) r = n;
    // r was found with the moving key still in the list, so a target to its right slips down by
    // one. With keys 10, 20, 30, moving 10 to 25 gives r = 2 and dst = 1.
    int dst = r > k ? r - 1 : r;
    keyFrames.SetInt(k, newFrame);
    if (dst == k) return -1;
    MoveFrame(dst, k);
    return dst;
}

void FXBezierGraph::InsertResolutionPoint(int frame)
{
    int n = KeyCount();
    for (int k = 0; k < n; k++) {
        int f = keyFrames.GetInt(k);
        if (f >= frame && f < INT_MAX) keyFrames.SetInt(k, f + 1);
    }
    if (resPoints < INT_MAX) resPoints++;
}

void FXBezierGraph::DeleteResolutionPoint(int frame)
{
    int k = 0;
    while (k < KeyCount()) {
        int f = keyFrames.GetInt(k);
        if (f >= frame && f > INT_MIN) {
            keyFrames.SetInt(k, f - 1);
            // A key shifted onto its left neighbour is dropped and the neighbour survives:
            // deleting point 5 turns keys 4, 5, 8 into 4, 7. After the removal k already names the
            // next key, hence no increment.
            if (k > 0 && keyFrames.GetInt(k - 1) == f - 1) {
                DeleteFrame(k);
                continue;
            }
        }
        k++;
    }
    if (resPoints > INT_MIN) resPoints--;
}

// ---- the sampled table ------------------------------------------------------------------------

int FXBezierGraph::GetFromSpline(int i) const
{
    int n = samples.count;
    if (n < 1) return 0;
    if (i < 0) i = 0;
    if (i > n - 1) i = n - 1;
    return samples.GetInt(i);
}

// Maps a frame position to a column: with 200 samples and 101 positions, frame 50 reads column
// 100. Frame 100 would give 200, which GetFromSpline clamps to the last column, 199.
float FXBezierGraph::GetFromSpline1(int frame) const
{
    int i = 0;
    if (resPoints >= 2) i = fxTruncSat(static_cast<long long>(samples.count) * frame / (resPoints - 1));
    return static_cast<float>(GetFromSpline(i)) / static_cast<float>(resY != 0 ? resY : 1);
}
