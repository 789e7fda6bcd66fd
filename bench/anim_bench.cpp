// One morph update of an animation of 100,000 vertices (the per-frame work of FXAnim: a
// position and a normal spline per vertex), with straight segments and with smooth ones,
// against a plain linear blend of the same two frames' position and normal arrays into the
// same vertices. Prints each as a ratio of the plain blend measured in this run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "bench_ratio.h"
#include "geom/anim.h"
#include "geom/mesh.h"

namespace {

const int kVertices = 100000;
const int kFrames = 4;

FXAnim* gAnim;

// kFrames frames of one mesh whose vertices wander on a sphere-like surface.
void Build(FXAnim& a)
{
    for (int f = 0; f < kFrames; f++) {
        FXModel* model = new FXModel();
        FXMesh* m = new FXMesh();
        m->Realloc(kVertices, kVertices);
        for (int i = 0; i < kVertices; i++) {
            tagFXVertex& v = m->vertices[i];
            std::memset(&v, 0, sizeof v);
            float s = 0.001f * i, w = 0.3f * f;
            v.pos[0] = std::cos(s + w);
            v.pos[1] = std::sin(s * 1.3f - w);
            v.pos[2] = 0.01f * (i % 97) + w;
            v.norm[0] = v.pos[0];
            v.norm[1] = v.pos[1];
            v.norm[2] = 0.5f;
            m->indices[i] = i;
        }
        m->vertexCount = m->indexCount = kVertices;
        model->meshes.Push(m);
        a.frames.Push(model);
        a.frameNames.Push("f");
        a.frameTimes.PushInt(100);
    }
}

void Prepare(bool linear)
{
    gAnim->linearSegments = linear;
    gAnim->UpdateInterpolation(true, true);
    gAnim->SetActFrames(1, 2);
}

void MorphUpdate(benchmark::State& state, bool linear)
{
    Prepare(linear);
    if (!gAnim->MorphReady()) {
        state.SkipWithError("morph not built");
        return;
    }
    float t = 0.0f;
    for (auto _ : state) {
        gAnim->SetActPhase(t);
        t = t > 0.99f ? 0.0f : t + 0.01f;
        benchmark::DoNotOptimize(gAnim->iModel.EnumMeshes(0)->vertices);
        benchmark::ClobberMemory();
    }
}

void BM_MorphLinearSegments(benchmark::State& state)
{
    MorphUpdate(state, true);
}
void BM_MorphSmoothSegments(benchmark::State& state)
{
    MorphUpdate(state, false);
}

// The reference: out = a + (b - a) * t for positions and normals of frames 1 and 2.
void BM_PlainLinearBlend(benchmark::State& state)
{
    Prepare(true);
    const tagFXVertex* a = gAnim->GetFrame(1)->EnumMeshes(0)->vertices;
    const tagFXVertex* b = gAnim->GetFrame(2)->EnumMeshes(0)->vertices;
    tagFXVertex* out = gAnim->iModel.EnumMeshes(0)->vertices;
    float t = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kVertices; i++)
            for (int c = 0; c < 3; c++) {
                out[i].pos[c] = (b[i].pos[c] - a[i].pos[c]) * t + a[i].pos[c];
                out[i].norm[c] = (b[i].norm[c] - a[i].norm[c]) * t + a[i].norm[c];
            }
        t = t > 0.99f ? 0.0f : t + 0.01f;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_PlainLinearBlend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MorphLinearSegments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MorphSmoothSegments)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FXAnim anim;
    Build(anim);
    gAnim = &anim;
    FXRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_MorphLinearSegments", "BM_PlainLinearBlend", "us");
    reporter.PrintRatio("BM_MorphSmoothSegments", "BM_PlainLinearBlend", "us");
    return 0;
}
