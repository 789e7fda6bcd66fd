// Saving models as "zm03" (the vector map's hashed value search) at 250,000, 500,000 and
// 1,000,000 distinct vertices, to a file (FXModel::Save, synced to disk) and to /dev/null, with
// the plain scan at small sizes beside it; and loading the
// 1,000,000-vertex model from a package against reading the same bytes.
// Prints the growth per doubling of the save time, and each load as a ratio of its plain read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "geom/data.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "package/package.h"

namespace {

// BuildLoadFiles first writes a million-vertex model as a file and as a package; the loading
// benchmarks read those two, beside PlainRead, which gives the cost of the bare bytes. The saving
// and packing benchmarks instead build their own grid models with MakeModel before their timed
// loops start. main registers them all under names holding the vertex count or the source, and the
// closing PrintRatio calls pick pairs by exactly those names. The files written lie in one
// temporary directory, which has to exist before the saves run.
std::string gDir, gModelFile, gPackage;
// Set by BuildLoadFiles from the model's path and used to find the entry again in LoadCN; -1 until
// then.
int gModelId = -1;

// A model of four grid meshes (w x h vertices each, two triangles per cell) whose vertices all
// have distinct positions, normals and texture coordinates.
void MakeModel(FXModel& model, int w, int h)
{
    model.Destroy();
    model.name.Set("bench");
    for (int part = 0; part < 4; part++) {
        FXMesh* m = new FXMesh();
        // Six indices per cell: 500 x 500 vertices have 499 x 499 cells and so 1,494,006 indices.
        m->Realloc(w * h, (w - 1) * (h - 1) * 6);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                tagFXVertex& v = m->vertices[y * w + x];
                v = tagFXVertex();
                // The offset by whole mesh widths keeps the four parts from sharing a position;
                // with w = 500, part 1 starts at 500.
                float fx = x + part * w, fy = static_cast<float>(y);
                v.pos[0] = fx * 0.01f;
                v.pos[1] = fy * 0.01f;
                v.pos[2] = std::sin(fx * 0.05f) * std::cos(fy * 0.07f);
                // Not unit length: the normals only have to differ from vertex to vertex.
                v.norm[0] = fx * 1e-3f;
                v.norm[1] = fy * 1e-3f;
                v.norm[2] = 1.0f;
                v.uv[0] = fx / (4.0f * w);
                v.uv[1] = fy / h;
            }
        int k = 0;
        for (int y = 0; y + 1 < h; y++)
            for (int x = 0; x + 1 < w; x++) {
                // a and b lie on one row, c and d on the next; for w = 500 the first cell is 0, 1,
                // 500, 501. Both triangles share the diagonal from a to d.
                int a = y * w + x, b = a + 1, c = a + w, d = c + 1;
                for (int i : {a, b, d, a, d, c}) m->indices[k++] = i;
            }
        model.meshes.Push(m);
    }
}

// Sides of the four meshes for a total vertex count.
void Sides(int total, int* w, int* h)
{
    // With the width fixed at 500, a total of 250,000 gives 62,500 per mesh and h = 125, and
    // 1,000,000 gives h = 500. Totals that are not multiples of 2,000 would be rounded down.
    int each = total / 4;
    *w = 500;
    *h = each / 500;
}

void SaveZm03(benchmark::State& state)
{
    int w, h;
    Sides(static_cast<int>(state.range(0)), &w, &h);
    FXModel model;
    MakeModel(model, w, h);
    const std::string path = gDir + "/save.zm";
    for (auto _ : state)
        if (!model.Save(path.c_str())) state.SkipWithError("Save failed");
    // Counted from the sides, so it shows the real size even if Sides rounded.
    state.counters["vertices"] = 4.0 * w * h;
}

// The same bytes written to /dev/null: packing and encoding without the file system's part.
void WriteZm03(benchmark::State& state)
{
    int w, h;
    Sides(static_cast<int>(state.range(0)), &w, &h);
    FXModel model;
    MakeModel(model, w, h);
    // One stream serves all the iterations, since what is written to /dev/null does not
    // accumulate.
    FILE* f = fopen("/dev/null", "wb");
    for (auto _ : state)
        if (!model.Save_v03(f)) state.SkipWithError("Save_v03 failed");
    fclose(f);
    state.counters["vertices"] = 4.0 * w * h;
}

// The plain scan the search must agree with, on small models (it is quadratic).
void PackPlainScan(benchmark::State& state, bool linear)
{
    // The argument is a grid side, while the registered names hold the vertex total: side 40 is
    // named 6400.
    const int side = static_cast<int>(state.range(0));
    FXModel model;
    MakeModel(model, side, side);
    for (auto _ : state) {
        // New for each iteration, as a map already filled would hold the values from the start;
        // within an iteration the four meshes share it, so the set to search keeps growing.
        FXVectorMap map;
        map.scanLinear = linear;
        for (int i = 0; i < model.meshes.count; i++) {
            FXNumPool pool(FX_NUMPOOL_SAVE_STEP);
            model.EnumMeshes(i)->ToVMap(&map, &pool, nullptr, 0, nullptr);
        }
        benchmark::DoNotOptimize(map.posCount);
    }
    state.counters["vertices"] = 4.0 * side * side;
}

bool BuildLoadFiles()
{
    namespace fs = std::filesystem;
    gDir = (fs::temp_directory_path() / ("ashfx-model-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(gDir);
    gModelFile = gDir + "/million.zm";
    gPackage = gDir + "/million.dat";
    int w, h;
    Sides(1000000, &w, &h);
    FXModel model;
    MakeModel(model, w, h);
    if (!model.Save(gModelFile.c_str())) return false;
    FXPackage p;
    gModelId = p.BuildId(gModelFile.c_str());
    p.AddDataFile(gModelId, gModelFile.c_str());
    return p.Save(gPackage.c_str(), 0);
}

void PlainRead(benchmark::State& state, const std::string* path)
{
    for (auto _ : state) {
        FILE* f = fopen(path->c_str(), "rb");
        fseek(f, 0, SEEK_END);
        long n = ftell(f);
        fseek(f, 0, SEEK_SET);
        unsigned char* b = static_cast<unsigned char*>(malloc(static_cast<size_t>(n)));
        size_t got = fread(b, 1, static_cast<size_t>(n), f);
        fclose(f);
        // Using the last byte read keeps the compiler from dropping the read.
        benchmark::DoNotOptimize(b[got - 1]);
        free(b);
    }
}

// The model from a package already in memory.
void LoadEntry(benchmark::State& state)
{
    FXPackage pkg;
    // Outside the loop, so reading the package itself is not timed here; LoadPackageAndEntry adds
    // it.
    if (!pkg.Load(gPackage.c_str())) state.SkipWithError("package");
    for (auto _ : state) {
        FXModel m;
        if (!m.LoadCN(&pkg, gModelId)) state.SkipWithError("LoadCN failed");
        benchmark::DoNotOptimize(m.srcMeshes.count);
    }
}

// The package file loaded, then the model from it.
void LoadPackageAndEntry(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared before the model, so the package is destroyed after it.
        FXPackage pkg;
        FXModel m;
        if (!pkg.Load(gPackage.c_str()) || !m.LoadCN(&pkg, gModelId)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.srcMeshes.count);
    }
}

// The model file itself.
void LoadFile(benchmark::State& state)
{
    for (auto _ : state) {
        FXModel m;
        if (!m.Load(gModelFile.c_str())) state.SkipWithError("Load failed");
        benchmark::DoNotOptimize(m.srcMeshes.count);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!BuildLoadFiles()) {
        fprintf(stderr, "could not build the model files in %s\n", gDir.c_str());
        return 1;
    }
    printf("model file: %lld bytes, package: %lld bytes\n",
           static_cast<long long>(std::filesystem::file_size(gModelFile)),
           static_cast<long long>(std::filesystem::file_size(gPackage)));
    // Wall-clock time is reported, as a save can spend much of its time waiting for the disk
    // rather than using the processor.
    for (int n : {250000, 500000, 1000000}) {
        benchmark::RegisterBenchmark(("SaveZm03/" + std::to_string(n)).c_str(), SaveZm03)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("WriteZm03/" + std::to_string(n)).c_str(), WriteZm03)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // Vertex totals of 6,400, 12,544 and 25,600, each about twice the one before.
    for (int side : {40, 56, 80}) {
        benchmark::RegisterBenchmark(("PackHashed/" + std::to_string(4 * side * side)).c_str(), PackPlainScan,
                                     false)
            ->Arg(side)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("PackPlainScan/" + std::to_string(4 * side * side)).c_str(),
                                     PackPlainScan, true)
            ->Arg(side)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("PlainRead/model file", PlainRead, &gModelFile)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("LoadCN/entry in memory", LoadEntry)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PlainRead/package file", PlainRead, &gPackage)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PackageLoad+LoadCN", LoadPackageAndEntry)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Load/model file", LoadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

    FXRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Twice the vertices: near 2 means the cost grows linearly, near 4 quadratically.
    reporter.PrintRatio("SaveZm03/500000", "SaveZm03/250000", "ms");
    reporter.PrintRatio("SaveZm03/1000000", "SaveZm03/500000", "ms");
    reporter.PrintRatio("WriteZm03/500000", "WriteZm03/250000", "ms");
    reporter.PrintRatio("WriteZm03/1000000", "WriteZm03/500000", "ms");
    reporter.PrintRatio("PackPlainScan/6400", "PackHashed/6400", "ms");
    // 25,600 is 2.04 times 12,544, so quadratic growth would show as about 4.2 and linear growth
    // as about 2.
    reporter.PrintRatio("PackPlainScan/25600", "PackPlainScan/12544", "ms");
    reporter.PrintRatio("PackHashed/25600", "PackHashed/12544", "ms");
    reporter.PrintRatio("LoadCN/entry in memory", "PlainRead/model file", "ms");
    reporter.PrintRatio("PackageLoad+LoadCN", "PlainRead/package file", "ms");
    reporter.PrintRatio("Load/model file", "PlainRead/model file", "ms");
    std::filesystem::remove_all(gDir);
    benchmark::Shutdown();
    return 0;
}
