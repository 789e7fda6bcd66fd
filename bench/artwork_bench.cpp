// The artwork package as the show loads it: the whole package read, every picture decoded and
// uploaded as a texture on a headless device, every model and the animation loaded (the
// animation prepared for its morph as the scene does), against reading the file's bytes alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_ratio.h"
#include "geom/anim.h"
#include "geom/material.h"
#include "geom/model.h"
#include "image/canvas.h"
#include "package/package.h"
#include "render/gl.h"

// Compares the full cost of loading the artwork with the cost of reading the same file into
// memory. main loads DevIL first, registers both benchmarks, and the reporter then divides their
// real times. ReadBytes is the floor, and LoadAndUpload repeats the whole load in each iteration
// on one GL context.
static const char* localPackage = ASHFX_PACKAGE_FILE;

static void ReadBytes(benchmark::State& state)
{
    // Size and buffer are set up once, outside the timed loop, so only open, read and close are
    // measured.
    const size_t n = (size_t)std::filesystem::file_size(localPackage);
    std::vector<unsigned char> buf(n);
    for (auto _ : state) {
        FILE* f = std::fopen(localPackage, "rb");
        if (!f || std::fread(buf.data(), 1, n, f) != n) state.SkipWithError("read failed");
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(buf[n - 1]);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)n);
}

static void LoadAndUpload(benchmark::State& state)
{
    // Creating the context is not timed; on failure the environment has not been set yet, so
    // returning leaves nothing to undo.
    FXGL gl;
    if (!gl.CreateHeadless(64, 64) || !gl.SetAct(true)) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    fxSetEnv(&gl);
    int textures = 0;
    for (auto _ : state) {
        // Constructed inside the loop, so no iteration reuses a package that an earlier one read.
        FXPackage pkg;
        if (!pkg.Load(localPackage)) state.SkipWithError("package load failed");
        std::vector<FXMaterial*> mats;
        for (int i = 0; i < pkg.ids.count; i++) {
            // ids and types are parallel arrays; entries without a type are passed over.
            if (pkg.types.GetInt(i) == FX_TYPE_NONE) continue;
            FXMaterial* m = new FXMaterial;
            if (!m->LoadTextureCN(&pkg, pkg.ids.GetInt(i))) state.SkipWithError("texture failed");
            mats.push_back(m);
        }
        std::vector<FXModel*> models;
        for (int id : {4, 11, 13, 15, 17}) {
            FXModel* m = new FXModel;
            if (!m->LoadCN(&pkg, id)) state.SkipWithError("model failed");
            m->UpdateMeshes();
            models.push_back(m);
        }
        FXAnim anim;
        if (!anim.LoadCN(&pkg, 72) || anim.GetFrameCount() < 1) state.SkipWithError("animation failed");
        const int last = anim.GetFrameCount() - 1;
        anim.UnitizeStretch1(last);
        anim.Normalize(-1, false);
        anim.ComputeFrontTexCoords(last, -1);
        anim.ResizeTextCoords1();
        anim.linearSegments = true;
        anim.UpdateInterpolation(true, true);
        // Assigned, not added up: 12 pictures over 5 iterations report 12.
        textures = (int)mats.size();
        // Freeing is part of the timed iteration and keeps memory from growing with the iteration
        // count.
        for (FXModel* m : models) delete m;
        for (FXMaterial* m : mats) delete m;  // releases the textures while the context is current
    }
    state.counters["textures"] = textures;
    gl.SetAct(false);
    gl.Destroy();
    // gl is a local, so the global pointer to it must be cleared before it goes out of scope.
    fxSetEnv(nullptr);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!fxLoadDevil()) {
        std::fprintf(stderr, "DevIL could not be loaded\n");
        return 1;
    }
    std::printf("package %s: %lld bytes\n", localPackage,
                (long long)std::filesystem::file_size(localPackage));
    // PrintRatio looks these names up, so they must match; if a filter leaves one out, no ratio is
    // printed. With both in milliseconds, 50 against 2 gives 25.00.
    benchmark::RegisterBenchmark("ReadBytes", ReadBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("LoadAndUpload", LoadAndUpload)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    FXRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("LoadAndUpload", "ReadBytes", "ms");
    fxUnloadDevil();
    benchmark::Shutdown();
    return 0;
}
