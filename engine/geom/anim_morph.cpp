// Frame animations, the morph: one position and one normal spline per vertex through its
// values in all frames, the active frame pair, and the per-frame vertex update.
#include <new>

#include "base/trace.h"
#include "geom/anim.h"
#include "geom/mesh.h"

void FXAnim::DropSplines()
{
    // Both lists point into one block, so a morph costs two allocations per vertex (the
    // splines' point arrays) instead of four.
    delete[] splineBlock;
    splineBlock = nullptr;
    delete[] activeSegs;
    activeSegs = nullptr;
    posSplines.DestroyBuf();
    normalSplines.DestroyBuf();
}

bool FXAnim::MorphReady() const
{
    int n = posSplines.count;
    return iModel.meshes.count > 0 && n > 0 && normalSplines.count == n && activeSegs &&
           const_cast<FXModel&>(iModel).GetTotalVertices() == n;
}

// Every frame must have frame 0's meshes with the same vertex counts, mesh by mesh, so that
// vertex k is the same vertex in each of them.
static bool localSameShape(FXModel* a, FXModel* b, int f)
{
    if (!b) {
        err("animation: frame %d is missing; the morph is not built\n", f);
        return false;
    }
    if (a->meshes.count != b->meshes.count || a->GetTotalVertices() != b->GetTotalVertices()) {
        err("animation: frame %d has %d meshes and %d vertices, frame 0 %d and %d; the morph is not built\n",
            f, b->meshes.count, b->GetTotalVertices(), a->meshes.count, a->GetTotalVertices());
        return false;
    }
    for (int m = 0; m < a->meshes.count; m++) {
        FXMesh* ma = a->EnumMeshes(m);
        FXMesh* mb = b->EnumMeshes(m);
        int va = ma ? ma->vertexCount : -1, vb = mb ? mb->vertexCount : -1;
        if (va != vb || (ma && va > 0 && (!ma->vertices || !mb->vertices))) {
            err("animation: frame %d mesh %d has %d vertices, frame 0 %d; the morph is not built\n", f, m, vb,
                va);
            return false;
        }
    }
    return true;
}

// When the frames do not share frame 0's structure, interpolate stays set but no splines
// exist: MorphReady() is false and OnRender draws the plain frames instead.
void FXAnim::UpdateInterpolation(bool on, bool second)
{
    interpolate = on;
    iModel.Destroy();
    DropSplines();
    FXModel* first = GetFrame(0);
    int nf = frames.count;
    if (!on || nf < 1 || !first) return;
    iModel.Copy(first);
    int total = first->GetTotalVertices();
    for (int f = 1; f < nf; f++)
        if (!localSameShape(first, GetFrame(f), f)) return;
    if (total < 1) return;
    splineBlock = new (std::nothrow) FXBezierSpline[2 * static_cast<size_t>(total)];
    activeSegs = new (std::nothrow) FXBezierActive[2 * static_cast<size_t>(total)];
    if (!splineBlock || !activeSegs) {
        DropSplines();
        err("animation: no memory for the splines of %d vertices\n", total);
        return;
    }
    posSplines.Realloc(total);
    normalSplines.Realloc(total);
    if (posSplines.capacity < total || normalSplines.capacity < total) {
        err("animation: no memory for the spline lists of %d vertices\n", total);
        DropSplines();
        return;
    }
    int k = 0;
    for (int m = 0; m < first->meshes.count; m++) {
        FXMesh* mesh = first->EnumMeshes(m);
        if (!mesh) continue;
        for (int i = 0; i < mesh->vertexCount; i++, k++) {
            FXBezierSpline* ps = &splineBlock[2 * static_cast<size_t>(k)];
            FXBezierSpline* ns = ps + 1;
            ps->smooth = splineSmooth;
            ns->smooth = splineSmooth;
            ps->points.Realloc(3 * nf);
            ns->points.Realloc(3 * nf);
            for (int f = 0; f < nf; f++) {
                const tagFXVertex& v = GetFrame(f)->EnumMeshes(m)->vertices[i];
                for (int c = 0; c < 3; c++) {
                    ps->points.Push(v.pos[c]);
                    ns->points.Push(v.norm[c]);
                }
            }
            ps->Precompute();
            ps->PrecomputePhasesLinear();
            ns->Precompute();
            ns->PrecomputePhasesLinear();
            posSplines.Push(ps);
            normalSplines.Push(ns);
        }
    }
    TakeActive();
    UpdateIFrame();
}

void FXAnim::SetSegment(int a, int b)
{
    for (int k = 0; k < posSplines.count && k < normalSplines.count; k++) {
        FXBezierSpline* s[2] = {static_cast<FXBezierSpline*>(posSplines.items[k]),
                                static_cast<FXBezierSpline*>(normalSplines.items[k])};
        for (FXBezierSpline* sp : s) {
            sp->closed = !pingPong;
            sp->linear = linearSegments;
            sp->SetActPoints(a, b);
        }
    }
    TakeActive();
}

// The morph evaluates the splines' active segments as they were taken here: a spline changed
// directly reaches the morph with the next segment selection (UpdateIFrame, SetActFrames).
void FXAnim::TakeActive()
{
    if (!activeSegs) return;
    int n = posSplines.count < normalSplines.count ? posSplines.count : normalSplines.count;
    for (int k = 0; k < n; k++) {
        static_cast<FXBezierSpline*>(posSplines.items[k])->GetActive(&activeSegs[2 * static_cast<size_t>(k)]);
        static_cast<FXBezierSpline*>(normalSplines.items[k])
            ->GetActive(&activeSegs[2 * static_cast<size_t>(k) + 1]);
    }
}

void FXAnim::UpdateIFrame()
{
    int n = frames.count;
    if (n == 0 || !MorphReady()) return;
    segmentReversed = backward;
    int a, b;
    if (!backward) {
        a = frame;
        b = frame + 1;
        if (b >= n) b = !loop ? frame : (pingPong ? (n - 2 > 0 ? n - 2 : 0) : 0);
    } else {
        a = frame - 1;
        b = frame;
        if (a < 0) a = !loop ? frame : (!pingPong ? n - 1 : (n - 1 < 1 ? n - 1 : 1));
    }
    if (a > b && !(a == n - 1 && b == 0)) {
        int t = a;
        a = b;
        b = t;
        segmentReversed = !segmentReversed;
    }
    if (a != b)
        SetSegment(a, b);
    else
        playing = false;
}

void FXAnim::EvaluateMorph(float t)
{
    FXBezierPhaseH h;
    h.Prepare(t);
    int k = 0, n = posSplines.count;
    const FXBezierActive* seg = activeSegs;
    for (int m = 0; m < iModel.meshes.count; m++) {
        FXMesh* mesh = iModel.EnumMeshes(m);
        if (!mesh || !mesh->vertices) continue;
        int cnt = mesh->vertexCount < n - k ? mesh->vertexCount : n - k;
        tagFXVertex* v = mesh->vertices;
        for (int i = 0; i < cnt; i++, k++) {
            seg[2 * static_cast<size_t>(k)].Eval(v[i].pos, &h);
            seg[2 * static_cast<size_t>(k) + 1].Eval(v[i].norm, &h);
        }
    }
}

void FXAnim::UpdateIPos(double time)
{
    if (!MorphReady()) return;
    float t = playing ? static_cast<float>((time - frameStart) / frameDuration) : lastPhase;
    lastPhase = t;
    if (segmentReversed) t = 1.0f - t;
    EvaluateMorph(t);
}

void FXAnim::SetActFrames(int a, int b)
{
    int n = frames.count;
    if (n < 1) return;
    frame = a;
    if (!MorphReady()) return;
    segmentReversed = false;
    if (a > b && !(a == n - 1 && b == 0)) {
        int t = a;
        a = b;
        b = t;
        segmentReversed = true;
    }
    SetSegment(a, b);
}

void FXAnim::SetActPhase(float t)
{
    if (!MorphReady()) return;
    lastPhase = t;
    if (segmentReversed) t = 1.0f - t;
    EvaluateMorph(t);
}
