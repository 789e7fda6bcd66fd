// Per-frame cost of the scene elements beside drawing, headless at 1920 x 1080 on a simulated
// clock of 60 frames a second: the fire desk at 1024 divisions (positions, glow, and the speeds
// rebuilt every half second) against drawing the same desk mesh alone, and likewise the sun
// and the demo cube against their meshes drawn alone. Each frame is finished
// with glFinish, since llvmpipe renders on threads of its own. The counting allocator shows
// that the per-frame update allocates nothing.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "alloc_count.h"
#include "base/other.h"
#include "elements/demo_gadget.h"
#include "elements/firedesk.h"
#include "elements/planet.h"
#include "geom/light.h"
#include "geom/material.h"
#include "geom/model.h"
#include "image/canvas.h"
#include "image/devil.h"
#include "render/gl.h"

namespace {

const double kFrame = 1.0 / 60.0;

// The real device; while record is set it notes the matrix of every mesh it draws (into fixed
// storage), so that a reference can draw the same meshes under the same matrices.
class BenchGL : public FXGL {
public:
    bool record = false;
    bool draw = true;  // false: meshes are noted but not drawn
    int recorded = 0;
    FXMatrix matrices[16];
    FXMesh* meshes[16];
    bool depthWrites[16];
    void RenderMesh(FXMesh* mesh) override
    {
        if (record && recorded < 16) {
            matrices[recorded].Copy(&currentMatrix);
            depthWrites[recorded] = depthWrite;
            meshes[recorded++] = mesh;
        }
        if (draw) FXGL::RenderMesh(mesh);
    }
};

struct Stage {
    BenchGL gl;
    FXCanvas desktop;
    FXMaterial desktopMaterial;
    FXFireDesk fire;
    FXDemoGadget demo;
    FXPlanet planet;
    FXMatrix planetBase;
    FXLight light;
    double time = 1000.0;
    bool ok = false;

    Stage()
    {
        if (!gl.CreateHeadless(1920, 1080)) return;
        fxSetEnv(&gl);
        if (!gl.SetAct(true)) return;
        if (!desktop.Realloc(1920, 1080)) return;
        for (int y = 0; y < desktop.height; y++)
            for (int x = 0; x < desktop.width; x++)
                desktop.data[y * desktop.width + x] =
                    0xff000000u | (((unsigned)((x * 31) ^ (y * 17)) & 0xffu) * 0x010101u);
        desktop.imgWidth = 1920;
        desktop.imgHeight = 1080;
        if (!desktopMaterial.SetTexture(&desktop)) return;
        desktopMaterial.SetDefDiffuse(1.0f);
        if (!fire.Create(1024)) return;
        fire.desk.SetMaterial(&desktopMaterial);
        if (!MakeDemo() || !MakePlanet()) return;
        light.SetDefDiffuse(1.0f);
        gl.RegisterLight(&light);
        ok = true;
    }
    // The scene's sun: a core and three fluid shells, spheres of 64 x 32 quads (2,145 vertices
    // each), under the scene's placement.
    bool MakePlanet()
    {
        std::string dir = TempDir();
        const float radii[4] = {0.5f, 0.8f, 0.85f, 0.9f};
        const double d[3][3] = {{80, 90, 8}, {90, 100, 9}, {110, 120, 10}};
        bool ok = true;
        for (int i = 0; i < 4 && ok; i++) {
            FXModel m;
            m.meshes.Push(Sphere(radii[i], 64, 32));
            std::string file = dir + "/layer" + std::to_string(i) + ".zm";
            ok = m.Save(file.c_str()) && planet.AddLayer(file.c_str());
            if (i == 0) continue;
            planet.SetLayerRot(3, d[i - 1][0], d[i - 1][1]);
            planet.SetLayerScale(1, d[i - 1][2]);
            planet.SetLayerTransp(FX_PLANET_PULSE, d[i - 1][2]);
            planet.SetLayerFluid(true);
        }
        std::filesystem::remove_all(dir);
        FXMatrix t, sc;
        t.SetMoveF(-0.6f, -0.6f, 0.0f);
        sc.SetScaleF(0.6f, 0.8f, 0.6f);
        planetBase.Multiply(&t, &sc);
        return ok;
    }
    static FXMesh* Sphere(float r, int slices, int stacks)
    {
        FXMesh* m = new FXMesh();
        if (!m->Realloc((slices + 1) * (stacks + 1), slices * stacks * 6)) return m;
        for (int j = 0; j <= stacks; j++)
            for (int i = 0; i <= slices; i++) {
                tagFXVertex& v = m->vertices[j * (slices + 1) + i];
                const float th = 3.14159265f * j / stacks, ph = 6.2831853f * i / slices;
                const float n[3] = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
                for (int k = 0; k < 3; k++) v.pos[k] = (v.norm[k] = n[k]) * r;
                v.uv[0] = (float)i / slices;
                v.uv[1] = (float)j / stacks;
            }
        for (int j = 0, k = 0; j < stacks; j++)
            for (int i = 0; i < slices; i++) {
                const int a = j * (slices + 1) + i, c = a + slices + 1;
                const int tri[6] = {a, c, a + 1, a + 1, c, c + 1};
                for (int t : tri) m->indices[k++] = t;
            }
        return m;
    }
    static std::string TempDir()
    {
        std::string dir =
            std::filesystem::temp_directory_path() / ("ashfx-elements-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }
    // The demo cube from two 256 x 256 pictures written to temporary files: a gradient inside,
    // a frame with a transparent opening outside.
    bool MakeDemo()
    {
        std::string dir =
            std::filesystem::temp_directory_path() / ("ashfx-elements-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::string inner = dir + "/inner.png", outer = dir + "/outer.png";
        FXCanvas a, b;
        if (!a.Realloc(256, 256) || !b.Realloc(256, 256)) return false;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++) {
                a.data[y * 256 + x] = 0xff000000u | (unsigned)x | ((unsigned)y << 8) | (128u << 16);
                bool opening = x > 64 && x < 192 && y > 64 && y < 192;
                b.data[y * 256 + x] = opening ? 0u : 0xffc08040u;
            }
        bool ok = a.SaveToPict(inner.c_str()) && b.SaveToPict2(outer.c_str(), 0, 0, 256, 256) &&
                  demo.Create(inner.c_str(), outer.c_str());
        std::filesystem::remove_all(dir);
        return ok;
    }
    ~Stage()
    {
        gl.SetAct(false);
        fxSetEnv(nullptr);
    }
    // The burn restarts when it is done, as the scene does once per cycle.
    void Advance()
    {
        time += kFrame;
        if (fire.done) {
            fire.ReCreate();
            fire.desk.SetMaterial(&desktopMaterial);
        }
    }
    // Past the demo cube's wait and fade, so that it draws.
    void ShowDemo()
    {
        while (demo.restartPending || demo.waiting || demo.fadingIn) {
            LitState();
            demo.OnRender(&gl, time);
            time += 0.5;
        }
    }
    // The state the scene draws the sun in: depth test and writes on, lights off.
    void SunState()
    {
        gl.Clrscr(true, true, false);
        gl.ApplyMatrix(&planetBase);
        gl.EnableLights(false);
        gl.EnableDepthTest(true);
        gl.EnableDepthWrite(true);
    }
    // The state of the scene's overlays: lighting and depth on.
    void LitState()
    {
        gl.Clrscr(true, true, false);
        gl.ApplyMatrixIdentity();
        gl.UpdateLights();
        gl.EnableLights(true);
        gl.EnableDepthTest(true);
        gl.EnableDepthWrite(true);
    }
    void FlatState()
    {
        gl.Clrscr(true, true, false);
        gl.ApplyMatrixIdentity();
        gl.EnableDepthTest(false);
        gl.EnableDepthWrite(false);
        gl.EnableLights(false);
    }
};

Stage& TheStage()
{
    static Stage s;
    return s;
}

// Seconds of one high-resolution clock reading.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs element frames against reference frames, interleaved frame by frame with their order
// alternating, each finished with glFinish; the iteration time is the element's frame, the
// counters give both means, their ratio, and the allocations of the element's frames.
template <class Element, class Reference>
void Interleave(benchmark::State& state, Stage& s, Element element, Reference reference)
{
    double elementTime = 0, referenceTime = 0;
    long frames = 0, allocations = 0, referenceAllocations = 0;
    for (auto _ : state) {
        s.Advance();
        double a = 0, b = 0;
        for (int part = 0; part < 2; part++) {
            const bool first = (part == 0) == (frames % 2 == 0);
            const double t0 = Now();
            if (first) {
                fxbench::AllocationCount count;
                element();
                allocations += count.Count();
            } else {
                fxbench::AllocationCount count;
                reference();
                referenceAllocations += count.Count();
            }
            glFinish();
            (first ? a : b) = Now() - t0;
        }
        state.SetIterationTime(a);
        elementTime += a;
        referenceTime += b;
        frames++;
    }
    state.counters["element_ms"] = elementTime / frames * 1e3;
    state.counters["reference_ms"] = referenceTime / frames * 1e3;
    state.counters["ratio"] = elementTime / referenceTime;
    state.counters["allocs/frame"] = (double)allocations / frames;
    state.counters["ref_allocs/frame"] = (double)referenceAllocations / frames;
}

// One frame of the fire desk (update and drawing) against drawing the same desk mesh alone in
// the same state, from a burn that is range(0) seconds old: 0 s (a tiny hole, nearly the whole
// screen drawn) and 12 s (a large one).
void BM_FireDeskFrame(benchmark::State& state)
{
    Stage& s = TheStage();
    if (!s.ok) return state.SkipWithError("no headless context");
    fxSeedRandom(1);
    s.fire.ReCreate();
    s.fire.desk.SetMaterial(&s.desktopMaterial);
    s.fire.OnRender(nullptr, s.time);
    for (double age = 0; age < (double)state.range(0); age += kFrame) {
        s.Advance();
        s.fire.OnRender(nullptr, s.time);
    }
    Interleave(
        state, s,
        [&] {
            s.FlatState();
            s.fire.OnRender(&s.gl, s.time);
        },
        [&] {
            s.FlatState();
            s.gl.RenderMesh(&s.fire.desk.mesh);
        });
}

// One frame of the demo cube, shown (after its wait and fade), against drawing its twelve
// faces alone under the same matrices, the inner ones sphere-mapped.
void BM_DemoCubeFrame(benchmark::State& state)
{
    Stage& s = TheStage();
    if (!s.ok) return state.SkipWithError("no headless context");
    s.ShowDemo();
    Interleave(
        state, s,
        [&] {
            s.LitState();
            s.gl.record = true;
            s.gl.recorded = 0;
            s.demo.OnRender(&s.gl, s.time);
            s.gl.record = false;
        },
        [&] {
            s.LitState();
            for (int i = 0; i < s.gl.recorded; i++) {
                if (i == 0) s.gl.EnableSphereMap(true);
                if (i == 6) s.gl.EnableSphereMap(false);
                s.gl.ApplyMatrix(&s.gl.matrices[i]);
                s.gl.RenderMesh(s.gl.meshes[i]);
            }
        });
}

// The update without drawing, and what it allocates per frame.
void BM_FireDeskUpdateOnly(benchmark::State& state)
{
    Stage& s = TheStage();
    if (!s.ok) return state.SkipWithError("no headless context");
    {
        fxbench::AllocationCount probe;  // the counter sees allocations at all
        void* volatile p = malloc(16);
        free(p);
        if (probe.Count() != 1) return state.SkipWithError("the allocation counter does not count");
    }
    long allocations = 0, frames = 0;
    for (auto _ : state) {
        s.Advance();
        fxbench::AllocationCount count;
        s.fire.OnRender(nullptr, s.time);
        allocations += count.Count();
        frames++;
    }
    state.counters["allocs/frame"] = frames ? (double)allocations / frames : 0;
}

BENCHMARK(BM_FireDeskFrame)->Arg(0)->Arg(12)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
// One frame of the sun (turning, stretching and re-tinting four layers, then drawing them)
// against drawing its meshes alone under the same matrices and depth-write settings, in the
// scene's state: depth on, lights off.
void BM_PlanetFrame(benchmark::State& state)
{
    Stage& s = TheStage();
    if (!s.ok) return state.SkipWithError("no headless context");
    Interleave(
        state, s,
        [&] {
            s.SunState();
            s.gl.record = true;
            s.gl.recorded = 0;
            s.planet.OnRender(&s.gl, s.time);
            s.gl.record = false;
        },
        [&] {
            s.SunState();
            for (int i = 0; i < s.gl.recorded; i++) {
                s.gl.ApplyMatrix(&s.gl.matrices[i]);
                s.gl.EnableDepthWrite(s.gl.depthWrites[i]);
                s.gl.RenderMesh(s.gl.meshes[i]);
            }
        });
}

// The sun's own per-frame work without drawing, and what it allocates.
void BM_PlanetUpdateOnly(benchmark::State& state)
{
    Stage& s = TheStage();
    if (!s.ok) return state.SkipWithError("no headless context");
    s.gl.draw = false;
    long allocations = 0, frames = 0;
    for (auto _ : state) {
        s.Advance();
        s.gl.ApplyMatrix(&s.planetBase);
        fxbench::AllocationCount count;
        s.planet.OnRender(&s.gl, s.time);
        allocations += count.Count();
        frames++;
    }
    s.gl.draw = true;
    state.counters["allocs/frame"] = frames ? (double)allocations / frames : 0;
}

BENCHMARK(BM_PlanetUpdateOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlanetFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The demo cube's own per-frame work (clocks, curve, matrices, fade) without drawing, and what
// it allocates.
void BM_DemoCubeUpdateOnly(benchmark::State& state)
{
    Stage& s = TheStage();
    if (!s.ok) return state.SkipWithError("no headless context");
    s.ShowDemo();
    s.gl.draw = false;
    s.gl.record = true;
    long allocations = 0, frames = 0;
    for (auto _ : state) {
        s.Advance();
        s.gl.ApplyMatrixIdentity();
        s.gl.recorded = 0;
        fxbench::AllocationCount count;
        s.demo.OnRender(&s.gl, s.time);
        allocations += count.Count();
        frames++;
    }
    s.gl.draw = true;
    s.gl.record = false;
    state.counters["allocs/frame"] = frames ? (double)allocations / frames : 0;
    state.counters["meshes/frame"] = s.gl.recorded;
}

BENCHMARK(BM_DemoCubeUpdateOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DemoCubeFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_FireDeskUpdateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!fxLoadDevil()) {
        std::fprintf(stderr, "DevIL (libIL.so.1, libILU.so.1) is needed\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fxUnloadDevil();
    return 0;
}
