// The saver when its X server fails it, each case on a private Xvfb the test starts (and kills)
// itself: the server dies under the running saver in every mode; the server has no GLX or only
// an 8-bit screen; the render thread can't be started. Each must end by itself, once, with a
// status and words that say what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_saver.h"
#include "base/xerrors_x11.h"
#include "testutil.h"

#include <X11/Xlib.h>

using fxtest::Saver;

namespace {

// Xvfb on a display it picks itself (-displayfd), run through the program helper so that it is
// ended by its pid.
class PrivateServer {
public:
    ~PrivateServer() { server.Kill(); }
    bool Start(const std::vector<std::string>& extra)
    {
        std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!server.StartProgram(argv)) return false;
        const double until = fxtest::Now() + 30.0;
        while (fxtest::Now() < until && server.Running()) {
            // The display number is a line of digits alone (Xvfb's messages go to the same file).
            std::string out = server.Output();
            size_t start = 0;
            while (start < out.size()) {
                size_t end = out.find('\n', start);
                if (end == std::string::npos) break;
                std::string line = out.substr(start, end - start);
                bool digits = !line.empty();
                for (char c : line) digits = digits && std::isdigit((unsigned char)c);
                if (digits) {
                    name = ":" + line;
                    return true;
                }
                start = end + 1;
            }
            fxtest::SleepFor(0.02);
        }
        return false;
    }
    // SIGKILL, and waited for: the server is gone when this returns.
    void Kill() { server.Kill(); }
    Saver server;
    std::string name;
};

class XFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fxtest::MakeSaverHome(ASHFX_BUILD_TREE "/app/ashfx.dat", &dir, &data)) << dir;
    }
    std::vector<std::string> Env(const PrivateServer& x)
    {
        std::vector<std::string> env = fxtest::SaverHomeEnv(dir);
        env.insert(env.begin(), "DISPLAY=" + x.name);
        return env;
    }
    std::string Log() { return fxtest::ReadText(data + "/ashfx.log"); }
    bool WaitForLog(const std::string& text, double seconds)
    {
        const double until = fxtest::Now() + seconds;
        while (Log().find(text) == std::string::npos) {
            if (fxtest::Now() > until || !saver.Running()) return false;
            fxtest::SleepFor(0.02);
        }
        return true;
    }
    // A window on the server that outlives this test's connection (closed again at once, so that
    // the test itself holds no connection when the server dies).
    unsigned long MakeParent(const PrivateServer& x)
    {
        Display* dpy = XOpenDisplay(x.name.c_str());
        if (!dpy) return 0;
        Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 150, 0, 0, 0x202020);
        XMapWindow(dpy, w);
        XSetCloseDownMode(dpy, RetainPermanent);
        XSync(dpy, False);
        XCloseDisplay(dpy);
        return w;
    }
    // Whether a child of the window shows up (the preview's own window).
    bool WaitForChild(const PrivateServer& x, unsigned long parent, double seconds)
    {
        Display* dpy = XOpenDisplay(x.name.c_str());
        if (!dpy) return false;
        Window w = fxtest::WaitForWindow(dpy, parent, fxtest::AnyChild, nullptr, seconds);
        XCloseDisplay(dpy);
        return w != 0;
    }
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
    std::string dir, data;
    Saver saver;
};

}  // namespace

// Killed under the running saver (after its first frame), or while it sets up: the process ends
// by itself once the server is gone, once, with status 3 and one line saying so, and within the
// 2 s it is bound to (bench/host_x11_bench.cpp measures how soon). That bound is no tight
// timing: nothing is torn down (the handler's _exit runs no exit handlers, no sanitizer leak
// check), it is counted from the moment the server has been reaped, and the ends seen took
// 0.06 s (0.6 s under the sanitizers).
TEST_F(XFaults, TheServerDyingUnderTheSaverEndsItAtOnceInEveryMode)
{
    struct Case {
        std::vector<std::string> args;  // "PARENT" stands for the preview's parent window
        const char* waitFor;            // in the log before the kill; null: the preview's window
    };
    const Case cases[] = {
        {{"s"}, "host: first frame"}, {{"--root"}, "host: first frame"}, {{"--window"}, "host: first frame"},
        {{"p", "PARENT"}, nullptr},   {{"s"}, "GLX: configuration"},  // inside the set-up
    };
    double worst = 0.0;
    for (int round = 0; round < 2; round++) {
        for (const Case& c : cases) {
            std::string label;
            for (const std::string& a : c.args) label += a + " ";
            label += c.waitFor ? std::string("after \"") + c.waitFor + "\"" : "after the preview's window";
            SCOPED_TRACE(label);
            PrivateServer x;
            ASSERT_TRUE(x.Start({"-screen", "0", "320x240x24"})) << x.server.Output();
            unlink((data + "/ashfx.log").c_str());
            std::vector<std::string> args = c.args;
            unsigned long parent = 0;
            for (std::string& a : args)
                if (a == "PARENT") {
                    parent = MakeParent(x);
                    ASSERT_NE(parent, 0u);
                    a = std::to_string(parent);
                }
            ASSERT_TRUE(saver.Start(args, Env(x)));
            if (c.waitFor)
                ASSERT_TRUE(WaitForLog(c.waitFor, 120.0)) << saver.Output() << Log();
            else
                ASSERT_TRUE(WaitForChild(x, parent, 120.0)) << saver.Output();
            x.Kill();
            const double gone = fxtest::Now();
            // A limit for a hang only: on a loaded machine (and with a sanitizer's leak check at
            // exit) the end may take seconds; how soon it comes is printed, not asserted.
            const int status = saver.Wait(120.0);
            const double took = fxtest::Now() - gone;
            if (status == -1) saver.Kill();
            EXPECT_EQ(status, 3) << "-1: still running after 120 s; -2: died of a signal\n" << saver.Output();
            EXPECT_LT(took, 2.0) << "seconds from the server's end to the saver's";
            if (took > worst && status != -1) worst = took;
            const std::string out = saver.Output();
            EXPECT_EQ(Count(out, "the connection to the X server " + x.name + " was lost"), 1) << out;
            if (c.args[0] != "p") {
                EXPECT_EQ(Count(Log(), "was lost; ending with status 3"), 1) << Log();
            }
        }
    }
    std::printf("slowest end after the server was gone: %.3f s\n", worst);
    std::fflush(stdout);
}

// The watch for the server's end ends a process that sends no request at all (as a set-up step
// on a loaded machine may not for seconds): with status 3 and its line, in a child that would
// otherwise sleep on and end with 0. Stopped, it no longer does.
TEST_F(XFaults, TheWatchForTheServersEndNeedsNoRequest)
{
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "watch stopped" : "watching");
        PrivateServer x;
        ASSERT_TRUE(x.Start({"-screen", "0", "64x64x24"})) << x.server.Output();
        const std::string errors = dir + (stopped ? "/stopped.err" : "/watching.err");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            if (!freopen(errors.c_str(), "w", stderr)) _exit(6);
            Display* dpy = XOpenDisplay(x.name.c_str());
            if (!dpy) _exit(4);
            fxXEndOnLostConnection("probe", 3);
            if (!fxXWatchForLoss(dpy)) _exit(5);
            if (stopped) fxXStopWatchingForLoss();
            (void)!write(ready[1], "r", 1);
            sleep(stopped ? 3 : 60);  // no request is sent
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        x.Kill();
        int status = 0;
        const double until = fxtest::Now() + fxtest::kHang;
        pid_t done = 0;
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && fxtest::Now() < until)
            fxtest::SleepFor(0.02);
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        const std::string said = fxtest::ReadText(errors);
        if (stopped) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << said;
            EXPECT_EQ(said.find("was lost"), std::string::npos) << said;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 3) << said;
            EXPECT_NE(said.find("probe: the connection to the X server " + x.name + " was lost"),
                      std::string::npos)
                << said;
        }
    }
}

// No GLX on the server, or an 8-bit screen: nothing is drawn, the program says what is missing
// (pointing at the diagnostic tool) and ends with status 1 instead of crashing.
TEST_F(XFaults, NoGLXOrAnEightBitScreenEndsWithAMessage)
{
    struct Case {
        std::vector<std::string> server;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{"-screen", "0", "320x240x24", "-extension", "GLX"}, {"s"}},
        {{"-screen", "0", "320x240x24", "-extension", "GLX"}, {"--window"}},
        {{"-screen", "0", "320x240x24", "-extension", "GLX"}, {"p", "PARENT"}},
        {{"-screen", "0", "320x240x8"}, {"s"}},
        {{"-screen", "0", "320x240x8"}, {"--root"}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.server) label += a + " ";
        for (const std::string& a : c.args) label += "/ " + a;
        SCOPED_TRACE(label);
        PrivateServer x;
        ASSERT_TRUE(x.Start(c.server)) << x.server.Output();
        unlink((data + "/ashfx.log").c_str());
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            if (a == "PARENT") a = std::to_string(MakeParent(x));
        ASSERT_TRUE(saver.Start(args, Env(x)));
        const int status = saver.Wait(60.0);
        if (status == -1) saver.Kill();
        const std::string out = saver.Output();
        EXPECT_EQ(status, 1) << "-1: still running after 60 s; -2: died of a signal\n" << out;
        EXPECT_NE(out.find("can't show the saver: no OpenGL context for the window"), std::string::npos)
            << out;
        EXPECT_NE(out.find("ashfx-info"), std::string::npos) << out;
        if (c.args[0] != "p") {
            EXPECT_NE(Log().find("InitScene -> no OpenGL context"), std::string::npos) << Log();
            EXPECT_NE(Log().find("host: ended"), std::string::npos) << Log();
        }
    }
}

// A render thread that can't be created (here: a stack limit of 1 TiB, which every new thread
// takes as its stack size): the saver says so and ends with status 1 instead of showing nothing
// for ever.
TEST_F(XFaults, ARenderThreadThatCantStartEndsTheSaver)
{
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    PrivateServer x;
    ASSERT_TRUE(x.Start({"-screen", "0", "320x240x24"})) << x.server.Output();
    std::vector<std::string> argv = {"/usr/bin/env"};
    for (const std::string& e : Env(x)) argv.push_back(e);
    argv.push_back("LP_NUM_THREADS=0");  // the driver's own threads would fail the same way first
    argv.insert(argv.end(), {"/usr/bin/prlimit", "--stack=1099511627776:", ASHFX_APP_BIN, "s"});
    ASSERT_TRUE(saver.StartProgram(argv));
    const int status = saver.Wait(60.0);
    if (status == -1) saver.Kill();
    const std::string out = saver.Output();
    if (out.find("prlimit:") != std::string::npos) GTEST_SKIP() << "prlimit refused the limit: " << out;
    EXPECT_EQ(status, 1) << "-1: still running after 60 s; -2: died of a signal\n" << out;
    EXPECT_NE(out.find("can't show the saver: the render thread could not be started"), std::string::npos)
        << out;
    EXPECT_NE(Log().find("InitScene -> the render thread could not be started"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("host: first frame"), std::string::npos) << Log();
}

// Under an address-space limit (ulimit -v) the saver either runs (and ends on SIGTERM with 0) or
// ends by itself with status 1 and says why; it never dies of a signal (Mesa's context creation
// crashed under such limits until the saver fitted the driver to them), and the log warns of
// the limit before the context is made.
TEST_F(XFaults, AnAddressSpaceLimitRunsOrEndsWithAMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no ulimit -v for it";
#endif
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    PrivateServer x;
    ASSERT_TRUE(x.Start({"-screen", "0", "640x400x24"})) << x.server.Output();
    for (const char* mb : {"256", "512", "1024", "2048"}) {
        SCOPED_TRACE(std::string("ulimit -v of ") + mb + " MB");
        unlink((data + "/ashfx.log").c_str());
        std::vector<std::string> argv = {"/usr/bin/env"};
        for (const std::string& e : Env(x)) argv.push_back(e);
        argv.insert(argv.end(),
                    {"/usr/bin/prlimit", std::string("--as=") + std::to_string(std::atoll(mb) << 20),
                     ASHFX_APP_BIN, "s"});
        ASSERT_TRUE(saver.StartProgram(argv));
        // Up to the first frame, or to its end.
        const double until = fxtest::Now() + 60.0;
        while (saver.Running() && Log().find("host: first frame") == std::string::npos &&
               fxtest::Now() < until)
            fxtest::SleepFor(0.05);
        const bool ran = saver.Running();
        if (ran) {
            fxtest::SleepFor(1.0);  // a few frames more
            saver.Signal(SIGTERM);
        }
        const int status = saver.Wait(30.0);
        if (status == -1) saver.Kill();
        const std::string out = saver.Output(), log = Log();
        if (ran) {
            EXPECT_EQ(status, 0) << "-1: not ended 30 s after SIGTERM; -2: died of a signal\n" << out << log;
            EXPECT_NE(log.find("host: first frame"), std::string::npos) << log;
        } else {
            EXPECT_EQ(status, 1) << "-2: died of a signal\n" << out << log;
            EXPECT_TRUE(out.find("can't show the saver") != std::string::npos ||
                        out.find("out of memory") != std::string::npos)
                << out;
        }
        EXPECT_NE(log.find("GLX: the address space is limited to " + std::string(mb) + " MB"),
                  std::string::npos)
            << log;
        std::printf("ulimit -v %s MB: %s, status %d\n", mb, ran ? "ran" : "ended by itself", status);
        std::fflush(stdout);  // not copied into the next forked program's output
    }
}
