// Installation: cmake --install puts the program where xscreensaver looks (below the prefix),
// its package, the hack description and the desktop entry in place, and the installed program
// finds its package there; the manifest removes everything again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testutil.h"

namespace {

using fxtest::Shell;

std::string Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Install, EverythingLandsBelowThePrefixAndComesOutAgain)
{
    std::string prefix = fxtest::ScratchPath("prefix");
    std::string r = Shell("'" CMAKE_COMMAND "' --install '" ASHFX_BUILD_TREE "' --prefix '" + prefix + "'");
    ASSERT_EQ(r.substr(0, 2), "0:") << r;
    const char* files[] = {"libexec/xscreensaver/ashfx", "share/ashfx/ashfx.dat",
                           "share/xscreensaver/config/ashfx.xml",
                           "share/applications/screensavers/ashfx.desktop", "share/man/man6/ashfx.6",
                           "bin/ashfx-info", "share/man/man1/ashfx-info.1"};
    for (const char* f : files) {
        struct stat st;
        EXPECT_EQ(stat((prefix + "/" + f).c_str(), &st), 0) << f;
    }
    // The developers' tools stay out of a plain installation.
    struct stat tool;
    EXPECT_NE(stat((prefix + "/bin/ashfx-pack").c_str(), &tool), 0);
    std::string exe = prefix + "/libexec/xscreensaver/ashfx";
    EXPECT_NE(Read(prefix + "/share/applications/screensavers/ashfx.desktop").find("Exec=" + exe + " --root"),
              std::string::npos);
    std::string xml = Read(prefix + "/share/xscreensaver/config/ashfx.xml");
    EXPECT_NE(xml.find("<screensaver name=\"ashfx\" _label=\"Pyrelume\" gl=\"yes\">"), std::string::npos);
    EXPECT_NE(xml.find("arg=\"--delay %\""), std::string::npos);
    EXPECT_NE(xml.find("arg-set=\"--fps\""), std::string::npos);
    EXPECT_NE(xml.find("arg-set=\"--multisample 4\""), std::string::npos);  // the smooth-edges choice

    // The installed program's data directory is the installed package's, without settings.
    std::string env = "env XDG_CONFIG_HOME='" + prefix + "/none' XDG_CONFIG_DIRS='" + prefix + "/none' ";
    r = Shell(env + "'" + exe + "' c");
    EXPECT_EQ(r.substr(0, 2), "0:") << r;
    EXPECT_NE(r.find("data directory: " + prefix + "/share/ashfx (from the installation)"), std::string::npos)
        << r;
    EXPECT_NE(r.find("ashfx.dat (present)"), std::string::npos) << r;

    // Registering from there names the installed program by its quoted path.
    std::string home = fxtest::ScratchPath("home");
    mkdir(home.c_str(), 0755);
    r = Shell("env -u DISPLAY HOME='" + home + "' '" + exe + "' register_scrsaver");
    EXPECT_EQ(r.substr(0, 2), "0:") << r;
    EXPECT_NE(Read(home + "/.xscreensaver").find("\"Pyrelume\" '" + exe + "' --root"), std::string::npos);

    // Uninstalling with the manifest leaves nothing of it.
    r = Shell("xargs rm -f < '" ASHFX_BUILD_TREE "/install_manifest.txt'");
    EXPECT_EQ(r.substr(0, 2), "0:") << r;
    for (const char* f : files) {
        struct stat st;
        EXPECT_NE(stat((prefix + "/" + f).c_str(), &st), 0) << f;
    }
}

}  // namespace
