// Frame cost of the saver against Debian's flipscreen3d (xscreensaver-gl), both on one Xvfb of
// the size measured, in the same run, alternately, repeated. Every presented frame is counted
// at glXSwapBuffers by a preloaded library (swap_log_glx.cpp), which records the wall clock and
// the process's CPU time (all threads, user + system) at each swap, the same way for both
// programs. The saver's trace log says at which frame each stage began, so its frames are split
// by stage: stages 1-4 from the first cycle, stage 0 from the second (the first cycle's stage 0,
// right after start, is shown apart as "0 (start)"). flipscreen3d is measured after its first
// two seconds. Figures: CPU ms per frame, frames per second, first frame after exec (with a
// warm shader cache: one unmeasured run of each program goes first), peak RSS (VmHWM).
//
//   bench/run frame_cost_x11_bench                       every size, 3 repetitions
//   bench/run frame_cost_x11_bench -- --reps=1 --sizes=1920x1080 --two-threads=0
//
// Options: --reps=N (3), --sizes=WxH[,WxH...] (1920x1080,1280x720), --two-threads=0|1 (1: also
// LP_NUM_THREADS=2 at the first size), --ref-seconds=S (12), --saver=PATH (another build's
// saver, with ashfx.dat beside it), --saver-args=A,B (more options for the saver, e.g.
// --saver-args=--multisample,4). Each saver run lasts one cycle and a stage (about 45 s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "xvfb_x11.h"

namespace {

const char* kReference = "/usr/libexec/xscreensaver/flipscreen3d";

using fxbench::Now;
using fxbench::Read;
using fxbench::Sleep;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out)
{
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> v;
        for (const std::string& a : argv) v.push_back((char*)a.c_str());
        v.push_back(nullptr);
        execv(v[0], v.data());
        _exit(127);
    }
    return pid;
}

bool Reap(pid_t pid, double seconds)
{
    double until = Now() + seconds;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (Now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        Sleep(0.01);
    }
    return true;
}

double PeakMiB(pid_t pid)
{
    std::string s = Read("/proc/" + std::to_string(pid) + "/status");
    size_t p = s.find("VmHWM:");
    return p == std::string::npos ? -1 : atof(s.c_str() + p + 6) / 1024.0;
}

struct Swap {
    double wall, cpu;  // seconds
};

std::vector<Swap> ReadSwaps(const std::string& file)
{
    std::string bytes = Read(file);
    std::vector<Swap> v;
    for (size_t i = 0; i + 16 <= bytes.size(); i += 16) {
        int64_t r[2];
        memcpy(r, bytes.data() + i, 16);
        v.push_back({r[0] * 1e-9, r[1] * 1e-9});
    }
    return v;
}

// Cost of the frames (first, last] of a run: CPU ms per frame and frames per second.
struct Cost {
    int frames = 0;
    double cpuMs = -1, fps = -1;
};

Cost CostOf(const std::vector<Swap>& s, size_t first, size_t last)
{
    Cost c;
    if (last >= s.size() || last <= first) return c;
    c.frames = (int)(last - first);
    c.cpuMs = 1000.0 * (s[last].cpu - s[first].cpu) / c.frames;
    double wall = s[last].wall - s[first].wall;
    c.fps = wall > 0 ? c.frames / wall : -1;
    return c;
}

struct Result {
    bool ok = false;
    double firstFrameMs = -1, peakMiB = -1;
    Cost whole;                 // reference: after its first two seconds
    std::map<std::string, Cost> stages;  // saver: "0 (start)", "0".."4"
};

struct Options {
    int reps = 3;
    std::vector<std::pair<int, int>> sizes{{1920, 1080}, {1280, 720}};
    bool twoThreads = true;
    std::vector<std::string> saverArgs;  // more options for the saver (--saver-args=a,b)
    double refSeconds = 12.0;
    std::string saver = ASHFX_APP_BIN;  // another build's saver, for before and after
};

Options gOptions;
std::string gSaver, gPreload, gDir;

// One X server of one size, with a desktop worth capturing.
struct Server {
    pid_t pid = 0;
    std::string display;

    bool Start(int w, int h)
    {
        pid = fxbench::StartXvfb({"-screen", "0", std::to_string(w) + "x" + std::to_string(h) + "x24", "-ac",
                                  "-nolisten", "tcp", "+extension", "GLX", "+extension", "MIT-SHM"},
                                 gDir + "/xvfb.out", &display);
        if (!pid) return false;
        std::string set = "DISPLAY=" + display + " xsetroot -mod 16 16 -fg '#c04030' -bg '#3050a0'";
        return system(set.c_str()) == 0;
    }
    ~Server() { fxbench::StopXvfb(pid); }
};

// A home for every run of one size: our settings naming a data directory there, xscreensaver's
// settings allowing it to grab the desktop, one Mesa shader cache for all runs (warm after the
// first).
std::string Home(const std::string& name)
{
    std::string home = gDir + "/" + name;
    (void)!system(("mkdir -p '" + home + "/data' '" + home + "/.config/zelmco/Screensavers'").c_str());
    std::ofstream(home + "/.config/zelmco/Screensavers/Pyrelume") << "path=" << home << "/data\n";
    // The data directory holds the package the saver reads.
    (void)!system(("cp '" + gDir + "/ashfx.dat' '" + home + "/data/'").c_str());
    std::ofstream(home + "/.xscreensaver") << "grabDesktopImages:\tTrue\nchooseRandomImages:\tFalse\n";
    return home;
}

std::vector<std::string> Env(const Server& x, const std::string& home, const std::string& swaps, bool two)
{
    std::vector<std::string> e = {"HOME=" + home,
                                  "DISPLAY=" + x.display,
                                  "XDG_CONFIG_HOME=" + home + "/.config",
                                  "XDG_STATE_HOME=" + home + "/state",
                                  "MESA_SHADER_CACHE_DIR=" + gDir + "/shader-cache",
                                  "XSCREENSAVER_WINDOW=",
                                  "LD_PRELOAD=" + gPreload,
                                  "ASHFX_SWAP_LOG=" + swaps};
    if (two) e.push_back("LP_NUM_THREADS=2");
    return e;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// The saver full screen until the second cycle's stage 0 is over.
Result RunSaver(const Server& x, const std::string& home, bool two, int run)
{
    Result r;
    std::string swaps = home + "/swaps-" + std::to_string(run), log = home + "/data/ashfx.log";
    unlink(swaps.c_str());
    unlink(log.c_str());
    double start = Now();
    std::vector<std::string> argv = {gSaver, "s"};
    argv.insert(argv.end(), gOptions.saverArgs.begin(), gOptions.saverArgs.end());
    pid_t pid = Spawn(argv, Env(x, home, swaps, two), home + "/out.txt");
    double peak = -1;
    while (Now() - start < 180) {
        Sleep(0.1);
        double p = PeakMiB(pid);
        if (p > peak) peak = p;
        if (Count(Read(log), "show: stage 1 from frame") >= 2) break;
    }
    r.peakMiB = peak;
    kill(pid, SIGTERM);
    Reap(pid, 10);
    std::vector<Swap> s = ReadSwaps(swaps);
    std::string text = Read(log);
    // Stage starts, as frame numbers counted from 1.
    std::vector<std::pair<int, size_t>> starts{{0, 1}};
    for (size_t p = text.find("show: stage "); p != std::string::npos; p = text.find("show: stage ", p + 1)) {
        int st = -1;
        unsigned frame = 0;
        if (sscanf(text.c_str() + p, "show: stage %d from frame %u", &st, &frame) == 2) starts.push_back({st, frame});
    }
    if (text.find("package ashfx.dat: cannot open") != std::string::npos) {
        fprintf(stderr, "frame_cost_x11_bench: the saver found no package\n");
        return r;
    }
    if (s.empty() || starts.size() < 7) return r;
    r.firstFrameMs = 1000.0 * (s[0].wall - start);
    // Frame k (1-based) is s[k - 1]; a stage from frame a to frame b - 1 costs the swaps
    // (a - 2, b - 2]; the run's first frame carries set-up and is left out.
    for (size_t i = 0; i + 1 < starts.size() && i < 6; i++) {
        size_t a = starts[i].second, b = starts[i + 1].second;
        size_t first = a >= 2 ? a - 2 : 0, last = b - 2;
        std::string name = std::to_string(starts[i].first);
        if (i == 0) name = "0 (start)";
        r.stages[name] = CostOf(s, first, last);
    }
    r.ok = r.stages.size() == 6;
    return r;
}

Result RunReference(const Server& x, const std::string& home, bool two, int run)
{
    Result r;
    std::string swaps = home + "/swaps-" + std::to_string(run);
    unlink(swaps.c_str());
    double start = Now();
    pid_t pid = Spawn({kReference, "-root"}, Env(x, home, swaps, two), home + "/out.txt");
    double peak = -1;
    while (Now() - start < gOptions.refSeconds) {
        Sleep(0.1);
        double p = PeakMiB(pid);
        if (p > peak) peak = p;
    }
    r.peakMiB = peak;
    kill(pid, SIGTERM);
    Reap(pid, 10);
    std::vector<Swap> s = ReadSwaps(swaps);
    if (s.size() < 10) return r;
    r.firstFrameMs = 1000.0 * (s[0].wall - start);
    size_t first = 0;
    while (first < s.size() && s[first].wall - s[0].wall < 2.0) first++;
    r.whole = CostOf(s, first, s.size() - 1);
    r.ok = r.whole.frames > 0;
    return r;
}

struct Series {
    std::vector<double> v;
    void Add(double x)
    {
        if (x >= 0) v.push_back(x);
    }
    double Median() const
    {
        if (v.empty()) return -1;
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : 0.5 * (s[s.size() / 2 - 1] + s[s.size() / 2]);
    }
    std::string Text(const char* fmt) const
    {
        if (v.empty()) return "-";
        char b[128], lo[32], hi[32], m[32];
        snprintf(m, sizeof m, fmt, Median());
        snprintf(lo, sizeof lo, fmt, *std::min_element(v.begin(), v.end()));
        snprintf(hi, sizeof hi, fmt, *std::max_element(v.begin(), v.end()));
        snprintf(b, sizeof b, "%s (%s-%s)", m, lo, hi);
        return b;
    }
};

// All runs of one configuration: the reference and the saver alternately.
void Measure(benchmark::State& state, int w, int h, bool two)
{
    std::string tag = std::to_string(w) + "x" + std::to_string(h) + (two ? "-lp2" : "");
    Server x;
    if (!x.Start(w, h)) {
        state.SkipWithError("no X server");
        return;
    }
    std::string saverHome = Home(tag + "-ashfx"), refHome = Home(tag + "-ref");
    // Unmeasured: fills the shader cache and the page cache.
    RunReference(x, refHome, two, 0);
    RunSaver(x, saverHome, two, 0);
    std::vector<Result> saver, ref;
    for (auto _ : state) {
        for (int i = 1; i <= gOptions.reps; i++) {
            ref.push_back(RunReference(x, refHome, two, i));
            saver.push_back(RunSaver(x, saverHome, two, i));
        }
    }
    Series refCpu, refFps, refFirst, refPeak, first, peak;
    for (const Result& r : ref)
        if (r.ok) {
            refCpu.Add(r.whole.cpuMs);
            refFps.Add(r.whole.fps);
            refFirst.Add(r.firstFrameMs);
            refPeak.Add(r.peakMiB);
        }
    printf("\n%s%s: %d repetitions, medians (range)\n", tag.c_str(), two ? " (LP_NUM_THREADS=2)" : "",
           gOptions.reps);
    printf("  flipscreen3d        CPU ms/frame %-22s fps %-20s first frame ms %-18s peak MiB %s\n",
           refCpu.Text("%.1f").c_str(), refFps.Text("%.1f").c_str(), refFirst.Text("%.0f").c_str(),
           refPeak.Text("%.0f").c_str());
    const char* names[] = {"0 (start)", "0", "1", "2", "3", "4"};
    double worstRatio = 0, worstFps = 1e9;
    for (const char* n : names) {
        Series cpu, fps, ratio;
        for (size_t i = 0; i < saver.size(); i++) {
            if (!saver[i].ok) continue;
            const Cost& c = saver[i].stages[n];
            cpu.Add(c.cpuMs);
            fps.Add(c.fps);
            // Against the reference run just before it.
            if (i < ref.size() && ref[i].ok && ref[i].whole.cpuMs > 0 && c.cpuMs >= 0)
                ratio.Add(c.cpuMs / ref[i].whole.cpuMs);
        }
        printf("  ashfx stage %-9s CPU ms/frame %-22s fps %-20s ratio to flipscreen3d %s\n", n,
               cpu.Text("%.1f").c_str(), fps.Text("%.1f").c_str(), ratio.Text("%.2f").c_str());
        if (strcmp(n, "0 (start)") != 0) {
            worstRatio = std::max(worstRatio, ratio.Median());
            if (fps.Median() >= 0) worstFps = std::min(worstFps, fps.Median());
        }
    }
    for (const Result& r : saver)
        if (r.ok) {
            first.Add(r.firstFrameMs);
            peak.Add(r.peakMiB);
        }
    printf("  ashfx               first frame ms %s, peak MiB %s (%d of %zu runs complete)\n",
           first.Text("%.0f").c_str(), peak.Text("%.0f").c_str(), (int)first.v.size(), saver.size());
    printf("  worst stage: CPU per frame %.2f x flipscreen3d's, %.1f fps\n", worstRatio, worstFps);
    fflush(stdout);
    state.counters["worst_cpu_ratio"] = worstRatio;
    state.counters["worst_fps"] = worstFps;
    state.counters["first_frame_ms"] = first.Median();
    state.counters["peak_MiB"] = peak.Median();
    state.counters["ref_cpu_ms"] = refCpu.Median();
}

bool ParseOption(const char* a)
{
    if (strncmp(a, "--reps=", 7) == 0) {
        gOptions.reps = std::max(1, atoi(a + 7));
    } else if (strncmp(a, "--sizes=", 8) == 0) {
        gOptions.sizes.clear();
        std::stringstream in(a + 8);
        std::string item;
        while (std::getline(in, item, ',')) {
            int w = 0, h = 0;
            if (sscanf(item.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) gOptions.sizes.push_back({w, h});
        }
    } else if (strncmp(a, "--two-threads=", 14) == 0) {
        gOptions.twoThreads = atoi(a + 14) != 0;
    } else if (strncmp(a, "--saver=", 8) == 0) {
        gOptions.saver = a + 8;
    } else if (strncmp(a, "--saver-args=", 13) == 0) {
        std::stringstream in(a + 13);
        std::string item;
        while (std::getline(in, item, ',')) gOptions.saverArgs.push_back(item);
    } else if (strncmp(a, "--ref-seconds=", 14) == 0) {
        gOptions.refSeconds = std::max(4.0, atof(a + 14));
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; i++)
        if (!ParseOption(argv[i])) argv[kept++] = argv[i];
    argc = kept;
    benchmark::Initialize(&argc, argv);
    char real[PATH_MAX];
    if (!realpath(gOptions.saver.c_str(), real)) {
        fprintf(stderr, "frame_cost_x11_bench: no saver at %s\n", gOptions.saver.c_str());
        return 1;
    }
    gPreload = ASHFX_SWAP_LOG_LIB;
    if (access(kReference, X_OK) != 0) {
        fprintf(stderr, "frame_cost_x11_bench: %s is missing (Debian's xscreensaver-gl)\n", kReference);
        return 1;
    }
    char tmpl[] = "/tmp/ashfx-framecost-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    gDir = tmpl;
    // The saver and its package are copied, so that a build during the runs changes nothing.
    std::string from = real;
    std::string dir = from.substr(0, from.rfind('/'));
    gSaver = gDir + "/ashfx";
    if (system(("cp '" + from + "' '" + gSaver + "' && cp '" + dir + "/ashfx.dat' '" + gDir + "/'").c_str()) != 0) {
        fprintf(stderr, "frame_cost_x11_bench: no package beside %s\n", real);
        return 1;
    }
    for (size_t i = 0; i < gOptions.sizes.size(); i++) {
        int w = gOptions.sizes[i].first, h = gOptions.sizes[i].second;
        std::string name = "BM_FrameCost/" + std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(name.c_str(), [w, h](benchmark::State& s) { Measure(s, w, h, false); })
            ->Iterations(1)
            ->Repetitions(1)  // the runs repeat inside (--reps); bench/run's repetitions would triple them
            ->Unit(benchmark::kSecond);
        if (i == 0 && gOptions.twoThreads)
            benchmark::RegisterBenchmark((name + "/LP_NUM_THREADS=2").c_str(),
                                         [w, h](benchmark::State& s) { Measure(s, w, h, true); })
                ->Iterations(1)
                ->Repetitions(1)
                ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    (void)!system(("rm -rf '" + gDir + "'").c_str());
    return 0;
}
