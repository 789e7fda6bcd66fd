// The settings file: the XDG search order, the 520-byte rule, and the defaults and the log
// place when the file or the data directory is missing or unusable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

TEST_F(SettingsTest, TheValueWithItsTerminatorMustFitIn520Bytes)
{
    struct {
        size_t length;
        bool fits;
    } cases[] = {{1, true}, {259, true}, {519, true}, {520, false}, {600, false}, {4000, false}};
    Write(sysA, "path=/system/fallback\n");
    for (auto& c : cases) {
        std::string value = "/" + std::string(c.length - 1, 'd');
        Write(userDir, "path=" + value + "\n");
        bool ok = false;
        std::string got = Read(&ok);
        EXPECT_EQ(ok, c.fits) << c.length;
        // A value that doesn't fit counts as missing: empty, and no other file is consulted.
        EXPECT_EQ(got, c.fits ? value : std::string()) << c.length;
    }
    Write(userDir, "path=\n");
    EXPECT_EQ(Read(), "");
}

TEST_F(SettingsTest, FilesThatAreNoSettingsAreNotRead)
{
    // A directory in the file's place, and a file far too large to be settings.
    std::string file = userDir + "/" FX_SETTINGS_SUBPATH;
    ASSERT_TRUE(fxMakeDirs(file.c_str()));
    Write(sysA, "path=/sys\n" + std::string(100 * 1024, '#'));
    Write(sysB, "path=/sysb\n");
    EXPECT_EQ(Read(), "/sysb");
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

}  // namespace
