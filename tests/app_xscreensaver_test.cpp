// The saver as a display mode of the real xscreensaver daemon, on an X server of its own: the
// daemon (run as an unprivileged user, since it starts no modes as root) runs ashfx in its
// window with its desktop screenshot, and ends it cleanly when it deactivates.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app_saver.h"
#include "testutil.h"

namespace {

using fxtest::Exists;
using fxtest::kDaemonUser;
using fxtest::kHang;
using fxtest::kModePriority;
using fxtest::Quote;

// How far the process is niced (-20 to 19), or 99 when it can't be read.
int NiceOf(int pid)
{
    std::string stat = fxtest::ReadText("/proc/" + std::to_string(pid) + "/stat");
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return 99;
    // After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime stime cutime cstime priority nice
    std::istringstream in(stat.substr(end + 1));
    std::string field;
    for (int i = 0; i < 17 && in >> field; i++) {
    }
    return in ? atoi(field.c_str()) : 99;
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
        for (double until = fxtest::Now() + kHang; asRoot && !getpwnam(kDaemonUser); fxtest::SleepFor(0.1)) {
            ASSERT_LT(fxtest::Now(), until) << "no user " << kDaemonUser;
            int r = system(("useradd -M -s /usr/sbin/nologin -d /nonexistent " + std::string(kDaemonUser) +
                            " 2>/dev/null")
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
        basePrefs = std::string(kModePriority) +
                    "mode:\t\tone\nselected:\t0\ntimeout:\t0:30:00\nlock:\t\tFalse\nfade:\t\tFalse\n"
                    "unfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\n"
                    "programs:\tGL: \"Pyrelume\" " +
                    Quote(exe) + " --root \\n\n";
        std::string prefs = basePrefs + "grabDesktopImages:\tTrue\n";
        ASSERT_TRUE(fxtest::WriteFile(home + "/.xscreensaver", prefs.data(), prefs.size()));
        if (asRoot) {
            ASSERT_EQ(system(("chown -R " + std::string(kDaemonUser) + " " + Quote(home)).c_str()), 0);
            // Every directory above the home must be enterable by that user.
            fxtest::LetEveryoneEnter(home);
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
        // Asked to end, the server removes its socket and lock file; killed, it leaves them.
        xvfb.Signal(SIGTERM);
        if (xvfb.Wait(5) == -1) xvfb.Kill();
    }
    // argv as the daemon's user with its environment.
    std::vector<std::string> AsUser(const std::vector<std::string>& argv)
    {
        std::vector<std::string> v;
        if (asRoot) v = {"/usr/sbin/runuser", "-u", kDaemonUser, "--"};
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

    // xscreensaver's image settings for the next start of the mode.
    void WriteImagePrefs(bool desktop, bool folder, const std::string& directory)
    {
        std::string prefs = basePrefs + "grabDesktopImages:\t" + (desktop ? "True" : "False") +
                            "\nchooseRandomImages:\t" + (folder ? "True" : "False") + "\nimageDirectory:\t" +
                            directory + "\n";
        ASSERT_TRUE(fxtest::WriteFile(home + "/.xscreensaver", prefs.data(), prefs.size()));
    }
    // Starts the daemon once and waits until it answers.
    void StartDaemon()
    {
        ASSERT_TRUE(daemon.StartProgram(AsUser({"xscreensaver", "-no-splash", "-verbose"})));
        double until = fxtest::Now() + kHang;
        while (Command({"xscreensaver-command", "-version"}) != 0) {
            ASSERT_LT(fxtest::Now(), until) << daemon.Output();
            ASSERT_TRUE(daemon.Running()) << daemon.Output();
            fxtest::SleepFor(0.2);
        }
    }
    // Blanks (a daemon that has just started may refuse at first) until the mode has set up.
    void Blank()
    {
        double until = fxtest::Now() + kHang;
        while (Command({"xscreensaver-command", "-activate"}) != 0) {
            ASSERT_LT(fxtest::Now(), until) << "the daemon never accepted -activate\n" << daemon.Output();
            fxtest::SleepFor(0.5);
        }
        ASSERT_TRUE(WaitLog("host: set-up done"))
            << Log() << daemon.Output() << fxtest::ReadText(home + "/.xscreensaver");
    }
    void Unblank()
    {
        ASSERT_EQ(Command({"xscreensaver-command", "-deactivate"}), 0);
        ASSERT_TRUE(WaitLog("host: ended")) << Log() << daemon.Output();
        double until = fxtest::Now() + kHang;
        while (!ProcessesOf(exe, display).empty() && fxtest::Now() < until) fxtest::SleepFor(0.05);
    }
    // A directory of the daemon's user holding the given files (name, bytes).
    std::string PictureFolder(const std::string& name,
                              const std::vector<std::pair<std::string, std::vector<unsigned char>>>& files)
    {
        std::string dir = home + "/" + name;
        mkdir(dir.c_str(), 0755);
        for (const auto& f : files) EXPECT_TRUE(fxtest::WriteFile(dir + "/" + f.first, f.second)) << f.first;
        if (asRoot) {
            EXPECT_EQ(system(("chown -R " + std::string(kDaemonUser) + " " + Quote(dir)).c_str()), 0);
        }
        return dir;
    }

    std::string exe, home, data, basePrefs;
    bool asRoot = false;
    int display = -1;
    Display* dpy = nullptr;
    fxtest::Saver xvfb, daemon;
};

TEST_F(DaemonTest, ActivateRunsTheSaverInTheDaemonsWindowAndDeactivateEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    ASSERT_NO_FATAL_FAILURE(Blank());
    std::string log = Log();
    EXPECT_NE(log.find("host: adopted window, window 0x"), std::string::npos) << log;
    EXPECT_NE(log.find("(from XSCREENSAVER_WINDOW)"), std::string::npos) << log;
    EXPECT_NE(log.find("host: desktop picture taken, 1280x1024, from the daemon's screenshot"),
              std::string::npos)
        << log;
    std::vector<int> running = ProcessesOf(exe, display);
    ASSERT_EQ(running.size(), 1u);
    errno = 0;
    int ownNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(NiceOf(running[0]), ownNice) << "the daemon runs its modes niced (kModePriority not taken)";
    ASSERT_TRUE(WaitLog("host: first frame")) << Log();  // frames are drawn

    const std::string beforeDeactivating = Log();
    ASSERT_EQ(Command({"xscreensaver-command", "-deactivate"}), 0);
    ASSERT_TRUE(WaitLog("host: ended")) << Log() << daemon.Output();
    double until = fxtest::Now() + kHang;  // sanitizer builds do their leak check at exit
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

// Registered from a directory whose name holds quotes, backslashes, blanks, a tab and shell
// expansions, the saver is started by the real daemon as exactly that program: the daemon's
// reader of ~/.xscreensaver and its shell run nothing of the name.
TEST_F(DaemonTest, ARegisteredProgramWithAHostilePathRunsAsItselfUnderTheDaemon)
{
    const std::string dirName = "it's a \"test\"\t$(printf PWN%sED x >&2) `printf PWN%sED y >&2` \\ end\\new";
    const std::string hostile = home + "/" + dirName;
    ASSERT_EQ(mkdir(hostile.c_str(), 0755), 0);
    const std::string copy = hostile + "/ashfx";
    ASSERT_EQ(system(("cp " + Quote(exe) + " " + Quote(copy)).c_str()), 0);
    // The settings with an empty list: the registered saver becomes entry 0, "selected".
    std::string prefs =
        std::string(kModePriority) +
        "mode:\t\tone\nselected:\t0\ntimeout:\t0:30:00\nlock:\t\tFalse\nfade:\t\tFalse\n"
        "unfade:\t\tFalse\nsplash:\t\tFalse\ndpmsEnabled:\tFalse\ngrabDesktopImages:\tTrue\nprograms:\n";
    ASSERT_TRUE(fxtest::WriteFile(home + "/.xscreensaver", prefs.data(), prefs.size()));
    fxtest::Saver reg;
    ASSERT_TRUE(
        reg.StartProgram({"/usr/bin/env", "-u", "DISPLAY", "HOME=" + home, copy, "register_scrsaver"}));
    ASSERT_EQ(reg.Wait(kHang), 0) << reg.Output();
    if (asRoot) {
        ASSERT_EQ(system(("chown -R " + std::string(kDaemonUser) + " " + Quote(home)).c_str()), 0);
    }

    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    ASSERT_NO_FATAL_FAILURE(Blank());
    EXPECT_EQ(ProcessesOf(copy, display).size(), 1u) << daemon.Output();
    ASSERT_EQ(Command({"xscreensaver-command", "-deactivate"}), 0);
    ASSERT_TRUE(WaitLog("host: ended")) << Log() << daemon.Output();
    std::string d = daemon.Output();
    EXPECT_EQ(d.find("PWNxED"), std::string::npos) << "the daemon's shell ran code from the path\n" << d;
    EXPECT_EQ(d.find("PWNyED"), std::string::npos) << "the daemon's shell ran code from the path\n" << d;
    EXPECT_EQ(d.find("not found"), std::string::npos) << d;
    EXPECT_EQ(d.find("exited with status"), std::string::npos) << d;
}

}  // namespace

namespace {

std::vector<unsigned char> Bytes(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

// How far apart two 0xRRGGBB colours are (the largest channel difference).
int Distance(unsigned a, unsigned b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int x = (int)((a >> shift) & 255) - (int)((b >> shift) & 255);
        d = std::max(d, x < 0 ? -x : x);
    }
    return d;
}

// A photo of 900 x 600: the top-left quarter blue, the rest yellow (made by ImageMagick).
std::vector<unsigned char> Photo(const std::string& scratch)
{
    std::string file = scratch + "/photo.jpg";
    EXPECT_EQ(system(("convert -size 900x600 xc:'#f0c000' -fill '#2040e0' -draw 'rectangle 0,0 449,299' " +
                      Quote(file))
                         .c_str()),
              0);
    return fxtest::ReadFile(file);
}

}  // namespace

// Stops the given processes until it goes out of scope. A frame the mode has presented is on
// the screen by then: the swap waits for the server to take its picture.
struct HeldStill {
    explicit HeldStill(std::vector<int> p) : pids(std::move(p))
    {
        for (int pid : pids) kill(pid, SIGSTOP);
    }
    ~HeldStill() { Go(); }
    void Go()
    {
        for (int pid : pids) kill(pid, SIGCONT);
        pids.clear();
    }
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;
    std::vector<int> pids;
};

// The image settings decide what burns, run after run of one daemon: a folder picture fitted to
// the screen; the desktop when every picture of the folder is refused or there is none; a sample
// desktop when no desktop may be shown.
TEST_F(DaemonTest, ImageSettingsDecideWhatBurns)
{
    const unsigned kBlue = 0x2040e0, kYellow = 0xf0c000;
    std::string scratch = fxtest::ScratchPath("made");
    ASSERT_EQ(system(("mkdir -p " + Quote(scratch)).c_str()), 0);
    std::vector<unsigned char> photo = Photo(scratch);
    ASSERT_FALSE(photo.empty());
    std::string good = PictureFolder("good", {{"photo.jpg", photo}});
    // Every picture here is refused: cut short, too large a side, no picture, unreadable.
    std::vector<unsigned char> cut;
    ASSERT_EQ(system(("convert -size 900x600 plasma:fractal " + Quote(scratch + "/noise.png")).c_str()), 0);
    cut = fxtest::ReadFile(scratch + "/noise.png");
    cut.resize(cut.size() / 2);
    std::string huge = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
                       std::string("\0\0\x75\x30\0\0\x75\x30\x08\x02\0\0\0", 13) +
                       std::string("\0\0\0\0", 4) + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    std::string bad = PictureFolder("bad", {{"cut.png", cut},
                                            {"huge.png", Bytes(huge)},
                                            {"notes.jpg", Bytes("no picture, only words\n")},
                                            {"locked.jpg", photo}});
    chmod((bad + "/locked.jpg").c_str(), 0);
    std::string empty = PictureFolder("empty", {});

    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    struct {
        const char* what;
        bool desktop, folder;
        std::string dir;
        const char* source;  // in the log
        bool errorLine;
    } cases[] = {
        {"folder picture", false, true, good, "from the image folder: ", false},
        {"folder picture, desktop allowed too", true, true, good, "from the image folder: ", false},
        {"refused pictures", true, true, bad, "from the daemon's screenshot", true},
        {"empty folder", true, true, empty, "from the daemon's screenshot", true},
        {"no desktop allowed", false, false, "", "from a sample desktop", false},
        {"refused pictures, no desktop allowed", false, true, bad, "from a sample desktop", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((data + "/ashfx.log").c_str());
        WriteImagePrefs(c.desktop, c.folder, c.dir);
        ASSERT_NO_FATAL_FAILURE(Blank());
        // Frames are drawn; the picture is still whole away from the centre. The mode is held
        // still at its first frames while the screen is read: the fire reaches the sampled
        // points a few seconds in, sooner than a loaded machine may take to read them.
        EXPECT_TRUE(WaitLog("host: first frame")) << Log();
        HeldStill held(ProcessesOf(exe, display));
        EXPECT_EQ(held.pids.size(), 1u);
        XSync(dpy, False);
        std::string shot = fxtest::ScratchPath(std::string("daemon-") + c.what + ".png");
        for (char& ch : shot)
            if (ch == ' ' || ch == ',') ch = '-';
        EXPECT_TRUE(fxtest::SaveScreen(dpy, shot));
        printf("%s: %s\n", c.what, shot.c_str());
        fflush(stdout);
        unsigned corner = fxtest::ScreenPixel(dpy, 150, 250), far = fxtest::ScreenPixel(dpy, 1100, 800);
        std::string log = Log();
        EXPECT_NE(log.find(std::string("host: desktop picture taken, 1280x1024, ") + c.source),
                  std::string::npos)
            << log;
        EXPECT_EQ(fxtest::HasErrorLines(log), c.errorLine) << log;
        if (c.errorLine && c.folder) {
            EXPECT_NE(log.find(std::string("image folder ") + (c.dir == empty ? c.dir + ":" : "")),
                      std::string::npos)
                << log;
        }
        if (std::string(c.source) == "from the image folder: ") {
            EXPECT_NE(log.find(good + "/photo.jpg"), std::string::npos) << log;
            EXPECT_LT(Distance(corner, kBlue), 40) << std::hex << corner;
            EXPECT_LT(Distance(far, kYellow), 40) << std::hex << far;
        } else if (std::string(c.source) == "from the daemon's screenshot") {
            EXPECT_LT(Distance(corner, fxtest::RootPictureAt(dpy, 150, 250)), 40) << std::hex << corner;
        } else {
            // Neither the desktop (which may not be shown) nor black.
            EXPECT_GT(Distance(corner, fxtest::RootPictureAt(dpy, 150, 250)), 60) << std::hex << corner;
            EXPECT_GT(Distance(far, fxtest::RootPictureAt(dpy, 1100, 800)), 60) << std::hex << far;
            EXPECT_GT(Distance(corner, 0), 40) << std::hex << corner;
        }
        held.Go();
        ASSERT_NO_FATAL_FAILURE(Unblank());
    }
}

// xscreensaver's settings program runs the mode in its preview pane with its own screenshot of
// the desktop, and the folder picture when one is chosen; a pane that has no screenshot (a
// child window: its screen would show the settings program itself) burns a sample desktop.
TEST_F(DaemonTest, PreviewPanesBurnTheChosenPictureOrASampleDesktop)
{
    if (!Exists("/usr/bin/xscreensaver-settings")) GTEST_SKIP() << "xscreensaver-settings is not installed";
    std::string scratch = fxtest::ScratchPath("made");
    ASSERT_EQ(system(("mkdir -p " + Quote(scratch)).c_str()), 0);
    std::string good = PictureFolder("good", {{"photo.jpg", Photo(scratch)}});
    WriteImagePrefs(true, true, good);
    {
        fxtest::Saver settings;
        ASSERT_TRUE(settings.StartProgram(AsUser({"xscreensaver-settings"})));
        ASSERT_TRUE(WaitLog("host: set-up done")) << Log() << settings.Output();
        EXPECT_TRUE(WaitLog("host: first frame")) << Log();
        fxtest::SleepFor(0.5);
        std::string shot = fxtest::ScratchPath("settings-folder.png");
        EXPECT_TRUE(fxtest::SaveScreen(dpy, shot));
        printf("the settings program's preview with a folder picture: %s\n", shot.c_str());
        fflush(stdout);
        std::string log = Log();
        EXPECT_NE(log.find("host: adopted window"), std::string::npos) << log;
        EXPECT_NE(log.find("from the image folder: " + good + "/photo.jpg"), std::string::npos) << log;
        EXPECT_FALSE(fxtest::HasErrorLines(log)) << log;
        for (const char* program : {"/usr/bin/xscreensaver-settings"})
            for (int pid : ProcessesOf(program, display)) kill(pid, SIGTERM);
        for (int pid : ProcessesOf(exe, display)) kill(pid, SIGTERM);
        settings.Wait(5);
    }
    double until = fxtest::Now() + kHang;
    while (!ProcessesOf(exe, display).empty() && fxtest::Now() < until) fxtest::SleepFor(0.05);
    ASSERT_TRUE(ProcessesOf(exe, display).empty());

    // A pane of our own, inside a window as the settings program's is, with no screenshot.
    WriteImagePrefs(true, false, "");
    unlink((data + "/ashfx.log").c_str());
    Window frame = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 100, 700, 500, 0, 0, 0x808080);
    Window pane = XCreateSimpleWindow(dpy, frame, 30, 30, 640, 400, 0, 0, 0);
    XMapWindow(dpy, pane);
    XMapWindow(dpy, frame);
    XSync(dpy, False);
    fxtest::Saver mode;
    ASSERT_TRUE(mode.StartProgram(AsUser({exe, "--root", "--window-id", std::to_string(pane)})));
    ASSERT_TRUE(WaitLog("host: set-up done")) << Log() << mode.Output();
    EXPECT_TRUE(WaitLog("host: first frame")) << Log();
    fxtest::SleepFor(0.5);
    std::string shot = fxtest::ScratchPath("pane-sample.png");
    EXPECT_TRUE(fxtest::SaveScreen(dpy, shot));
    printf("a preview pane without a screenshot: %s\n", shot.c_str());
    fflush(stdout);
    std::string log = Log();
    EXPECT_NE(
        log.find("host: desktop picture taken, 640x400, from a sample desktop (a preview pane without a "
                 "screenshot of the desktop)"),
        std::string::npos)
        << log;
    // The pane shows a picture, not black, and not the screen around it.
    unsigned inPane = fxtest::ScreenPixel(dpy, 100 + 30 + 40, 100 + 30 + 40);
    EXPECT_GT(Distance(inPane, 0), 40) << std::hex << inPane;
    EXPECT_GT(Distance(inPane, 0x808080), 20) << std::hex << inPane;
    for (int pid : ProcessesOf(exe, display)) kill(pid, SIGTERM);
    EXPECT_TRUE(WaitLog("host: ended")) << Log();
    mode.Wait(5);
    XDestroyWindow(dpy, frame);
    XSync(dpy, False);
}
