// Base directories, the current directory and the path helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/paths.h"
#include "base/paths_internal.h"  // the separator helpers are tested directly
#include "testutil.h"

namespace {

// Checks the path helpers of base/paths.h, mostly through tables of inputs and expected strings.
// Three pieces of state outlive a call: the stored type paths, the current directory of the
// process, and a result buffer that the string helpers share. Results are therefore compared
// before the next helper call, except where the overwriting or the reuse of the buffer as input is
// itself under test. Tests that change the current directory hold a CwdGuard.
std::string Cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string();
}

// Remembers the current directory when constructed and returns to it when the scope ends,
// including when a failed ASSERT leaves the test early. Without it, later tests would start in a
// scratch directory.
struct CwdGuard {
    std::string saved = Cwd();
    ~CwdGuard() { EXPECT_EQ(chdir(saved.c_str()), 0); }
};

TEST(Paths, TypePathsGetAnEnding)
{
    struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"C:\\data", "C:\\data\\"},
        {"/srv/data", "/srv/data/"},
        {"/srv/data/", "/srv/data/"},
        {"C:\\data\\", "C:\\data\\"},
        {"C:\\mixed/dir", "C:\\mixed/dir\\"},
        {"rel", "rel/"},  // no separator to follow: this platform's own
        {"", "/"},
    };
    // The ending follows the style of the path. "C:\\mixed/dir" gets a backslash although its
    // nearest separator is a slash, so the last separator alone doesn't decide.
    for (auto& c : cases) {
        fxSetTypePath(1, c.in);
        EXPECT_STREQ(fxGetTypePath(1), c.want) << c.in;
    }
    fxSetTypePath(2, "/fonts");
    EXPECT_STREQ(fxGetTypePath(2), "/fonts/");
    // Null is stored like an empty path, which becomes "/".
    fxSetTypePath(1, nullptr);
    EXPECT_STREQ(fxGetTypePath(1), "/");

    // Only types 1 and 2 are accepted here. Setting 0 or 3 must change nothing, so "/keep/" is
    // still there afterwards.
    fxSetTypePath(1, "/keep");
    fxSetTypePath(3, "/other");
    fxSetTypePath(0, "/other");
    EXPECT_EQ(fxGetTypePath(3), nullptr);
    EXPECT_EQ(fxGetTypePath(0), nullptr);
    EXPECT_EQ(fxGetTypePath(-1), nullptr);
    EXPECT_STREQ(fxGetTypePath(1), "/keep/");
    EXPECT_FALSE(fxSetPath(3));
    EXPECT_FALSE(fxSetSubPath(3, "x"));

    std::string longPath = "/" + std::string(299, 'x');
    fxSetTypePath(1, longPath.c_str());
    // The input has 300 characters. It is cut to 259 and the separator is added after the cut, so
    // even a shortened path keeps its ending.
    EXPECT_EQ(std::string(fxGetTypePath(1)), longPath.substr(0, 259) + "/");

    // Source and destination are the same memory here, so the setter has to cope with overlapping
    // input.
    fxSetTypePath(2, fxGetTypePath(2));  // its own buffer as input
    EXPECT_STREQ(fxGetTypePath(2), "/fonts/");
}

TEST(Paths, InitPathsRecordsStartAndFonts)
{
    fxInitPaths();
    EXPECT_EQ(std::string(fxGetTypePath(1)), Cwd() + "/");
    std::string fonts = fxGetTypePath(2);
    // A length above 1 rules out the bare "/" that an empty path would give.
    ASSERT_GT(fonts.size(), 1u);
    EXPECT_EQ(fonts.back(), '/');
    struct stat st;
    ASSERT_EQ(stat(fonts.c_str(), &st), 0) << fonts;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(Paths, CurrentDirectory)
{
    CwdGuard guard;
    std::string dir = fxtest::ScratchDir();
    std::string sub = dir + "/sub";
    mkdir(sub.c_str(), 0755);

    EXPECT_TRUE(fxSetActPath(dir.c_str()));
    // The comparison uses Cwd() and not dir, since getcwd returns a path with symlinks resolved
    // and the two may differ in spelling.
    EXPECT_EQ(std::string(fxGetActPath()), Cwd() + "/");
    EXPECT_FALSE(fxSetActPath((dir + "/missing").c_str()));
    EXPECT_FALSE(fxSetActPath(nullptr));
    // Neither the missing directory nor the null may move the process or alter the reported path.
    EXPECT_EQ(std::string(fxGetActPath()), Cwd() + "/");

    fxSetTypePath(1, dir.c_str());
    // The leading separator of "/sub" must not make it absolute; it is joined below the path of
    // type 1.
    EXPECT_TRUE(fxSetSubPath(1, "/sub"));
    EXPECT_EQ(Cwd(), sub);
    EXPECT_TRUE(fxSetPath(1));
    EXPECT_EQ(Cwd() + "/", std::string(fxGetTypePath(1)));
    EXPECT_FALSE(fxSetSubPath(1, "nothing-here"));

    EXPECT_TRUE(fxPathExists(sub.c_str()));
    fxtest::WriteFile(dir + "/f.txt", "x", 1);
    EXPECT_TRUE(fxPathExists((dir + "/f.txt").c_str()));
    EXPECT_TRUE(fxPathExists("f.txt"));  // relative to the current directory
    EXPECT_FALSE(fxPathExists((dir + "/g.txt").c_str()));
    EXPECT_FALSE(fxPathExists(""));
    EXPECT_FALSE(fxPathExists(nullptr));
}

TEST(Paths, Combine)
{
    struct {
        const char* dir;
        const char* name;
        const char* want;
    } cases[] = {
        {"C:\\data\\", "\\models\\a.zm", "C:\\data\\models\\a.zm"},
        {"C:\\data", "models\\a.zm", "C:\\data\\models\\a.zm"},
        {"/srv/data", "m/a.zm", "/srv/data/m/a.zm"},
        {"/srv/data/", "/m", "/srv/data/m"},
        {"/srv/data/", "//m", "/srv/data//m"},  // only one leading separator is dropped
        {"data", "a", "data/a"},
        {"", "a", "a"},
        {"", "/a", "a"},
        {"/d", "", "/d"},
        {nullptr, "a", "a"},
        {"/d/", nullptr, "/d/"},
        {"C:\\x", "D:\\y", "D:\\y"},
    };
    // A separator is inserted only when both parts are present and dir lacks one. A name with its
    // own drive, such as "D:\\y", replaces dir altogether.
    for (auto& c : cases) {
        const char* r = fxCombinePaths(c.dir, c.name);
        ASSERT_NE(r, nullptr) << (c.dir ? c.dir : "(null)") << " + " << (c.name ? c.name : "(null)");
        EXPECT_STREQ(r, c.want);
    }
    std::string d(200, 'd'), n(59, 'n'), n2(60, 'n');
    const char* r = fxCombinePaths(d.c_str(), n.c_str());  // 200 + 1 + 59 = 260: too long
    EXPECT_EQ(r, nullptr);
    r = fxCombinePaths(d.c_str(), n.substr(1).c_str());  // 259 fits
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::strlen(r), 259u);
    // This dir brings its own separator, so none is added: 201 + 60 = 261, still above the 259
    // that fit.
    EXPECT_EQ(fxCombinePaths((d + "/").c_str(), n2.c_str()), nullptr);
    // The shared buffer as input.
    r = fxCombinePaths("/a", "b");
    // r points into the buffer the result is written to, so the old "/a/b" must be read before it
    // is overwritten.
    EXPECT_STREQ(fxCombinePaths(r, "c"), "/a/b/c");
}

TEST(Paths, RelativePath)
{
    struct {
        const char* from;
        bool fromIsFile;
        const char* to;
        bool toIsFile;
        const char* want;
    } cases[] = {
        {"/a/b/", false, "/a/b/c.txt", true, "c.txt"},
        {"/a/b", false, "/a/b/c.txt", true, "c.txt"},
        {"/a/b", false, "/a/b/m/c.txt", true, "m/c.txt"},
        {"/a/b/x.txt", true, "/a/c/d.txt", true, "../c/d.txt"},
        {"/a/b/", false, "/x/y.txt", true, "../../x/y.txt"},
        {"/a/b/", false, "/a", false, ".."},
        {"/a/b/", false, "/", false, "../.."},
        {"/a/b/", false, "/a/b", false, "."},
        {"/a/b/", false, "/a/bc/d", true, "../bc/d"},
        {"/a/B/", false, "/a/b/d", true, "../b/d"},  // names are case-sensitive
        {"C:\\a\\b\\", false, "C:\\a\\c\\d.txt", true, "..\\c\\d.txt"},
        {"c:\\a\\", false, "C:\\a\\d.txt", true, "d.txt"},
        {"C:\\a\\", false, "C:\\a\\m\\", false, "m\\"},
        {"rel/a", false, "rel/a/b.txt", true, "b.txt"},
        {"/a/b", false, "/a/b", true, "../b"},      // a file can't be the directory itself
        {"./a/", false, "a/b.txt", true, "b.txt"},  // "." components name no directory
        {"a/./b/", false, "a/b/c.txt", true, "c.txt"},
        {"/a/./b/", false, "/a/b/./c.txt", true, "c.txt"},
        {"./", false, "x/y.txt", true, "x/y.txt"},
        {".\\m\\x.zm", true, "m\\t\\y.png", true, "t\\y.png"},
        {"../x/", false, "../y/z.txt", true, "../y/z.txt"},    // a common ".." is fine
        {"/a/b/", false, "/a/../c.txt", true, "../../c.txt"},  // ".." in the target is kept
    };
    // Whole components are compared, not characters, so "/a/b/" and "/a/bc/d" share only "a" and
    // give "../bc/d". When the base is a file, its name is dropped first: "/a/b/x.txt" counts as
    // "/a/b", and reaching "/a/c/d.txt" takes one step up, then "c/d.txt".
    for (auto& c : cases) {
        const char* r = fxBuildRelativePath(c.from, c.fromIsFile, c.to, c.toIsFile);
        EXPECT_STREQ(r, c.want) << c.from << " -> " << c.to;
    }
    // No relative path: the target itself comes back.
    // Neither can a path that climbs out of a ".." of the base.
    const char* unrelated[][2] = {
        {"C:\\a\\", "D:\\x.txt"}, {"/a/", "rel/x"},           {"rel/", "/abs/x"}, {"C:\\a\\", "/a/x"},
        {"../x/", "z.txt"},       {"/a/b/../c/", "/a/d.txt"}, {"..", "x"}};
    // EXPECT_EQ on two char pointers compares addresses, so this demands the caller's own pointer
    // back, not an equal copy in the shared buffer.
    for (auto& u : unrelated) EXPECT_EQ(fxBuildRelativePath(u[0], false, u[1], true), u[1]) << u[1];
    std::string deep = "/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(50, 'c');
    std::string other = "/z/" + std::string(200, 'q');
    // The base has three components and none in common with the target, hence three "../" before
    // the full target.
    EXPECT_EQ(std::string(fxBuildRelativePath(deep.c_str(), false, other.c_str(), true)),
              "../../../z/" + std::string(200, 'q'));
    std::string tooLong = "/" + std::string(300, 'a');
    // A target of 301 characters is too long to build a result from, so it is handed back
    // unchanged.
    EXPECT_EQ(fxBuildRelativePath("/a/", false, tooLong.c_str(), true), tooLong.c_str());
    const char* x = "/x";
    EXPECT_EQ(fxBuildRelativePath(nullptr, false, x, true), x);
    // A null target comes back as null, while a null base above yields the target.
    EXPECT_EQ(fxBuildRelativePath("/a", false, nullptr, true), nullptr);
}

TEST(Paths, FileNameAndExtension)
{
    struct {
        const char* path;
        const char* name;
        const char* ext;  // fxChangeExt(path, ".dat")
        const char* app;  // fxAppenfFname(path, "_1")
    } cases[] = {
        {"a\\b.txt", "b.txt", "a\\b.dat", "a\\b_1.txt"},
        {"/x/y/b.tar.gz", "b.tar.gz", "/x/y/b.tar.dat", "/x/y/b.tar_1.gz"},
        {"a.d/b", "b", "a.d/b.dat", "a.d/b_1"},
        {"noext", "noext", "noext.dat", "noext_1"},
        {"C:b.txt", "b.txt", "C:b.dat", "C:b_1.txt"},
        {"/dir/", "", "/dir/.dat", "/dir/_1"},
        {"", "", ".dat", "_1"},
    };
    // Only a dot in the file name starts an extension, so "a.d/b" has none and the new text goes
    // at its end. With several dots the last one counts: "b.tar.gz" becomes "b.tar.dat". The colon
    // in "C:b.txt" ends the directory part just as a separator does.
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(fxGetFilename(c.path), c.name);
        EXPECT_STREQ(fxChangeExt(c.path, ".dat"), c.ext);
        EXPECT_STREQ(fxAppenfFname(c.path, "_1"), c.app);
    }
    EXPECT_STREQ(fxChangeExt("a/b.txt", "dat"), "a/b.dat");  // the dot is supplied
    EXPECT_STREQ(fxChangeExt("a/b.txt", ""), "a/b");
    EXPECT_STREQ(fxChangeExt("a/b.txt", nullptr), "a/b");

    // One shared result buffer: the next call overwrites the previous result.
    const char* first = fxChangeExt("a\\b.txt", ".one");
    const char* second = fxChangeExt("c\\d.txt", ".two");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "c\\d.two");
    // Nested calls pass the shared buffer as input, so each helper must cope with its argument
    // lying where its result goes.
    EXPECT_STREQ(fxChangeExt(fxCombinePaths("d", "a.txt"), ".b"), "d/a.b");
    EXPECT_STREQ(fxAppenfFname(fxChangeExt("d/a.txt", ".b"), "_x"), "d/a_x.b");

    // Results that don't fit the buffer are cut, never overrun.
    std::string huge(280, 'n');
    const char* r = fxAppenfFname((huge + ".e").c_str(), std::string(50, 's').c_str());
    // The full result would be 282 + 50 = 332 characters. The cut one fills the buffer up to the
    // last byte, which holds the terminator.
    EXPECT_EQ(std::strlen(r), static_cast<size_t>(FX_PATH_BUF - 1));
}

TEST(Paths, EndingAndLeadingSeparators)
{
    struct {
        const char* in;
        const char* added;
        const char* noEnding;
        const char* noLeading;
    } cases[] = {
        {"/a/b", "/a/b/", "/a/b", "a/b"},
        {"/a/b/", "/a/b/", "/a/b", "a/b/"},
        {"C:\\a", "C:\\a\\", "C:\\a", "C:\\a"},
        {"\\a\\", "\\a\\", "\\a", "a\\"},
        {"", "/", "", ""},
        {"/", "/", "", ""},
    };
    // The helpers edit the buffer in place, so the input is copied in afresh before each of them.
    // A lone "/" counts as both ending and leading separator, and removing either leaves an empty
    // string.
    for (auto& c : cases) {
        char buf[FX_PATH_BUF];
        std::strcpy(buf, c.in);
        localAddPathEnding(buf);
        EXPECT_STREQ(buf, c.added) << c.in;
        std::strcpy(buf, c.in);
        localRemovePathEnding(buf);
        EXPECT_STREQ(buf, c.noEnding) << c.in;
        std::strcpy(buf, c.in);
        localRemovePathLeading(buf);
        EXPECT_STREQ(buf, c.noLeading) << c.in;
    }
    char buf[8] = "//x//";
    localRemovePathEnding(buf);
    EXPECT_STREQ(buf, "//x/");  // one only
    // Null must be accepted by all three; there is no result to compare, only the return from each
    // call.
    localAddPathEnding(nullptr);
    localRemovePathEnding(nullptr);
    localRemovePathLeading(nullptr);
}

}  // namespace
