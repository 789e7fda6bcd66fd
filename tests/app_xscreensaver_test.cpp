// The saver as a display mode of the real xscreensaver daemon, on an X server of its own: the
// daemon (run as an unprivileged user, since it starts no modes as root) runs ashfx in its
// window with its desktop screenshot, and ends it cleanly when it deactivates.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_saver.h"
#include "testutil.h"

namespace {

const char* kUser = "ashfxsaver";
// A limit that only catches a hang: a loaded machine may make anything slow, never this slow.
const double kHang = 120.0;

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Whether the process's environment holds the entry (or the entry and ".screen").
bool HasEnv(int pid, const std::string& entry)
{
    std::string env = fxtest::ReadText("/proc/" + std::to_string(pid) + "/environ");
    size_t pos = 0;
    while (pos < env.size()) {
        size_t e = env.find('\0', pos);
        if (e == std::string::npos) e = env.size();
        std::string item = env.substr(pos, e - pos);
        if (item == entry || item.compare(0, entry.size() + 1, entry + ".") == 0) return true;
        pos = e + 1;
    }
    return false;
}

// The display number that Xvfb -displayfd 1 wrote, alone on a line of its output (its
// messages share the file), or -1 while there is none.
int DisplayNamed(const std::string& output)
{
    size_t pos = 0;
    while (pos < output.size()) {
        size_t e = output.find('\n', pos);
        if (e == std::string::npos) break;  // a line still being written
        std::string line = output.substr(pos, e - pos);
        if (!line.empty() && line.size() < 6 && line.find_first_not_of("0123456789") == std::string::npos)
            return atoi(line.c_str());
        pos = e + 1;
    }
    return -1;
}

// Processes running the program at exe on the given display (other tests run it elsewhere).
std::vector<int> ProcessesOf(const std::string& exe, int display)
{
    std::vector<int> pids;
    DIR* d = opendir("/proc");
    if (!d) return pids;
    while (dirent* e = readdir(d)) {
        int pid = atoi(e->d_name);
        if (pid <= 0) continue;
        char buf[PATH_MAX];
        ssize_t n = readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), buf, sizeof(buf) - 1);
        if (n <= 0) continue;
        buf[n] = 0;
        if (exe == buf && HasEnv(pid, "DISPLAY=:" + std::to_string(display))) pids.push_back(pid);
    }
    closedir(d);
    return pids;
}

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Exists("/usr/bin/xscreensaver") || !Exists("/usr/bin/xscreensaver-command") ||
            !Exists("/usr/bin/Xvfb"))
            GTEST_SKIP() << "xscreensaver or Xvfb is not installed (scripts/deps.sh test installs them)";
        char real[PATH_MAX];
        ASSERT_TRUE(realpath(ASHFX_APP_BIN, real));
        exe = real;
        asRoot = getuid() == 0;
        // Another suite running beside this one may be adding the same user at this moment
        // (useradd then finds it there, or the user database locked): asked until it exists.
        for (double until = fxtest::Now() + kHang; asRoot && !getpwnam(kUser); fxtest::SleepFor(0.1)) {
            ASSERT_LT(fxtest::Now(), until) << "no user " << kUser;
            int r = system(
                ("useradd -M -s /usr/sbin/nologin -d /nonexistent " + std::string(kUser) + " 2>/dev/null")
                    .c_str());
            (void)r;
        }

        // A home of the daemon's user: its settings (one mode, ours; no fading, no locking) and
        // our settings file naming a data directory that user can write the log into.
        home = fxtest::ScratchPath("home");
        data = home + "/data";
        std::string cfg = home + "/.config/zelmco/Screensavers";
        ASSERT_EQ(system(("mkdir -p " + Quote(cfg) + " " + Quote(data)).c_str()), 0);
        std::string line = "path=" + data + "\n";
        ASSERT_TRUE(fxtest::WriteFile(cfg + "/Pyrelume", line.data(), line.size()));
        ASSERT_EQ(
            system(("cp " + Quote(ASHFX_BUILD_TREE "/app/ashfx.dat") + " " + Quote(data) + "/").c_str()), 0);
        std::string prefs =
            "mode:\t\tone\nselected:\t0\ntimeout:\t0:30:00\nlock:\t\tFalse\nfade:\t\tFalse\n"
            "unfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\ngrabDesktopImages:\tTrue\n"
            "programs:\tGL: \"Pyrelume\" " +
            Quote(exe) + " --root \\n\n";
        ASSERT_TRUE(fxtest::WriteFile(home + "/.xscreensaver", prefs.data(), prefs.size()));
        if (asRoot) {
            ASSERT_EQ(system(("chown -R " + std::string(kUser) + " " + Quote(home)).c_str()), 0);
            // Every directory above the home must be enterable by that user.
            for (std::string d = home; d.size() > 1; d = d.substr(0, d.rfind('/'))) chmod(d.c_str(), 0755);
        }

        // An X server of its own that the user may connect to, on a display it picks itself and
        // names on its standard output once it listens (a number chosen here could be taken by
        // another server between the look and the start). -noreset: see scripts/xvfb.sh.
        ASSERT_TRUE(xvfb.StartProgram({"/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-screen", "0",
                                       "1280x1024x24", "-ac", "-nolisten", "tcp", "+extension", "GLX"}));
        for (double until = fxtest::Now() + kHang; display < 0; fxtest::SleepFor(0.05)) {
            ASSERT_LT(fxtest::Now(), until) << "Xvfb named no display\n" << xvfb.Output();
            ASSERT_TRUE(xvfb.Running()) << xvfb.Output();
            display = DisplayNamed(xvfb.Output());
        }
        dpy = XOpenDisplay((":" + std::to_string(display)).c_str());
        ASSERT_NE(dpy, nullptr) << "Xvfb did not start on :" << display << "\n" << xvfb.Output();
        fxtest::PaintRootPicture(dpy);
    }
    void TearDown() override
    {
        if (daemon.pid > 0) {
            Command({"xscreensaver-command", "-exit"});
            if (daemon.Wait(3) == -1) daemon.Kill();
        }
        if (dpy) XCloseDisplay(dpy);
        xvfb.Kill();
    }
    // argv as the daemon's user with its environment.
    std::vector<std::string> AsUser(const std::vector<std::string>& argv)
    {
        std::vector<std::string> v;
        if (asRoot) v = {"/usr/sbin/runuser", "-u", kUser, "--"};
        v.push_back("/usr/bin/env");
        v.push_back("HOME=" + home);
        v.push_back("DISPLAY=:" + std::to_string(display));
        v.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        v.push_back("XDG_STATE_HOME=" + home + "/state");
        v.insert(v.end(), argv.begin(), argv.end());
        return v;
    }
    int Command(const std::vector<std::string>& argv)
    {
        fxtest::Saver c;
        if (!c.StartProgram(AsUser(argv))) return -1;
        return c.Wait(kHang);
    }
    std::string Log() { return fxtest::ReadText(data + "/ashfx.log"); }
    bool WaitLog(const std::string& what)
    {
        double until = fxtest::Now() + kHang;
        while (Log().find(what) == std::string::npos) {
            if (fxtest::Now() > until) return false;
            fxtest::SleepFor(0.05);
        }
        return true;
    }

    std::string exe, home, data;
    bool asRoot = false;
    int display = -1;
    Display* dpy = nullptr;
    fxtest::Saver xvfb, daemon;
};

TEST_F(DaemonTest, ActivateRunsTheSaverInTheDaemonsWindowAndDeactivateEndsIt)
{
    ASSERT_TRUE(daemon.StartProgram(AsUser({"xscreensaver", "-no-splash", "-verbose"})));
    // The daemon answers once it is up.
    double until = fxtest::Now() + kHang;
    while (Command({"xscreensaver-command", "-version"}) != 0) {
        ASSERT_LT(fxtest::Now(), until) << daemon.Output();
        ASSERT_TRUE(daemon.Running()) << daemon.Output();
        fxtest::SleepFor(0.2);
    }
    // A daemon that has just started may still refuse to blank (its answer is 255): asked again.
    until = fxtest::Now() + kHang;
    while (Command({"xscreensaver-command", "-activate"}) != 0) {
        ASSERT_LT(fxtest::Now(), until) << "the daemon never accepted -activate\n" << daemon.Output();
        fxtest::SleepFor(0.5);
    }
    ASSERT_TRUE(WaitLog("host: set-up done")) << Log() << daemon.Output();
    std::string log = Log();
    EXPECT_NE(log.find("host: adopted window, window 0x"), std::string::npos) << log;
    EXPECT_NE(log.find("(from XSCREENSAVER_WINDOW)"), std::string::npos) << log;
    EXPECT_NE(log.find("host: desktop picture taken, 1280x1024, from the daemon's screenshot"),
              std::string::npos)
        << log;
    std::vector<int> running = ProcessesOf(exe, display);
    ASSERT_EQ(running.size(), 1u);
    ASSERT_TRUE(WaitLog("host: first frame")) << Log();  // frames are drawn

    const std::string beforeDeactivating = Log();
    ASSERT_EQ(Command({"xscreensaver-command", "-deactivate"}), 0);
    ASSERT_TRUE(WaitLog("host: ended")) << Log() << daemon.Output();
    until = fxtest::Now() + kHang;  // sanitizer builds do their leak check at exit
    while (!ProcessesOf(exe, display).empty() && fxtest::Now() < until) fxtest::SleepFor(0.05);
    EXPECT_TRUE(ProcessesOf(exe, display).empty()) << "the saver outlived its deactivation";
    log = Log();
    size_t closing = log.find("host: signal 15: closing");
    ASSERT_NE(closing, std::string::npos) << log;
    // No error while it ran. Deactivating, the daemon takes its window away as it sends
    // SIGTERM, and a frame in flight then meets a window that is gone, which the device logs.
    EXPECT_FALSE(fxtest::HasErrorLines(beforeDeactivating)) << log;
    // The daemon saw no crash or error exit.
    std::string d = daemon.Output();
    EXPECT_EQ(d.find("crashed"), std::string::npos) << d;
    EXPECT_EQ(d.find("exited with status"), std::string::npos) << d;
}

}  // namespace
