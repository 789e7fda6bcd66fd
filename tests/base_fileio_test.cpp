// Opening only regular files, bounded reads, stream sizes and safe saves.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/arrays.h"
#include "base/fileio.h"
#include "testutil.h"

using fxtest::ScratchPath;

// Checks the helpers of base/fileio.h against real files, symlinks, pipes and devices in a scratch
// directory. The reading tests open or measure a stream, read it into an FXMemory that is reused
// from call to call, and compare the bytes through localText, so a failed read must also clear
// what an earlier one left. The saving tests go through FXSafeSave in the order Begin, write to
// File(), then Commit or Abort, and localCountFiles afterwards shows whether a temporary file
// stayed behind. Where a refusal should be reported, a TraceLog created before the calls supplies
// the text to search.
static std::string localText(const FXMemory& m)
{
    return m.data ? std::string(static_cast<const char*>(m.data), static_cast<size_t>(m.count)) : "";
}

// Names starting with a dot are skipped, which leaves out "." and "..". A temporary file is
// therefore counted only if its name has no leading dot, as the count of 2 in the abort test
// requires. A directory that can't be opened counts as 0.
static int localCountFiles(const std::string& dir)
{
    int n = 0;
    DIR* d = opendir(dir.c_str());
    // The null test is part of the loop condition, so a failed opendir ends the loop at once and
    // readdir never gets a null pointer.
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') n++;
    if (d) closedir(d);
    return n;
}

TEST(FileIo, OpenRegularRefusesWhatIsNotARegularFileWithoutBlocking)
{
    fxtest::TraceLog log;
    auto special = fxtest::MakeSpecialPaths("x.png");
    for (const auto& s : special) {
        // A blocking open of a FIFO for reading waits until a writer appears, so coming back at
        // all is part of the check, besides the null result.
        fxtest::ExpectReturns([&] { EXPECT_EQ(fxOpenRegular(s.path.c_str(), "picture"), nullptr) << s.kind; },
                              special, s.kind);
    }
    EXPECT_EQ(fxOpenRegular(ScratchPath("missing").c_str(), "picture"), nullptr);
    std::string real = ScratchPath("real.png");
    ASSERT_TRUE(fxtest::WriteFile(real, "abc", 3));
    std::string link = ScratchPath("link.png");
    // A relative link target is resolved from the directory holding the link, so link.png and
    // real.png must lie side by side.
    ASSERT_EQ(symlink("real.png", link.c_str()), 0);
    for (const std::string& p : {real, link}) {
        FILE* f = fxOpenRegular(p.c_str(), "picture");
        ASSERT_NE(f, nullptr) << p;
        // Four bytes are asked for and three arrive, so b[3] keeps its zero and ends the string
        // for the comparison below.
        char b[4] = {};
        EXPECT_EQ(fread(b, 1, 4, f), 3u);
        EXPECT_STREQ(b, "abc");
        fclose(f);
    }
    std::string text = log.Text();
    for (const auto& s : special)
        EXPECT_NE(text.find("] picture " + s.path + ": "), std::string::npos) << s.kind << "\n" << text;
    EXPECT_NE(text.find("picture " + ScratchPath("missing") + ": cannot open"), std::string::npos);
    EXPECT_EQ(fxtest::TraceLog::Count(text, "real.png"), 0) << text;
}

TEST(FileIo, RemainingStaysKnownForRegularFilesAndUnknownForPipes)
{
    std::string p = ScratchPath("ten");
    ASSERT_TRUE(fxtest::WriteFile(p, "0123456789", 10));
    FILE* f = fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fxFileRemaining(f), 10);
    EXPECT_EQ(fgetc(f), '0');
    EXPECT_EQ(fxFileRemaining(f), 9);  // the stdio buffer holds the rest; still measured
    // The bound is inclusive: nine bytes remain and a request for nine passes.
    EXPECT_TRUE(fxFileMayHold(f, 9));
    fseek(f, 0, SEEK_END);
    // At the end the answer is 0, a known size, as opposed to the -1 that stands for unknown.
    EXPECT_EQ(fxFileRemaining(f), 0);
    fclose(f);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    close(fds[1]);
    FILE* pf = fdopen(fds[0], "rb");
    EXPECT_EQ(fxFileRemaining(pf), -1);
    fgetc(pf);
    EXPECT_EQ(fxFileRemaining(pf), -1);
    // fdopen gave fds[0] to the stream, so fclose closes it too; only the write end is closed by
    // hand.
    fclose(pf);

    FILE* dz = fopen("/dev/zero", "rb");  // seekable in name only: never a known size
    ASSERT_NE(dz, nullptr);
    fgetc(dz);
    EXPECT_EQ(fxFileRemaining(dz), -1);
    fclose(dz);
}

TEST(FileIo, ReadFileLimitedReadsToTheRealEndAndRefusesTooLargeOrSpecialFiles)
{
    fxtest::TraceLog log;
    FXMemory m;
    std::string p = ScratchPath("a.mtl");
    ASSERT_TRUE(fxtest::WriteFile(p, "newmtl a\n", 9));
    ASSERT_TRUE(fxReadFileLimited(p.c_str(), 100, "library", &m));
    EXPECT_EQ(localText(m), "newmtl a\n");
    // A zero byte follows the counted data, so the text can be used as a C string. Here count is 9
    // and the terminator sits at index 9.
    EXPECT_EQ(static_cast<char*>(m.data)[m.count], 0);

    std::string empty = ScratchPath("empty.mtl");
    ASSERT_TRUE(fxtest::WriteFile(empty, "", 0));
    ASSERT_TRUE(fxReadFileLimited(empty.c_str(), 100, "library", &m));
    // An empty file is a success with count 0, and the text of the previous read is gone from m.
    EXPECT_EQ(m.count, 0);

    std::string big(200000, 'x');  // more than one read block
    std::string bp = ScratchPath("big.mtl");
    ASSERT_TRUE(fxtest::WriteFile(bp, big.data(), big.size()));
    ASSERT_TRUE(fxReadFileLimited(bp.c_str(), 200000, "library", &m));
    EXPECT_EQ(localText(m), big);
    // The limit is inclusive: 200000 bytes pass with a limit of 200000 and fail with 199999. The
    // failure has to empty m, which still holds the big text from the call before.
    EXPECT_FALSE(fxReadFileLimited(bp.c_str(), 199999, "library", &m));
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.data, nullptr);

    auto special = fxtest::MakeSpecialPaths("x.mtl");
    for (const auto& s : special)
        fxtest::ExpectReturns(
            [&] {
                EXPECT_FALSE(fxReadFileLimited(s.path.c_str(), FX_TEXT_FILE_LIMIT, "library", &m)) << s.kind;
            },
            special, s.kind);
    std::string text = log.Text();
    EXPECT_NE(text.find("library " + bp + ": 200000 bytes, more than the 199999"), std::string::npos) << text;
    for (const auto& s : special)
        EXPECT_NE(text.find("library " + s.path + ": "), std::string::npos) << s.kind;
}

TEST(FileIo, ReadGrowingNeverBelievesALengthBeyondTheData)
{
    FXMemory m;
    // A pipe that claims far more than it carries.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A pipe buffers only a limited amount, 64 KiB by default on Linux, so writing 100000 bytes
    // may block until someone reads. The writer needs its own thread, and its close gives the
    // reader an end of file.
    std::thread writer([&] {
        std::string chunk(100000, 'q');
        EXPECT_EQ(write(fds[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        close(fds[1]);
    });
    FILE* pf = fdopen(fds[0], "rb");
    EXPECT_FALSE(fxReadGrowing(pf, 2000000000LL, &m));
    EXPECT_EQ(m.data, nullptr);
    // Joining before the read could deadlock, with the writer waiting for room in the pipe.
    // Closing the read end before the join could hit a write still under way with SIGPIPE.
    writer.join();
    fclose(pf);

    // A pipe that carries what it claims, over several growth steps.
    ASSERT_EQ(pipe(fds), 0);
    std::string payload(300001, 'r');
    // The last byte differs from the rest, so a lost or misplaced end shows up in the comparison.
    payload[300000] = 'z';
    std::thread writer2([&] {
        EXPECT_EQ(write(fds[1], payload.data(), payload.size()), static_cast<ssize_t>(payload.size()));
        close(fds[1]);
    });
    pf = fdopen(fds[0], "rb");
    EXPECT_TRUE(fxReadGrowing(pf, static_cast<long long>(payload.size()), &m));
    EXPECT_EQ(localText(m), payload);
    writer2.join();
    fclose(pf);

    // A file is asked for what it has, never more.
    std::string p = ScratchPath("five");
    ASSERT_TRUE(fxtest::WriteFile(p, "12345", 5));
    FILE* f = fopen(p.c_str(), "rb");
    // Six bytes are asked of a file with five. The next call still reads all five, so the refusal
    // must leave the stream position where it was.
    EXPECT_FALSE(fxReadGrowing(f, 6, &m));
    EXPECT_TRUE(fxReadGrowing(f, 5, &m));
    EXPECT_EQ(localText(m), "12345");
    EXPECT_FALSE(fxReadGrowing(f, -1, &m));
    fclose(f);
}

static bool localSave(const std::string& target, const std::string& content)
{
    FXSafeSave s;
    if (!s.Begin(target.c_str(), "test")) return false;
    fwrite(content.data(), 1, content.size(), s.File());
    return s.Commit();
}

static std::string localRead(const std::string& p)
{
    auto b = fxtest::ReadFile(p);
    return std::string(b.begin(), b.end());
}

TEST(FileIo, SafeSaveWritesThroughSymlinksAndKeepsPermissions)
{
    std::string dir = fxtest::ScratchDir() + "/save";
    mkdir(dir.c_str(), 0755);
    std::string real = dir + "/real.dat";
    // A new file: created with the permissions the umask leaves.
    mode_t mask = umask(022);
    ASSERT_TRUE(localSave(real, "one"));
    // The umask belongs to the whole process, so it is put back before anything else creates
    // files.
    umask(mask);
    EXPECT_EQ(localRead(real), "one");
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // 0666 without the 022 bits is 0644. A private 0600 mode carried over from a temporary file
    // would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // An existing file keeps its permissions.
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_TRUE(localSave(real, "two"));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(localRead(real), "two");

    // Relative and absolute links, and a chain of them, stay links; the file they name changes.
    std::string rel = dir + "/rel.dat", abs = dir + "/abs.dat", chain = dir + "/chain.dat";
    ASSERT_EQ(symlink("real.dat", rel.c_str()), 0);
    ASSERT_EQ(symlink(real.c_str(), abs.c_str()), 0);
    ASSERT_EQ(symlink("rel.dat", chain.c_str()), 0);
    int n = 0;
    for (const std::string& link : {rel, abs, chain}) {
        // Each pass writes its own text, "via 0" to "via 2", so content left by the previous link
        // can't satisfy the check.
        std::string content = "via " + std::to_string(n++);
        ASSERT_TRUE(localSave(link, content)) << link;
        // lstat examines the link itself, where stat would follow it. A save that renamed its file
        // over the link would leave a regular file here.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
        EXPECT_EQ(localRead(real), content) << link;
    }
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A dangling link names the file to create.
    std::string dangling = dir + "/dangling.dat";
    ASSERT_EQ(symlink("made.dat", dangling.c_str()), 0);
    ASSERT_TRUE(localSave(dangling, "made"));
    // The relative target is taken from the link's directory, not from the current one.
    EXPECT_EQ(localRead(dir + "/made.dat"), "made");
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A loop of links can't be saved to.
    std::string loopA = dir + "/loopA", loopB = dir + "/loopB";
    ASSERT_EQ(symlink("loopB", loopA.c_str()), 0);
    ASSERT_EQ(symlink("loopA", loopB.c_str()), 0);
    EXPECT_FALSE(localSave(loopA, "x"));
    // No temporary file is left anywhere: real, rel, abs, chain, dangling, made, loopA, loopB.
    EXPECT_EQ(localCountFiles(dir), 8);
}

TEST(FileIo, SafeSaveRefusesTargetsThatAreNotRegularFiles)
{
    fxtest::TraceLog log;
    std::string dir = fxtest::ScratchDir() + "/refuse";
    mkdir(dir.c_str(), 0755);
    std::string fifo = dir + "/ashfx.dat", sub = dir + "/sub.dat", devlink = dir + "/null.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/null", devlink.c_str()), 0);
    std::vector<std::string> targets = {fifo, sub, devlink, "/dev/null"};
    std::string node = dir + "/node.dat";
    // Creating a device node needs privileges and can fail even for root, so this fifth target
    // joins the list only when mknod succeeds.
    if (geteuid() == 0 && mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) targets.push_back(node);
    for (const std::string& t : targets) {
        FXSafeSave s;
        EXPECT_FALSE(s.Begin(t.c_str(), "package")) << t;
        // After a refused Begin the object must be inert, with no stream to write to and nothing
        // to commit.
        EXPECT_EQ(s.File(), nullptr);
        EXPECT_FALSE(s.Commit()) << t;
    }
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(sub.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(lstat(devlink.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    if (targets.size() == 5) {
        ASSERT_EQ(lstat(node.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    // Every target except "/dev/null" lies in dir, which gives 3 entries for four targets or 4 for
    // five. One more would be a leftover temporary file.
    EXPECT_EQ(localCountFiles(dir), static_cast<int>(targets.size()) - 1);
    std::string text = log.Text();
    EXPECT_NE(text.find("package " + fifo + ": a FIFO, not a regular file; not replaced"), std::string::npos)
        << text;
    EXPECT_NE(text.find("package " + sub + ": a directory"), std::string::npos);
    // The message names the link that was passed in, but the kind of the file it leads to.
    EXPECT_NE(text.find("package " + devlink + ": a character device"), std::string::npos);
}

TEST(FileIo, SafeSaveAbortLeavesTheOldFile)
{
    std::string dir = fxtest::ScratchDir() + "/abort";
    mkdir(dir.c_str(), 0755);
    std::string real = dir + "/keep.dat";
    ASSERT_TRUE(fxtest::WriteFile(real, "old", 3));
    {
        FXSafeSave s;
        ASSERT_TRUE(s.Begin(real.c_str()));
        fputs("new", s.File());
        EXPECT_EQ(localCountFiles(dir), 2);  // the temporary file lies beside the target
    }                                        // the destructor aborts
    EXPECT_EQ(localRead(real), "old");
    EXPECT_EQ(localCountFiles(dir), 1);
    FXSafeSave s;
    ASSERT_TRUE(s.Begin(real.c_str()));
    fputs("new", s.File());
    s.Abort();
    // Repeated Abort and a Destroy after it must do no harm, and the later Commit must fail
    // without touching the old file.
    s.Abort();
    s.Destroy();
    EXPECT_FALSE(s.Commit());
    EXPECT_EQ(localRead(real), "old");
    EXPECT_EQ(localCountFiles(dir), 1);
    // A save whose directory does not exist fails at once.
    EXPECT_FALSE(s.Begin((dir + "/none/x.dat").c_str()));
}
