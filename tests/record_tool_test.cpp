// The recorder program: its options, its files, and recordings that repeat frame for frame.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testutil.h"

namespace {

// Drives the built recorder as a separate process and judges it from outside, by exit status,
// printed text and the files it leaves. Record starts it through the shell in a scratch directory
// and hands back a Result, which the tests check before they look at any file. Exists and byte
// comparisons of the PNG files then show where recordings land and whether they repeat.
struct Result {
    int status;
    std::string output;
};

// Runs the recorder in dir with the given arguments, standard output and error together.
Result Record(const std::string& dir, const std::string& args)
{
    // The directory and the program are quoted, but args is not, so the shell splits it into
    // separate options. The cd makes relative --out names resolve inside dir.
    std::string cmd = "cd '" + dir + "' && '" ASHFX_RECORD_TOOL "' " + args + " 2>&1";
    Result r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.output.append(buf, n);
    int st = pclose(p);
    // An exit that was not normal becomes -1, the same value as a failed popen, so it matches
    // neither the 0 nor the 2 the tests expect.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

}  // namespace

TEST(RecordTool, HelpAndBadOptions)
{
    std::string dir = fxtest::ScratchDir();
    Result help = Record(dir, "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--size", "--desktop", "--capture", "--seed", "--fps", "--at", "--out", "--bench"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    const struct {
        const char* args;
        const char* says;
    } bad[] = {
        {"--frobnicate", "unknown option"},
        {"--size 12x", "--size"},
        {"--size 100000x10", "--size"},
        {"--fps 0", "--fps"},
        {"--at 1,x", "--at"},
        {"--desktop /does/not/exist.png", "cannot read"},
        {"--seed", "needs a value"},
    };
    // Each bad call must exit with 2 and also name its cause, so a refusal for some other reason
    // does not pass.
    for (const auto& b : bad) {
        Result r = Record(dir, b.args);
        EXPECT_EQ(r.status, 2) << b.args;
        EXPECT_NE(r.output.find(b.says), std::string::npos) << b.args << ": " << r.output;
    }
}

TEST(RecordTool, RelativeNamesAndRepeatableFrames)
{
    std::string dir = fxtest::ScratchDir();
    const std::string args = "--size 96x54 --fps 5 --seed 7 --at 6,20 --quiet";
    Result a = Record(dir, args + " --out first");
    ASSERT_EQ(a.status, 0) << a.output;
    Result b = Record(dir, args + " --out second");
    ASSERT_EQ(b.status, 0) << b.output;
    // Relative to where it was started, not to the data directory the show works in.
    for (const char* name : {"frame-0006.000s.png", "frame-0020.000s.png", "contact-sheet.png"}) {
        EXPECT_TRUE(Exists(dir + "/first/" + name)) << name << "\n" << a.output;
        EXPECT_TRUE(Exists(dir + "/second/" + name)) << name;
    }
    for (const char* name : {"frame-0006.000s.png", "frame-0020.000s.png"}) {
        auto x = fxtest::ReadFile(dir + "/first/" + name), y = fxtest::ReadFile(dir + "/second/" + name);
        // Two unreadable files could compare equal, so the first must hold data before the
        // comparison means anything.
        EXPECT_FALSE(x.empty());
        EXPECT_TRUE(x == y) << name << " differs between two recordings with the same seed";
    }
    // Another seed burns another fire.
    Result c = Record(dir, "--size 96x54 --fps 5 --seed 8 --at 6 --quiet --out third");
    ASSERT_EQ(c.status, 0) << c.output;
    EXPECT_FALSE(fxtest::ReadFile(dir + "/first/frame-0006.000s.png") ==
                 fxtest::ReadFile(dir + "/third/frame-0006.000s.png"));
}
