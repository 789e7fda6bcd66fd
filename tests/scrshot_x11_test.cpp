// Desktop capture against real X servers: the shared Xvfb of the test run (a picture put on
// the root window by ImageMagick's display), the screenshot a screen-saver daemon leaves on
// its window, and private Xvfb servers with other visuals.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/other.h"
#include "image/scrshot.h"
#include "image_testutil.h"
// X11's macros (None, Bool, ...) only after the test framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

extern char** environ;

using namespace fximg;

namespace {

int MaskShift(unsigned long m)
{
    int s = 0;
    while (m && !((m >> s) & 1)) s++;
    return s;
}

// An 8-bit value in the visual's channel (8 or 10 bits wide).
unsigned long Channel(unsigned v, unsigned long mask)
{
    int n = 0;
    for (unsigned long m = mask >> MaskShift(mask); m & 1; m >>= 1) n++;
    unsigned long wide = n >= 8 ? ((unsigned long)v << (n - 8)) | (v >> (16 - n)) : v >> (8 - n);
    return wide << MaskShift(mask);
}

unsigned long PixelFor(Visual* vis, unsigned int rgba)
{
    return Channel(R(rgba), vis->red_mask) | Channel(G(rgba), vis->green_mask) |
           Channel(B(rgba), vis->blue_mask);
}

// A test pattern for pixmaps and private servers.
unsigned int RootPattern(int x, int y)
{
    return Rgba(x & 255, y & 255, (x + 2 * y) & 255, 255);
}

std::string DisplayName()
{
    const char* d = std::getenv("DISPLAY");
    return d ? d : "";
}

// The capture keeps one connection for all objects; switching servers needs every capture
// object gone first, which the tests below make sure of.
class ScopedDisplayEnv {
public:
    explicit ScopedDisplayEnv(const std::string& name) : old(DisplayName())
    {
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~ScopedDisplayEnv()
    {
        if (old.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", old.c_str(), 1);
    }
    std::string old;
};

// A private Xvfb started for one test and stopped (by its pid) at the end.
class PrivateXvfb {
public:
    explicit PrivateXvfb(const std::vector<std::string>& args)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "Xvfb", &fa, nullptr, cargv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        char buf[32] = {0};
        size_t got = 0;
        while (pid > 0 && got < sizeof buf - 1) {
            ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
            if (n <= 0) break;
            got += (size_t)n;
            if (std::memchr(buf, '\n', got)) break;
        }
        close(fds[0]);
        if (got > 0) name = ":" + std::string(buf, std::strcspn(buf, "\n"));
    }
    ~PrivateXvfb()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
    std::string name;
};

// Puts a picture on the root window with ImageMagick's display (it tiles the root with it).
void ShowOnRoot(const std::string& file)
{
    std::string cmd = "display -window root '" + file + "' >/dev/null 2>&1";
    (void)std::system(cmd.c_str());  // display answers 1 even when the root was set
}

class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(DisplayName().empty()) << "these tests need an X server (DISPLAY)";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr) << DisplayName();
        FXScrShot::SetTargetWindow(0);
        unsetenv("XSCREENSAVER_WINDOW");
    }
    void TearDown() override
    {
        FXScrShot::SetTargetWindow(0);
        if (dpy) XCloseDisplay(dpy);
    }
    Display* dpy = nullptr;
};

TEST_F(Capture, RootWindowComesBackPixelForPixel)
{
    TraceLog log;
    ShowOnRoot(Fixture("quad.png"));
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    FXScrShot s;
    EXPECT_EQ(s.updateCount, 0);
    ASSERT_TRUE(s.Update());
    EXPECT_EQ(s.updateCount, 1);
    EXPECT_EQ(s.imgWidth, sw);
    EXPECT_EQ(s.imgHeight, sh);
    EXPECT_EQ(s.width, fxPower2(sw));
    EXPECT_EQ(s.height, fxPower2(sh));
    if (sw == 1280 && sh == 1024) {
        EXPECT_EQ(s.width, 2048);
        EXPECT_EQ(s.height, 1024);
    }
    EXPECT_TRUE(s.opaque);
    std::string first;
    EXPECT_EQ(CountMismatches(
                  s, sw, sh, [](int x, int y) { return QuadPixel(x % 300, y % 200); }, &first),
              0)
        << first;
    EXPECT_EQ(CountMarginNot(s, Rgba(0, 0, 0, 255)), 0) << "the margin is opaque black";

    // A second capture sees what changed in between.
    ShowOnRoot(Fixture("grad.png"));
    ASSERT_TRUE(s.Update());
    EXPECT_EQ(s.updateCount, 2);
    EXPECT_EQ(CountMismatches(
                  s, sw, sh, [](int x, int y) { return GradPixel(x % 256, y % 4); }, &first),
              0)
        << first;
    EXPECT_EQ(CountMarginNot(s, Rgba(0, 0, 0, 255)), 0);

    std::string text = log.Text();
    const char* how = XShmQueryExtension(dpy) ? "root window (MIT-SHM)\n" : "root window (XGetImage)\n";
    EXPECT_EQ(CountLines(text, how, false), 2) << text;
}

// A window holding a daemon-style screenshot: a pixmap of known content in the
// "_SCREENSAVER_SCREENSHOT" property.
class DaemonScreenshot {
public:
    DaemonScreenshot(Display* d, int w, int h) : dpy(d)
    {
        int scr = DefaultScreen(dpy);
        Window root = RootWindow(dpy, scr);
        Visual* vis = DefaultVisual(dpy, scr);
        int depth = DefaultDepth(dpy, scr);
        window = XCreateSimpleWindow(dpy, root, 0, 0, 64, 64, 0, 0, 0);
        pixmap = XCreatePixmap(dpy, root, w, h, depth);
        XImage* img = XCreateImage(dpy, vis, depth, ZPixmap, 0, nullptr, w, h, 32, 0);
        img->data = static_cast<char*>(std::malloc((size_t)img->bytes_per_line * h));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) XPutPixel(img, x, y, PixelFor(vis, RootPattern(x, y)));
        GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
        XPutImage(dpy, pixmap, gc, img, 0, 0, 0, 0, w, h);
        XFreeGC(dpy, gc);
        XDestroyImage(img);
        SetProperty(pixmap, XA_PIXMAP);
    }
    ~DaemonScreenshot()
    {
        XFreePixmap(dpy, pixmap);
        XDestroyWindow(dpy, window);
        XSync(dpy, False);
    }
    void SetProperty(unsigned long value, Atom type)
    {
        Atom prop = XInternAtom(dpy, "_SCREENSAVER_SCREENSHOT", False);
        long v = (long)value;
        XChangeProperty(dpy, window, prop, type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&v),
                        1);
        XSync(dpy, False);
    }
    Display* dpy;
    Window window;
    Pixmap pixmap;
};

TEST_F(Capture, TheDaemonsScreenshotIsPreferredOverTheRoot)
{
    ShowOnRoot(Fixture("quad.png"));
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    DaemonScreenshot shot(dpy, 640, 480);
    auto expectShot = [&](FXScrShot& s, const char* how) {
        EXPECT_EQ(s.imgWidth, 640) << how;
        EXPECT_EQ(s.imgHeight, 480) << how;
        EXPECT_EQ(s.width, 1024) << how;
        EXPECT_EQ(s.height, 512) << how;
        std::string first;
        EXPECT_EQ(CountMismatches(s, 640, 480, RootPattern, &first), 0) << how << ": " << first;
        EXPECT_EQ(CountMarginNot(s, Rgba(0, 0, 0, 255)), 0) << how;
    };
    auto expectRoot = [&](FXScrShot& s, const char* how) {
        EXPECT_EQ(s.imgWidth, sw) << how;
        EXPECT_EQ(s.imgHeight, sh) << how;
        EXPECT_EQ(CountMismatches(s, 300, 200, QuadPixel), 0) << how;
    };

    FXScrShot s;
    FXScrShot::SetTargetWindow(shot.window);
    ASSERT_TRUE(s.Update());
    expectShot(s, "window set by the host");

    FXScrShot::SetTargetWindow(0);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", (unsigned long)shot.window);
    setenv("XSCREENSAVER_WINDOW", id, 1);
    ASSERT_TRUE(s.Update());
    expectShot(s, "XSCREENSAVER_WINDOW in hex");
    std::snprintf(id, sizeof id, "%lu", (unsigned long)shot.window);
    setenv("XSCREENSAVER_WINDOW", id, 1);
    ASSERT_TRUE(s.Update());
    expectShot(s, "XSCREENSAVER_WINDOW in decimal");
    unsetenv("XSCREENSAVER_WINDOW");

    // Unusable screenshots fall back to the root window; X errors on the way stay harmless.
    FXScrShot::SetTargetWindow(shot.window);
    shot.SetProperty(0x1FFFFFF, XA_PIXMAP);  // no such pixmap
    fxClearLastError();
    ASSERT_TRUE(s.Update());
    expectRoot(s, "stale pixmap id");
    // The engine's X error trap names the request that failed.
    EXPECT_NE(std::string(fxLastError()).find("in X_GetGeometry, resource 0x1ffffff"), std::string::npos)
        << fxLastError();
    shot.SetProperty(shot.pixmap, XA_WINDOW);  // wrong type
    ASSERT_TRUE(s.Update());
    expectRoot(s, "property of the wrong type");
    FXScrShot::SetTargetWindow(0x3FFFFFFF);  // no such window
    ASSERT_TRUE(s.Update());
    expectRoot(s, "window that does not exist");
    FXScrShot::SetTargetWindow(DefaultRootWindow(dpy));  // a window without the property
    ASSERT_TRUE(s.Update());
    expectRoot(s, "no property");
    EXPECT_EQ(s.updateCount, 7);
}

TEST_F(Capture, NoServerMeansAnErrorLineAndFalse)
{
    TraceLog log;
    {
        FXScrShot closeShared;  // its destructor closes the connection the other tests opened
    }
    FXScrShot s;
    ASSERT_TRUE(s.Realloc(8, 8));
    s.FXPixmap::Clear(0x12345678);
    {
        ScopedDisplayEnv env(":9987");
        EXPECT_FALSE(s.Update());
    }
    EXPECT_EQ(s.updateCount, 0);
    EXPECT_EQ(s.imgWidth, 8);
    EXPECT_EQ(CountMismatches(s, 8, 8, [](int, int) { return 0x12345678u; }), 0);
    std::string text = log.Text();
    EXPECT_EQ(CountLines(text, "XOpenDisplay (:9987)\n", true), 1) << text;
}

// Fills the root window of a private server with the test pattern (Xlib drawing; the server
// turns each colour into its own pixel format).
void PaintPattern(Display* d, int w, int h)
{
    int scr = DefaultScreen(d);
    Window root = RootWindow(d, scr);
    Visual* vis = DefaultVisual(d, scr);
    XImage* img = XCreateImage(d, vis, DefaultDepth(d, scr), ZPixmap, 0, nullptr, w, h, 32, 0);
    img->data = static_cast<char*>(std::malloc((size_t)img->bytes_per_line * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) XPutPixel(img, x, y, PixelFor(vis, RootPattern(x, y)));
    GC gc = XCreateGC(d, root, 0, nullptr);
    XPutImage(d, root, gc, img, 0, 0, 0, 0, w, h);
    XFreeGC(d, gc);
    XDestroyImage(img);
    XSync(d, False);
}

struct ServerCase {
    const char* name;
    std::vector<std::string> args;
    int w, h;
    bool readable;
};

TEST_F(Capture, OtherVisualsAreConvertedOrRefusedSoftly)
{
    const ServerCase cases[] = {
        {"depth 24 without MIT-SHM", {"-screen", "0", "320x200x24", "-extension", "MIT-SHM"}, 320, 200, true},
        {"depth 30 (10-bit channels)", {"-screen", "0", "300x100x30"}, 300, 100, true},
        {"depth 16", {"-screen", "0", "320x200x16"}, 320, 200, false},
        {"depth 24 DirectColor", {"-screen", "0", "320x200x24", "-cc", "5"}, 320, 200, false},
    };
    {
        FXScrShot closeShared;
    }
    for (const ServerCase& k : cases) {
        PrivateXvfb server(k.args);
        ASSERT_FALSE(server.name.empty()) << k.name << ": Xvfb did not start";
        ScopedDisplayEnv env(server.name);
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr) << k.name;
        if (k.readable) PaintPattern(d, k.w, k.h);
        TraceLog log;
        {
            FXScrShot s;
            EXPECT_EQ(s.Update(), k.readable) << k.name;
            if (k.readable) {
                EXPECT_EQ(s.imgWidth, k.w);
                EXPECT_EQ(s.imgHeight, k.h);
                std::string first;
                EXPECT_EQ(CountMismatches(s, k.w, k.h, RootPattern, &first), 0) << k.name << ": " << first;
                EXPECT_EQ(CountMarginNot(s, Rgba(0, 0, 0, 255)), 0) << k.name;
            }
        }  // closes the capture's connection before the server goes
        std::string text = log.Text();
        EXPECT_EQ(CountLines(text, "TrueColor", true), k.readable ? 0 : 1) << k.name << "\n" << text;
        if (k.readable) {
            const char* how = k.args.back() == "MIT-SHM" ? "(XGetImage)\n" : "(MIT-SHM)\n";
            EXPECT_EQ(CountLines(text, how, false), 1) << k.name << "\n" << text;
        }
        XCloseDisplay(d);
    }
}

}  // namespace
