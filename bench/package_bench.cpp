// Package loading against one plain read of the same file, plain and transposed.
// Builds a package of a little over 256 MiB once (in a temporary directory), then measures.
// Prints each Load time as a ratio of the plain read of the same file measured in this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "package/package.h"

namespace {

// Generates source files of repeatable noise, packs them into two packages that differ in the
// second argument of Save, and times reading each package raw and through FXPackage::Load. The
// paths are globals because the registered benchmarks keep pointers to them until they run, so
// BuildPackages must fill them first. The reporter gathers one time per benchmark while the table
// is printed, and main pairs those times by name for the ratios.
std::string gDir, gPlain, gTransposed;

bool WriteNoise(const std::string& path, size_t n, unsigned seed)
{
    std::vector<unsigned char> b(n);
    unsigned x = seed;
    for (size_t i = 0; i < n; i++) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes in every run. The
        // byte comes from bits 16 to 23, as the low bits of such a generator repeat after short
        // periods. Seed 17 gives 1579902326 first, hence the byte 43.
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<unsigned char>(x >> 16);
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(b.data(), 1, n, f) == n;
    // fclose comes first in the expression so that the file is closed even after a short write.
    return fclose(f) == 0 && ok;
}

bool BuildPackages()
{
    namespace fs = std::filesystem;
    gDir = (fs::temp_directory_path() / ("ashfx-package-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(gDir);
    gPlain = gDir + "/plain.dat";
    gTransposed = gDir + "/transposed.dat";
    FXPackage p;
    std::vector<std::string> sources;
    // 16 files of 16 MiB plus a few small ones: a body a little above 256 MiB.
    for (int i = 0; i < 20; i++) {
        // The four small files, i = 16 to 19, have 69,632 to 81,920 bytes and add 303,104 bytes in
        // total to the 256 MiB.
        size_t n = i < 16 ? (16u << 20) : 4096u * (i + 1);
        // Every third file, starting with the first, is named .png, but its content is noise like
        // the rest.
        std::string path = gDir + "/src" + std::to_string(i) + (i % 3 ? ".bin" : ".png");
        if (!WriteNoise(path, n, 17 + i)) return false;
        sources.push_back(path);
        p.AddDataFile(p.BuildId(path.c_str()), path.c_str());
    }
    if (!p.Save(gPlain.c_str(), 0) || !p.Save(gTransposed.c_str(), 1)) return false;
    // The sources are deleted only after both packages are written; from then on the benchmarks
    // need just the two packages.
    for (const auto& s : sources) fs::remove(s);
    return true;
}

void PlainRead(benchmark::State& state, const std::string* path)
{
    for (auto _ : state) {
        FILE* f = fopen(path->c_str(), "rb");
        fseek(f, 0, SEEK_END);
        long n = ftell(f);
        fseek(f, 0, SEEK_SET);
        // The buffer is allocated and freed in each iteration, so the reference time includes the
        // cost of fresh memory as well as the read.
        unsigned char* b = static_cast<unsigned char*>(malloc(static_cast<size_t>(n)));
        size_t got = fread(b, 1, static_cast<size_t>(n), f);
        fclose(f);
        benchmark::DoNotOptimize(b[got - 1]);
        free(b);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(*path)));
}

void PackageLoad(benchmark::State& state, const std::string* path)
{
    for (auto _ : state) {
        // A new package per iteration keeps one load from reusing the state of the last; its
        // construction and destruction are timed too.
        FXPackage p;
        if (!p.Load(path->c_str())) state.SkipWithError("Load failed");
        benchmark::DoNotOptimize(p.data[p.dataSize - 1]);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(*path)));
}

// Console output as usual, then the ratios of each Load to its plain read.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    std::map<std::string, bool> meanSeen;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // One figure per benchmark: the run itself, or the mean over repetitions.
        for (const auto& r : runs) {
            bool mean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
            if (r.run_type != Run::RT_Iteration && !mean) continue;
            std::string name = r.benchmark_name();
            // UseRealTime adds "/real_time" to the name, and a mean adds "_mean" after that.
            // Cutting there turns both "Load/plain/real_time" and "Load/plain/real_time_mean" into
            // "Load/plain", the key main looks up.
            std::string key = name.substr(0, name.find("/real_time"));
            // Once a mean is stored, single runs no longer replace it; without one, the latest run
            // stands.
            if (mean || !meanSeen.count(key)) times[key] = r.GetAdjustedRealTime();
            if (mean) meanSeen[key] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!BuildPackages()) {
        fprintf(stderr, "could not build the packages in %s\n", gDir.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("PlainRead/plain", PlainRead, &gPlain)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Load/plain", PackageLoad, &gPlain)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PlainRead/transposed", PlainRead, &gTransposed)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Load/transposed", PackageLoad, &gTransposed)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"plain", "transposed"}) {
        auto read = reporter.times.find(std::string("PlainRead/") + kind);
        auto load = reporter.times.find(std::string("Load/") + kind);
        // A benchmark left out by a command-line filter has no entry, and its ratio line is then
        // skipped.
        if (read != reporter.times.end() && load != reporter.times.end() && read->second > 0)
            printf("Load/%s: %.1f ms, plain read %.1f ms, ratio %.2f\n", kind, load->second, read->second,
                   load->second / read->second);
    }
    std::filesystem::remove_all(gDir);
    benchmark::Shutdown();
    return 0;
}
