// OBJ import against tinyobjloader (triangulating) on a generated grid of over a million
// triangles with positions, texture coordinates and normals, with the peak memory of each
// (measured in a child process); and the mesh reduction on flat grids of 45,000, 90,000 and
// 180,000 triangles.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "geom/mesh.h"
#include "geom/model.h"

namespace {

// Writes a generated OBJ grid and its material file to a temporary directory, times both importers
// on it, and times vertex reduction on grids built in memory. WriteObj sets the two paths held
// here and the imports read them, so it has to succeed before anything else runs. After the timed
// runs main prints the ratios, then forks a child for each memory figure, and removes the
// directory last because those children still read the files.
std::string gDir, gObj;
const int kCells = 708;  // 708 x 708 cells, two triangles each: 1,002,528 triangles

bool WriteObj()
{
    gDir =
        (std::filesystem::temp_directory_path() / ("model_obj_bench_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(gDir);
    gObj = gDir + "/grid.obj";
    FILE* f = std::fopen(gObj.c_str(), "w");
    if (!f) return false;
    const int n = kCells + 1;
    std::fprintf(f, "# generated grid\nmtllib grid.mtl\ng grid\nusemtl a\n");
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            std::fprintf(f, "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, 0.001 * ((x * 7 + y * 3) % 11));
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) std::fprintf(f, "vt %.6f %.6f\n", (double)x / kCells, (double)y / kCells);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) std::fprintf(f, "vn %.6f %.6f %.6f\n", 0.0, 0.0, 1.0);
    for (int y = 0; y < kCells; y++) {
        // The material changes at row 354, halfway, so each of the two covers 501,264 triangles.
        if (y == kCells / 2) std::fprintf(f, "usemtl b\n");
        for (int x = 0; x < kCells; x++) {
            // OBJ indices start at 1, and v, vt and vn were written in the same order, so one
            // number serves all three. With n = 709 the first cell gives a = 1, b = 2, c = 711, d
            // = 710, a quad left whole for the importers to split.
            int a = y * n + x + 1, b = a + 1, c = a + n + 1, d = a + n;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
        }
    }
    // Buffered data may fail to reach the disk only at fclose, so its result counts towards
    // success too.
    bool ok = std::fclose(f) == 0;
    FILE* m = std::fopen((gDir + "/grid.mtl").c_str(), "w");
    if (!m) return false;
    std::fprintf(m, "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\n");
    return std::fclose(m) == 0 && ok;
}

// The whole import: both passes of the reader, then the meshes with one vertex per corner.
size_t OursOnce()
{
    FXModel model;
    model.ImportObj(gObj.c_str());
    size_t n = 0;
    for (int i = 0; i < model.srcMeshes.count; i++)
        n += (size_t) static_cast<FXMesh*>(model.srcMeshes.items[i])->indexCount;
    return n / 3;
}

size_t TinyOnce()
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, gObj.c_str(), gDir.c_str(), true);
    size_t n = 0;
    for (const auto& s : shapes) n += s.mesh.num_face_vertices.size();
    return n;
}

void ImportOurs(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(OursOnce());
}

void ImportTiny(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(TinyOnce());
}

// Peak resident memory (KiB) of a child process that runs one import (0: none).
long PeakKiB(int which)
{
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (which == 1) OursOnce();
        if (which == 2) TinyOnce();
        // _exit skips exit handlers and stdio flushing, so text still buffered from the parent is
        // not printed a second time.
        _exit(0);
    }
    int status = 0;
    struct rusage ru;
    // wait4 reports the usage of this one child; RUSAGE_CHILDREN would give the largest of all
    // children waited for so far.
    if (wait4(pid, &status, 0, &ru) != pid) return -1;
    return ru.ru_maxrss;
}

// A flat grid of cells x rows cells, two triangles each, every inner vertex removable.
void FlatGrid(FXMesh& m, int cells, int rows)
{
    const int w = cells + 1;
    m.Realloc(w * (rows + 1), cells * rows * 6);
    // With everything zeroed, vertices differ only in x and y, which keeps the grid flat and the
    // other attributes equal.
    std::memset(m.vertices, 0, sizeof(tagFXVertex) * (size_t)m.vertexCount);
    for (int y = 0; y <= rows; y++)
        for (int x = 0; x <= cells; x++) {
            m.vertices[y * w + x].pos[0] = (float)x;
            m.vertices[y * w + x].pos[1] = (float)y;
        }
    int k = 0;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < cells; x++) {
            int a = y * w + x, b = a + 1, c = a + w + 1, d = a + w;
            int t[6] = {a, b, c, a, c, d};
            for (int i = 0; i < 6; i++) m.indices[k++] = t[i];
        }
}

void Reduce(benchmark::State& state)
{
    // Square grids, so that each size has the same shape: 150, 212 and 300 cells a side give
    // 45,000, 89,888 and 180,000 triangles.
    const int tris = (int)state.range(0);
    // Takes the largest square grid of at most tris + 200 triangles. For 90,000 the loop accepts
    // 212 (89,888) and stops because 213 would give 90,738, above 90,200.
    int cells = 1;
    while (2 * (cells + 1) * (cells + 1) <= tris + 200) cells++;
    const int rows = cells;
    int left = 0;
    for (auto _ : state) {
        // The reduction changes the mesh, so each iteration needs a new one, and building it is
        // kept off the clock. The mesh's destructor still runs inside the timed part.
        state.PauseTiming();
        FXMesh m;
        FlatGrid(m, cells, rows);
        state.ResumeTiming();
        m.ReduceVertices(1.0f);
        left = m.indexCount / 3;
    }
    state.counters["triangles_left"] = left;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!WriteObj()) {
        std::fprintf(stderr, "could not write %s\n", gObj.c_str());
        return 1;
    }
    std::printf("%s: %ju bytes, %d triangles\n", gObj.c_str(), (uintmax_t)std::filesystem::file_size(gObj),
                2 * kCells * kCells);
    benchmark::RegisterBenchmark("ImportObj/ours", ImportOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ImportObj/tinyobjloader", ImportTiny)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ReduceFlatGrid", Reduce)
        ->Arg(45000)
        ->Arg(90000)
        ->Arg(180000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    FXRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("ImportObj/ours", "ImportObj/tinyobjloader", "ms");
    // Each size doubles the one before, so a ratio near 2 means the cost grows linearly and one
    // near 4 that it grows quadratically.
    reporter.PrintRatio("ReduceFlatGrid/90000", "ReduceFlatGrid/45000", "ms");
    reporter.PrintRatio("ReduceFlatGrid/180000", "ReduceFlatGrid/90000", "ms");
    long base = PeakKiB(0), ours = PeakKiB(1), tiny = PeakKiB(2);
    // The idle child's peak is subtracted from both sides, so what a child gets from the parent
    // does not count. With 50 MiB idle, 250 for ours and 450 for tinyobjloader the ratio is 200 /
    // 400 = 0.50.
    std::printf("peak memory: baseline %.1f MiB, ours %.1f MiB, tinyobjloader %.1f MiB, ratio %.2f\n",
                base / 1024.0, ours / 1024.0, tiny / 1024.0,
                tiny > base ? (double)(ours - base) / (double)(tiny - base) : 0.0);
    std::filesystem::remove_all(gDir);
    benchmark::Shutdown();
    return 0;
}
