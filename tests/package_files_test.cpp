// Packages and name lists against files that are not what they seem: FIFOs, devices,
// directories, sockets and symlinks, and stored entry numbers at the end of the int range.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::SpecialPath;

// A package holding one entry (number 4) with the given payload, saved at path.
bool SaveOne(const std::string& path, const std::string& payload)
{
    // The source name is derived from the target and is a file of its own, so it stays a regular
    // file even when the target is a FIFO or a directory. A false result can also mean that this
    // source could not be written.
    std::string src = path + ".src.png";
    if (!fxtest::WriteFile(src, payload.data(), payload.size())) return false;
    FXPackage p;
    p.AddDataFile(4, src.c_str());
    return p.Save(path.c_str(), 0);
}

// "(none)" keeps a missing entry apart from an empty one.
std::string Entry(FXPackage& p, int id)
{
    FXPackageData* d = p.GetDataPtr(id);
    return d ? std::string(reinterpret_cast<const char*>(d->start), d->size) : "(none)";
}

// Accepts any of the three message forms, since loading, queued files and name lists report under
// different words. The colon and space after the path keep one path from matching a longer one
// that starts with it.
bool Has(const std::string& text, const std::string& path)
{
    return text.find("] package " + path + ": ") != std::string::npos ||
           text.find("] package file " + path + ": ") != std::string::npos ||
           text.find("] names " + path + ": ") != std::string::npos;
}

TEST(PackageHostile, EveryReaderRefusesWhatIsNotARegularFileWithoutBlocking)
{
    fxtest::TraceLog log;
    auto special = fxtest::MakeSpecialPaths("ashfx.dat");
    for (const SpecialPath& s : special) {
        // Opening a FIFO for reading normally waits for a writer, so a reader without a check on
        // the file kind would hang here instead of failing.
        fxtest::ExpectReturns(
            [&] {
                FXPackage p;
                EXPECT_FALSE(p.Load(s.path.c_str())) << s.kind;
                EXPECT_EQ(p.ids.count, 0);
                // The nonzero start value proves that a refused path still gets its size set to 0.
                int size = 7, type = 0;
                EXPECT_FALSE(p.CheckFile(s.path.c_str(), &size, &type)) << s.kind;
                EXPECT_EQ(size, 0);
                p.Push("kept");
                EXPECT_FALSE(p.LoadNames(s.path.c_str())) << s.kind;
                // A queued entry that is no regular file fails the save and changes nothing.
                std::string out = fxtest::ScratchPath("out-" + std::to_string(&s - special.data()) + ".pck");
                p.AddDataFile(1, s.path.c_str());
                EXPECT_FALSE(p.Save(out.c_str(), 0)) << s.kind;
                EXPECT_EQ(p.ids.count, 0);
                struct stat st;
                EXPECT_NE(stat(out.c_str(), &st), 0) << out;
            },
            special, s.kind);
    }
    std::string text = log.Text();
    for (const SpecialPath& s : special) EXPECT_TRUE(Has(text, s.path)) << s.kind << "\n" << text;

    // A symlink to a regular package still loads.
    std::string real = fxtest::ScratchPath("real.pck"), link = fxtest::ScratchPath("link.pck");
    ASSERT_TRUE(SaveOne(real, "payload"));
    // A relative link target is resolved from the directory of the link, so the bare file name is
    // enough.
    ASSERT_EQ(symlink("real.pck", link.c_str()), 0);
    FXPackage p;
    ASSERT_TRUE(p.Load(link.c_str()));
    EXPECT_EQ(Entry(p, 4), "payload");
}

TEST(PackageHostile, SaveWritesThroughSymlinksAndKeepsPermissions)
{
    std::string dir = fxtest::ScratchDir();
    std::string real = dir + "/ashfx.pck", link = dir + "/current.pck";
    ASSERT_TRUE(SaveOne(real, "one"));
    // 0640 differs from the 0644 that a newly created file commonly gets, so a save that replaced
    // the file without copying its mode would show up below.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink("ashfx.pck", link.c_str()), 0);
    ASSERT_TRUE(SaveOne(link, "two"));
    struct stat st;
    // lstat looks at the link itself and shows that it was not replaced by a regular file. The
    // stat on the real path then checks the file behind it.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    FXPackage p;
    ASSERT_TRUE(p.Load(real.c_str()));
    EXPECT_EQ(Entry(p, 4), "two");

    // The name lists are written the same way.
    std::string names = dir + "/names.lst", namesLink = dir + "/names-link.lst";
    // The list has to exist beforehand, so that the link points to a real file when SaveNames
    // follows it.
    ASSERT_TRUE(fxtest::WriteFile(names, "", 0));
    ASSERT_EQ(symlink("names.lst", namesLink.c_str()), 0);
    p.Push("a.png");
    ASSERT_TRUE(p.SaveNames(namesLink.c_str()));
    ASSERT_EQ(lstat(namesLink.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    FXPackage q;
    ASSERT_TRUE(q.LoadNames(namesLink.c_str()));
    // Loading the package brought in no names, so the pushed one is the only line in the list.
    ASSERT_EQ(q.count, 1);
    EXPECT_STREQ(q.items[0], "a.png");
}

TEST(PackageHostile, SaveNeverReplacesAFifoADirectoryOrADevice)
{
    fxtest::TraceLog log;
    std::string dir = fxtest::ScratchDir();
    std::string fifo = dir + "/fifo.pck", sub = dir + "/dir.pck", null = dir + "/null.pck";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    // Writes to /dev/null succeed and vanish, so a save that followed this link without looking at
    // the file kind would report success with nothing stored.
    ASSERT_EQ(symlink("/dev/null", null.c_str()), 0);
    std::vector<std::string> targets = {fifo, sub, null};
    std::string node = dir + "/node.pck";  // only root can make one
    // On Linux these numbers name the same device as /dev/null. mknod can be refused even for
    // root, for example in a container, and then the test goes on without this target.
    bool root = geteuid() == 0 && mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (root) targets.push_back(node);
    for (const std::string& t : targets) EXPECT_FALSE(SaveOne(t, "x")) << t;
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(sub.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(lstat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A process run as root could replace the device itself through the link, so the real node is
    // checked as well as the link.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    if (root) {
        ASSERT_EQ(lstat(node.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    std::string text = log.Text();
    // SaveOne can also return false for other reasons, so the log must show that the package code
    // reported each target.
    for (const std::string& t : targets) EXPECT_TRUE(Has(text, t)) << t << "\n" << text;
}

TEST(PackageHostile, StoredNumbersAtIntMaxLeaveNoNumberToHandOut)
{
    fxtest::TraceLog log;
    FXPackage p;
    ASSERT_TRUE(p.Load(fxtest::DataPath("hostile/pkg_id_intmax.pck").c_str()));
    // The test means nothing unless the stored entry really has this number, so that is checked
    // first.
    ASSERT_GE(p.ids.FindposInt(INT_MAX), 0);
    const int before = p.count;
    // The next number would be INT_MAX + 1, which does not fit an int. BuildId returns -1 and adds
    // no name, so a later lookup finds nothing either.
    EXPECT_EQ(p.BuildId("new.png"), -1);
    EXPECT_EQ(p.BuildId("other.png"), -1);
    EXPECT_EQ(p.count, before);  // no new name
    EXPECT_EQ(p.FindId("new.png"), -1);
    FXStr path("dir/new.png");
    p.AddDataFile1(&path);
    // Without a number the string keeps its path and the file is not queued, so the caller's text
    // is not replaced by "-1".
    EXPECT_STREQ(path.str, "dir/new.png");
    EXPECT_EQ(p.pendingIds.count, 0);
    EXPECT_GE(fxtest::TraceLog::Count(log.Text(), "no entry number left for new.png"), 1);

    // Below the end, every number is handed out once.
    FXPackage q;
    // Positions 0 and 1 give INT_MAX - 1 and INT_MAX, and position 2 would overflow. A name that
    // already has its number is still found after the range is used up.
    q.baseId = INT_MAX - 1;
    EXPECT_EQ(q.BuildId("a"), INT_MAX - 1);
    EXPECT_EQ(q.BuildId("b"), INT_MAX);
    EXPECT_EQ(q.BuildId("c"), -1);
    EXPECT_EQ(q.BuildId("a"), INT_MAX - 1);
}

}  // namespace
