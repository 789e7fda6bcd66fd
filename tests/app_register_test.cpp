// Registration with xscreensaver: the saver joins the programs list of ~/.xscreensaver with
// every other line kept byte for byte, a backup of the old file, and a new file when none.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "register.h"
#include "testutil.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> v;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find('\n', pos);
        if (e == std::string::npos) e = text.size();
        v.push_back(text.substr(pos, e - pos));
        pos = e + 1;
    }
    return v;
}

// A file as xscreensaver's settings program writes it: the list's last line without the
// continuation, other resources before and after.
const char* kUserFile =
    "# XScreenSaver Preferences File\n"
    "# Written by xscreensaver-settings 6.06 for me on Fri Dec 18 10:00:00 2026.\n"
    "\n"
    "timeout:\t0:10:00\n"
    "mode:\t\tone\n"
    "selected:\t2\n"
    "\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tflipscreen3d --root\t\t\t    \\n\\\n"
    "\t\t\t\txanalogtv --root\t\t\t    \\n\n"
    "\n"
    "\n"
    "pointerHysteresis:\t10\n";

// The program's entries in the text's programs list, in order (continuations joined).
std::vector<std::string> Entries(const std::string& text)
{
    std::vector<std::string> lines = Lines(text), out;
    size_t i = 0;
    while (i < lines.size() && lines[i].compare(0, 9, "programs:") != 0) i++;
    if (i == lines.size()) return out;
    std::string value;
    for (; i < lines.size(); i++) {
        const std::string& l = lines[i];
        bool cont = !l.empty() && l.back() == '\\';
        value += cont ? l.substr(0, l.size() - 1) : l;
        if (!cont) break;
    }
    value = value.substr(9);
    size_t pos = 0;
    while (pos < value.size()) {
        size_t e = value.find("\\n", pos);
        if (e == std::string::npos) e = value.size();
        std::string entry = value.substr(pos, e - pos);
        size_t a = entry.find_first_not_of(" \t"), b = entry.find_last_not_of(" \t");
        if (a != std::string::npos) out.push_back(entry.substr(a, b + 1 - a));
        pos = e + 2;
    }
    return out;
}

TEST(Register, AddedAtTheEndOfTheListWithEveryOtherLineKept)
{
    std::string entry = fxProgramsEntry(fxSaverCommand("/opt/my saver's/ashfx"));
    std::string out, why;
    ASSERT_TRUE(fxAddToPrograms(kUserFile, entry, "/opt/my saver's/ashfx", "", &out, &why));
    std::vector<std::string> before = Lines(kUserFile), after = Lines(out);
    ASSERT_EQ(after.size(), before.size() + 1);
    const size_t lastEntry = 11;  // "xanalogtv", the list's old last line
    for (size_t i = 0; i < before.size(); i++) {
        const std::string& got = after[i <= lastEntry ? i : i + 1];
        if (i == lastEntry)
            EXPECT_EQ(got, before[i] + "\\") << "only the continuation is added";
        else
            EXPECT_EQ(got, before[i]) << "line " << i;
    }
    std::vector<std::string> entries = Entries(out);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], "maze --root");
    EXPECT_EQ(entries[3], "xanalogtv --root");  // indices kept: "selected" still means the same
    EXPECT_EQ(entries[4], "GL: \t\t\t\t\"" FX_SAVER_NAME "\" '/opt/my saver'\\''s/ashfx' --root");

    // A second registration changes nothing.
    std::string again;
    EXPECT_FALSE(fxAddToPrograms(out, entry, "/opt/my saver's/ashfx", "", &again, &why));
    EXPECT_NE(why.find("already"), std::string::npos);
}

TEST(Register, OtherShapesOfTheList)
{
    std::string entry = fxProgramsEntry("ashfx --root"), out, why;
    struct {
        const char* text;
        std::vector<std::string> entries;
    } cases[] = {
        // Ended by an empty line after a continuation: inserted before it, nothing changed.
        {"programs: \\\n  maze -root \\n\\\n\nx: 1\n",
         {"maze -root", "GL: \t\t\t\t\"Pyrelume\" ashfx --root"}},
        // One program on the resource's own line, no newline at the end of the file.
        {"programs: maze -root", {"maze -root", "GL: \t\t\t\t\"Pyrelume\" ashfx --root"}},
        // An empty list.
        {"programs:\n", {"GL: \t\t\t\t\"Pyrelume\" ashfx --root"}},
        // No list at all: one is appended.
        {"mode: random\n", {"GL: \t\t\t\t\"Pyrelume\" ashfx --root"}},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(fxAddToPrograms(c.text, entry, "/usr/libexec/xscreensaver/ashfx", "", &out, &why))
            << c.text;
        EXPECT_EQ(Entries(out), c.entries) << c.text << "\n---\n" << out;
        EXPECT_EQ(out.compare(0, strlen(c.text) > 8 ? 8 : strlen(c.text), c.text,
                              strlen(c.text) > 8 ? 8 : strlen(c.text)),
                  0);
    }
    // Our program under its bare name already in the list.
    EXPECT_FALSE(fxAddToPrograms("programs: \\\n GL: ashfx --root \\n\n", entry,
                                 "/usr/libexec/xscreensaver/ashfx", "", &out, &why));
    // A name that merely contains ours is another program.
    EXPECT_TRUE(fxAddToPrograms("programs: \\\n myashfx2 --root \\n\n", entry,
                                "/usr/libexec/xscreensaver/ashfx", "", &out, &why));
}

TEST(Register, CommandsAreQuotedUnlessInTheDaemonsDirectory)
{
    EXPECT_EQ(fxSaverCommand("/usr/libexec/xscreensaver/ashfx"), "ashfx --root");
    EXPECT_EQ(fxSaverCommand("/home/me/.local/libexec/xscreensaver/ashfx"),
              "'/home/me/.local/libexec/xscreensaver/ashfx' --root");
    EXPECT_EQ(fxSaverCommand("/tmp/a;rm -rf ~/b"), "'/tmp/a;rm -rf ~/b' --root");
}

// The program itself, with a temporary HOME and no display.
int RunRegister(const std::string& home, std::string* output)
{
    std::string log = fxtest::ScratchPath("out.txt");
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        unsetenv("DISPLAY");
        FILE* f = freopen(log.c_str(), "w", stdout);
        (void)f;
        dup2(1, 2);
        execl(ASHFX_APP_BIN, "ashfx", "register_scrsaver", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    *output = ReadAll(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Register, TheProgramUpdatesAnExistingFileAndKeepsABackup)
{
    std::string home = fxtest::ScratchDir(), out;
    std::string file = home + "/.xscreensaver";
    ASSERT_TRUE(fxtest::WriteFile(file, kUserFile, strlen(kUserFile)));
    chmod(file.c_str(), 0600);
    ASSERT_EQ(RunRegister(home, &out), 0) << out;
    EXPECT_NE(out.find("added \"Pyrelume\""), std::string::npos) << out;
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
    EXPECT_EQ(ReadAll(file + ".ashfx-backup"), kUserFile);
    std::string now = ReadAll(file);
    std::vector<std::string> entries = Entries(now);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_NE(entries[4].find(ASHFX_APP_BIN), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    DIR* d = opendir(home.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        EXPECT_TRUE(n == "." || n == ".." || n == ".xscreensaver" || n == ".xscreensaver.ashfx-backup" ||
                    n == "out.txt")
            << n;
    }
    closedir(d);
    // Once more: nothing changes, the backup stays the original.
    ASSERT_EQ(RunRegister(home, &out), 0) << out;
    EXPECT_NE(out.find("already"), std::string::npos) << out;
    EXPECT_EQ(ReadAll(file), now);
    EXPECT_EQ(ReadAll(file + ".ashfx-backup"), kUserFile);
}

TEST(Register, TheProgramCreatesAFileWithTheSystemsListAndOurs)
{
    std::string home = fxtest::ScratchDir(), out;
    std::string file = home + "/.xscreensaver";
    ASSERT_EQ(RunRegister(home, &out), 0) << out;
    EXPECT_NE(access((file + ".ashfx-backup").c_str(), F_OK), 0);
    std::vector<std::string> entries = Entries(ReadAll(file));
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.back().find("\"Pyrelume\""), std::string::npos);
    std::string sys = ReadAll("/etc/X11/app-defaults/XScreenSaver");
    if (!sys.empty()) {
        // Every mode of the system's list is still offered, in its order, before ours.
        std::string appList = fxDefaultPrograms(sys);
        std::vector<std::string> defaults = Entries("programs: \\\n" + appList);
        ASSERT_GT(defaults.size(), 10u);
        ASSERT_EQ(entries.size(), defaults.size() + 1);
        for (size_t i = 0; i < defaults.size(); i++) EXPECT_EQ(entries[i], defaults[i]);
    }
}

TEST(Register, AnUnreadableHomeChangesNothingAndFails)
{
    std::string home = fxtest::ScratchDir() + "/missing", out;
    EXPECT_NE(RunRegister(home, &out), 0);
    EXPECT_NE(out.find("can't"), std::string::npos) << out;
}

}  // namespace
