// The saver among other users and in an environment it can't trust: a log planted as a link in
// a shared data directory, no HOME with a data directory it can't write, a data directory
// that does not exist, one whose name is too long. Other users are played through setpriv
// when the tests run as root.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_saver.h"
#include "settings.h"
#include "testutil.h"

namespace {

using fxtest::Quote;
using fxtest::kHang;

const char* kVictim = "1234";
const char* kOther = "1235";

// Whether the log says the package was read ("package ashfx.dat: <n> entries, ...").
bool ReadThePackage(const std::string& log)
{
    for (size_t p = log.find("package ashfx.dat: "); p != std::string::npos; p = log.find("package ashfx.dat: ", p + 1)) {
        size_t k = p + 19;
        while (k < log.size() && isdigit((unsigned char)log[k])) k++;
        if (k > p + 19 && log.compare(k, 8, " entries") == 0) return true;
    }
    return false;
}

int Shell(const std::string& cmd)
{
    int r = system(cmd.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// argv run as uid (and its group) with nothing but env and PATH.
std::vector<std::string> AsUser(const char* uid, const std::vector<std::string>& env,
                                const std::vector<std::string>& argv)
{
    std::vector<std::string> v = {"/usr/bin/setpriv", std::string("--reuid=") + uid,
                                  std::string("--regid=") + uid, "--clear-groups", "/usr/bin/env", "-i",
                                  "PATH=/usr/bin:/bin"};
    const char* d = getenv("DISPLAY");
    v.push_back(std::string("DISPLAY=") + (d ? d : ""));
    // A sanitizer build's settings (its leak suppressions) go along.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = getenv(name)) v.push_back(std::string(name) + "=" + value);
    v.insert(v.end(), env.begin(), env.end());
    v.insert(v.end(), argv.begin(), argv.end());
    return v;
}

class UntrustedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A server whose last client just left resets and refuses connections for a moment.
        for (double until = fxtest::Now() + 5; !dpy && fxtest::Now() < until; fxtest::SleepFor(0.1))
            dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr) << "no X server (DISPLAY)";
        dir = fxtest::ScratchDir();
        // A directory left by an earlier process of the same id starts empty again.
        ASSERT_EQ(Shell("chmod -R u+w " + Quote(dir) + " && rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir)), 0);
        // Other users must reach what they are given below.
        for (std::string d = dir; d.size() > 1; d = d.substr(0, d.rfind('/'))) {
            struct stat st;
            if (stat(d.c_str(), &st) == 0 && geteuid() == 0 && st.st_uid == 0) chmod(d.c_str(), st.st_mode | 0755);
        }
    }
    void TearDown() override
    {
        saver.Kill();
        if (dpy) XCloseDisplay(dpy);
    }
    // Waits for the full-screen window (set-up done), then ends the saver with SIGTERM.
    void RunAndEnd(const std::vector<std::string>& argv)
    {
        ASSERT_TRUE(saver.StartProgram(argv));
        Window w = fxtest::WaitForWindow(dpy, DefaultRootWindow(dpy), fxtest::IsFullScreenOverride, nullptr, kHang);
        EXPECT_NE(w, 0u) << saver.Output();
        fxtest::SleepFor(0.3);
        saver.Signal(SIGTERM);
        EXPECT_EQ(saver.Wait(kHang), 0) << saver.Output();
    }
    void WriteSettings(const std::string& configHome, const std::string& value)
    {
        std::string d = configHome + "/zelmco/Screensavers";
        ASSERT_EQ(Shell("mkdir -p " + Quote(d)), 0);
        std::string line = "path=" + value + "\n";
        ASSERT_TRUE(fxtest::WriteFile(d + "/Pyrelume", line.data(), line.size()));
    }
    Display* dpy = nullptr;
    std::string dir;
    fxtest::Saver saver;
};

// Another user plants ashfx.log in a shared, world-writable data directory as a link to the
// victim's ~/.bashrc: the victim's saver leaves the file alone and logs into its own state
// directory, saying so.
TEST_F(UntrustedTest, ALogPlantedAsALinkInASharedDataDirectoryIsNotFollowed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users (setpriv)";
    std::string home = dir + "/victim", shared = dir + "/shared";
    ASSERT_EQ(Shell("mkdir -p " + Quote(home) + " " + Quote(shared)), 0);
    ASSERT_EQ(Shell("cp " + Quote(ASHFX_BUILD_TREE "/app/ashfx.dat") + " " + Quote(shared)), 0);
    chmod(shared.c_str(), 01777);
    const std::string bashrc = "# victim's bashrc\nexport PATH=$PATH:~/bin\n";
    ASSERT_TRUE(fxtest::WriteFile(home + "/.bashrc", bashrc.data(), bashrc.size()));
    WriteSettings(home + "/.config", shared);
    ASSERT_EQ(Shell(std::string("chown -R ") + kVictim + ":" + kVictim + " " + Quote(home)), 0);
    ASSERT_EQ(Shell(std::string("setpriv --reuid=") + kOther + " --regid=" + kOther + " --clear-groups ln -s " +
                    Quote(home + "/.bashrc") + " " + Quote(shared + "/ashfx.log")),
              0);

    RunAndEnd(AsUser(kVictim, {"HOME=" + home}, {ASHFX_APP_BIN, "s"}));
    EXPECT_EQ(fxtest::ReadText(home + "/.bashrc"), bashrc);
    std::string log = fxtest::ReadText(home + "/.local/state/ashfx/ashfx.log");
    EXPECT_NE(log.find("host: ended"), std::string::npos) << saver.Output();
    EXPECT_NE(log.find("InitScene -> data directory \"" + shared + "\""), std::string::npos) << log;
    EXPECT_TRUE(ReadThePackage(log)) << log;
    std::string said = saver.Output();
    EXPECT_NE(said.find("instead of the data directory"), std::string::npos) << said;
    EXPECT_NE(said.find("is a symbolic link"), std::string::npos) << said;
    struct stat st;
    ASSERT_EQ(stat((home + "/.local/state/ashfx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// No HOME, no XDG directories, a data directory the user can't write: no log at all (no
// fixed directory in /tmp), the reason on standard error, and the show runs all the same.
TEST_F(UntrustedTest, WithNoSafePlaceThereIsNoLogAndStandardErrorSaysWhy)
{
    std::string data = dir + "/readonly";
    ASSERT_EQ(Shell("mkdir -p " + Quote(data) + " && cp " + Quote(ASHFX_BUILD_TREE "/app/ashfx.dat") + " " +
                    Quote(data)),
              0);
    chmod(data.c_str(), 0555);
    std::string config = dir + "/config";
    WriteSettings(config, data);
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config, "XDG_CONFIG_DIRS=" + dir + "/none"};
    std::vector<std::string> argv = {ASHFX_APP_BIN, "s"};
    if (geteuid() == 0) {
        argv = AsUser(kVictim, env, argv);
    } else {
        std::vector<std::string> e = {"/usr/bin/env", "-u", "HOME", "-u", "XDG_STATE_HOME", "-u", "XDG_RUNTIME_DIR"};
        e.insert(e.end(), env.begin(), env.end());
        argv.insert(argv.begin(), e.begin(), e.end());
    }
    RunAndEnd(argv);
    std::string said = saver.Output();
    EXPECT_NE(said.find("no trace log this run"), std::string::npos) << said;
    EXPECT_NE(said.find("XDG_STATE_HOME"), std::string::npos) << said;  // what to do
    struct stat st;
    EXPECT_NE(stat((data + "/ashfx.log").c_str(), &st), 0);
    chmod(data.c_str(), 0755);
}

// A data directory that does not exist: the package of the directory the program started in
// is not read; the log names the directory and says what to do.
TEST_F(UntrustedTest, AMissingDataDirectoryReadsNothingFromTheCurrentDirectory)
{
    std::string cwd = dir + "/cwd", config = dir + "/config", state = dir + "/state";
    ASSERT_EQ(Shell("mkdir -p " + Quote(cwd) + " && cp " + Quote(ASHFX_BUILD_TREE "/app/ashfx.dat") + " " +
                    Quote(cwd)),
              0);
    std::string missing = dir + "/does/not/exist";
    WriteSettings(config, missing);
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "cd " + Quote(cwd) + " && exec env XDG_CONFIG_HOME=" + Quote(config) +
                                         " XDG_CONFIG_DIRS=/none XDG_STATE_HOME=" + Quote(state) + " " +
                                         Quote(ASHFX_APP_BIN) + " s"};
    RunAndEnd(argv);
    std::string log = fxtest::ReadText(state + "/ashfx/ashfx.log");
    EXPECT_NE(log.find("host: ended"), std::string::npos) << saver.Output();
    EXPECT_NE(log.find("#ERROR: "), std::string::npos);
    EXPECT_NE(log.find("data directory \"" + missing + "\": No such file or directory"), std::string::npos) << log;
    EXPECT_FALSE(ReadThePackage(log)) << "read from the current directory\n" << log;
}

// Data directories around the longest the show's paths hold: "ashfx c" and the show take
// the same one. 259 bytes are used; 305 are refused with a note, and the default is used.
TEST_F(UntrustedTest, SettingsModeAndTheShowAgreeOnLongDataDirectories)
{
    std::string base = dir + "/long";
    std::string d259 = base + "/" + std::string(259 - base.size() - 1, 'a');
    std::string d305 = d259 + "/" + std::string(305 - d259.size() - 1, 'b');
    ASSERT_EQ(d259.size(), 259u);
    ASSERT_EQ(d305.size(), 305u);
    ASSERT_EQ(Shell("mkdir -p " + Quote(d305) + " && cp " + Quote(ASHFX_BUILD_TREE "/app/ashfx.dat") + " " +
                    Quote(d305) + " && cp " + Quote(ASHFX_BUILD_TREE "/app/ashfx.dat") + " " + Quote(d259)),
              0);
    std::string config = dir + "/config", state = dir + "/state";
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config, "XDG_CONFIG_DIRS=" + dir + "/none",
                                    "XDG_STATE_HOME=" + state};

    WriteSettings(config, d305);
    ASSERT_TRUE(saver.Start({"c"}, env));
    ASSERT_EQ(saver.Wait(kHang), 0);
    std::string c = saver.Output();
    EXPECT_EQ(c.find("data directory: " + d305), std::string::npos) << c;
    EXPECT_NE(c.find("305 bytes long; the show can use data directories of at most 259 bytes"), std::string::npos)
        << c;
    EXPECT_NE(c.find("(from the build tree)"), std::string::npos) << c;

    WriteSettings(config, d259);
    fxtest::Saver c2;
    ASSERT_TRUE(c2.Start({"c"}, env));
    ASSERT_EQ(c2.Wait(kHang), 0);
    EXPECT_NE(c2.Output().find("data directory: " + d259 + " (from the settings file)"), std::string::npos)
        << c2.Output();
    EXPECT_NE(c2.Output().find(d259 + "/ashfx.dat (present)"), std::string::npos) << c2.Output();
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(ASHFX_APP_BIN);
    argv.push_back("s");
    RunAndEnd(argv);
    std::string log = fxtest::ReadText(d259 + "/ashfx.log");
    EXPECT_NE(log.find("InitScene -> data directory \"" + d259 + "\""), std::string::npos) << log;
    EXPECT_TRUE(ReadThePackage(log)) << log;
}

}  // namespace
