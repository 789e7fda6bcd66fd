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
#include "register_platform.h"
#include "testutil.h"

namespace {

using fxtest::Quote;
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
    // As written in the file: xscreensaver's reader makes the doubled backslash one again.
    EXPECT_EQ(entries[4], "GL: \t\t\t\t\"" FX_SAVER_NAME "\" '/opt/my saver'\\\\''s/ashfx' --root");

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

// The program itself (or a copy at another path), with a temporary HOME and no display.
int RunRegister(const std::string& home, std::string* output, const std::string& program = ASHFX_APP_BIN,
                const char* arg = "register_scrsaver")
{
    std::string log = fxtest::ScratchPath("out.txt");
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        unsetenv("DISPLAY");
        FILE* f = freopen(log.c_str(), "w", stdout);
        (void)f;
        dup2(1, 2);
        execl(program.c_str(), "ashfx", arg, (char*)nullptr);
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

// xscreensaver's reader of ~/.xscreensaver, as its daemon reads a value: a backslash before a
// line end joins the lines, then every backslash and the character after it become that
// character ("\n" a line end, "\r" a carriage return, "\t" a tab). The programs value is then
// split at its line ends into entries.
std::string XscreensaverUnescape(const std::string& raw)
{
    std::string joined, out;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            i++;
            continue;
        }
        joined += raw[i];
    }
    for (size_t i = 0; i < joined.size(); i++) {
        char c = joined[i];
        if (c == '\\' && i + 1 < joined.size()) {
            char n = joined[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
        } else {
            out += c;
        }
    }
    return out;
}

// The shell command of our entry as the daemon hands it to /bin/sh (empty when none).
std::string DaemonCommand(const std::string& fileText)
{
    std::string text = XscreensaverUnescape(fileText);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find('\n', pos);
        if (e == std::string::npos) e = text.size();
        std::string entry = text.substr(pos, e - pos);
        pos = e + 1;
        size_t k = entry.find("\"" FX_SAVER_NAME "\"");
        if (k == std::string::npos) continue;
        std::string cmd = entry.substr(k + strlen(FX_SAVER_NAME) + 2);
        size_t a = cmd.find_first_not_of(" \t"), b = cmd.find_last_not_of(" \t");
        return a == std::string::npos ? "" : cmd.substr(a, b + 1 - a);
    }
    return "";
}

// The path under a scratch directory: each case a directory of that name holding "ashfx".
// The entry, decoded as the daemon decodes it and run by /bin/sh as the daemon runs it
// ("exec " in front), starts exactly that file with exactly "--root"; nothing else runs.
TEST(Register, TheDaemonsShellRunsExactlyTheProgramWhateverItsPath)
{
    const char* names[] = {
        "Bob's build",        "a'$(touch CANARY)'b", "double\"quote",     "back\\slash",
        "back\\nslash",       "trailing\\",          "$HOME and ${PATH}", "`touch CANARY`",
        "  spaced  out ",     "tab\there",           "semi;colon&amp|pipe>redir<in", "'",
        "\\'\\\"\\$\\`",      "star*?[a]",          "percent%s%n",       "\\\\server\\share",
    };
    std::string root = fxtest::ScratchDir();
    std::string canaryDir = root + "/cwd";
    ASSERT_EQ(mkdir(canaryDir.c_str(), 0700), 0);
    for (const char* name : names) {
        std::string dir = root + "/" + name;
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << name;
        std::string program = dir + "/ashfx";
        // A harmless program: writes the path it was started as and its arguments.
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$OUT\"\n";
        ASSERT_TRUE(fxtest::WriteFile(program, script.data(), script.size()));
        chmod(program.c_str(), 0700);
        std::string why;
        ASSERT_TRUE(fxSaverPathWritable(program, &why)) << name << ": " << why;
        std::string out;
        ASSERT_TRUE(fxAddToPrograms(kUserFile, fxProgramsEntry(fxSaverCommand(program)), program, "", &out, &why));
        std::string cmd = DaemonCommand(out);
        ASSERT_FALSE(cmd.empty()) << out;
        std::string result = root + "/result.txt";
        unlink(result.c_str());
        std::string run = "cd " + Quote(canaryDir) + " && OUT=" + Quote(result) + " /bin/sh -c " +
                          Quote("exec " + cmd);
        EXPECT_EQ(system(run.c_str()), 0) << name << "\n" << cmd;
        EXPECT_EQ(ReadAll(result), program + "\n--root\n") << name << "\n" << cmd;
        EXPECT_NE(access((canaryDir + "/CANARY").c_str(), F_OK), 0) << "ran code from the path: " << name;
        // Registered once, it is found again: a second registration changes nothing.
        std::string again;
        EXPECT_FALSE(fxAddToPrograms(out, fxProgramsEntry(fxSaverCommand(program)), program, "", &again, &why))
            << name;
    }
    // A path with a line end or another control character has no safe spelling: refused.
    const char* refused[] = {"/opt/new\nline/ashfx", "/opt/cr\rhere/ashfx", "/opt/bell\x07/ashfx",
                             "relative/ashfx"};
    for (const char* p : refused) {
        std::string why;
        EXPECT_FALSE(fxSaverPathWritable(p, &why)) << p;
        EXPECT_FALSE(why.empty());
    }
}

// The real program at paths that must not reach the file or must be written safely, and the
// settings files it must refuse: each refusal says why and leaves every file as it was.
TEST(Register, TheProgramRefusesWhatItCannotWriteSafely)
{
    std::string root = fxtest::ScratchDir();
    auto copyTo = [&](const std::string& dir) {
        EXPECT_EQ(system(("mkdir -p " + Quote(dir) + " && cp " + Quote(ASHFX_APP_BIN) + " " + Quote(dir) +
                          "/ashfx")
                             .c_str()),
                  0);
        return dir + "/ashfx";
    };
    struct Case {
        const char* what;
        std::string program;     // the program that runs
        mode_t fileMode;         // 0: no ~/.xscreensaver beforehand
        off_t fileSize;          // a sparse file of this size when not 0
        const char* home;        // HOME as given (null: a scratch home)
        const char* message;     // what standard output or error says
    } cases[] = {
        {"a line end in the program's path", copyTo(root + "/new\nline"), 0, 0, nullptr, "line end"},
        {"read-only ~/.xscreensaver", ASHFX_APP_BIN, 0444, 0, nullptr, "read-only (mode 0444)"},
        {"~/.xscreensaver over 16 MiB", ASHFX_APP_BIN, 0644, 17 * 1024 * 1024, nullptr, "too large"},
        {"a relative HOME", ASHFX_APP_BIN, 0, 0, "relative/home", "not an absolute path"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string home = root + "/home" + std::to_string(n++);
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        std::string file = home + "/.xscreensaver";
        std::string before;
        if (c.fileMode) {
            ASSERT_TRUE(fxtest::WriteFile(file, kUserFile, strlen(kUserFile)));
            if (c.fileSize) {
                ASSERT_EQ(truncate(file.c_str(), c.fileSize), 0);
            }
            chmod(file.c_str(), c.fileMode);
            before = ReadAll(file);
        }
        std::string out;
        EXPECT_NE(RunRegister(c.home ? c.home : home, &out, c.program), 0) << c.what << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
        EXPECT_NE(out.find("nothing changed"), std::string::npos) << c.what << "\n" << out;
        EXPECT_EQ(ReadAll(file), before) << c.what;
        EXPECT_NE(access((file + ".ashfx-backup").c_str(), F_OK), 0) << c.what;
        struct stat st;
        if (c.fileMode) {
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.fileMode) << c.what;
        }
    }
    // The real program in a directory with a quote and a shell expansion in its name: the
    // file it writes starts that very program through the daemon's reader and shell.
    std::string evil = copyTo(root + "/a'$(touch CANARY)'b \\ \"c\"");
    std::string home = root + "/evilhome", out;
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(RunRegister(home, &out, evil), 0) << out;
    std::string cmd = DaemonCommand(ReadAll(home + "/.xscreensaver"));
    EXPECT_EQ(cmd, Quote(evil) + " --root");
}

// Only the whole argument "register_scrsaver" registers: a file name or an option value that
// holds the word is no request, and neither is the program's own path.
TEST(Register, OnlyTheWholeArgumentRegisters)
{
    std::string root = fxtest::ScratchDir(), out;
    const char* args[] = {"/tmp/notes-about-register_scrsaver.txt", "--display=:0register_scrsaver",
                          "xregister_scrsaver", "register_scrsaver2"};
    for (const char* a : args) {
        std::string home = root + "/h" + std::to_string(a[2]);
        mkdir(home.c_str(), 0700);
        RunRegister(home, &out, ASHFX_APP_BIN, a);  // an unknown argument, or the settings mode
        EXPECT_NE(access((home + "/.xscreensaver").c_str(), F_OK), 0) << a << " registered";
        EXPECT_EQ(out.find("xscreensaver's"), std::string::npos) << a << "\n" << out;
    }
}

}  // namespace
