// The saver program end to end on a real X server: full screen with its close rules, the
// preview inside a parent window, the plain window, settings mode, signals and a window
// destroyed under it. The root window shows a known picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_saver.h"
#include "testutil.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using fxtest::Saver;

namespace {

using fxtest::kHang;

// A limit that only catches a hang: a loaded machine may make anything slow, never this slow.
// How quickly the saver ends is measured in bench/host_x11_bench.cpp, not here.

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr) << "no X server (DISPLAY)";
        int ev, er, maj, min;
        ASSERT_TRUE(XTestQueryExtension(dpy, &ev, &er, &maj, &min)) << "the X server has no XTEST";
        fxtest::PaintRootPicture(dpy);
        // A settings file of our own: the log lands in a scratch data directory.
        ASSERT_TRUE(fxtest::MakeSaverHome(ASHFX_BUILD_TREE "/app/ashfx.dat", &dir, &data)) << dir;
        env = fxtest::SaverHomeEnv(dir);
        // The pointer where the saver will find it.
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 100, 100, CurrentTime);
        XSync(dpy, False);
    }
    void TearDown() override
    {
        saver.Kill();
        for (Window w : made) XDestroyWindow(dpy, w);
        if (dpy) XCloseDisplay(dpy);
    }
    std::string Log() { return fxtest::ReadText(data + "/ashfx.log"); }
    // Whether the trace log says what, waited for.
    bool WaitLog(const std::string& what, const std::string& path = "")
    {
        double until = fxtest::Now() + kHang;
        while (fxtest::ReadText(path.empty() ? data + "/ashfx.log" : path).find(what) == std::string::npos) {
            if (fxtest::Now() > until) return false;
            fxtest::SleepFor(0.01);
        }
        return true;
    }
    // The first line of the trace log that holds what ("" when none).
    std::string LineWith(const std::string& what)
    {
        std::string log = Log();
        size_t at = log.find(what);
        if (at == std::string::npos) return "";
        size_t from = log.rfind('\n', at), to = log.find('\n', at);
        from = from == std::string::npos ? 0 : from + 1;
        return log.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    // Starts full screen and waits for its window; the time it appeared (set-up done).
    // Ten frames a second: what these tests watch (input, signals, the burn's progress) comes
    // the same at any rate, and a full-screen show at its 30 took the processors from the rest
    // of the suite for the whole of each test.
    double StartFullScreen(std::vector<std::string> args = {"s"}, const std::string& log = "")
    {
        args.push_back("--max-fps=10");
        unlink((data + "/ashfx.log").c_str());  // each run's own log
        EXPECT_TRUE(saver.Start(args, env));
        Window w =
            fxtest::WaitForWindow(dpy, DefaultRootWindow(dpy), fxtest::IsFullScreenOverride, nullptr, kHang);
        EXPECT_NE(w, 0u) << saver.Output();
        // The window shows the desktop while the rest of the show is built; the close rules'
        // guard counts from the end of set-up.
        EXPECT_TRUE(WaitLog("host: set-up done", log)) << Log();
        return fxtest::Now();
    }
    void MovePointer(int x, int y)
    {
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
        XSync(dpy, False);
    }
    Window MakeWindow(Window parent, int w, int h)
    {
        Window win = XCreateSimpleWindow(dpy, parent, 10, 10, w, h, 0, 0, 0x404040);
        XMapWindow(dpy, win);
        XSync(dpy, False);
        made.push_back(win);
        return win;
    }
    Display* dpy = nullptr;
    std::string dir, data;
    std::vector<std::string> env;
    std::vector<Window> made;
    Saver saver;
};

TEST_F(HostTest, FullScreenPointerMoveAtTwoSecondsIsIgnoredAtFourAndAHalfEndsIt)
{
    double shown = StartFullScreen();
    fxtest::SleepFor(shown + 2.0 - fxtest::Now());
    MovePointer(300, 200);
    // The guard drops it (the shell says so) and the saver runs on.
    ASSERT_TRUE(WaitLog("s after set-up: ignored")) << Log();
    EXPECT_TRUE(saver.Running()) << "a move 2 s after set-up must not end it";
    fxtest::SleepFor(shown + 4.5 - fxtest::Now());
    MovePointer(400, 300);
    EXPECT_TRUE(WaitLog("host: ended")) << Log();
    EXPECT_EQ(saver.Wait(kHang), 0) << saver.Output();
    std::string log = Log();
    EXPECT_NE(LineWith("shell: close request").find("ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("s after set-up: closing"), std::string::npos) << log;
    EXPECT_NE(log.find("host: full screen"), std::string::npos) << log;
    // The desktop was taken before the window was shown, and the run ended cleanly.
    size_t pic = log.find("host: desktop picture taken, "), shownAt = log.find("host: set-up done");
    ASSERT_NE(pic, std::string::npos) << log;
    EXPECT_LT(pic, shownAt);
    EXPECT_NE(log.find("from the screen"), std::string::npos);
    EXPECT_NE(log.find("host: ended"), std::string::npos);
    EXPECT_FALSE(fxtest::HasErrorLines(log)) << log;
}

TEST_F(HostTest, FullScreenKeyAndButtonEnd)
{
    // A key ends it at once, also within the guard; a button once the guard is over. The shell
    // names what closed it.
    struct {
        const char* what;
        bool key;
        double at;
        const char* says;
    } cases[] = {{"key at 1 s", true, 1.0, "shell: key "},
                 {"button at 5 s", false, 5.0, "shell: close request "}};
    for (auto& c : cases) {
        double shown = StartFullScreen();
        fxtest::SleepFor(shown + c.at - fxtest::Now());
        if (c.key) {
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, 'a'), True, CurrentTime);
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, 'a'), False, CurrentTime);
        } else {
            XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        }
        XSync(dpy, False);
        EXPECT_TRUE(WaitLog("host: ended")) << c.what << Log();
        EXPECT_EQ(saver.Wait(kHang), 0) << c.what << saver.Output();
        std::string line = LineWith(c.says);
        EXPECT_NE(line.find("s after set-up: closing"), std::string::npos) << c.what << "\n" << Log();
        EXPECT_EQ(Log().find("ignored"), std::string::npos) << c.what << "\n" << Log();
    }
}

TEST_F(HostTest, FullScreenButtonWithinTheGuardIsIgnored)
{
    double shown = StartFullScreen();
    fxtest::SleepFor(shown + 1.0 - fxtest::Now());
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    ASSERT_TRUE(WaitLog("s after set-up: ignored")) << Log();
    EXPECT_TRUE(saver.Running()) << "a click 1 s after set-up must not end it";
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(kHang), 0);
    EXPECT_EQ(Log().find("s after set-up: closing"), std::string::npos) << Log();
}

TEST_F(HostTest, SignalsEndItWithStatusZero)
{
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int sig : signals) {
        StartFullScreen();
        saver.Signal(sig);
        EXPECT_TRUE(WaitLog("host: ended")) << sig << Log();
        EXPECT_EQ(saver.Wait(kHang), 0) << sig << saver.Output();
        std::string log = Log();
        EXPECT_NE(log.find("host: signal " + std::to_string(sig) + ": closing"), std::string::npos) << log;
    }
}

TEST_F(HostTest, SigtermDuringSetUpEndsItCleanly)
{
    // Sent before the program's first instruction, blocked until its handler is in place, and
    // then at a few moments of set-up. Set-up can't be cut short: the signal takes effect
    // when it returns.
    const double delays[] = {-1.0, 0.05, 0.15, 0.3};
    for (double d : delays) {
        unlink((data + "/ashfx.log").c_str());
        ASSERT_TRUE(saver.Start({"s"}, env, d < 0));
        double started = fxtest::Now();
        if (d > 0) {
            // A signal before the program's first instruction is the blocked case; here it
            // comes once the handler is in place (and set-up under way), d seconds later.
            while (!saver.Catches(SIGTERM) && saver.Running() && fxtest::Now() - started < kHang)
                fxtest::SleepFor(0.002);
            fxtest::SleepFor(d);
        }
        saver.Signal(SIGTERM);
        EXPECT_TRUE(WaitLog("host: ended")) << d << Log();
        EXPECT_EQ(saver.Wait(kHang), 0) << d << saver.Output();
        EXPECT_NE(Log().find("host: signal 15: closing"), std::string::npos) << Log();
        // Nothing of it is left on the screen.
        EXPECT_EQ(
            fxtest::WaitForWindow(dpy, DefaultRootWindow(dpy), fxtest::IsFullScreenOverride, nullptr, 0), 0u);
    }
}

TEST_F(HostTest, PreviewFillsItsParentAndEndsWhenTheParentGoes)
{
    Window parent = MakeWindow(DefaultRootWindow(dpy), 320, 200);
    ASSERT_TRUE(saver.Start({"p", std::to_string(parent)}, env));
    Window child = fxtest::WaitForWindow(dpy, parent, fxtest::AnyChild, nullptr, kHang);
    ASSERT_NE(child, 0u) << saver.Output();
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(dpy, child, &wa));
    EXPECT_EQ(wa.width, 320);
    EXPECT_EQ(wa.height, 200);
    // It follows the parent's size.
    XResizeWindow(dpy, parent, 240, 150);
    XSync(dpy, False);
    for (double until = fxtest::Now() + kHang; fxtest::Now() < until; fxtest::SleepFor(0.02)) {
        ASSERT_TRUE(XGetWindowAttributes(dpy, child, &wa));
        if (wa.width == 240 && wa.height == 150) break;
    }
    EXPECT_EQ(wa.width, 240);
    EXPECT_EQ(wa.height, 150);
    // The preview writes no log.
    EXPECT_EQ(Log(), "");
    XDestroyWindow(dpy, parent);
    made.clear();
    XSync(dpy, False);
    EXPECT_EQ(saver.Wait(kHang), 0) << saver.Output();
}

TEST_F(HostTest, AdoptedWindowDestroyedUnderItEndsIt)
{
    Window w = MakeWindow(DefaultRootWindow(dpy), 200, 150);
    ASSERT_TRUE(saver.Start({"--window-id", std::to_string(w)}, env));
    ASSERT_TRUE(WaitLog("host: first frame")) << Log() << saver.Output();  // frames are being drawn
    ASSERT_NE(Log().find("host: adopted window"), std::string::npos) << Log() << saver.Output();
    XDestroyWindow(dpy, w);
    made.clear();
    XSync(dpy, False);
    EXPECT_EQ(saver.Wait(kHang), 0) << saver.Output();
    EXPECT_NE(Log().find("host: the window was destroyed"), std::string::npos) << Log();
}

TEST_F(HostTest, PlainWindowClosesFromTheWindowManagerOrAKey)
{
    for (int way = 0; way < 2; way++) {
        unlink((data + "/ashfx.log").c_str());  // each run's own log
        ASSERT_TRUE(saver.Start({"--window"}, env));
        Window w =
            fxtest::WaitForWindow(dpy, DefaultRootWindow(dpy), fxtest::IsNamed, (void*)"Pyrelume", kHang);
        ASSERT_NE(w, 0u) << saver.Output();
        XWindowAttributes wa;
        ASSERT_TRUE(XGetWindowAttributes(dpy, w, &wa));
        EXPECT_FALSE(wa.override_redirect);
        EXPECT_EQ(wa.width, 960);
        EXPECT_EQ(wa.height, 540);
        ASSERT_TRUE(WaitLog("host: first frame")) << Log();
        if (way == 0) {
            // What a window manager sends for its close button.
            XEvent e;
            memset(&e, 0, sizeof(e));
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
            XSendEvent(dpy, w, False, NoEventMask, &e);
        } else {
            XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, 'q'), True, CurrentTime);
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, 'q'), False, CurrentTime);
        }
        XSync(dpy, False);
        EXPECT_EQ(saver.Wait(kHang), 0) << way << saver.Output();
    }
}

TEST_F(HostTest, SettingsModeAndBadInputEndWithClearWords)
{
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{}, 0, "data directory: "},
        {{"c"}, 0, "settings file:  "},
        {{"--help"}, 0, "--window-id <id>"},
        {{"--frobnicate"}, 2, "unknown option \"--frobnicate\""},
        {{"p", "0"}, 2, "\"0\" is not a window id"},
        {{"p", "0x1fffff0"}, 1, "0x1fffff0 is not a window on this display"},
        {{"--window-id", "123456789"}, 1, "is not a window on this display"},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(saver.Start(c.args, env));
        EXPECT_EQ(saver.Wait(kHang), c.status) << saver.Output();
        std::string out = saver.Output();
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << out;
    }
    ASSERT_TRUE(saver.Start({"c"}, env));
    EXPECT_EQ(saver.Wait(kHang), 0);
    EXPECT_NE(saver.Output().find("data directory: " + data + " (from the settings file)"), std::string::npos)
        << saver.Output();
}

// What a user sees: the captured desktop first, then the fire. Needs the show itself.
TEST_F(HostTest, TheDesktopAppearsAndThenBurns)
{
    double shown = StartFullScreen();
    ASSERT_TRUE(WaitLog("host: first frame")) << Log();
    if (Log().find("placeholder scene") != std::string::npos) {
        saver.Signal(SIGTERM);
        saver.Wait(kHang);
        GTEST_SKIP() << "the show is not assembled yet (the placeholder scene draws black frames)";
    }
    int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
    const int points[][2] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    auto sameAsDesktop = [&]() {
        int same = 0;
        for (auto& p : points) {
            unsigned got = fxtest::ScreenPixel(dpy, p[0], p[1]),
                     want = fxtest::RootPictureAt(dpy, p[0], p[1]);
            int d = 0;
            for (int c = 0; c < 24; c += 8)
                d = std::max(d, std::abs((int)((got >> c) & 255) - (int)((want >> c) & 255)));
            same += d <= 24;
        }
        return same;
    };
    EXPECT_TRUE(fxtest::SaveScreen(dpy, fxtest::ScratchPath("show-first.png")));
    EXPECT_EQ(sameAsDesktop(), 4) << "the first frames show the captured desktop";
    bool burnt = false;
    for (double t = 1.0; t <= 20.0 && !burnt; t += 1.0) {
        fxtest::SleepFor(shown + t - fxtest::Now());
        fxtest::SaveScreen(dpy, fxtest::ScratchPath("show-" + std::to_string((int)t) + "s.png"));
        burnt = sameAsDesktop() < 4;
    }
    EXPECT_TRUE(burnt) << "the desktop never changed";
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(kHang), 0);
    std::string log = Log();
    EXPECT_NE(log.find("fxOpenTraces"), std::string::npos) << log;
    EXPECT_NE(log.find("renderer: "), std::string::npos) << log;
    EXPECT_FALSE(fxtest::HasErrorLines(log)) << log;
}

TEST_F(HostTest, MissingOrOversizedDataDirectoryStillRuns)
{
    // A settings file naming a missing directory: the log goes to the per-user place since
    // that directory can't take it. One whose value is 600 bytes counts as naming none: the
    // program takes its installation's package, here that of a copy installed in the scratch
    // directory (from the build tree it would take the build's, and log where other tests do).
    std::string prefix = dir + "/prefix", installed = prefix + "/libexec/xscreensaver/ashfx";
    ASSERT_EQ(system(("mkdir -p '" + prefix + "/libexec/xscreensaver' '" + prefix + "/share/ashfx' && cp '" +
                      ASHFX_APP_BIN + "' '" + installed + "' && cp '" + data + "/ashfx.dat' '" + prefix +
                      "/share/ashfx/'")
                         .c_str()),
              0);
    struct {
        std::string value, log;
    } cases[] = {{dir + "/does/not/exist", dir + "/state/ashfx/ashfx.log"},
                 {"/" + std::string(599, 'x'), prefix + "/share/ashfx/ashfx.log"}};
    saver.program = installed;
    for (const auto& c : cases) {
        std::string line = "path=" + c.value + "\n";
        ASSERT_TRUE(
            fxtest::WriteFile(dir + "/config/zelmco/Screensavers/Pyrelume", line.data(), line.size()));
        unlink(c.log.c_str());
        StartFullScreen({"s"}, c.log);
        EXPECT_TRUE(WaitLog("host: first frame", c.log)) << c.log << "\n" << fxtest::ReadText(c.log);
        EXPECT_TRUE(saver.Running()) << saver.Output();
        saver.Signal(SIGTERM);
        EXPECT_EQ(saver.Wait(kHang), 0) << saver.Output();
        EXPECT_NE(fxtest::ReadText(c.log).find("host: ended"), std::string::npos) << fxtest::ReadText(c.log);
    }
}

TEST_F(HostTest, ADriverWithoutMultitextureStillRuns)
{
    // Mesa hides every extension newer than 1995, ARB_multitexture among them.
    env.push_back("MESA_EXTENSION_MAX_YEAR=1995");
    StartFullScreen();
    EXPECT_TRUE(WaitLog("host: first frame")) << Log();
    EXPECT_TRUE(saver.Running()) << saver.Output();
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(kHang), 0) << saver.Output();
    std::string log = Log();
    // The extension is not listed, and the log says why the banner is up.
    EXPECT_EQ(log.find("] ARB_multitexture\n"), std::string::npos) << log;
    EXPECT_NE(log.find("graphics banner is shown: the OpenGL driver offers no ARB_multitexture"), std::string::npos)
        << log;
}

}  // namespace
