// The Debian package: scripts/deb.sh makes it from this build tree and lintian finds no error in
// it; dpkg installs it into a throwaway root that holds this machine's package database (so its
// dependencies are checked for real) and purges it again, leaving that root as it was. In
// between, xscreensaver's daemon and settings program, each run in a mount namespace that lays
// the throwaway root's /usr over the real one, find the installed display mode and its
// description, and run it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_saver.h"
#include "testutil.h"

namespace {

using fxtest::Exists;
using fxtest::kDaemonUser;
using fxtest::kHang;
using fxtest::Quote;
using fxtest::Shell;

const char* kMode = "/usr/libexec/xscreensaver/ashfx";

// Every path below root (directories marked with a slash), except dpkg's own database.
std::set<std::string> Tree(const std::string& root, const std::string& rel = "")
{
    std::set<std::string> all;
    DIR* d = opendir((root + rel).c_str());
    if (!d) return all;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = rel + "/" + name;
        if (path == "/var/lib/dpkg") continue;
        struct stat st;
        if (lstat((root + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            all.insert(path + "/");
            std::set<std::string> below = Tree(root, path);
            all.insert(below.begin(), below.end());
        } else {
            all.insert(path);
        }
    }
    closedir(d);
    return all;
}

// The processes of the daemon's user whose environment names the display: everything this test
// started there, to be ended at the end.
std::vector<int> ProcessesOnDisplay(uid_t uid, int display)
{
    std::vector<int> pids;
    DIR* d = opendir("/proc");
    if (!d) return pids;
    std::string want = "DISPLAY=:" + std::to_string(display);
    while (dirent* e = readdir(d)) {
        int pid = atoi(e->d_name);
        if (pid <= 0) continue;
        struct stat st;
        if (stat(("/proc/" + std::string(e->d_name)).c_str(), &st) != 0 || st.st_uid != uid) continue;
        std::string env = fxtest::ReadText("/proc/" + std::string(e->d_name) + "/environ");
        for (size_t pos = 0; pos < env.size();) {
            size_t end = env.find('\0', pos);
            if (end == std::string::npos) end = env.size();
            std::string item = env.substr(pos, end - pos);
            if (item == want || item.compare(0, want.size() + 1, want + ".") == 0) {
                pids.push_back(pid);
                break;
            }
            pos = end + 1;
        }
    }
    closedir(d);
    return pids;
}

class DebPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        // The package users get is made from the normal build, and is checked there; under the
        // sanitizers the installed program's paths (the settings program's preview, the daemon)
        // run in DaemonTest.
        GTEST_SKIP() << "the package is built and checked in the normal build";
#endif
        if (getuid() != 0)
            GTEST_SKIP() << "installing a package with dpkg and mounting the throwaway root over /usr "
                            "need root; run ./test as root (as CI does) to check the package";
        for (const char* tool : {"/usr/bin/dpkg-deb", "/usr/bin/dpkg-shlibdeps", "/usr/bin/lintian",
                                 "/usr/bin/unshare", "/usr/bin/strace", "/usr/bin/xscreensaver",
                                 "/usr/bin/xscreensaver-settings", "/usr/bin/Xvfb"}) {
            if (!Exists(tool)) {
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh test installs it)";
            }
        }
        // Another test or suite may be adding the same user at this moment (useradd then finds
        // it there, or the user database locked): asked until it exists.
        for (double until = fxtest::Now() + kHang; !getpwnam(kDaemonUser); fxtest::SleepFor(0.1)) {
            ASSERT_LT(fxtest::Now(), until) << "no user " << kDaemonUser;
            int r = system(("useradd -M -s /usr/sbin/nologin -d /nonexistent " + std::string(kDaemonUser) +
                            " 2>/dev/null")
                               .c_str());
            (void)r;
        }
        uid = getpwnam(kDaemonUser)->pw_uid;

        // The throwaway root: an empty tree with a copy of this machine's package database (the
        // status file and empty file lists), so dpkg checks the dependencies against what is
        // installed here without ever touching the real system.
        root = fxtest::ScratchPath("root");
        std::string db = root + "/var/lib/dpkg";
        ASSERT_EQ(
            Shell("rm -rf " + Quote(root) + " && mkdir -p " + Quote(db) + "/info " + Quote(db) + "/updates " +
                  Quote(db) + "/triggers && cp /var/lib/dpkg/status " + Quote(db) + "/ && : >" + Quote(db) +
                  "/available && cd /var/lib/dpkg/info && for f in *.list; "
                  "do : >" +
                  Quote(db) + "/info/\"$f\"; done")
                .substr(0, 2),
            "0:");
        // An X server of its own, and a home for the daemon's user.
        home = fxtest::ScratchPath("home");
        ASSERT_EQ(Shell("rm -rf " + Quote(home) + " && mkdir -p " + Quote(home) + " && chown " + kDaemonUser +
                        " " + Quote(home))
                      .substr(0, 2),
                  "0:");
        fxtest::LetEveryoneEnter(home);
        std::string fdFile = fxtest::ScratchPath("displayfd");
        unlink(fdFile.c_str());
        ASSERT_TRUE(xvfb.StartProgram({"/bin/sh", "-c",
                                       "exec /usr/bin/Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -ac "
                                       "-nolisten tcp +extension GLX 3>" +
                                           Quote(fdFile)}));
        double until = fxtest::Now() + kHang;
        while (!dpy && fxtest::Now() < until) {
            fxtest::SleepFor(0.1);
            std::string n = fxtest::ReadText(fdFile);
            if (!n.empty() && n.back() == '\n') {
                display = atoi(n.c_str());
                dpy = XOpenDisplay((":" + std::to_string(display)).c_str());
            }
        }
        ASSERT_NE(dpy, nullptr) << "Xvfb did not start";
        fxtest::PaintRootPicture(dpy);
    }
    void TearDown() override
    {
        if (daemon.pid > 0) {
            Run({"/usr/bin/xscreensaver-command", "-exit"});
            if (daemon.Wait(3) == -1) daemon.Kill();
        }
        settings.Kill();
        // Whatever is left of ours on our display (the settings program's preview, say).
        if (display > 0)
            for (int pid : ProcessesOnDisplay(uid, display)) kill(pid, SIGKILL);
        if (dpy) XCloseDisplay(dpy);
        // Asked to end, the server removes its socket and lock file; killed, it leaves them.
        xvfb.Signal(SIGTERM);
        if (xvfb.Wait(5) == -1) xvfb.Kill();
    }
    // argv as the daemon's user, with the throwaway root's /usr laid over the real one.
    std::vector<std::string> Installed(const std::vector<std::string>& argv)
    {
        std::vector<std::string> v = {
            "/usr/bin/unshare",
            "-m",
            "--propagation",
            "private",
            "/bin/sh",
            "-c",
            "mount -t overlay ashfx-deb -o lowerdir=" + root + "/usr:/usr /usr && exec \"$@\"",
            "sh"};
        std::vector<std::string> user = AsUser(argv);
        v.insert(v.end(), user.begin(), user.end());
        return v;
    }
    std::vector<std::string> AsUser(const std::vector<std::string>& argv)
    {
        std::vector<std::string> v = {"/usr/sbin/runuser",
                                      "-u",
                                      kDaemonUser,
                                      "--",
                                      "/usr/bin/env",
                                      "HOME=" + home,
                                      "DISPLAY=:" + std::to_string(display),
                                      "XDG_CONFIG_HOME=" + home + "/.config",
                                      "XDG_STATE_HOME=" + home + "/state"};
        v.insert(v.end(), argv.begin(), argv.end());
        return v;
    }
    int Run(const std::vector<std::string>& argv, std::string* output = nullptr)
    {
        fxtest::Saver c;
        if (!c.StartProgram(argv)) return -1;
        int r = c.Wait(kHang);
        if (r == -1) c.Kill();
        if (output) *output = c.Output();
        return r;
    }
    std::string Log() { return fxtest::ReadText(home + "/state/ashfx/ashfx.log"); }
    bool WaitFor(const std::function<bool()>& done, double seconds)
    {
        double until = fxtest::Now() + seconds;
        while (!done()) {
            if (fxtest::Now() > until) return false;
            fxtest::SleepFor(0.1);
        }
        return true;
    }

    std::string root, home;
    uid_t uid = 0;
    int display = 0;
    Display* dpy = nullptr;
    fxtest::Saver xvfb, daemon, settings;
};

TEST_F(DebPackage, BuildsInstallsRunsUnderXscreensaverAndPurgesCleanly)
{
    // Built from this build tree, checked by lintian (deb.sh fails on any error).
    std::string out = fxtest::ScratchPath("deb");
    // Packed with xz at level 0: the same files, control data and compression format, and the
    // same lintian findings; xz's default level 6 spent 9 of the build's 11 s on the artwork.
    std::string r = Shell("DPKG_DEB_COMPRESSOR_LEVEL=0 '" ASHFX_SOURCE_TREE
                          "/scripts/deb.sh' --build-dir '" ASHFX_BUILD_TREE "' --out " +
                          Quote(out));
    ASSERT_EQ(r.substr(0, 2), "0:") << r;
    EXPECT_EQ(r.find("\nE: "), std::string::npos) << r;
    std::string deb = r.substr(r.find_last_of('\n', r.size() - 2) + 1);
    deb.erase(deb.find_last_not_of('\n') + 1);
    ASSERT_NE(deb.find("/ashfx_"), std::string::npos) << r;
    ASSERT_EQ(deb.substr(deb.size() - 10), "_amd64.deb") << deb;

    r = Shell("dpkg-deb --field " + Quote(deb) + " Depends Recommends");
    ASSERT_EQ(r.substr(0, 2), "0:") << r;
    EXPECT_NE(r.find("libdevil1c2"), std::string::npos) << r;  // loaded at run time
    EXPECT_NE(r.find("libgl1"), std::string::npos) << r;       // found by dpkg-shlibdeps
    EXPECT_NE(r.find("libx11-6"), std::string::npos) << r;
    EXPECT_NE(r.find("Recommends: xscreensaver"), std::string::npos) << r;
    EXPECT_EQ(r.substr(0, r.find("Recommends:")).find("xscreensaver"), std::string::npos)
        << "xscreensaver is recommended, not required\n"
        << r;

    // Installed into the throwaway root: what dpkg lists is there, and only that was added.
    const std::set<std::string> before = Tree(root);
    r = Shell("dpkg --root=" + Quote(root) + " --log=/dev/null -i " + Quote(deb));
    ASSERT_EQ(r.substr(0, 2), "0:") << r;
    r = Shell("dpkg --root=" + Quote(root) + " -L ashfx");
    ASSERT_EQ(r.substr(0, 2), "0:") << r;
    std::set<std::string> listed;
    std::istringstream lines(r.substr(2));
    for (std::string line; std::getline(lines, line);)
        if (line != "/." && !line.empty()) listed.insert(line);
    const std::set<std::string> installed = Tree(root);
    for (const std::string& p : installed)
        if (!before.count(p)) {
            std::string plain = p.back() == '/' ? p.substr(0, p.size() - 1) : p;
            EXPECT_TRUE(listed.count(plain)) << p << " is there but dpkg does not list it";
        }
    for (const char* f :
         {kMode, "/usr/share/ashfx/ashfx.dat", "/usr/share/xscreensaver/config/ashfx.xml",
          "/usr/share/applications/screensavers/ashfx.desktop", "/usr/share/man/man6/ashfx.6.gz",
          "/usr/bin/ashfx-info", "/usr/share/man/man1/ashfx-info.1.gz", "/usr/share/doc/ashfx/copyright",
          "/usr/share/doc/ashfx/changelog.Debian.gz"})
        EXPECT_TRUE(installed.count(f)) << f << " is not installed";
    EXPECT_NE(fxtest::ReadText(root + "/usr/share/applications/screensavers/ashfx.desktop")
                  .find(std::string("Exec=") + kMode + " --root"),
              std::string::npos);

    // The installed program reads its package from the installed data directory.
    std::string text;
    EXPECT_EQ(Run(Installed({kMode, "c"}), &text), 0) << text;
    EXPECT_NE(text.find("data directory: /usr/share/ashfx (from the installation)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ashfx.dat (present)"), std::string::npos) << text;
    // The manual page reads without warnings.
    r = Shell("zcat " + Quote(root + "/usr/share/man/man6/ashfx.6.gz") + " | groff -ww -man -Tutf8 -z");
    EXPECT_EQ(r, "0:") << r;

    // Registered as a user does it: the installed mode by its bare name.
    ASSERT_EQ(Run(Installed({"/usr/bin/env", "-u", "DISPLAY", kMode, "register_scrsaver"}), &text), 0)
        << text;
    std::string prefs = fxtest::ReadText(home + "/.xscreensaver");
    size_t at = prefs.find("\"Pyrelume\" ashfx --root");
    ASSERT_NE(at, std::string::npos) << prefs;
    // xscreensaver counts its modes by the entries of the programs list, disabled ones too.
    size_t list = prefs.find("programs:");
    ASSERT_NE(list, std::string::npos);
    int index = 0;
    for (size_t p = prefs.find("\\n", list); p != std::string::npos && p < at; p = prefs.find("\\n", p + 2))
        index++;
    prefs += std::string(fxtest::kModePriority) + "mode:\t\tone\nselected:\t" + std::to_string(index) +
             "\ntimeout:\t0:30:00\nlock:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\n"
             "dpmsEnabled:\tFalse\ngrabDesktopImages:\tTrue\nchooseRandomImages:\tFalse\n";
    ASSERT_TRUE(fxtest::WriteFile(home + "/.xscreensaver", prefs.data(), prefs.size()));

    // The settings program finds the description and runs the installed mode in its preview.
    std::string trace = home + "/settings.strace";
    ASSERT_TRUE(settings.StartProgram(Installed({"/usr/bin/strace", "-f", "-qq", "-e", "trace=openat,execve",
                                                 "-o", trace, "/usr/bin/xscreensaver-settings"})));
    auto previewRuns = [&] { return Log().find("host: set-up done") != std::string::npos; };
    EXPECT_TRUE(WaitFor(previewRuns, kHang)) << Log() << settings.Output();
    fxtest::SleepFor(2.0);  // the burn has begun
    std::string shot = fxtest::ScratchPath("settings-preview.png");
    EXPECT_TRUE(fxtest::SaveScreen(dpy, shot));
    printf("the settings program with the installed mode: %s\n", shot.c_str());
    fflush(stdout);
    settings.Signal(SIGTERM);
    settings.Wait(5);
    std::string calls = fxtest::ReadText(trace);
    bool readDescription = false;
    std::istringstream traced(calls);
    for (std::string line; std::getline(traced, line);)
        if (line.find("openat(") != std::string::npos &&
            line.find("\"/usr/share/xscreensaver/config/ashfx.xml\"") != std::string::npos &&
            line.find(") = -1") == std::string::npos && line.find(") = ") != std::string::npos)
            readDescription = true;
    EXPECT_TRUE(readDescription) << "the settings program did not open the description";
    EXPECT_NE(calls.find(std::string("execve(\"") + kMode + "\", [\"ashfx\", \"--root\", \"--window-id\""),
              std::string::npos)
        << "the settings program did not run the installed mode in its preview";
    std::string log = Log();
    EXPECT_NE(log.find("host: adopted window"), std::string::npos) << log;
    for (int pid : ProcessesOnDisplay(uid, display)) kill(pid, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return ProcessesOnDisplay(uid, display).empty(); }, kHang));
    ASSERT_EQ(unlink((home + "/state/ashfx/ashfx.log").c_str()), 0);

    // The daemon runs it when it blanks, and ends it when it unblanks.
    ASSERT_TRUE(daemon.StartProgram(Installed({"/usr/bin/xscreensaver", "-no-splash", "-verbose"})));
    auto answers = [&] { return Run(AsUser({"/usr/bin/xscreensaver-command", "-version"})) == 0; };
    ASSERT_TRUE(WaitFor(answers, kHang)) << daemon.Output();
    auto blanks = [&] { return Run(AsUser({"/usr/bin/xscreensaver-command", "-activate"})) == 0; };
    ASSERT_TRUE(WaitFor(blanks, kHang)) << daemon.Output();
    EXPECT_TRUE(WaitFor(previewRuns, kHang)) << Log() << daemon.Output();
    log = Log();
    EXPECT_NE(log.find("(from XSCREENSAVER_WINDOW)"), std::string::npos) << log;
    EXPECT_NE(log.find("from the daemon's screenshot"), std::string::npos) << log;
    EXPECT_NE(log.find("package ashfx.dat: "), std::string::npos) << log;
    EXPECT_FALSE(fxtest::HasErrorLines(log)) << log;
    fxtest::SleepFor(2.0);
    shot = fxtest::ScratchPath("daemon.png");
    EXPECT_TRUE(fxtest::SaveScreen(dpy, shot));
    printf("the daemon running the installed mode: %s\n", shot.c_str());
    fflush(stdout);
    EXPECT_EQ(Run(AsUser({"/usr/bin/xscreensaver-command", "-deactivate"})), 0);
    EXPECT_TRUE(WaitFor([&] { return Log().find("host: ended") != std::string::npos; }, kHang)) << Log();
    std::string d = daemon.Output();
    EXPECT_EQ(d.find("crashed"), std::string::npos) << d;
    EXPECT_EQ(d.find("exited with status"), std::string::npos) << d;

    // Purged: the root is as it was, and dpkg knows nothing of the package any more.
    r = Shell("dpkg --root=" + Quote(root) + " --log=/dev/null --purge ashfx");
    ASSERT_EQ(r.substr(0, 2), "0:") << r;
    const std::set<std::string> after = Tree(root);
    for (const std::string& p : after) EXPECT_TRUE(before.count(p)) << p << " was left behind";
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(Shell("dpkg --root=" + Quote(root) + " -s ashfx").substr(0, 2), "0:");
    r = Shell("ls " + Quote(root + "/var/lib/dpkg/info") + " | grep '^ashfx\\.' || true");
    EXPECT_EQ(r, "0:") << r;
}

}  // namespace
