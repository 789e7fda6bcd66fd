// Files on Windows: opening only regular files without blocking, measuring streams, the log's
// own-file opening, safe saves beside the file a link names (ReplaceFileW keeping the old file's
// attributes, MoveFileExW for a new one), temporary files, and the path layer's platform half.
#include <gtest/gtest.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/arrays.h"
#include "base/fileio.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/tempfile.h"
#include "base/trace.h"
#include "testutil.h"

namespace {

// The string is built from the whole byte range, so a NUL does not end it and line ends come
// through as stored; the log test relies on this when it compares with "second\r\n".
std::string Read(const std::string& path)
{
    fxtest::Bytes b = fxtest::ReadFile(path);
    return std::string(b.begin(), b.end());
}

// Runs a whole save in one call. False can come from Begin or from Commit, so tests that must tell
// the two apart, or act between them, use FXSafeSave directly.
bool Save(const std::string& path, const std::string& content)
{
    FXSafeSave s;
    if (!s.Begin(path.c_str(), "test")) return false;
    std::fwrite(content.data(), 1, content.size(), s.File());
    return s.Commit();
}

// Files in dir (not . and ..).
int CountFiles(const std::string& dir)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    // Subdirectories count as well, which the expected totals below include. A folder that cannot
    // be listed gives 0, the same as an empty one.
    int n = 0;
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        if (std::strcmp(fd.cFileName, ".") && std::strcmp(fd.cFileName, "..")) n++;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return n;
}

// A folder that already exists is accepted with whatever it holds. Tests that count files
// therefore need a name of their own and a folder that starts out empty.
std::string Dir(const std::string& name)
{
    std::string d = fxtest::ScratchPath(name);
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
}

bool IsLink(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a link. The attributes are those of the link itself, not of the file it names.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeLink(const std::string& link, const std::string& target)
{
    // The target is stored as given: a relative one is resolved against the link's own folder, not
    // the current one. The flag lets an account without elevated rights make links where Windows'
    // developer mode is on.
    return CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

TEST(W32Files, OpenRegularRefusesWhatIsNotARegularFileWithoutBlocking)
{
    std::string file = fxtest::ScratchPath("plain.txt");
    ASSERT_TRUE(fxtest::WriteFile(file, std::vector<unsigned char>{'a', 'b', 'c'}));
    FILE* f = fxOpenRegular(file.c_str(), "test");
    ASSERT_NE(f, nullptr);
    char buf[4] = {};
    // The buffer has room for one byte more than the file holds, so a result of 3 shows that the
    // end was reached.
    EXPECT_EQ(std::fread(buf, 1, 4, f), 3u);
    std::fclose(f);

    std::vector<fxtest::SpecialPath> specials = fxtest::MakeSpecialPaths("x");
    for (const fxtest::SpecialPath& p : specials) {
        FILE* g = nullptr;
        std::string why;  // the last error is the thread's own
        fxtest::ExpectReturns(
            [&] {
                fxClearLastError();
                g = fxOpenRegular(p.path.c_str(), "test");
                why = fxLastError();
            },
            specials, p.kind);
        EXPECT_EQ(g, nullptr) << p.kind;
        if (g) std::fclose(g);
        // The refusal has to name the path, so that a user can tell which file was meant.
        EXPECT_NE(why.find(p.path), std::string::npos) << p.kind << ": " << why;
        FXMemory m;
        EXPECT_FALSE(fxReadFileLimited(p.path.c_str(), 1000, "test", &m)) << p.kind;
    }
    // Cleared first, so that the text found below can only come from opening the missing file.
    fxClearLastError();
    EXPECT_EQ(fxOpenRegular(fxtest::ScratchPath("missing").c_str(), "test"), nullptr);
    EXPECT_NE(std::string(fxLastError()).find("cannot open"), std::string::npos) << fxLastError();
    EXPECT_EQ(fxOpenRegular("", "test"), nullptr);
    EXPECT_EQ(fxOpenRegular(nullptr, nullptr), nullptr);
}

TEST(W32Files, RemainingIsKnownForFilesAndUnknownForPipes)
{
    std::string file = fxtest::ScratchPath("ten.bin");
    ASSERT_TRUE(fxtest::WriteFile(file, std::vector<unsigned char>(10, 7)));
    FILE* f = fxOpenRegular(file.c_str(), "test");
    ASSERT_NE(f, nullptr);
    // The count runs from the current position, not from the start: 10 bytes at first, 8 after two
    // are read.
    EXPECT_EQ(fxFileRemaining(f), 10);
    std::fgetc(f);
    std::fgetc(f);
    EXPECT_EQ(fxFileRemaining(f), 8);
    EXPECT_TRUE(fxFileMayHold(f, 8));
    EXPECT_FALSE(fxFileMayHold(f, 1LL << 20));  // more than 64 KiB the file can't hold
    std::fclose(f);

    int fds[2];
    ASSERT_EQ(_pipe(fds, 4096, _O_BINARY), 0);
    FILE* r = _fdopen(fds[0], "rb");
    ASSERT_NE(r, nullptr);
    // -1 stands for "unknown" and must not be taken for a size; this is why fxFileMayHold then
    // answers yes even to 1 GiB.
    EXPECT_EQ(fxFileRemaining(r), -1);
    EXPECT_TRUE(fxFileMayHold(r, 1LL << 30));  // a pipe can't tell
    // _fdopen handed fds[0] to the stream, so fclose closes it too; only the writing end is left
    // for _close.
    std::fclose(r);
    _close(fds[1]);

    FXMemory m;
    // The limit is inclusive: 10 bytes pass a limit of 10, while a limit of 9 refuses the file
    // outright and leaves the memory empty instead of cutting the data.
    EXPECT_TRUE(fxReadFileLimited(file.c_str(), 10, "test", &m));
    EXPECT_EQ(m.count, 10);
    FXMemory small;
    EXPECT_FALSE(fxReadFileLimited(file.c_str(), 9, "test", &small));
    EXPECT_EQ(small.count, 0);
}

TEST(W32Files, SafeSaveReplacesTheFileALinkNamesAndKeepsItsAttributes)
{
    std::string dir = Dir("save");
    std::string real = dir + "\\real.dat";
    ASSERT_TRUE(Save(real, "one"));  // a new file
    EXPECT_EQ(Read(real), "one");
    // An existing file is replaced, keeping its attributes.
    ASSERT_TRUE(SetFileAttributesA(real.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
    // Checked before the save, because otherwise a file system that drops the attribute would look
    // like a save that lost it.
    ASSERT_NE(GetFileAttributesA(real.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "the file system keeps no attributes";
    ASSERT_TRUE(Save(real, "two"));
    EXPECT_EQ(Read(real), "two");
    EXPECT_NE(GetFileAttributesA(real.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    EXPECT_EQ(CountFiles(dir), 1);  // no temporary file left
}

// Wine 8's CreateSymbolicLink reports success and makes nothing (and Wine shows the Unix tree's
// links as the files they name): there the test says so and stops; Windows makes the links.
bool LinksWork(const std::string& dir)
{
    std::string probe = dir + "\\probe.lnk", target = dir + "\\probe-target";
    fxtest::WriteFile(target, std::vector<unsigned char>{'p'});
    // Success reported by the call is not enough, so the link's attribute is checked as well. Both
    // probe files are deleted afterwards, which keeps them out of later file counts.
    bool ok = MakeLink(probe, target) && IsLink(probe);
    DeleteFileA(probe.c_str());
    DeleteFileA(target.c_str());
    return ok;
}

TEST(W32Files, SafeSaveThroughLinksReplacesTheFileTheyName)
{
    std::string dir = Dir("links");
    // GTEST_SKIP returns from the function it stands in, so it has to be in the test body and not
    // in LinksWork.
    if (!LinksWork(dir)) GTEST_SKIP() << "this system makes no symbolic links (Wine 8: CreateSymbolicLink is a stub)";
    std::string real = dir + "\\real.dat";
    ASSERT_TRUE(Save(real, "two"));
    // Links, absolute and relative, stay links; the file they name changes.
    std::string abs = dir + "\\abs.dat", rel = dir + "\\rel.dat";
    ASSERT_TRUE(MakeLink(abs, real)) << GetLastError();
    ASSERT_TRUE(MakeLink(rel, "real.dat")) << GetLastError();
    int n = 0;
    for (const std::string& link : {abs, rel}) {
        // Each pass writes different text, "via 0" and then "via 1", so the second cannot pass on
        // what the first left in real.dat.
        std::string content = "via " + std::to_string(n++);
        FXSafeSave s;
        ASSERT_TRUE(s.Begin(link.c_str(), "test")) << link;
        // Both "real.dat" and ".tmp.dat" are 8 characters long, hence the 8 here and below. The
        // target must already be the file behind the link, not the link's own name.
        EXPECT_EQ(std::string(s.Target()).substr(std::string(s.Target()).size() - 8), "real.dat") << s.Target();
        std::string temp = s.TempPath();
        EXPECT_EQ(temp.substr(temp.size() - 8), ".tmp.dat") << temp;  // the extension again
        std::fwrite(content.data(), 1, content.size(), s.File());
        ASSERT_TRUE(s.Commit()) << link;
        // A save that renamed its temporary file over the link would leave a plain file here and
        // real.dat unchanged; this check and the next one catch that.
        EXPECT_TRUE(IsLink(link)) << link;
        EXPECT_EQ(Read(real), content) << link;
    }
    // A dangling link is not followed into a new file here.
    std::string dangling = dir + "\\dangling.dat";
    ASSERT_TRUE(MakeLink(dangling, dir + "\\nothing.dat"));
    EXPECT_FALSE(Save(dangling, "x"));
    // No temporary file is left: real, abs, rel, dangling.
    EXPECT_EQ(CountFiles(dir), 4);
}


TEST(W32Files, SafeSaveRefusesWhatIsNotARegularFileAndAbortKeepsTheOld)
{
    std::string dir = Dir("refuse");
    std::string sub = dir + "\\sub";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    fxClearLastError();
    // A directory, a device, an empty name and a path in a missing folder must each fail; only for
    // the directory is the wording of the error checked.
    EXPECT_FALSE(Save(sub, "x"));
    EXPECT_NE(std::string(fxLastError()).find("not replaced"), std::string::npos) << fxLastError();
    EXPECT_FALSE(Save("NUL", "x"));
    EXPECT_FALSE(Save("", "x"));
    EXPECT_FALSE(Save(dir + "\\no\\such\\folder.dat", "x"));

    std::string keep = dir + "\\keep.dat";
    ASSERT_TRUE(Save(keep, "old"));
    {
        FXSafeSave s;
        ASSERT_TRUE(s.Begin(keep.c_str(), "test"));
        std::fputs("new", s.File());
        s.Abort();
        s.Abort();  // repeatable
    }
    {
        FXSafeSave s;  // an uncommitted save is aborted by the destructor
        ASSERT_TRUE(s.Begin(keep.c_str(), "test"));
        std::fputs("newer", s.File());
    }
    EXPECT_EQ(Read(keep), "old");
    // The target replaced by a directory between Begin and Commit is not replaced.
    std::string later = dir + "\\later.dat";
    {
        FXSafeSave s;
        // Nothing has this name yet, so Begin prepares a new file. The directory made next takes
        // the name, and Commit has to notice it although Begin found nothing wrong.
        ASSERT_TRUE(s.Begin(later.c_str(), "test"));
        ASSERT_TRUE(CreateDirectoryA(later.c_str(), nullptr));
        std::fputs("x", s.File());
        EXPECT_FALSE(s.Commit());
    }
    EXPECT_NE(GetFileAttributesA(later.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(CountFiles(dir), 3);  // sub, keep, later: no temporary file left
}

TEST(W32Files, OwnFileForWritingRefusesLinksAndSharedFiles)
{
    std::string dir = Dir("own");
    std::string log = dir + "\\ashfx.log";
    FILE* f = fxOpenOwnFileForWriting(log.c_str(), "log");  // created
    ASSERT_NE(f, nullptr);
    std::fputs("first run, a longer line\n", f);
    std::fclose(f);
    f = fxOpenOwnFileForWriting(log.c_str(), "log");  // emptied
    ASSERT_NE(f, nullptr);
    std::fputs("second\n", f);
    std::fclose(f);
    // The second text is shorter than the first, so any rest of the first run would show behind it
    // if the file were not emptied.
    EXPECT_EQ(Read(log), "second\r\n");  // a text file, with the platform's line ends

    struct Case {
        std::string kind, path;
    };
    std::string target = dir + "\\target.txt";
    ASSERT_TRUE(fxtest::WriteFile(target, std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
    std::string link = dir + "\\link.log", hard = dir + "\\hard.log", sub = dir + "\\dir.log";
    // A hard link is a second name for the same file and carries no link attribute, so IsLink
    // would not notice it. Writing through it would change target.txt.
    ASSERT_TRUE(CreateHardLinkA(hard.c_str(), target.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    std::vector<Case> cases = {{"hard links", hard}, {"a directory", sub}, {"a device", "NUL"}};
    if (LinksWork(dir)) {  // see above
        ASSERT_TRUE(MakeLink(link, target));
        cases.push_back({"a link", link});
    }
    for (const Case& c : cases) {
        fxClearLastError();
        FILE* g = fxOpenOwnFileForWriting(c.path.c_str(), "log");
        EXPECT_EQ(g, nullptr) << c.kind;
        if (g) std::fclose(g);
        EXPECT_NE(std::string(fxLastError()).find(c.path), std::string::npos) << c.kind << ": " << fxLastError();
    }
    // Opening for writing empties a file, so the refusal must come before that: "keep" must
    // survive the attempts through the hard link and, where links work, the symbolic one.
    EXPECT_EQ(Read(target), "keep");
}

TEST(W32Files, TemporaryFilesAreNewAndInTheTemporaryFolder)
{
    char tmp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathA(sizeof tmp, tmp), 0u);
    FXStr a, b;
    ASSERT_TRUE(fxMakeTempFile("w32test-", &a));
    ASSERT_TRUE(fxMakeTempFile("w32test-", &b));
    // The same prefix is used twice, so the names must differ in the part that fxMakeTempFile
    // adds.
    EXPECT_STRNE(a.str, b.str);
    for (FXStr* s : {&a, &b}) {
        std::string p = s->str;
        EXPECT_EQ(p.find(tmp), 0u) << p;
        EXPECT_NE(p.find("w32test-"), std::string::npos) << p;
        EXPECT_EQ(fxtest::ReadFile(p).size(), 0u);
        // The size above shows only that nothing was read; the attributes prove that the file was
        // really created. Deleting it is left to the caller.
        EXPECT_NE(GetFileAttributesA(p.c_str()), INVALID_FILE_ATTRIBUTES);
        DeleteFileA(p.c_str());
    }
    EXPECT_FALSE(fxMakeTempFile("x", nullptr));
}

TEST(W32Paths, StartFontsAndCurrentFolders)
{
    char cwd[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
    // Type path 1 is taken from the folder current at this call, so it must run before the test
    // changes folders.
    fxInitPaths();
    EXPECT_EQ(std::string(fxGetTypePath(1)), std::string(cwd) + "\\");
    char fonts[MAX_PATH + 1];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, fonts)));
    EXPECT_EQ(std::string(fxGetTypePath(2)), std::string(fonts) + "\\");

    std::string dir = Dir("cd");
    ASSERT_TRUE(fxSetActPath(dir.c_str()));
    EXPECT_EQ(std::string(fxGetActPath()), dir + "\\");
    EXPECT_TRUE(fxPathExists(dir.c_str()));
    EXPECT_TRUE(fxPathExists("."));
    EXPECT_FALSE(fxPathExists((dir + "\\missing").c_str()));
    EXPECT_FALSE(fxPathExists(""));
    // A failed change must leave the current folder as it was; the comparison after these two
    // calls still expects dir.
    EXPECT_FALSE(fxSetActPath((dir + "\\missing").c_str()));
    EXPECT_FALSE(fxSetActPath(""));
    EXPECT_EQ(std::string(fxGetActPath()), dir + "\\");
    fxSetTypePath(1, dir.c_str());
    // Going back to cwd first makes the next step visible: without it dir would still be current,
    // and fxSetPath(1) could pass without doing anything.
    ASSERT_TRUE(fxSetActPath(cwd));
    ASSERT_TRUE(fxSetPath(1));
    EXPECT_EQ(std::string(fxGetActPath()), dir + "\\");
    // One part ends with a backslash and the other begins with one; the result must hold just one
    // between them.
    EXPECT_STREQ(fxCombinePaths("C:\\data\\", "\\models\\a.zm"), "C:\\data\\models\\a.zm");
    // The current folder belongs to the whole process, so it is put back for the tests that run
    // later.
    SetCurrentDirectoryA(cwd);
}

}  // namespace
