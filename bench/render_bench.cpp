// Mesh submission: a mesh of the fire desk's size (1025 x 10 vertices, 18,432 triangles,
// colour mode 1, textured) drawn over a 1920 x 1080 headless frame, through immediate mode
// (the reference) and through client vertex arrays. Each frame is finished with glFinish,
// since llvmpipe renders on threads of its own. The arrays' ratio to the reference is
// printed at the end.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "geom/material.h"
#include "geom/mesh.h"
#include "image/canvas.h"
#include "render/gl.h"

namespace {

const int kCols = 1025, kRows = 10;

struct Scene {
    FXGL gl;
    FXCanvas canvas;
    FXMaterial material;
    FXMesh mesh;
    bool ok = false;

    Scene()
    {
        if (!gl.CreateHeadless(1920, 1080)) return;
        fxSetEnv(&gl);
        if (!gl.SetAct(true)) return;
        // The desktop picture's size rounded up: 2048 x 2048, mipmapped.
        if (!canvas.Realloc(1920, 1080)) return;
        for (int y = 0; y < canvas.height; y++)
            for (int x = 0; x < canvas.width; x++)
                canvas.data[y * canvas.width + x] =
                    0xff000000u | (((unsigned)((x * 31) ^ (y * 17)) & 0xffu) * 0x010101u);
        if (!material.SetTexture(&canvas)) return;
        if (!mesh.Realloc(kCols * kRows, (kCols - 1) * (kRows - 1) * 6)) return;
        for (int r = 0; r < kRows; r++)
            for (int c = 0; c < kCols; c++) {
                tagFXVertex& v = mesh.vertices[r * kCols + c];
                float u = (float)c / (kCols - 1), t = (float)r / (kRows - 1);
                v.pos[0] = u * 2.0f - 1.0f;
                v.pos[1] = t * 2.0f - 1.0f;
                v.pos[2] = 0.0f;
                v.norm[2] = -1.0f;
                v.uv[0] = u * material.texScaleU;
                v.uv[1] = t * material.texScaleV;
                v.col[0] = 1.0f;
                v.col[1] = 0.5f + 0.5f * std::sin(u * 40.0f);
                v.col[2] = t;
                v.col[3] = 0.6f + 0.4f * t;
            }
        int k = 0;
        for (int r = 0; r + 1 < kRows; r++)
            for (int c = 0; c + 1 < kCols; c++) {
                int a = r * kCols + c;
                const int quad[6] = {a, a + 1, a + kCols + 1, a, a + kCols + 1, a + kCols};
                for (int i : quad) mesh.indices[k++] = i;
            }
        mesh.colourMode = 1;
        mesh.material = &material;
        ok = true;
    }
    ~Scene()
    {
        gl.SetAct(false);
        fxSetEnv(nullptr);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

std::map<std::string, double> gMsPerFrame;

void DrawFrames(benchmark::State& state, int submit, bool drawMesh)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no headless context");
        return;
    }
    s.gl.meshSubmit = submit;
    for (auto _ : state) {
        s.gl.Clrscr(true, true, false);
        if (drawMesh) s.gl.RenderMesh(&s.mesh);
        glFinish();
    }
    state.counters["triangles"] = drawMesh ? s.mesh.indexCount / 3 : 0;
}

void BM_ClearOnly(benchmark::State& state)
{
    DrawFrames(state, FX_SUBMIT_IMMEDIATE, false);
}

void BM_Immediate(benchmark::State& state)
{
    DrawFrames(state, FX_SUBMIT_IMMEDIATE, true);
}

void BM_VertexArrays(benchmark::State& state)
{
    DrawFrames(state, FX_SUBMIT_ARRAYS, true);
}

BENCHMARK(BM_ClearOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Immediate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VertexArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

// Collects the real time per frame of each benchmark (the median when repeated) for the
// ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations < 1) continue;
            std::string name = r.run_name.function_name;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && !isMedian[name])) {
                gMsPerFrame[name] = r.GetAdjustedRealTime();  // in ms
                isMedian[name] = median;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, bool> isMedian;  // the stored time is a median
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto im = gMsPerFrame.find("BM_Immediate");
    auto va = gMsPerFrame.find("BM_VertexArrays");
    if (im != gMsPerFrame.end() && va != gMsPerFrame.end() && im->second > 0)
        std::printf(
            "immediate %.3f ms/frame, vertex arrays %.3f ms/frame: arrays take %.3f of "
            "the immediate-mode time\n",
            im->second, va->second, va->second / im->second);
    benchmark::Shutdown();
    return 0;
}
