// Animation playback: frame order and carry-over, the morph through the vertex splines,
// frame editing, and the whole-animation operations the scene uses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim_testutil.h"
#include "geom/anim.h"
#include "testutil.h"

namespace {

// F frames of one triangle; corner i of frame f sits at x = f + i.
void Triangles(FXAnim& a, int frames, int ms = 100)
{
    a.Destroy();
    for (int f = 0; f < frames; f++) {
        FXModel* model = new FXModel();
        FXMesh* m = new FXMesh();
        m->Realloc(3, 3);
        for (int i = 0; i < 3; i++) {
            memset(&m->vertices[i], 0, sizeof(tagFXVertex));
            m->vertices[i].pos[0] = static_cast<float>(f + i);
            m->vertices[i].pos[1] = static_cast<float>(f * f);
            m->vertices[i].norm[2] = 1.0f;
            m->indices[i] = i;
        }
        m->vertexCount = m->indexCount = 3;
        model->meshes.Push(m);
        a.frames.Push(model);
        a.frameNames.Push(("f" + std::to_string(f)).c_str());
        a.frameTimes.PushInt(ms);
    }
}

// The frames shown by successive calls one frame duration apart.
std::vector<int> Sequence(FXAnim& a, int calls)
{
    std::vector<int> r;
    a.StartAnim(10.0);
    double t = 10.0;
    for (int i = 0; i < calls; i++) {
        a.OnRender(nullptr, t);
        r.push_back(a.frame);
        t += a.frameDuration * 1.01;  // a little late, so rounding never holds a frame back
    }
    return r;
}

TEST(AnimPlay, FrameOrderForEachLoopMode)
{
    FXAnim a;
    Triangles(a, 4);
    struct {
        bool loop, pingPong;
        std::vector<int> want;
        bool playingAfter;
    } cases[] = {
        {true, true, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3}, true},
        {true, false, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}, true},
        {false, false, {0, 1, 2, 3, 3, 3, 3, 3, 3, 3}, false},
        {false, true, {0, 1, 2, 3, 3, 3, 3, 3, 3, 3}, false},
    };
    for (auto& c : cases) {
        a.loop = c.loop;
        a.pingPong = c.pingPong;
        a.backward = false;
        EXPECT_EQ(Sequence(a, 10), c.want) << c.loop << c.pingPong;
        EXPECT_EQ(a.playing, c.playingAfter) << c.loop << c.pingPong;
    }
    // Backward with loop only wraps to the last frame.
    a.loop = true;
    a.pingPong = false;
    a.backward = true;
    EXPECT_EQ(Sequence(a, 6), (std::vector<int>{0, 3, 2, 1, 0, 3}));
    // One frame, ping-pong: stays on it and keeps playing.
    FXAnim one;
    Triangles(one, 1);
    one.pingPong = true;
    EXPECT_EQ(Sequence(one, 4), (std::vector<int>{0, 0, 0, 0}));
}

TEST(AnimPlay, FrameTimesAndCarryOver)
{
    FXAnim a;
    Triangles(a, 3);
    a.frameTimes.SetInt(0, 0);
    a.frameTimes.SetInt(1, -7);
    a.frameTimes.SetInt(2, 250);
    a.StartAnim(0.0);
    EXPECT_DOUBLE_EQ(a.frameDuration, 0.5);
    a.frame = 1;
    a.ComputeFrameDuration();
    EXPECT_DOUBLE_EQ(a.frameDuration, 0.5);
    a.frame = 2;
    a.ComputeFrameDuration();
    EXPECT_DOUBLE_EQ(a.frameDuration, 0.25);
    a.frame = 99;  // clamped to the last frame
    a.ComputeFrameDuration();
    EXPECT_DOUBLE_EQ(a.frameDuration, 0.25);

    // 0.3 of a frame late: the next frame starts 0.3 of its own duration in.
    a.frameTimes.SetInt(0, 200);
    a.frameTimes.SetInt(1, 1000);
    a.StartAnim(5.0);
    a.OnRender(nullptr, 5.0 + 0.2 * 1.3);
    EXPECT_EQ(a.frame, 1);
    EXPECT_NEAR(a.frameStart, 5.26 - 0.3 * 1.0, 1e-6);
    // More than two durations late: the frame starts now.
    a.OnRender(nullptr, a.frameStart + 2.5);
    EXPECT_EQ(a.frame, 2);
    EXPECT_NEAR(a.frameStart, 5.26 - 0.3 + 2.5, 1e-6);
    // Early calls do not advance; ContinueAnim keeps the frame.
    a.OnRender(nullptr, a.frameStart + 0.1);
    EXPECT_EQ(a.frame, 2);
    a.ContinueAnim(100.0);
    EXPECT_EQ(a.frame, 2);
    EXPECT_EQ(a.frameStart, 100.0);

    // Without frames nothing is looked up: the default duration.
    FXAnim none;
    none.StartAnim(3.0);
    EXPECT_DOUBLE_EQ(none.frameDuration, 0.5);
    none.ContinueAnim(4.0);
    none.OnRender(nullptr, 9.0);
    EXPECT_EQ(none.frame, 0);
    // Fewer times than frames: the missing ones play the default.
    Triangles(a, 3);
    a.frameTimes.RemoveAll();
    a.frame = 2;
    a.ComputeFrameDuration();
    EXPECT_DOUBLE_EQ(a.frameDuration, 0.5);
}

float X0(FXAnim& a)
{
    return a.iModel.EnumMeshes(0)->vertices[0].pos[0];
}

TEST(AnimPlay, MorphFollowsTheSplinesBetweenTheActiveFrames)
{
    FXAnim a;
    Triangles(a, 4);
    a.linearSegments = true;
    a.UpdateInterpolation(true, true);
    ASSERT_TRUE(a.MorphReady());
    ASSERT_EQ(a.posSplines.count, 3);
    a.SetActFrames(1, 2);
    a.SetActPhase(0.25f);
    EXPECT_FLOAT_EQ(X0(a), 1.25f);
    EXPECT_FLOAT_EQ(a.iModel.EnumMeshes(0)->vertices[2].pos[0], 3.25f);
    EXPECT_FLOAT_EQ(a.iModel.EnumMeshes(0)->vertices[0].pos[1], 1.0f + 3.0f * 0.25f);
    EXPECT_FLOAT_EQ(a.iModel.EnumMeshes(0)->vertices[0].norm[2], 1.0f);
    // Reversed pair: walked from the lower index, the phase runs backwards.
    a.SetActFrames(2, 1);
    EXPECT_TRUE(a.segmentReversed);
    a.SetActPhase(0.25f);
    EXPECT_FLOAT_EQ(X0(a), 1.75f);

    // Smooth segments pass through the key frames and bend between them (y = f * f).
    a.linearSegments = false;
    a.SetActFrames(1, 2);
    a.SetActPhase(0.0f);
    EXPECT_NEAR(a.iModel.EnumMeshes(0)->vertices[0].pos[1], 1.0f, 1e-5f);
    a.SetActPhase(1.0f);
    EXPECT_NEAR(a.iModel.EnumMeshes(0)->vertices[0].pos[1], 4.0f, 1e-5f);
    a.SetActPhase(0.5f);
    float mid = a.iModel.EnumMeshes(0)->vertices[0].pos[1];
    EXPECT_GT(mid, 1.0f);
    EXPECT_LT(mid, 4.0f);
    EXPECT_NE(mid, 2.5f);

    // Playing: at half of frame 0's duration the morph is half way to frame 1.
    a.linearSegments = true;
    a.loop = true;
    a.StartAnim(1.0);
    a.OnRender(nullptr, 1.05);
    EXPECT_NEAR(X0(a), 0.5f, 1e-5f);
    a.OnRender(nullptr, 1.125);  // frame 1, a quarter in
    EXPECT_EQ(a.frame, 1);
    EXPECT_NEAR(X0(a), 1.25f, 1e-4f);
}

TEST(AnimPlay, NonLoopingMorphStopsWhenTheLastFrameBecomesCurrent)
{
    FXAnim a;
    Triangles(a, 3);
    a.loop = false;
    a.linearSegments = true;
    a.UpdateInterpolation(true, true);
    a.StartAnim(0.0);
    a.OnRender(nullptr, 0.05);
    a.OnRender(nullptr, 0.1);
    EXPECT_EQ(a.frame, 1);
    EXPECT_TRUE(a.playing);
    a.OnRender(nullptr, 0.19);
    EXPECT_TRUE(a.playing);
    a.OnRender(nullptr, 0.2);
    EXPECT_EQ(a.frame, 2);
    EXPECT_FALSE(a.playing);  // in this call, not one duration later
    float rest = X0(a);
    EXPECT_NEAR(rest, 1.9f, 1e-4f);  // the last segment at its last computed phase
    a.OnRender(nullptr, 5.0);
    EXPECT_FLOAT_EQ(X0(a), rest);

    // Without interpolation the last frame stays current one duration before stopping.
    FXAnim b;
    Triangles(b, 3);
    b.loop = false;
    b.StartAnim(0.0);
    b.OnRender(nullptr, 0.1);
    b.OnRender(nullptr, 0.2);
    EXPECT_EQ(b.frame, 2);
    EXPECT_TRUE(b.playing);
    b.OnRender(nullptr, 0.31);
    EXPECT_FALSE(b.playing);
}

TEST(AnimPlay, FramesThatDoNotMatchFrameZeroGetNoSplines)
{
    FXAnim a;
    Triangles(a, 3);
    FXMesh* m = a.GetFrame(2)->EnumMeshes(0);
    m->vertexCount = 2;  // one vertex short
    m->indexCount = 0;
    a.UpdateInterpolation(true, true);
    EXPECT_TRUE(a.interpolate);
    EXPECT_EQ(a.posSplines.count, 0);
    EXPECT_FALSE(a.MorphReady());
    // Nothing updates from the missing splines; playback runs on the plain frames.
    a.StartAnim(0.0);
    a.SetActFrames(0, 1);
    a.SetActPhase(0.5f);
    a.OnRender(nullptr, 0.1);
    a.OnRender(nullptr, 0.2);
    EXPECT_EQ(a.frame, 2);
    EXPECT_FLOAT_EQ(X0(a), 0.0f);  // the copy of frame 0, untouched

    // A missing frame stops the build the same way; so does a frame without meshes.
    FXAnim b;
    Triangles(b, 2);
    delete b.GetFrame(1);
    b.frames.items[1] = nullptr;
    b.UpdateInterpolation(true, true);
    EXPECT_FALSE(b.MorphReady());
    FXAnim c;
    c.UpdateInterpolation(true, true);
    EXPECT_FALSE(c.MorphReady());
    c.OnRender(nullptr, 1.0);
}

TEST(AnimPlay, MoveFrameTakesModelNameAndTimeAlong)
{
    FXAnim a;
    Triangles(a, 3);
    FXModel* A = a.GetFrame(0);
    FXModel* B = a.GetFrame(1);
    FXModel* C = a.GetFrame(2);
    a.frameTimes.SetInt(2, 333);
    a.MoveFrame(0, 2);
    EXPECT_EQ(a.GetFrame(0), C);
    EXPECT_EQ(a.GetFrame(1), A);
    EXPECT_EQ(a.GetFrame(2), B);
    EXPECT_STREQ(a.frameNames.items[0], "f2");
    EXPECT_STREQ(a.frameNames.items[2], "f1");
    EXPECT_EQ(a.frameTimes.GetInt(0), 333);
    a.MoveFrame(2, 0);  // back: A, B, C
    EXPECT_EQ(a.GetFrame(0), A);
    EXPECT_EQ(a.GetFrame(2), C);
    a.MoveFrame(0, 2);
    a.MoveFrame(2, 0);
    a.MoveFrame(2, 0);  // A, B, C -> B, C, A
    EXPECT_EQ(a.GetFrame(0), B);
    EXPECT_EQ(a.GetFrame(1), C);
    EXPECT_EQ(a.GetFrame(2), A);
    EXPECT_STREQ(a.frameNames.items[2], "f0");
    a.MoveFrame(7, 7);  // both out of range: the last frame onto itself
    EXPECT_EQ(a.GetFrame(2), A);
}

TEST(AnimPlay, WholeAnimationOperationsTreatEveryFrameAlike)
{
    FXAnim a;
    fxtest::MakeGridAnim(a, 3, 6, false);
    int last = a.frames.count - 1;
    float box[6] = {0, 0, 0, 0, 0, 0};
    a.GetFrame(last)->FindMaxims(box);
    float before0 = a.GetFrame(0)->EnumMeshes(1)->vertices[0].pos[0];
    a.UnitizeStretch1(last);
    float after[6] = {0, 0, 0, 0, 0, 0};
    a.GetFrame(last)->FindMaxims(after);
    // Every frame moved and scaled by the same amounts: equal points stay equal.
    float b0 = a.GetFrame(0)->EnumMeshes(1)->vertices[0].pos[0];
    float bl = a.GetFrame(last)->EnumMeshes(1)->vertices[0].pos[0];
    EXPECT_FLOAT_EQ(b0, bl);
    EXPECT_NE(b0, before0);
    EXPECT_NE(after[1], box[1]);

    a.Normalize(-1, false);
    for (int f = 0; f <= last; f++) {
        const float* n = a.GetFrame(f)->EnumMeshes(0)->vertices[28].norm;  // grid point (1, 1)
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f) << f;
    }
    a.ComputeFrontTexCoords(last, -1);
    for (int f = 0; f < last; f++)
        for (int m = 0; m < 2; m++) {
            FXMesh* x = a.GetFrame(f)->EnumMeshes(m);
            FXMesh* r = a.GetFrame(last)->EnumMeshes(m);
            for (int i = 0; i < x->vertexCount; i++) {
                ASSERT_EQ(x->vertices[i].uv[0], r->vertices[i].uv[0]) << f << " " << m << " " << i;
                ASSERT_EQ(x->vertices[i].uv[1], r->vertices[i].uv[1]);
            }
        }
    a.ResizeTextCoords1();
    a.UpdateInterpolation(true, true);
    EXPECT_TRUE(a.MorphReady());
    EXPECT_EQ(a.posSplines.count, a.GetFrame(0)->GetTotalVertices());
    // Edits on a frame index that does not exist do nothing.
    a.UnitizeStretch1(9);
    a.ComputeFrontTexCoords(-4, -1);
    a.Destroy();
    EXPECT_EQ(a.frames.count, 0);
    EXPECT_FALSE(a.MorphReady());
    EXPECT_TRUE(a.playing);
}

}  // namespace
