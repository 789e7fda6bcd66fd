// The show with what there is: missing, truncated, corrupt and incomplete packages, a driver
// without multitexturing, and a long run that must not grow.
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count of the bytes its allocator hands out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define ASHFX_ASAN 1
#endif
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/trace.h"
#include "package/package.h"
#include "scene_testutil.h"

using namespace fxtest;

namespace {

// Bytes the heap hands out right now: glibc's count, or the sanitizer's own allocator's.
size_t HeapInUse()
{
#if defined(ASHFX_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::string RealPackage()
{
    return std::string(ASHFX_PACKAGE_DIR) + "/ashfx.dat";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Plays the show until one cycle has ended or the clock reaches the limit; the stage at the end.
// Frames dt apart, a second apart in the 20-second wait of stage 2 (where nothing is built or
// loaded: the show only turns the sun and the logo; half of a cycle's frames would be spent there).
int PlayOneCycle(ShowRun& run, double dt, double limit)
{
    while (run.sim < limit) {
        int before = fxSceneStage();
        int after = run.Step(before == 2 ? std::max(dt, 1.0) : dt);
        if (before == 4 && after == 0) return 0;
    }
    return fxSceneStage();
}

const char* ExtensionFor(int type)
{
    switch (type) {
        case FX_TYPE_PNG:
            return ".png";
        case FX_TYPE_JPG:
            return ".jpg";
        case FX_TYPE_BMP:
            return ".bmp";
        case FX_TYPE_TGA:
            return ".tga";
        case FX_TYPE_GIF:
            return ".gif";
        default:
            return ".bin";
    }
}

// The real package without the given entries, written into dir.
bool PackageWithout(const std::string& dir, const std::vector<int>& drop)
{
    FXPackage full;
    if (!full.Load(RealPackage().c_str())) return false;
    FXPackage part;
    for (int i = 0; i < full.ids.count; i++) {
        int id = full.ids.GetInt(i);
        if (std::find(drop.begin(), drop.end(), id) != drop.end()) continue;
        FXPackageData* rec = full.GetDataPtr(id);
        if (!rec) return false;
        std::string path = dir + "/entry" + std::to_string(id) + ExtensionFor(full.GetDataType(id));
        if (!WriteFile(path, rec->start, (size_t)rec->size)) return false;
        part.AddDataFile(id, path.c_str());
    }
    return part.Save((dir + "/ashfx.dat").c_str(), 0);
}

}  // namespace

// Each broken form runs the show through a whole cycle without a crash and says in the trace
// log what is missing.
TEST(SceneRobust, BrokenPackagesRunWithWhatThereIs)
{
    struct Case {
        const char* name;
        const char* logSays;  // a text the trace log must hold
    };
    const Case cases[] = {
        {"missing", "ashfx.dat"},
        {"truncated", "#ERROR"},
        {"corrupt", "#ERROR"},
        {"without-animation-sun-and-logo", "72"},
    };
    std::vector<unsigned char> real = ReadFile(RealPackage());
    ASSERT_GT(real.size(), 4096u) << "no package at " << RealPackage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = ScratchPath(c.name);
        mkdir(dir.c_str(), 0755);
        std::string pkg = dir + "/ashfx.dat";
        if (!std::strcmp(c.name, "truncated")) {
            ASSERT_TRUE(WriteFile(pkg, real.data(), real.size() / 3));
        } else if (!std::strcmp(c.name, "corrupt")) {
            std::vector<unsigned char> bad = real;
            for (size_t i = 0; i < bad.size(); i += 97) bad[i] ^= 0x5A;  // header and tables included
            ASSERT_TRUE(WriteFile(pkg, bad));
        } else if (!std::strcmp(c.name, "without-animation-sun-and-logo")) {
            ASSERT_TRUE(PackageWithout(dir, {72, 11, 13, 4, 18}));
        }
        ShowRun run(96, 54, dir);
        run.Start();
        EXPECT_EQ(PlayOneCycle(run, 0.1, 400.0), 0) << "the cycle did not end";
        for (int i = 0; i < 20; i++) run.Step(0.1);  // and the next one starts
        run.Stop();
        fxCloseTraces();  // the next case opens its own log in its own directory
        std::string log = ReadText(dir + "/ashfx.log");
        EXPECT_NE(log.find(c.logSays), std::string::npos) << log;
        EXPECT_NE(log.find("#ERROR"), std::string::npos);
    }
}

TEST(SceneRobust, DriverWithoutMultitextureShowsTheBannerOverTheWholeShow)
{
    // Mesa hides every extension newer than the year: ARB_multitexture is from 1998.
    setenv("MESA_EXTENSION_MAX_YEAR", "1997", 1);
    ShowRun run(1024, 768);
    run.Start();
    EXPECT_TRUE(fxSceneHasError());
    EXPECT_TRUE(err_gad.visible);
    EXPECT_GT(fire.desk.columns, 0) << "the show was not built";
    EXPECT_GT(demo.path.points.count, 0);
    for (int i = 0; i < 40; i++) run.Step(0.1);
    EXPECT_EQ(fxSceneStage(), 1) << "the show does not run";
    Frame f = run.Grab();
    SaveFrame(f, run.w, run.h, "scene_no_multitexture");
    // The banner's picture at its own size with its top-left corner at (10, 10).
    FXCanvas& banner = err_gad.bannerMaterial.canvas;
    ASSERT_GT(banner.imgWidth, 40);
    ASSERT_GT(banner.imgHeight, 20);
    int matched = 0, total = 0;
    for (int y = 2; y < banner.imgHeight - 2; y += 7)
        for (int x = 2; x < banner.imgWidth - 2; x += 7) {
            unsigned v = banner.data[(size_t)y * banner.width + x];
            if ((v >> 24) < 250) continue;  // compare where the banner is opaque
            RGBA want{(int)(v & 255), (int)((v >> 8) & 255), (int)((v >> 16) & 255), 255};
            total++;
            matched += Near(PixelAt(f, run.w, 10 + x, 10 + y), want, 12);
        }
    ASSERT_GT(total, 50);
    EXPECT_GT(matched, total * 9 / 10);
    // Above and left of the banner the show goes on: the desktop, intact in that corner.
    EXPECT_TRUE(Near(PixelAt(f, run.w, 4, 4), run.DesktopAt(4, 4), 10));
    unsetenv("MESA_EXTENSION_MAX_YEAR");
}

// The show's own memory: llvmpipe's rasterizer threads each keep scratch bins that reach their
// high-water mark whenever the scheduling happens to load one thread most (with 15 threads we saw
// one rise of 80 MB in the second cycle, then none), so the driver draws on this thread alone here.
TEST(SceneRobust, TwentyCyclesDoNotGrow)
{
    setenv("LP_NUM_THREADS", "0", 1);
    // 160 x 120: the frame's size is not what this is about (what a cycle builds and frees is the
    // package's and the driver's, nearly all of it the same at any size), and a frame costs half.
    ShowRun run(160, 120);
    run.Start();
    auto peak = [] {
        std::string s = ReadText("/proc/self/status");
        size_t p = s.find("VmHWM:");
        return p == std::string::npos ? 0L : std::atol(s.c_str() + p + 6);
    };
    long afterFirst = 0;
    // The heap in use swings by a few MB within a cycle (the driver's buffers come and go), so
    // the largest figure of the last five cycles is held against that of the first five.
    size_t firstFive = 0, lastFive = 0;
    for (int cycle = 1; cycle <= 20; cycle++) {
        // Half-second frames: enough for every stage, and twenty cycles stay quick.
        ASSERT_EQ(PlayOneCycle(run, 0.5, run.sim + 400.0), 0) << "cycle " << cycle;
        if (cycle == 1) afterFirst = peak();
        size_t heap = HeapInUse();
        if (cycle <= 5) firstFive = std::max(firstFive, heap);
        if (cycle > 15) lastFive = std::max(lastFive, heap);
    }
    long afterLast = peak();
    std::printf(
        "peak memory after the first cycle %ld KiB, after the twentieth %ld KiB; "
        "heap in use at most %zu KiB in cycles 1-5, %zu KiB in cycles 16-20\n",
        afterFirst, afterLast, firstFive / 1024, lastFive / 1024);
#if !defined(ASHFX_ASAN)
    // (Under AddressSanitizer the resident size grows with its quarantine of freed blocks.)
    EXPECT_LE(afterLast, afterFirst + afterFirst / 20);
#endif
    EXPECT_GT(firstFive, 0u);
    EXPECT_LE(lastFive, firstFive + firstFive / 50);
}
