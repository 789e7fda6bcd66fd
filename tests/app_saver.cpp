// Running the ashfx program in tests, and the X helpers of its end-to-end tests.
#include "app_saver.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "image/canvas.h"
#include "testutil.h"

#include <X11/Xutil.h>

namespace fxtest {

// Reads the monotonic clock, so the deadlines in Wait and WaitForWindow hold even when the wall
// clock is set. Only differences between two results mean anything.
double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void SleepFor(double seconds)
{
    if (seconds <= 0) return;
    timespec ts;
    ts.tv_sec = (time_t)seconds;
    // The fraction left after the whole seconds: 1.25 gives tv_sec 1 and tv_nsec 250000000. A
    // signal can end nanosleep early, which the polling loops tolerate because they check the
    // clock again.
    ts.tv_nsec = (long)((seconds - ts.tv_sec) * 1e9);
    nanosleep(&ts, nullptr);
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

Saver::~Saver()
{
    Kill();
}

bool Saver::Start(const std::vector<std::string>& args, const std::vector<std::string>& env, bool blockTerm)
{
    // Shared by all Saver objects in the process, so a second start gets its own output file
    // instead of truncating the first one's.
    static int counter = 0;
    outFile = ScratchPath("saver-" + std::to_string(++counter) + ".out");
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    // Blocked before fork because the mask is inherited through fork and execv; blocking it later
    // in the child would leave a gap in which SIGTERM could kill it.
    if (blockTerm) sigprocmask(SIG_BLOCK, &set, &old);
    pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) {
            size_t eq = e.find('=');
            // For "NAME=" eq is 4 and the size 5, so the variable is removed rather than set to an
            // empty value.
            if (eq + 1 == e.size())
                unsetenv(e.substr(0, eq).c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        FILE* f = freopen(outFile.c_str(), "w", stdout);
        (void)f;
        // Standard error shares standard output's open file and offset, so the two streams append
        // to each other instead of overwriting.
        dup2(1, 2);
        std::vector<char*> argv;
        argv.push_back((char*)"ashfx");
        for (const std::string& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process; the failure shows up as status 127 from Wait, not as false from
        // Start.
        _exit(127);
    }
    if (blockTerm) sigprocmask(SIG_SETMASK, &old, nullptr);
    ended = false;
    return pid > 0;
}

bool Saver::StartProgram(const std::vector<std::string>& argv)
{
    static int counter = 0;
    outFile = ScratchPath("program-" + std::to_string(++counter) + ".out");
    pid = fork();
    if (pid == 0) {
        FILE* f = freopen(outFile.c_str(), "w", stdout);
        (void)f;
        dup2(1, 2);
        std::vector<char*> v;
        for (const std::string& a : argv) v.push_back((char*)a.c_str());
        v.push_back(nullptr);
        execv(v[0], v.data());
        _exit(127);
    }
    ended = false;
    return pid > 0;
}

// Polls every 10 ms without blocking. Once the child is reaped its status is kept, so later calls
// give the same answer without another waitpid. A limit of 0 checks exactly once.
int Saver::Wait(double seconds)
{
    // A program that was never started, or whose fork failed, also gives -2.
    if (pid <= 0) return -2;
    double until = Now() + seconds;
    while (!ended) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            ended = true;
            break;
        }
        if (Now() >= until) return -1;
        SleepFor(0.01);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

bool Saver::Running()
{
    // This also reaps a child that has just ended, setting ended and status.
    return Wait(0) == -1;
}

void Saver::Signal(int sig)
{
    // After reaping, the kernel may give the pid to another process, so nothing is sent then.
    if (pid > 0 && !ended) kill(pid, sig);
}

bool Saver::Catches(int sig)
{
    std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
    size_t p = status.find("SigCgt:");
    if (p == std::string::npos) return false;
    unsigned long long mask = strtoull(status.c_str() + p + 7, nullptr, 16);
    // Signal n is bit n - 1 of the hexadecimal mask: SIGTERM, 15, is bit 14, or 0x4000.
    return (mask >> (sig - 1)) & 1;
}

void Saver::Kill()
{
    if (pid > 0 && !ended) {
        kill(pid, SIGKILL);
        // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie behind.
        waitpid(pid, &status, 0);
        ended = true;
    }
}

std::string Saver::Output()
{
    return ReadText(outFile);
}

bool MakeSaverHome(const std::string& package, std::string* dir, std::string* data)
{
    *dir = ScratchDir();
    *data = *dir + "/data";
    // Must match the XDG_CONFIG_HOME that SaverHomeEnv passes, or the program will not find these
    // settings.
    std::string settings = *dir + "/config/zelmco/Screensavers";
    if (system(("mkdir -p '" + settings + "' '" + *data + "'").c_str()) != 0) return false;
    std::string line = "path=" + *data + "\n";
    if (!WriteFile(settings + "/Pyrelume", line.data(), line.size())) return false;
    return system(("cp '" + package + "' '" + *data + "/'").c_str()) == 0;
}

std::vector<std::string> SaverHomeEnv(const std::string& dir)
{
    return {"XDG_CONFIG_HOME=" + dir + "/config", "XDG_CONFIG_DIRS=" + dir + "/none",
            "XDG_STATE_HOME=" + dir + "/state", "XSCREENSAVER_WINDOW="};
}

bool HasErrorLines(const std::string& log)
{
    return log.find("#ERROR") != std::string::npos;
}

static const unsigned kQuadrants[4] = {0xd02020, 0x20b040, 0x3050d0, 0xf0f0f0};

unsigned RootPictureAt(Display* dpy, int x, int y)
{
    int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
    if (abs(x - w / 2) < 8 || abs(y - h / 2) < 8) return 0x202020;
    // Bit 0 picks the right half and bit 1 the lower half, as in PaintRootPicture. At 1920x1080,
    // point (1500, 200) gives index 1, green.
    return kQuadrants[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
}

void PaintRootPicture(Display* dpy)
{
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
    Pixmap p = XCreatePixmap(dpy, root, w, h, DefaultDepth(dpy, screen));
    GC gc = XCreateGC(dpy, p, 0, nullptr);
    for (int q = 0; q < 4; q++) {
        XSetForeground(dpy, gc, kQuadrants[q]);
        // Subtracting the half covers the last column and row of odd sizes: a width of 5 splits at
        // 2 and fills 3.
        XFillRectangle(dpy, p, gc, (q & 1) ? w / 2 : 0, (q & 2) ? h / 2 : 0, w - w / 2, h - h / 2);
    }
    XSetForeground(dpy, gc, 0x202020);
    XFillRectangle(dpy, p, gc, w / 2 - 8, 0, 16, h);
    XFillRectangle(dpy, p, gc, 0, h / 2 - 8, w, 16);
    XSetWindowBackgroundPixmap(dpy, root, p);
    XClearWindow(dpy, root);
    XFreeGC(dpy, gc);
    // The server keeps the pixmap for as long as the root background uses it, so our reference can
    // go.
    XFreePixmap(dpy, p);
    XSync(dpy, False);
}

unsigned ScreenPixel(Display* dpy, int x, int y)
{
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    // Cannot be mistaken for a colour, since real results are masked to 24 bits.
    if (!img) return 0xffffffffu;
    unsigned v = (unsigned)XGetPixel(img, 0, 0) & 0xffffff;
    XDestroyImage(img);
    return v;
}

bool SaveScreen(Display* dpy, const std::string& path)
{
    int screen = DefaultScreen(dpy);
    int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
    XImage* img = XGetImage(dpy, RootWindow(dpy, screen), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) return false;
    FXCanvas c;
    bool ok = c.Realloc(w, h);
    if (ok) {
        c.imgWidth = w;
        c.imgHeight = h;
        unsigned char* px = reinterpret_cast<unsigned char*>(c.data);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                unsigned v = (unsigned)XGetPixel(img, x, y);
                // Rows are c.width pixels apart, which need not equal w. The cast keeps the
                // product from overflowing int.
                unsigned char* p = px + ((size_t)y * c.width + x) * 4;
                p[0] = (v >> 16) & 255;
                p[1] = (v >> 8) & 255;
                p[2] = v & 255;
                p[3] = 255;
            }
        const bool bound = fxDevilLoaded();  // the picture is written through DevIL
        // Loaded only if it was not already, and unloaded only in that case, so the caller's DevIL
        // state is unchanged.
        if (!bound) fxLoadDevil();
        ok = c.SaveToPict(path.c_str());
        if (!bound) fxUnloadDevil();
    }
    XDestroyImage(img);
    return ok;
}

// Tests all viewable children of one level before descending, so a direct child wins over a deeper
// match.
static Window localFind(Display* dpy, Window parent, bool (*test)(Display*, Window, void*), void* arg)
{
    Window root, par, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, parent, &root, &par, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; i++) {
        XWindowAttributes wa;
        if (!XGetWindowAttributes(dpy, kids[i], &wa) || wa.map_state != IsViewable) continue;
        if (test(dpy, kids[i], arg)) found = kids[i];
    }
    for (unsigned i = 0; i < n && !found; i++) found = localFind(dpy, kids[i], test, arg);
    if (kids) XFree(kids);
    return found;
}

static int localIgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

Window WaitForWindow(Display* dpy, Window parent, bool (*test)(Display*, Window, void*), void* arg,
                     double seconds)
{
    // Xlib's default handler would exit the test on a BadWindow error; with this one the failed
    // query just returns zero and the window is skipped.
    XErrorHandler old = XSetErrorHandler(localIgnoreErrors);  // windows may vanish meanwhile
    double until = Now() + seconds;
    Window w = 0;
    while (!(w = localFind(dpy, parent, test, arg)) && Now() < until) SleepFor(0.02);
    // Collects outstanding errors while they are still ignored, before the old handler returns.
    XSync(dpy, False);
    XSetErrorHandler(old);
    return w;
}

bool IsFullScreenOverride(Display* dpy, Window w, void*)
{
    XWindowAttributes wa;
    if (!XGetWindowAttributes(dpy, w, &wa)) return false;
    int screen = DefaultScreen(dpy);
    return wa.override_redirect && wa.width == DisplayWidth(dpy, screen) &&
           wa.height == DisplayHeight(dpy, screen);
}

// The name must match WM_NAME exactly; a window without one never matches.
bool IsNamed(Display* dpy, Window w, void* name)
{
    char* got = nullptr;
    bool same = XFetchName(dpy, w, &got) && got && strcmp(got, (const char*)name) == 0;
    if (got) XFree(got);
    return same;
}

bool AnyChild(Display*, Window, void*)
{
    return true;
}

}  // namespace fxtest
