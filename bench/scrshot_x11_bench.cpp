// FXScrShot::Update at 1920 x 1080 against a bare XGetImage of the same area, in one run.
// Starts its own Xvfb (1920x1080x24 with MIT-SHM) and stops it at the end; set
// ASHFX_BENCH_DISPLAY to measure against a running server instead.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_ratio.h"
#include "image/scrshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Finds or starts an X server, paints its root window, and times full-screen captures through
// plain Xlib and through FXScrShot. The chosen display name goes into DISPLAY before any
// connection is opened, so that variable decides which server is measured. The environment
// declared here is handed on to the spawned server.
extern char** environ;

namespace {

// Stays -1 when the display was given from outside, so StopXvfb leaves that server alone.
pid_t gServer = -1;
Display* gDpy = nullptr;

// Xvfb on a display number of its own choosing (-displayfd).
std::string StartXvfb()
{
    int fds[2];
    if (pipe(fds) != 0) return "";
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd",   fd.c_str(),   "-nolisten", "tcp",  "-screen",
                          "0",    "1920x1080x24", "+extension", "MIT-SHM",   nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child inherits the write end under the number passed in argv; it has no use for the read
    // end.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&gServer, "Xvfb", &fa, nullptr, const_cast<char* const*>(argv), environ) != 0)
        gServer = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the write end has to go before the read. Otherwise a server that dies
    // without writing would leave the read waiting for good instead of returning 0.
    close(fds[1]);
    char buf[32] = {0};
    ssize_t n = gServer > 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
    close(fds[0]);
    if (n <= 0) return "";
    // The server writes its number and a newline, so "99\n" becomes ":99".
    return ":" + std::string(buf, std::strcspn(buf, "\n"));
}

void StopXvfb()
{
    if (gServer > 0) {
        kill(gServer, SIGTERM);
        waitpid(gServer, nullptr, 0);
    }
}

// Something other than black on the root, so both sides copy real pixels.
void PaintRoot()
{
    int scr = DefaultScreen(gDpy);
    int w = DisplayWidth(gDpy, scr), h = DisplayHeight(gDpy, scr);
    GC gc = XCreateGC(gDpy, RootWindow(gDpy, scr), 0, nullptr);
    for (int i = 0; i < 64; i++) {
        // The colours run from black at i = 0 to 0xFCC12F at i = 63, which still fits in 24 bits.
        XSetForeground(gDpy, gc, (unsigned long)i * 0x040311);
        XFillRectangle(gDpy, RootWindow(gDpy, scr), gc, (i * 97) % w, (i * 53) % h, w / 5, h / 6);
    }
    XFreeGC(gDpy, gc);
    // Waits until the server has carried out the drawing, so none of it falls into the first timed
    // capture.
    XSync(gDpy, False);
}

void BareXGetImage(benchmark::State& state)
{
    int scr = DefaultScreen(gDpy);
    unsigned w = DisplayWidth(gDpy, scr), h = DisplayHeight(gDpy, scr);
    for (auto _ : state) {
        XImage* img = XGetImage(gDpy, RootWindow(gDpy, scr), 0, 0, w, h, AllPlanes, ZPixmap);
        if (!img) {
            state.SkipWithError("XGetImage failed");
            break;
        }
        benchmark::DoNotOptimize(img->data[0]);
        XDestroyImage(img);
    }
}

void Update(benchmark::State& state)
{
    // One object serves all iterations, so its construction is not timed.
    FXScrShot s;
    for (auto _ : state)
        if (!s.Update()) {
            state.SkipWithError("Update failed");
            break;
        }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* given = std::getenv("ASHFX_BENCH_DISPLAY");
    // An empty variable counts as unset.
    std::string name = given && *given ? std::string(given) : StartXvfb();
    if (name.empty()) {
        std::fprintf(stderr, "no X server (Xvfb could not be started)\n");
        return 1;
    }
    setenv("DISPLAY", name.c_str(), 1);
    gDpy = XOpenDisplay(nullptr);
    if (!gDpy) {
        std::fprintf(stderr, "cannot open %s\n", name.c_str());
        StopXvfb();
        return 1;
    }
    std::printf("display %s, %d x %d\n", name.c_str(), DisplayWidth(gDpy, 0), DisplayHeight(gDpy, 0));
    PaintRoot();
    benchmark::RegisterBenchmark("Capture/XGetImage", BareXGetImage)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Capture/Update", Update)->Unit(benchmark::kMillisecond)->UseRealTime();
    FXRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Capture/Update", "Capture/XGetImage", "ms");
    // The connection is closed while the server still runs, since Xlib by default ends the process
    // when it loses its server.
    XCloseDisplay(gDpy);
    StopXvfb();
    benchmark::Shutdown();
    return 0;
}
