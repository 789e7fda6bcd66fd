// Frame animations: lifecycle, whole-animation editing, the vertex-sharing test of the
// packed storage, and frame-by-frame playback.
#include "geom/anim.h"

#include <string>

#include "geom/mesh.h"

// The duration of a frame without a time of its own (a time of 0 or less), and of the
// current frame of an animation without frames, whose times can't be looked up.
static const double kDefaultFrameDuration = 0.5;

// Owns a list of models as frames and plays them against the caller's clock. StartAnim or
// ContinueAnim sets the time base, then each OnRender steps by at most one frame, looks up the new
// frame's duration and draws either the morphed model or the frame itself. The frame index, its
// start time and its duration belong together, so whoever changes the index has to recompute the
// duration. Times and names sit in lists parallel to the frames and may be shorter than them. The
// editing functions pass over empty frame slots.
FXAnim::FXAnim()
    : auxValue(0.0f),
      playing(true),
      backward(false),
      loop(true),
      pingPong(false),
      frameStart(0.0),
      frame(0),
      frameDuration(kDefaultFrameDuration),
      frameDirty(false),
      interpolate(false),
      linearSegments(false),
      segmentReversed(false),
      splineSmooth(1.0f),
      lastPhase(0.0f),
      splineBlock(nullptr),
      activeSegs(nullptr)
{
}

FXAnim::~FXAnim()
{
    Destroy();
}

void FXAnim::Destroy()
{
    playing = true;
    backward = false;
    segmentReversed = false;
    loop = true;
    pingPong = false;
    frameStart = 0.0;
    frame = 0;
    frameNames.DestroyBuf();
    frameTimes.DestroyBuf();
    // The array holds untyped pointers, so the cast is needed for the model's destructor to run.
    for (int i = 0; i < frames.count; i++) delete static_cast<FXModel*>(frames.items[i]);
    frames.DestroyBuf();
    timing.Destroy();
    UpdateInterpolation(false, true);
}

// Gives null for an index out of range as well as for an empty slot, so callers test the result.
FXModel* FXAnim::GetFrame(int i) const
{
    if (i < 0 || i >= frames.count) return nullptr;
    return static_cast<FXModel*>(frames.items[i]);
}

void FXAnim::Compile(FXPackage* pck)
{
    for (int i = 0; i < frames.count; i++)
        if (FXModel* m = GetFrame(i)) m->Compile(pck);
}

// ---- editing the frames -------------------------------------------------------------------------

// The extents of frame ref applied to every frame with op; how = 1 doubles the x range first.
template <class Op>
static void localUnitizeAll(FXAnim* a, int ref, bool halfHoriz, Op op)
{
    FXModel* r = a->GetFrame(ref);
    if (!r) return;
    float box[6] = {0, 0, 0, 0, 0, 0};
    // The box is measured once, before op changes the reference frame, and is then used for all
    // frames, so they keep their sizes and positions relative to each other.
    r->FindMaxims(box);
    // The lower end stays put: an x range of 2..5 becomes 2..8.
    if (halfHoriz) box[1] = box[0] + 2.0f * (box[1] - box[0]);
    for (int i = 0; i < a->frames.count; i++)
        if (FXModel* m = a->GetFrame(i)) op(m, box);
}

void FXAnim::Unitize(int ref)
{
    localUnitizeAll(this, ref, false, [](FXModel* m, float* box) { m->UnitizeMaxims(box); });
}

void FXAnim::UnitizeStretch(int ref)
{
    localUnitizeAll(this, ref, false, [](FXModel* m, float* box) { m->UnitizeMaximsStretch(box); });
}

void FXAnim::UnitizeStretch1(int ref)
{
    localUnitizeAll(this, ref, false, [](FXModel* m, float* box) { m->UnitizeMaximsStretch1(box); });
}

void FXAnim::UnitizeStretch1HalfHoriz(int ref)
{
    localUnitizeAll(this, ref, true, [](FXModel* m, float* box) { m->UnitizeMaximsStretch1(box); });
}

void FXAnim::FlipHoriz()
{
    for (int i = 0; i < frames.count; i++)
        if (FXModel* m = GetFrame(i)) m->FlipHoriz();
}

// A value of -1 for which means all frames; another index outside the list changes nothing.
void FXAnim::Normalize(int which, bool flag)
{
    for (int i = 0; i < frames.count; i++)
        if (which == -1 || which == i)
            if (FXModel* m = GetFrame(i)) m->Normalize(flag);
}

void FXAnim::ComputeFrontTexCoords(int ref, int which)
{
    FXModel* r = GetFrame(ref);
    if (!r) return;
    // The reference frame is computed first because the other frames copy its coordinates instead
    // of projecting their own shapes, which keeps the texture from sliding as the frames play.
    r->ComputeFrontTexCoords(which);
    for (int i = 0; i < frames.count; i++) {
        FXModel* m = GetFrame(i);
        if (m && m != r) m->CopyTexCoords(which, r);
    }
}

void FXAnim::ResizeTextCoords()
{
    for (int i = 0; i < frames.count; i++)
        if (FXModel* m = GetFrame(i)) m->ResizeTextCoords();
}

void FXAnim::ResizeTextCoords1()
{
    for (int i = 0; i < frames.count; i++)
        if (FXModel* m = GetFrame(i)) m->ResizeTextCoords1();
}

// An index out of range stands for the last frame. The target counts positions after the removal:
// moving frame 0 of A B C D to 2 gives B C A D.
void FXAnim::MoveFrame(int to, int from)
{
    int n = frames.count;
    if (n < 1) return;
    if (to < 0 || to >= n) to = n - 1;
    if (from < 0 || from >= n) from = n - 1;
    if (to == from) return;
    void* model = frames.items[from];
    frames.RemovePos(from);
    frames.Insert(to, model);
    // Times and names move along only when their list reaches both positions.
    if (from < frameTimes.count && to < frameTimes.count) {
        int t = frameTimes.GetInt(from);
        frameTimes.RemovePos(from);
        frameTimes.Insert(to, nullptr);
        frameTimes.SetInt(to, t);
    }
    if (from < frameNames.count && to < frameNames.count) {
        // The text is copied before its slot is removed, and a null name becomes an empty one.
        std::string name = frameNames.items[from] ? frameNames.items[from] : "";
        frameNames.RemovePos(from);
        frameNames.Insert(to, name.c_str());
    }
}

// ---- vertex sharing for the packed storage --------------------------------------------------------

static const tagFXVertex* localVertex(FXModel* m, int mesh, int vertex)
{
    if (!m) return nullptr;
    FXMesh* me = m->EnumMeshes(mesh);
    if (!me || !me->vertices || vertex < 0 || vertex >= me->vertexCount) return nullptr;
    return &me->vertices[vertex];
}

// Position, normal, texture coordinate and the red channel: the first nine floats.
bool FXAnim::TestRedirect(int meshA, int vertexA, int meshB, int vertexB)
{
    // A shared vertex stands for both in the whole animation, so one differing frame, or one where
    // either vertex is missing, rules sharing out. With no frames the answer is true.
    for (int f = 0; f < frames.count; f++) {
        FXModel* m = GetFrame(f);
        const tagFXVertex* a = localVertex(m, meshA, vertexA);
        const tagFXVertex* b = localVertex(m, meshB, vertexB);
        if (!a || !b) return false;
        // The loop runs on past pos into the fields after it (3 + 3 + 2 + 1 floats), so it depends
        // on the field order of tagFXVertex.
        const float* fa = a->pos;
        const float* fb = b->pos;
        for (int k = 0; k < 9; k++)
            if (!(fa[k] == fb[k])) return false;
    }
    return true;
}

// ---- playback -----------------------------------------------------------------------------------

void FXAnim::StartAnim(double time)
{
    frameStart = time;
    frame = 0;
    lastPhase = 0.0f;
    // Has to follow the reset of frame, which selects the duration.
    ComputeFrameDuration();
    // Forces the morph to be rebuilt even if frame 0 was already the current one.
    frameDirty = true;
    playing = true;
}

void FXAnim::ContinueAnim(double time)
{
    // The current frame is kept but gets its full duration again.
    frameStart = time;
    ComputeFrameDuration();
    playing = true;
}

void FXAnim::ComputeFrameDuration()
{
    int n = frames.count < frameTimes.count ? frames.count : frameTimes.count;
    frameDuration = kDefaultFrameDuration;
    if (n < 1) return;
    // Frames past the end of the time list use its last entry: with times 100 and 200, frame 4
    // lasts 0.2 s.
    int i = frame < 0 ? 0 : (frame > n - 1 ? n - 1 : frame);
    int ms = frameTimes.GetInt(i);
    if (ms > 0) frameDuration = ms / 1000.0;
}

void FXAnim::OnRender(PEnv* env, double time)
{
    int n = frames.count;
    if (n == 0) return;
    int old = frame;
    double elapsed = time - frameStart;
    if (elapsed < 0.0) {
        // The clock stepped back (the tick count wrapped): this frame's time starts again now
        // instead of waiting for the clock to come back.
        frameStart = time;
        elapsed = 0.0;
    }
    if (playing && elapsed >= frameDuration) {
        if (!backward) {
            if (++frame >= n) {
                if (loop && !pingPong) {
                    frame = 0;
                } else if (loop) {
                    // The end frame is not shown twice: four frames run 0 1 2 3 2 1 0 1. With one
                    // or two frames this gives 0.
                    frame = n - 2 > 0 ? n - 2 : 0;
                    backward = true;
                } else {
                    frame = n - 1;
                    playing = false;
                }
            }
        } else {
            if (--frame < 0) {
                if (loop && !pingPong) {
                    frame = n - 1;
                } else if (loop) {
                    // With two frames this gives 1, with a single one 0.
                    frame = 1 < n - 1 ? 1 : n - 1;
                    backward = false;
                } else {
                    frame = 0;
                    playing = false;
                }
            }
        }
        // The overshoot is carried as a share of the old duration, so it must be computed before
        // the duration changes. At 0.6 s into a 0.5 s frame it is 0.2, and a following 1 s frame
        // starts 0.2 s in. After more than two durations it stays 0, so a long pause is not caught
        // up.
        float over = 0.0f;
        if (!(elapsed > 2.0 * frameDuration))
            over = static_cast<float>((elapsed - frameDuration) / frameDuration);
        ComputeFrameDuration();
        frameStart = time - over * frameDuration;
    }
    // The index may also be out of range without a step, for instance after the list has shrunk.
    if (frame < 0) frame = 0;
    if (frame > n - 1) frame = n - 1;

    if (interpolate && MorphReady()) {
        // The morph is rebuilt only for a new or marked frame, while its position is updated on
        // every call.
        if (frame != old || frameDirty) {
            UpdateIFrame();
            frameDirty = false;
        }
        UpdateIPos(time);
        iModel.OnRender(env, time);
        return;
    }
    // Without a morph (or when it could not be built): the current frame as it is.
    if (FXModel* m = GetFrame(frame)) m->OnRender(env, time);
}
