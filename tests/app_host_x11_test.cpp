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
        dir = fxtest::ScratchDir();
        data = dir + "/data";
        std::string settings = dir + "/config/zelmco/Screensavers";
        ASSERT_EQ(system(("mkdir -p '" + settings + "' '" + data + "'").c_str()), 0);
        std::string line = "path=" + data + "\n";
        ASSERT_TRUE(fxtest::WriteFile(settings + "/Pyrelume", line.data(), line.size()));
        // The package the build made, so that the saver shows the whole show.
        ASSERT_EQ(system(("cp '" ASHFX_BUILD_TREE "/app/ashfx.dat' '" + data + "/'").c_str()), 0);
        env = {"XDG_CONFIG_HOME=" + dir + "/config", "XDG_CONFIG_DIRS=" + dir + "/none",
               "XDG_STATE_HOME=" + dir + "/state", "XSCREENSAVER_WINDOW="};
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
    // Seconds from since until the program logged its end (its own teardown done, before any
    // sanitizer's work at exit), or a large number when it did not within limit seconds.
    double EndedAfter(double since, double limit)
    {
        while (Log().find("host: ended") == std::string::npos) {
            if (fxtest::Now() - since > limit) return 1e9;
            fxtest::SleepFor(0.01);
        }
        return fxtest::Now() - since;
    }
    // Starts full screen and waits for its window; the time it appeared (set-up done).
    double StartFullScreen(std::vector<std::string> args = {"s"})
    {
        unlink((data + "/ashfx.log").c_str());  // each run's own log
        EXPECT_TRUE(saver.Start(args, env));
        Window w =
            fxtest::WaitForWindow(dpy, DefaultRootWindow(dpy), fxtest::IsFullScreenOverride, nullptr, 20);
        EXPECT_NE(w, 0u) << saver.Output();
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
    fxtest::SleepFor(shown + 3.5 - fxtest::Now());
    EXPECT_TRUE(saver.Running()) << "a move 2 s after set-up must not end it";
    fxtest::SleepFor(shown + 4.5 - fxtest::Now());
    MovePointer(400, 300);
    EXPECT_LT(EndedAfter(fxtest::Now(), 5), 1.0);
    EXPECT_EQ(saver.Wait(5), 0) << saver.Output();
    std::string log = Log();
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
    struct {
        const char* what;
        bool key;
        double at;
        double within;
    } cases[] = {{"key at 1 s", true, 1.0, 1.0}, {"button at 5 s", false, 5.0, 1.0}};
    for (auto& c : cases) {
        double shown = StartFullScreen();
        fxtest::SleepFor(shown + c.at - fxtest::Now());
        double sent = fxtest::Now();
        if (c.key) {
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, 'a'), True, CurrentTime);
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, 'a'), False, CurrentTime);
        } else {
            XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        }
        XSync(dpy, False);
        EXPECT_LT(EndedAfter(sent, 5), c.within) << c.what;
        EXPECT_EQ(saver.Wait(5), 0) << c.what << saver.Output();
    }
}

TEST_F(HostTest, FullScreenButtonWithinTheGuardIsIgnored)
{
    double shown = StartFullScreen();
    fxtest::SleepFor(shown + 1.0 - fxtest::Now());
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    EXPECT_EQ(saver.Wait(1.5), -1) << "a click 1 s after set-up must not end it";
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(2), 0);
}

TEST_F(HostTest, SignalsEndItWithinASecondWithStatusZero)
{
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int sig : signals) {
        StartFullScreen();
        double sent = fxtest::Now();
        saver.Signal(sig);
        EXPECT_LT(EndedAfter(sent, 5), 1.0) << sig;
        EXPECT_EQ(saver.Wait(5), 0) << sig << saver.Output();
        std::string log = Log();
        EXPECT_NE(log.find("host: signal " + std::to_string(sig) + ": closing"), std::string::npos) << log;
    }
}

TEST_F(HostTest, SigtermDuringSetUpEndsItCleanly)
{
    // Sent before the program's first instruction, blocked until its handler is in place, and
    // then at a few moments of set-up.
    // Set-up can't be cut short: the signal takes effect when it returns, then teardown
    // takes less than a second. How long set-up takes here:
    double t0 = fxtest::Now();
    double setup = StartFullScreen() - t0;
    saver.Signal(SIGTERM);
    ASSERT_EQ(saver.Wait(5), 0);
    const double delays[] = {-1.0, 0.05, 0.15, 0.3};
    for (double d : delays) {
        unlink((data + "/ashfx.log").c_str());
        ASSERT_TRUE(saver.Start({"s"}, env, d < 0));
        double started = fxtest::Now();
        if (d > 0) {
            // A signal before the program's first instruction is the blocked case; here it
            // comes once the handler is in place (and set-up under way), d seconds later.
            while (!saver.Catches(SIGTERM) && saver.Running() && fxtest::Now() - started < 10)
                fxtest::SleepFor(0.002);
            fxtest::SleepFor(d);
        }
        saver.Signal(SIGTERM);
        EXPECT_LT(EndedAfter(started, 10), 1.5 * setup + 1.0) << d << " (set-up takes " << setup << " s)";
        EXPECT_EQ(saver.Wait(5), 0) << d << saver.Output();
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
    Window child = fxtest::WaitForWindow(dpy, parent, fxtest::AnyChild, nullptr, 20);
    ASSERT_NE(child, 0u) << saver.Output();
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(dpy, child, &wa));
    EXPECT_EQ(wa.width, 320);
    EXPECT_EQ(wa.height, 200);
    // It follows the parent's size.
    XResizeWindow(dpy, parent, 240, 150);
    XSync(dpy, False);
    fxtest::SleepFor(0.5);
    ASSERT_TRUE(XGetWindowAttributes(dpy, child, &wa));
    EXPECT_EQ(wa.width, 240);
    EXPECT_EQ(wa.height, 150);
    // The preview writes no log.
    EXPECT_EQ(Log(), "");
    XDestroyWindow(dpy, parent);
    made.clear();
    XSync(dpy, False);
    EXPECT_EQ(saver.Wait(3), 0) << saver.Output();
}

TEST_F(HostTest, AdoptedWindowDestroyedUnderItEndsIt)
{
    Window w = MakeWindow(DefaultRootWindow(dpy), 200, 150);
    ASSERT_TRUE(saver.Start({"--window-id", std::to_string(w)}, env));
    double until = fxtest::Now() + 20;
    while (Log().find("host: set-up done") == std::string::npos && fxtest::Now() < until)
        fxtest::SleepFor(0.05);
    ASSERT_NE(Log().find("host: adopted window"), std::string::npos) << Log() << saver.Output();
    fxtest::SleepFor(0.5);  // frames are being drawn
    XDestroyWindow(dpy, w);
    made.clear();
    XSync(dpy, False);
    EXPECT_EQ(saver.Wait(3), 0) << saver.Output();
    EXPECT_NE(Log().find("host: the window was destroyed"), std::string::npos) << Log();
}

TEST_F(HostTest, PlainWindowClosesFromTheWindowManagerOrAKey)
{
    for (int way = 0; way < 2; way++) {
        ASSERT_TRUE(saver.Start({"--window"}, env));
        Window w = fxtest::WaitForWindow(dpy, DefaultRootWindow(dpy), fxtest::IsNamed, (void*)"Pyrelume", 20);
        ASSERT_NE(w, 0u) << saver.Output();
        XWindowAttributes wa;
        ASSERT_TRUE(XGetWindowAttributes(dpy, w, &wa));
        EXPECT_FALSE(wa.override_redirect);
        EXPECT_EQ(wa.width, 960);
        EXPECT_EQ(wa.height, 540);
        fxtest::SleepFor(0.3);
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
        EXPECT_EQ(saver.Wait(2), 0) << way << saver.Output();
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
        EXPECT_EQ(saver.Wait(10), c.status) << saver.Output();
        std::string out = saver.Output();
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << out;
    }
    ASSERT_TRUE(saver.Start({"c"}, env));
    EXPECT_EQ(saver.Wait(10), 0);
    EXPECT_NE(saver.Output().find("data directory: " + data + " (from the settings file)"), std::string::npos)
        << saver.Output();
}

// What a user sees: the captured desktop first, then the fire. Needs the show itself.
TEST_F(HostTest, TheDesktopAppearsAndThenBurns)
{
    double shown = StartFullScreen();
    fxtest::SleepFor(shown + 0.4 - fxtest::Now());
    if (Log().find("placeholder scene") != std::string::npos) {
        saver.Signal(SIGTERM);
        saver.Wait(3);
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
    EXPECT_TRUE(fxtest::SaveScreen(dpy, fxtest::ScratchPath("show-0.4s.png")));
    EXPECT_EQ(sameAsDesktop(), 4) << "the first frames show the captured desktop";
    bool burnt = false;
    for (double t = 1.0; t <= 20.0 && !burnt; t += 1.0) {
        fxtest::SleepFor(shown + t - fxtest::Now());
        fxtest::SaveScreen(dpy, fxtest::ScratchPath("show-" + std::to_string((int)t) + "s.png"));
        burnt = sameAsDesktop() < 4;
    }
    EXPECT_TRUE(burnt) << "the desktop never changed";
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(3), 0);
    std::string log = Log();
    EXPECT_NE(log.find("fxOpenTraces"), std::string::npos) << log;
    EXPECT_NE(log.find("renderer: "), std::string::npos) << log;
    EXPECT_FALSE(fxtest::HasErrorLines(log)) << log;
}

TEST_F(HostTest, MissingOrOversizedDataDirectoryStillRuns)
{
    // A settings file naming a missing directory, and one whose value is 600 bytes.
    const std::string values[] = {dir + "/does/not/exist", "/" + std::string(599, 'x')};
    for (const std::string& v : values) {
        std::string line = "path=" + v + "\n";
        ASSERT_TRUE(
            fxtest::WriteFile(dir + "/config/zelmco/Screensavers/Pyrelume", line.data(), line.size()));
        StartFullScreen();
        fxtest::SleepFor(0.5);
        EXPECT_TRUE(saver.Running()) << saver.Output();
        saver.Signal(SIGTERM);
        EXPECT_EQ(saver.Wait(3), 0) << saver.Output();
        // The log went to the per-user place since the data directory can't take it.
        EXPECT_NE(fxtest::ReadText(dir + "/state/ashfx/ashfx.log").find("host: ended"), std::string::npos);
    }
}

TEST_F(HostTest, ADriverWithoutMultitextureStillRuns)
{
    // Mesa hides every extension newer than 1995, ARB_multitexture among them.
    env.push_back("MESA_EXTENSION_MAX_YEAR=1995");
    StartFullScreen();
    fxtest::SleepFor(1.0);
    EXPECT_TRUE(saver.Running()) << saver.Output();
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(3), 0) << saver.Output();
    std::string log = Log();
    EXPECT_NE(log.find("host: first frame"), std::string::npos) << log;
    // The extension is not listed, and the log says why the banner is up.
    EXPECT_EQ(log.find("] ARB_multitexture\n"), std::string::npos) << log;
    EXPECT_NE(log.find("graphics banner is shown: the OpenGL driver offers no ARB_multitexture"), std::string::npos)
        << log;
}

}  // namespace
