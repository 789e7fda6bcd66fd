// Per-frame cost of the scene elements beside drawing, headless at 1920 x 1080 on a simulated
// clock of 60 frames a second: the fire desk at 1024 divisions (positions, glow, and the speeds
// rebuilt every half second) against drawing the same desk mesh alone. Each frame is finished
// with glFinish, since llvmpipe renders on threads of its own. The counting allocator shows
// that the per-frame update allocates nothing.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "alloc_count.h"
#include "base/other.h"
#include "elements/firedesk.h"
#include "geom/material.h"
#include "image/canvas.h"
#include "render/gl.h"

namespace {

const double kFrame = 1.0 / 60.0;

struct Stage {
    FXGL gl;
    FXCanvas desktop;
    FXMaterial desktopMaterial;
    FXFireDesk fire;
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
        ok = true;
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

// One frame of the fire desk (update and drawing) against drawing the same desk mesh alone in
// the same state, interleaved frame by frame (their order alternating), from a burn that is
// range(0) seconds old: 0 s (a tiny hole, nearly the whole screen drawn) and 12 s (a large one).
// The iteration time is the fire desk's frame; the counters give both and their ratio.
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
    double fireTime = 0, meshTime = 0;
    long frames = 0;
    for (auto _ : state) {
        s.Advance();
        double a = 0, b = 0;
        for (int part = 0; part < 2; part++) {
            const bool fire = (part == 0) == (frames % 2 == 0);
            s.FlatState();
            const double t0 = Now();
            if (fire)
                s.fire.OnRender(&s.gl, s.time);
            else
                s.gl.RenderMesh(&s.fire.desk.mesh);
            glFinish();
            (fire ? a : b) = Now() - t0;
        }
        state.SetIterationTime(a);
        fireTime += a;
        meshTime += b;
        frames++;
    }
    state.counters["fire_ms"] = fireTime / frames * 1e3;
    state.counters["mesh_ms"] = meshTime / frames * 1e3;
    state.counters["ratio"] = fireTime / meshTime;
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
BENCHMARK(BM_FireDeskUpdateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
