// Decoding a 4096 x 4096 PNG from package memory against decoding the same file by name.
// Writes the picture (through DevIL) and a package holding it into a temporary directory once,
// then measures; prints the package decode time as a ratio of the file decode in this run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "image/canvas.h"
#include "package/package.h"

namespace {

std::string gDir, gPng, gPkg;
FXPackage gPackage;
const int kSide = 4096;

// A texture-like picture: smooth gradients with a little noise, so it compresses as photos
// and artwork do rather than as a flat colour or pure noise.
bool WritePicture()
{
    namespace fs = std::filesystem;
    gDir = (fs::temp_directory_path() / ("ashfx-image-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(gDir);
    gPng = gDir + "/big.png";
    gPkg = gDir + "/big.dat";
    FXCanvas c;
    if (!c.Realloc(kSide, kSide)) return false;
    unsigned x = 1;
    for (int py = 0; py < kSide; py++)
        for (int px = 0; px < kSide; px++) {
            x = x * 1103515245u + 12345u;
            unsigned n = (x >> 16) & 7;
            unsigned r = ((px >> 4) + n) & 255, g = ((py >> 4) + n) & 255, b = (((px + py) >> 5) ^ n) & 255;
            c.data[(size_t)py * c.width + px] = r | (g << 8) | (b << 16) | 0xFF000000u;
        }
    if (!c.SaveToPict2(gPng.c_str(), 0, 0, kSide, kSide)) return false;
    FXPackage b;
    b.AddDataFile(1, gPng.c_str());
    if (!b.Save(gPkg.c_str(), 0)) return false;
    return gPackage.Load(gPkg.c_str());
}

void DecodeFile(benchmark::State& state)
{
    FXCanvas c;
    for (auto _ : state)
        if (!c.CreateFromPict(gPng.c_str())) state.SkipWithError("decode failed");
    state.SetItemsProcessed(state.iterations() * (int64_t)kSide * kSide);
}

void DecodePackage(benchmark::State& state)
{
    FXCanvas c;
    for (auto _ : state)
        if (!c.CreateFromPictCN(&gPackage, 1)) state.SkipWithError("decode failed");
    state.SetItemsProcessed(state.iterations() * (int64_t)kSide * kSide);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!fxLoadDevil()) {
        std::fprintf(stderr, "DevIL (libIL.so.1, libILU.so.1) is needed\n");
        return 1;
    }
    if (!WritePicture()) {
        std::fprintf(stderr, "could not write the picture and package in %s\n", gDir.c_str());
        return 1;
    }
    std::printf("%s: %ju bytes\n", gPng.c_str(), (uintmax_t)std::filesystem::file_size(gPng));
    benchmark::RegisterBenchmark("DecodePng4096/file", DecodeFile)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("DecodePng4096/package", DecodePackage)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    FXRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("DecodePng4096/package", "DecodePng4096/file", "ms");
    gPackage.Destroy();
    std::filesystem::remove_all(gDir);
    fxUnloadDevil();
    benchmark::Shutdown();
    return 0;
}
