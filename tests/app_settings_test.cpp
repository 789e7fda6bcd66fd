// The settings file: the XDG search order, the 520-byte rule, and the defaults and the log
// place when the file or the data directory is missing or unusable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "settings.h"
#include "settings_platform.h"
#include "testutil.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fxtest::ScratchDir();
        userDir = root + "/home/.config";
        sysA = root + "/xdgA";
        sysB = root + "/xdgB";
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", userDir.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (sysA + ":relative/ignored:" + sysB).c_str(), 1);
    }
    void Write(const std::string& configDir, const std::string& text)
    {
        std::string file = configDir + "/" FX_SETTINGS_SUBPATH;
        ASSERT_TRUE(fxMakeDirs(file.substr(0, file.rfind('/')).c_str()));
        ASSERT_TRUE(fxtest::WriteFile(file, text.data(), text.size()));
    }
    std::string Read(bool* ok = nullptr)
    {
        char buf[FX_SETTINGS_VALUE_BYTES];
        memset(buf, 'x', sizeof(buf));
        bool r = fxReadSettings(buf, sizeof(buf));
        if (ok) *ok = r;
        return buf;
    }
    std::string root, userDir, sysA, sysB;
};

TEST_F(SettingsTest, TheUserFileComesFirstThenEachConfigDirInOrder)
{
    bool ok = true;
    EXPECT_EQ(Read(&ok), "");  // no file anywhere: empty, like a missing key
    EXPECT_FALSE(ok);
    EXPECT_STREQ(fxSettingsFileRead(), "");

    Write(sysB, "path=/data/b\n");
    EXPECT_EQ(Read(), "/data/b");
    Write(sysA, "# the system's\npath=/data/a\n");
    EXPECT_EQ(Read(), "/data/a");
    EXPECT_EQ(std::string(fxSettingsFileRead()), sysA + "/" FX_SETTINGS_SUBPATH);
    Write(userDir, "other=1\r\n  path = /home/me/ashfx data\r\n");
    EXPECT_EQ(Read(&ok), "/home/me/ashfx data");
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(fxSettingsFileUser()), userDir + "/" FX_SETTINGS_SUBPATH);

    // A user file without a path line leaves the choice to the next directory.
    Write(userDir, "# nothing here\npathology=1\n");
    EXPECT_EQ(Read(), "/data/a");

    // Unset XDG_CONFIG_HOME: ~/.config; unset XDG_CONFIG_DIRS: /etc/xdg (not ours to fill).
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CONFIG_DIRS");
    Write(root + "/home/.config", "path=/from/home\n");
    EXPECT_EQ(Read(), "/from/home");
}

TEST_F(SettingsTest, AValueMustFitAndNameADirectoryTheShowCanUse)
{
    // At most 519 bytes are a value at all (520 with the terminator); the show's paths hold
    // a directory of at most 259 bytes. Anything else is refused, with the reason in the
    // notes, and counts as missing: empty, and no other file is consulted.
    struct {
        size_t length;
        bool fits;
        const char* reason;
    } cases[] = {{1, true, ""},
                 {259, true, ""},
                 {260, false, "at most 259 bytes"},
                 {519, false, "at most 259 bytes"},
                 {520, false, "a value has at most 519 bytes"},
                 {600, false, "600 bytes long"},
                 {4000, false, "a value has at most 519 bytes"}};
    Write(sysA, "path=/system/fallback\n");
    for (auto& c : cases) {
        std::string value = "/" + std::string(c.length - 1, 'd');
        Write(userDir, "path=" + value + "\n");
        bool ok = false;
        std::string got = Read(&ok);
        EXPECT_EQ(ok, c.fits) << c.length;
        EXPECT_EQ(got, c.fits ? value : std::string()) << c.length;
        std::string notes = fxSettingsNotes();
        if (c.fits) {
            EXPECT_EQ(notes, "") << c.length;
        } else {
            EXPECT_NE(notes.find(c.reason), std::string::npos) << c.length << ": " << notes;
            EXPECT_NE(notes.find(userDir), std::string::npos) << notes;  // where
            EXPECT_NE(notes.find("default data directory"), std::string::npos) << notes;  // what now
        }
    }
    struct {
        std::string text;
        const char* reason;
    } bad[] = {{"path=\n", "has no value"}, {"path=  \t\n", "has no value"},
               {std::string("path=/a\0b\n", 9), "NUL byte"}};
    for (auto& b : bad) {
        Write(userDir, b.text);
        EXPECT_EQ(Read(), "");
        EXPECT_NE(std::string(fxSettingsNotes()).find(b.reason), std::string::npos) << fxSettingsNotes();
    }
    // The show and "ashfx c" share the default then.
    Write(userDir, "path=/" + std::string(300, 'x') + "\n");
    EXPECT_STRNE(fxDataDirectory(), "");
    EXPECT_STRNE(fxDataDirectorySource(), "settings file");
}

TEST_F(SettingsTest, FilesThatAreNoSettingsAreNotReadAndTheNotesSayWhatTheyAre)
{
    // A directory in the file's place, and a file far too large to be settings.
    std::string file = userDir + "/" FX_SETTINGS_SUBPATH;
    ASSERT_TRUE(fxMakeDirs(file.c_str()));
    Write(sysA, "path=/sys\n" + std::string(100 * 1024, '#'));
    Write(sysB, "path=/sysb\n");
    EXPECT_EQ(Read(), "/sysb");
    std::string notes = fxSettingsNotes();
    EXPECT_NE(notes.find(file + " is a directory"), std::string::npos) << notes;
    EXPECT_NE(notes.find(sysA + "/" FX_SETTINGS_SUBPATH " is 102410 bytes, too large (at most 64 KiB)"),
              std::string::npos)
        << notes;

    // A FIFO is named as one and never blocks the reader.
    ASSERT_EQ(rmdir(file.c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(Read(), "/sysb");
    EXPECT_NE(std::string(fxSettingsNotes()).find(file + " is a FIFO (named pipe)"), std::string::npos)
        << fxSettingsNotes();
    ASSERT_EQ(unlink(file.c_str()), 0);

    // A UTF-8 byte-order mark before the first line is skipped, and said.
    Write(userDir, "\xEF\xBB\xBFpath=/with/bom\n");
    EXPECT_EQ(Read(), "/with/bom");
    EXPECT_NE(std::string(fxSettingsNotes()).find("byte-order mark"), std::string::npos) << fxSettingsNotes();
}

// A relative HOME is ignored everywhere: no settings under it, no log below it, and no
// registration (the registration's test checks that one).
TEST_F(SettingsTest, ARelativeHomeIsIgnored)
{
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    std::string cwd = root + "/cwd";
    ASSERT_TRUE(fxMakeDirs((cwd + "/rel/.config/" + std::string(FX_SETTINGS_SUBPATH)).c_str()));
    rmdir((cwd + "/rel/.config/" FX_SETTINGS_SUBPATH).c_str());
    Write(cwd + "/rel/.config", "path=/from/relative/home\n");
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof(here)));
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    setenv("HOME", "rel", 1);
    EXPECT_EQ(fxHomeDirectory(), nullptr);
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(std::string(fxSettingsFileUser()), "");
    EXPECT_NE(std::string(fxSettingsNotes()).find("HOME=rel is not an absolute path"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(std::string(fxLogFile("")), "");
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no trace log"), std::string::npos) << said;
    struct stat st;
    EXPECT_NE(stat((cwd + "/rel/.local").c_str(), &st), 0);  // nothing made below it
    ASSERT_EQ(chdir(here), 0);
}

TEST_F(SettingsTest, DefaultsAndTheLogPlace)
{
    // No settings: the tests run from the build tree, whose package directory is the default.
    std::string dir = fxDataDirectory();
    EXPECT_STREQ(fxDataDirectorySource(), "build tree");
    EXPECT_FALSE(dir.empty());
    Write(userDir, "path=" + root + "/nowhere\n");
    EXPECT_EQ(std::string(fxDataDirectory()), root + "/nowhere");
    EXPECT_STREQ(fxDataDirectorySource(), "settings file");

    // Log: in a writable data directory there; else in $XDG_STATE_HOME/ashfx, created.
    EXPECT_EQ(std::string(fxLogFile(root.c_str())), root + "/ashfx.log");
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    EXPECT_EQ(std::string(fxLogFile((root + "/nowhere").c_str())), root + "/state/ashfx/ashfx.log");
    struct stat st;
    EXPECT_EQ(stat((root + "/state/ashfx").c_str(), &st), 0);
    std::string ro = root + "/readonly";
    ASSERT_TRUE(fxMakeDirs(ro.c_str()));
    chmod(ro.c_str(), 0500);
    if (access(ro.c_str(), W_OK) != 0) {  // root may write anywhere
        EXPECT_EQ(std::string(fxLogFile(ro.c_str())), root + "/state/ashfx/ashfx.log");
    }
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(std::string(fxLogFile("")), root + "/home/.local/state/ashfx/ashfx.log");
    chmod(ro.c_str(), 0700);
}

// The log's place is never one where another user could aim it at a file of ours or read
// it: a planted link, another user's file or a hard link in the data directory sends it to the
// private state directory; a state directory that is not the user's own, or that others may
// write to, is passed over; with no safe place at all there is no log, said on stderr.
TEST_F(SettingsTest, TheLogNeverGoesSomewhereUnsafe)
{
    const bool asRoot = geteuid() == 0;
    std::string data = root + "/shared";
    ASSERT_TRUE(fxMakeDirs(data.c_str()));
    chmod(data.c_str(), 01777);
    std::string victim = root + "/victim.txt";
    ASSERT_TRUE(fxtest::WriteFile(victim, "keep", 4));
    std::string state = root + "/state", log = data + "/ashfx.log";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    struct {
        const char* what;
        std::function<bool()> plant;
        const char* said;
    } planted[] = {
        {"a symbolic link", [&] { return symlink(victim.c_str(), log.c_str()) == 0; }, "symbolic link"},
        {"a hard link", [&] { return link(victim.c_str(), log.c_str()) == 0; }, "hard links"},
        {"a FIFO", [&] { return mkfifo(log.c_str(), 0666) == 0; }, "FIFO"},
        {"another user's file",
         [&] { return asRoot && fxtest::WriteFile(log, "x", 1) && chown(log.c_str(), 1235, 1235) == 0; },
         "another user"},
    };
    for (auto& p : planted) {
        unlink(log.c_str());
        if (!p.plant()) {
            EXPECT_FALSE(asRoot) << p.what;
            std::cout << "[  SKIPPED ] " << p.what << ": needs root to plant\n";
            continue;
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(std::string(fxLogFile(data.c_str())), state + "/ashfx/ashfx.log") << p.what;
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(p.said), std::string::npos) << p.what << ": " << said;
        EXPECT_EQ(fxtest::ReadFile(victim).size(), 4u);
    }
    unlink(log.c_str());
    EXPECT_EQ(std::string(fxLogFile(data.c_str())), log);  // nothing planted: the data directory

    // State directories: each refused one names why, and the next candidate is taken.
    std::string home = root + "/home";
    std::string open = root + "/open", foreign = root + "/foreign", linked = root + "/linked";
    ASSERT_TRUE(fxMakeDirs(open.c_str()) && fxMakeDirs(foreign.c_str()) && fxMakeDirs(linked.c_str()));
    chmod(open.c_str(), 0777);
    ASSERT_EQ(symlink(root.c_str(), (linked + "/ashfx").c_str()), 0);
    struct {
        std::string stateHome;
        bool needsRoot;
        const char* said;
    } bases[] = {{open, false, "may be written by other users (mode 0777)"},
                 {"/tmp", false, "/tmp:"},
                 {foreign, true, "belongs to another user"},
                 {linked, false, "is a symbolic link"}};
    if (asRoot) {
        ASSERT_EQ(chown(foreign.c_str(), 1235, 1235), 0);
    }
    for (auto& b : bases) {
        if (b.needsRoot && !asRoot) {
            std::cout << "[  SKIPPED ] " << b.stateHome << ": needs root to give it away\n";
            continue;
        }
        setenv("XDG_STATE_HOME", b.stateHome.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(std::string(fxLogFile("")), home + "/.local/state/ashfx/ashfx.log") << b.stateHome;
        testing::internal::GetCapturedStderr();
        // Without HOME, nothing else is left: no log, and why.
        unsetenv("HOME");
        testing::internal::CaptureStderr();
        EXPECT_EQ(std::string(fxLogFile("")), "") << b.stateHome;
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("no trace log this run"), std::string::npos) << said;
        EXPECT_NE(said.find(b.said), std::string::npos) << b.stateHome << ": " << said;
        setenv("HOME", home.c_str(), 1);
    }
    // $XDG_RUNTIME_DIR comes last; a new directory is made private.
    unsetenv("HOME");
    unsetenv("XDG_STATE_HOME");
    std::string run = root + "/run";
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    EXPECT_EQ(std::string(fxLogFile("")), run + "/ashfx/ashfx.log");
    struct stat st;
    ASSERT_EQ(stat((run + "/ashfx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("HOME", home.c_str(), 1);
}

// A data directory on a full file system: the log goes to the private state directory
// instead of ending up empty, and standard error says why.
TEST_F(SettingsTest, AFullDataDirectorySendsTheLogElsewhere)
{
    std::string data = root + "/full", err = root + "/stderr.txt", state = root + "/state";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::string why;
    int r = fxtest::InFullTmpfs(data, 64, 0, err,
                                [&] { return std::string(fxLogFile(data.c_str())) == state + "/ashfx/ashfx.log" ? 0 : 1; },
                                &why);
    if (r < 0) GTEST_SKIP() << why;
    std::vector<unsigned char> b = fxtest::ReadFile(err);
    std::string said(b.begin(), b.end());
    EXPECT_EQ(r, 0) << said;
    EXPECT_NE(said.find("its file system is full"), std::string::npos) << said;
    EXPECT_NE(said.find(state + "/ashfx/ashfx.log instead of the data directory"), std::string::npos) << said;
}

}  // namespace
