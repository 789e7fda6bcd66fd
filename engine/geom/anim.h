// Frame animations: a sequence of models sharing one structure, played frame by frame or
// morphed through per-vertex splines; the "za03" animation file and its older form.
#pragma once
#include <cstdio>

#include "base/arrays.h"
#include "geom/beziergraph.h"
#include "geom/bezierspline.h"
#include "geom/data.h"
#include "geom/model.h"
#include "render/env.h"

class FXPackage;
class FXPackageData;
class FXAnimSource;

class FXAnim : public PRender, public PMeshSaveClb {
public:
    FXBezierGraph timing;  // stored with the animation, not consulted by playback
    float auxValue;        // the same
    bool playing;
    bool backward;
    bool loop;
    bool pingPong;
    double frameStart;
    int frame;
    double frameDuration;
    bool frameDirty;
    FXArray frames;  // owned FXModel*, entries may be null
    FXStrArray frameNames;
    FXArray frameTimes;  // int milliseconds; 0 or less plays 500 ms
    bool interpolate;
    bool linearSegments;
    FXModel iModel;      // the morphed copy of frame 0
    FXArray posSplines;  // owned FXBezierSpline*, one per vertex of iModel
    FXArray normalSplines;
    bool segmentReversed;
    float splineSmooth;
    float lastPhase;

    FXAnim();
    ~FXAnim() override;
    FXAnim(const FXAnim&) = delete;
    FXAnim& operator=(const FXAnim&) = delete;

    void OnRender(PEnv* env, double time) override;
    bool TestRedirect(int meshA, int vertexA, int meshB, int vertexB) override;

    // Loads leave the animation empty and answer false, with an err line, on a file that
    // can't be opened, a missing or short record, or damaged content.
    bool Load(const char* path);
    bool LoadCN(FXPackage* pck, int entry);
    bool Save(const char* path);  // "za03"; false when the frames can't be stored that way
    bool Save_v02(const char* path);
    bool Load_v02(FILE* f);
    bool Load_v02CN(FXPackage* pck, FXPackageData* rec);
    bool Save_v02(FILE* f);
    bool Load_v03(FILE* f);
    bool Load_v03CN(FXPackage* pck, FXPackageData* rec);
    bool Save_v03(FILE* f);
    void Compile(FXPackage* pck);
    void Destroy();

    int GetFrameCount() const { return frames.count; }
    FXModel* GetFrame(int i) const;

    void Unitize(int ref);
    void UnitizeStretch(int ref);
    void UnitizeStretch1(int ref);
    void UnitizeStretch1HalfHoriz(int ref);
    void FlipHoriz();
    void Normalize(int which, bool flag);
    void ComputeFrontTexCoords(int ref, int which);
    void ResizeTextCoords();
    void ResizeTextCoords1();
    void MoveFrame(int to, int from);

    void StartAnim(double time);
    void ContinueAnim(double time);
    void ComputeFrameDuration();
    void UpdateInterpolation(bool on, bool second);
    void UpdateIFrame();
    void UpdateIPos(double time);
    void SetActFrames(int a, int b);
    void SetActPhase(float t);
    // Whether the morph has a spline pair for every vertex of iModel; without it the frames
    // are drawn as they are.
    bool MorphReady() const;

private:
    bool ReadHead(FXAnimSource& src);
    bool ReadBody_v03(FXAnimSource& src);
    bool ReadFrames_v02(FXAnimSource& src);
    void WriteHead(FILE* f) const;
    bool SharesStructure() const;
    void DropSplines();
    void SetSegment(int a, int b);
    void EvaluateMorph(float t);

    FXBezierSpline* splineBlock;  // the storage of both spline lists, 2 per vertex
    // Per vertex the active segments of its position and normal spline, taken whenever the
    // morph selects a segment, so that the per-frame update streams through one array.
    FXBezierActive* activeSegs;
    void TakeActive();
};
