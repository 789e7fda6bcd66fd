// Loading a library of 200,000 materials from an MTL file, a library file and a package
// record, against making and deleting the same 200,000 materials (the least any load does).
// Prints each load as a ratio of that reference measured in this run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "package/package.h"

namespace {

// Build writes the same material library three ways, each made from the one before: MTL text, a
// library file, and a package holding that file under id 1. Each loading benchmark fills an empty
// FXMatlib per iteration, and its destruction falls inside the timed loop as it does in
// BM_MakeMaterials, the reference main divides by. Build must succeed first, as the benchmarks
// take their paths from the globals it sets.
const int kMaterials = 200000;
std::string gDir, gMtl, gLib, gPck;

bool Build()
{
    namespace fs = std::filesystem;
    gDir = (fs::temp_directory_path() / ("ashfx-matlib-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(gDir);
    gMtl = gDir + "/many.mtl";
    gLib = gDir + "/many.lib";
    gPck = gDir + "/many.pck";
    FILE* f = fopen(gMtl.c_str(), "w");
    if (!f) return false;
    for (int i = 0; i < kMaterials; i++) fprintf(f, "newmtl m%d\n", i);
    // Buffered writes can fail as late as this close, for example on a full disk.
    if (fclose(f) != 0) return false;
    FXMatlib lib;
    if (!lib.LoadFromMtl(gMtl.c_str()) || !lib.Save(gLib.c_str())) return false;
    FXPackage pkg;
    pkg.AddDataFile(1, gLib.c_str());
    return pkg.Save(gPck.c_str(), 0);
}

void BM_MakeMaterials(benchmark::State& state)
{
    for (auto _ : state) {
        FXMatlib lib;
        lib.materials.Realloc(kMaterials + 1);
        // One more than kMaterials, to match the count the loading benchmarks expect from a file
        // of 200,000 names: 200,001.
        for (int i = 0; i <= kMaterials; i++) {
            FXMaterial* m = new FXMaterial();
            m->owned = true;
            lib.materials.Push(m);
        }
        // Keeps the compiler from dropping work whose result is not used.
        benchmark::DoNotOptimize(lib.materials.items);
    }
}

void BM_LoadFromMtl(benchmark::State& state)
{
    for (auto _ : state) {
        FXMatlib lib;
        if (!lib.LoadFromMtl(gMtl.c_str()) || lib.materials.count != kMaterials + 1)
            state.SkipWithError("mtl");
    }
}

void BM_LoadFile(benchmark::State& state)
{
    for (auto _ : state) {
        FXMatlib lib;
        if (!lib.Load(gLib.c_str()) || lib.materials.count != kMaterials + 1) state.SkipWithError("file");
    }
}

void BM_LoadRecord(benchmark::State& state)
{
    FXPackage pkg;
    // Loaded once outside the loop, so only reading the record is timed.
    if (!pkg.Load(gPck.c_str())) state.SkipWithError("package");
    for (auto _ : state) {
        FXMatlib lib;
        if (!lib.LoadC(&pkg, "1") || lib.materials.count != kMaterials + 1) state.SkipWithError("record");
    }
}

BENCHMARK(BM_MakeMaterials)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromMtl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRecord)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!Build()) {
        std::fprintf(stderr, "cannot build the libraries in %s\n", gDir.c_str());
        return 1;
    }
    FXRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must equal the registered ones, since the times to compare are picked by name.
    for (const char* what : {"BM_LoadFromMtl", "BM_LoadFile", "BM_LoadRecord"})
        reporter.PrintRatio(what, "BM_MakeMaterials", "ms");
    std::filesystem::remove_all(gDir);
    return 0;
}
