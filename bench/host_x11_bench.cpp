// The saver program full screen at 1920x1080 on an X server of its own: time to the first
// frame, frame rate and CPU use with the frame cap at its default and off, peak memory; and,
// under the xscreensaver daemon, the same for xscreensaver's flipscreen3d (which also draws
// the desktop's screenshot) as the reference. And how soon it ends, full screen, after a key
// press, after SIGTERM (the reference) and once its X server is gone: the seconds from sending to
// its "host: ended" line (to its exit, for the server gone).
// One run of each; the figures are the counters.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "xvfb_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Each benchmark calls one method of the shared Bench, keeps the Run it returns in a map under a
// short name, and turns it into counters. A method prepares a scratch home, spawns the program or
// the daemon against a virtual X server, waits for a log line or a process to appear, then samples
// /proc or times the end. After the last benchmark main reads the same map again and prints runs
// against each other. The main server and the scratch directory last as long as the Bench object,
// so gBench must be set before the benchmarks run.
const int kWidth = 1920, kHeight = 1080;
const double kSettle = 1.0, kMeasure = 5.0;  // seconds after the first frame
const char* kUser = "ashfxsaver";

using fxbench::Now;
using fxbench::Read;
using fxbench::Sleep;

// execv does not search PATH, so argv[0] must be a full path. Both output streams go to out, and
// the caller must pass the pid to Reap or the ended child stays a zombie.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& out)
{
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = freopen(out.c_str(), "w", stdout);
        (void)f;
        dup2(1, 2);
        std::vector<char*> v;
        for (const std::string& a : argv) v.push_back((char*)a.c_str());
        v.push_back(nullptr);
        execv(v[0], v.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or print twice; 127 is the shell's code for a command that could not be
        // found.
        _exit(127);
    }
    return pid;
}

// Polls every 10 ms instead of blocking, so a hung child is killed soon after the given seconds.
// The result is the exit code, or -1 both for a timeout and for death by a signal.
int Reap(pid_t pid, double seconds)
{
    double until = Now() + seconds;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (Now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        Sleep(0.01);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// CPU seconds of a process so far.
double CpuSeconds(pid_t pid)
{
    std::string s = Read("/proc/" + std::to_string(pid) + "/stat");
    // The command name in field 2 may itself hold spaces and parentheses, so the fields are
    // counted from the last one.
    size_t p = s.rfind(')');
    if (p == std::string::npos) return 0;
    // Skipping the bracket and the space puts the stream at field 3, so i matches the field
    // numbers of proc(5): 14 is user time and 15 system time.
    std::istringstream in(s.substr(p + 2));
    std::string field;
    unsigned long long ut = 0, st = 0;
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14) ut = std::stoull(field);
        if (i == 15) st = std::stoull(field);
    }
    // Both are in clock ticks: at 100 ticks a second, 180 + 70 ticks make 2.5 s. Waited-for
    // children are counted in other fields, so pid must be the drawing process itself.
    return (ut + st) / (double)sysconf(_SC_CLK_TCK);
}

// VmHWM is the largest resident size the process has reached, in kB: 204800 gives 200 MiB. A
// missing line gives 0.
double PeakMiB(pid_t pid)
{
    std::string s = Read("/proc/" + std::to_string(pid) + "/status");
    size_t p = s.find("VmHWM:");
    return p == std::string::npos ? 0 : atof(s.c_str() + p + 6) / 1024.0;
}

// The first process running exe whose DISPLAY is ours.
pid_t FindProcess(const std::string& exe, const std::string& display)
{
    DIR* d = opendir("/proc");
    pid_t found = 0;
    while (dirent* e = d ? readdir(d) : nullptr) {
        int pid = atoi(e->d_name);
        char buf[PATH_MAX];
        ssize_t n = pid > 0
                        ? readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), buf, sizeof(buf) - 1)
                        : -1;
        if (n <= 0) continue;
        buf[n] = 0;
        std::string env = Read("/proc/" + std::string(e->d_name) + "/environ");
        // Entries in environ end with a zero byte, so including it keeps :1 from matching :10,
        // while the dot admits a screen number as in :1.0. exe must be a resolved path, because
        // the link holds one.
        if (exe == buf && (env.find("DISPLAY=" + display + '\0') != std::string::npos ||
                           env.find("DISPLAY=" + display + ".") != std::string::npos)) {
            found = pid;
            break;
        }
    }
    if (d) closedir(d);
    return found;
}

struct Run {
    double firstFrame = -1, fps = -1, cpu = -1, peak = -1, end = -1;
};

// Everything the runs share: the X server, a scratch home, the program.
struct Bench {
    std::string dir, display, exe;
    pid_t xvfb = 0;
    bool ok = false;
    std::map<std::string, Run> runs;

    Bench()
    {
        char real[PATH_MAX];
        // The resolved path is what /proc reports for a running process, and FindProcess compares
        // the two as text.
        if (!realpath(ASHFX_APP_BIN, real)) return;
        exe = real;
        char tmpl[] = "/tmp/ashfx-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        // mkdtemp gives mode 0700, which would keep kUser out when the benchmark runs as root.
        chmod(dir.c_str(), 0755);
        // -noreset keeps the root picture when the client that set it leaves (scripts/xvfb.sh).
        xvfb = fxbench::StartXvfb(
            {"-noreset", "-screen", "0", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24",
             "-ac", "-nolisten", "tcp", "+extension", "GLX", "+extension", "MIT-SHM"},
            dir + "/xvfb.out", &display);
        ok = !display.empty();
        // A desktop worth capturing.
        if (ok)
            (void)!system(
                ("DISPLAY=" + display + " xsetroot -mod 16 16 -fg '#c04030' -bg '#3050a0'").c_str());
    }
    ~Bench()
    {
        fxbench::StopXvfb(xvfb);
        if (!dir.empty()) (void)!system(("rm -rf '" + dir + "'").c_str());
    }
    // A home for a run: our settings naming a data directory there, xscreensaver's settings.
    std::string Home(const std::string& name, const std::string& program)
    {
        std::string home = dir + "/" + name;
        (void)!system(("mkdir -p '" + home + "/data' '" + home + "/.config/zelmco/Screensavers'").c_str());
        std::ofstream(home + "/.config/zelmco/Screensavers/Pyrelume") << "path=" << home << "/data\n";
        // Mode one with selected 0 runs the single entry of the programs list. The half-hour
        // timeout leaves activation to the explicit command, and with lock and fade off
        // deactivation is not held up.
        std::ofstream(home + "/.xscreensaver")
            << "mode:\t\tone\nselected:\t0\ntimeout:\t0:30:00\nlock:\t\tFalse\nfade:\t\tFalse\nunfade:"
               "\t\tFalse\n"
               "splash:\t\tFalse\ndpmsEnabled:\tFalse\ngrabDesktopImages:\tTrue\nprograms:\tGL: "
            << program << " \\n\n";
        if (getuid() == 0) (void)!system(("chown -R " + std::string(kUser) + " '" + home + "'").c_str());
        return home;
    }
    // The result is a command prefix to which the caller appends the program and its arguments.
    // env replaces itself with that program, so without runuser the pid from Spawn is the
    // program's own.
    std::vector<std::string> Env(const std::string& home, bool asUser)
    {
        std::vector<std::string> v;
        if (asUser && getuid() == 0) v = {"/usr/sbin/runuser", "-u", kUser, "--"};
        v.insert(v.end(), {"/usr/bin/env", "HOME=" + home, "DISPLAY=" + display,
                           "XDG_CONFIG_HOME=" + home + "/.config", "XDG_STATE_HOME=" + home + "/state",
                           "XSCREENSAVER_WINDOW="});
        return v;
    }
    static bool WaitFor(const std::string& file, const std::string& what, double seconds)
    {
        double until = Now() + seconds;
        while (Read(file).find(what) == std::string::npos)
            if (Now() > until)
                return false;
            else
                Sleep(0.02);
        return true;
    }
    static double Number(const std::string& text, const std::string& after)
    {
        size_t p = text.find(after);
        return p == std::string::npos ? -1 : atof(text.c_str() + p + after.size());
    }
    // CPU and peak memory over the measuring window; the process keeps running.
    static void Measure(pid_t pid, Run* r)
    {
        Sleep(kSettle);
        double c0 = CpuSeconds(pid), t0 = Now();
        Sleep(kMeasure);
        // Divided by the time that really passed, as a sleep can overrun: 2.5 CPU seconds over 5 s
        // give 50, and several busy threads can exceed 100.
        r->cpu = 100.0 * (CpuSeconds(pid) - c0) / (Now() - t0);
        r->peak = PeakMiB(pid);
    }
    // The rate is the number after the first bracket that follows the frame count, so "150 frames
    // in 5 s (30.0" gives 30. Lines that are absent leave -1.
    static void FromLog(const std::string& log, Run* r)
    {
        r->firstFrame = Number(log, "host: first frame ");
        size_t p = log.find(" frames in ");
        if (p != std::string::npos) {
            std::string rest = log.substr(p);
            size_t q = rest.find('(');
            r->fps = q == std::string::npos ? -1 : atof(rest.c_str() + q + 1);
        }
    }

    Run FullScreen(const std::string& name, const std::string& cap)
    {
        Run r;
        std::string home = Home(name, "");
        std::vector<std::string> argv = Env(home, false);
        argv.insert(argv.end(), {exe, "s", "--max-fps", cap});
        pid_t pid = Spawn(argv, home + "/out.txt");
        std::string log = home + "/data/ashfx.log";
        if (!WaitFor(log, "host: first frame", 30)) {
            kill(pid, SIGKILL);
            Reap(pid, 5);
            return r;
        }
        // CPU time and memory are read for a single process, so the one executing the program
        // itself is looked up; the spawned pid is the fallback.
        pid_t saver = FindProcess(exe, display);
        Measure(saver ? saver : pid, &r);
        kill(saver ? saver : pid, SIGTERM);
        // The program should have ended before its log is read, or what it writes while ending
        // would be missed.
        Reap(pid, 5);
        FromLog(Read(log), &r);
        return r;
    }

    // Full screen on an X server of its own until 2 s after its first frame; then the server is
    // killed and the time until the program has ended (its exit status read) is the figure.
    Run EndAfterServerGone(const std::string& name)
    {
        Run r;
        std::string home = Home(name, "");
        std::string own;
        pid_t server = fxbench::StartXvfb(
            {"-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "+extension", "GLX"},
            home + "/xvfb.out", &own);
        if (!server) return r;
        std::vector<std::string> argv = Env(home, false);
        for (std::string& a : argv)
            if (a.compare(0, 8, "DISPLAY=") == 0) a = "DISPLAY=" + own;
        argv.insert(argv.end(), {exe, "s"});
        pid_t pid = Spawn(argv, home + "/out.txt");
        if (WaitFor(home + "/data/ashfx.log", "host: first frame", 60)) {
            Sleep(2.0);
            double gone = Now();
            kill(server, SIGKILL);
            Reap(server, 5);
            // Only exit code 3 counts as the expected end; another code, or the kill after 60 s,
            // leaves end at -1.
            if (Reap(pid, 60) == 3) r.end = Now() - gone;
        } else {
            kill(pid, SIGKILL);
            Reap(pid, 5);
            kill(server, SIGKILL);
            Reap(server, 5);
        }
        return r;
    }

    // Full screen until 2 s after its first frame, then a key press (key set) or SIGTERM.
    Run EndAfter(const std::string& name, bool key)
    {
        Run r;
        std::string home = Home(name, "");
        std::vector<std::string> argv = Env(home, false);
        argv.insert(argv.end(), {exe, "s"});
        pid_t pid = Spawn(argv, home + "/out.txt");
        std::string log = home + "/data/ashfx.log";
        // Opened before the wait, so that connecting is not part of the measured time.
        Display* d = XOpenDisplay(display.c_str());
        if (!d || !WaitFor(log, "host: first frame", 60)) {
            if (d) XCloseDisplay(d);
            kill(pid, SIGKILL);
            Reap(pid, 5);
            return r;
        }
        Sleep(2.0);
        double sent = Now();
        if (key) {
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, 'a'), True, CurrentTime);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, 'a'), False, CurrentTime);
            // Without this the two events could stay in Xlib's buffer; it sends them and returns
            // once the server has handled them.
            XSync(d, False);
        } else {
            kill(pid, SIGTERM);
        }
        if (WaitFor(log, "host: ended", 60)) r.end = Now() - sent;
        Reap(pid, 10);
        XCloseDisplay(d);
        return r;
    }

    // Takes the daemon through a whole cycle: start, activate, measure, deactivate, exit. hackExe
    // has to be the resolved path of what programLine starts, or the process is never found and
    // cpu stays -1.
    Run UnderDaemon(const std::string& name, const std::string& programLine, const std::string& hackExe)
    {
        Run r;
        std::string home = Home(name, programLine);
        std::vector<std::string> argv = Env(home, true);
        argv.insert(argv.end(), {"/usr/bin/xscreensaver", "-no-splash"});
        pid_t daemon = Spawn(argv, home + "/daemon.txt");
        // Runs as the same user and with the same home as the daemon, and returns the client's
        // exit code, or -1 when it hangs for 10 s.
        auto command = [&](const char* what) {
            std::vector<std::string> c = Env(home, true);
            c.insert(c.end(), {"/usr/bin/xscreensaver-command", what});
            return Reap(Spawn(c, home + "/command.txt"), 10);
        };
        // The -version query goes to the running daemon, so it fails until the daemon is ready.
        // The pauses alone allow 75 x 0.2 = 15 s.
        for (int i = 0; i < 75 && command("-version") != 0; i++) Sleep(0.2);
        double activated = Now();
        command("-activate");
        pid_t hack = 0;
        while (!(hack = FindProcess(hackExe, display)) && Now() - activated < 20) Sleep(0.02);
        if (hack) {
            Measure(hack, &r);
            command("-deactivate");
            // Gives the old process up to about 2 s to go before the log is read and before a
            // later run searches for the same program.
            for (int i = 0; i < 100 && FindProcess(hackExe, display); i++) Sleep(0.02);
        }
        command("-exit");
        if (Reap(daemon, 5) != 0) kill(daemon, SIGKILL);
        // flipscreen3d writes no such log, so its first frame and rate stay at -1 and Report omits
        // them.
        FromLog(Read(home + "/data/ashfx.log"), &r);
        return r;
    }
};

Bench* gBench = nullptr;

// cpu is set by the measuring runs and end by the ending ones; when both are negative, neither
// kind got that far. An ending run reports nothing but its time.
void Report(benchmark::State& state, const Run& r)
{
    if (r.cpu < 0 && r.end < 0) {
        state.SkipWithError("the run did not start (see the scratch directory's logs)");
        return;
    }
    if (r.end >= 0) {
        state.counters["end_s"] = r.end;
        return;
    }
    if (r.firstFrame >= 0) state.counters["first_frame_s"] = r.firstFrame;
    if (r.fps >= 0) state.counters["fps"] = r.fps;
    state.counters["cpu_pct_of_core"] = r.cpu;
    state.counters["peak_MiB"] = r.peak;
}

void BM_FullScreenCapDefault(benchmark::State& state)
{
    for (auto _ : state) gBench->runs["cap30"] = gBench->FullScreen("cap30", "30");
    Report(state, gBench->runs["cap30"]);
}

void BM_FullScreenCapOff(benchmark::State& state)
{
    for (auto _ : state) gBench->runs["capoff"] = gBench->FullScreen("capoff", "0");
    Report(state, gBench->runs["capoff"]);
}

void BM_DaemonAshfx(benchmark::State& state)
{
    for (auto _ : state)
        gBench->runs["daemon-ashfx"] =
            gBench->UnderDaemon("daemon-ashfx", "\"Pyrelume\" '" + gBench->exe + "' --root", gBench->exe);
    Report(state, gBench->runs["daemon-ashfx"]);
}

void BM_DaemonFlipscreen3d(benchmark::State& state)
{
    for (auto _ : state)
        gBench->runs["daemon-flipscreen3d"] = gBench->UnderDaemon(
            "daemon-flipscreen3d", "flipscreen3d --root", "/usr/libexec/xscreensaver/flipscreen3d");
    Report(state, gBench->runs["daemon-flipscreen3d"]);
}

void BM_EndAfterKey(benchmark::State& state)
{
    for (auto _ : state) gBench->runs["end-key"] = gBench->EndAfter("end-key", true);
    Report(state, gBench->runs["end-key"]);
}

void BM_EndAfterSigterm(benchmark::State& state)
{
    for (auto _ : state) gBench->runs["end-sigterm"] = gBench->EndAfter("end-sigterm", false);
    Report(state, gBench->runs["end-sigterm"]);
}

void BM_EndAfterServerGone(benchmark::State& state)
{
    for (auto _ : state) gBench->runs["end-server-gone"] = gBench->EndAfterServerGone("end-server-gone");
    Report(state, gBench->runs["end-server-gone"]);
}

BENCHMARK(BM_FullScreenCapDefault)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FullScreenCapOff)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DaemonAshfx)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DaemonFlipscreen3d)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EndAfterKey)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EndAfterSigterm)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EndAfterServerGone)->Iterations(1)->Unit(benchmark::kSecond);

// Prints nothing unless both figures are above 0, which covers runs that failed or were filtered
// out and keeps the division valid. 12 against 4 prints ratio 3.00.
void Ratio(const char* what, const char* a, const char* b, double Run::*field)
{
    const Run& x = gBench->runs[a];
    const Run& y = gBench->runs[b];
    if (x.*field > 0 && y.*field > 0)
        printf("%s: %s %.2f, %s %.2f, ratio %.2f\n", what, a, x.*field, b, y.*field, (x.*field) / (y.*field));
}

}  // namespace

int main(int argc, char** argv)
{
    if (getuid() == 0 && !getpwnam(kUser))
        (void)!system(("useradd -M -s /usr/sbin/nologin -d /nonexistent " + std::string(kUser)).c_str());
    benchmark::Initialize(&argc, argv);
    Bench bench;
    if (!bench.ok) {
        fprintf(stderr, "host_x11_bench: no X server could be started\n");
        return 1;
    }
    gBench = &bench;
    benchmark::RunSpecifiedBenchmarks();
    printf("\nReference: flipscreen3d under the daemon, same X server, same run.\n");
    Ratio("CPU use (% of a core)", "daemon-ashfx", "daemon-flipscreen3d", &Run::cpu);
    Ratio("peak memory (MiB)", "daemon-ashfx", "daemon-flipscreen3d", &Run::peak);
    Ratio("CPU use, cap off against cap 30", "capoff", "cap30", &Run::cpu);
    Ratio("frames per second, cap off against cap 30", "capoff", "cap30", &Run::fps);
    printf("Reference: the end after SIGTERM, same X server, same run.\n");
    Ratio("seconds to the end, after a key against after SIGTERM", "end-key", "end-sigterm", &Run::end);
    Ratio("seconds to the end, its X server gone against after SIGTERM", "end-server-gone", "end-sigterm",
          &Run::end);
    gBench = nullptr;
    return 0;
}
