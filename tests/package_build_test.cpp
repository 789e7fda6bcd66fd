// Building packages: file types, queued files, saving beside loaded entries, names and temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;

// stat follows symlinks, so a dangling link counts as missing, while a directory counts as
// present. The checks for leftover ".tmp" files rest on this.
bool Exists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Bytes come from a linear congruential generator, so the same n and seed give the same bytes on
// each run. Unsigned arithmetic wraps by definition, and bits 16 to 23 are taken because the low
// bits of such a generator repeat after short cycles. With seed 1 the state becomes 1103527590 and
// the first byte is 198.
Bytes Noise(size_t n, unsigned seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<unsigned char>(seed >> 16);
    }
    return b;
}

// The length comes from size, not from a terminator, so zero bytes inside a payload are compared
// too. A failed lookup becomes "(null)", which gives a readable mismatch and stays distinct from
// an empty entry.
std::string Payload(FXPackageData* d)
{
    if (!d) return "(null)";
    return std::string(reinterpret_cast<const char*>(d->start), d->size);
}

std::string AsString(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

TEST(PackageBuild, CheckFileTypesFromExtension)
{
    struct Case {
        const char* path;
        int type;
    };
    // The last three characters decide, in upper or lower case, and no dot is needed: "abgif"
    // counts as gif. Length matters too, since ".png" with its four characters yields -1. "a.jpeg"
    // ends in "peg" and so has no type.
    const Case cases[] = {
        {"ab.PNG", 1066},    {"a.jpeg", -1},     {"x.gif", 1078},    {"q.JPG", 1061},
        {"a.b.tga", 1069},   {"file.bmp", 1056}, {"file.BmP", 1056}, {"file.", -1},
        {"noext", -1},       {"abgif", 1078},    {".png", -1},       {"dir.x/file", -1},
        {"pic.jpg.bak", -1}, {"", -1},           {"ab", -1},         {"abc.pngx", -1},
    };
    FXPackage p;
    for (const auto& c : cases) {
        // Both start at values that no case expects, so the checks prove that CheckFile writes its
        // two outputs even when it returns false.
        int size = 123, type = 456;
        EXPECT_FALSE(p.CheckFile(c.path, &size, &type)) << c.path;  // none of them exists
        EXPECT_EQ(type, c.type) << c.path;
        EXPECT_EQ(size, 0) << c.path;
    }
    int size = 1, type = 1;
    EXPECT_FALSE(p.CheckFile(nullptr, &size, &type));
    EXPECT_EQ(type, -1);

    std::string path = fxtest::ScratchPath("some.Tga");
    ASSERT_TRUE(fxtest::WriteFile(path, Noise(1234, 1)));
    EXPECT_TRUE(p.CheckFile(path.c_str(), &size, &type));
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(type, 1069);
    std::string empty = fxtest::ScratchPath("empty.bin");
    ASSERT_TRUE(fxtest::WriteFile(empty, Bytes()));
    // An empty file reports size 0 and type -1 just as a missing one can, so only the return value
    // tells the two apart.
    EXPECT_TRUE(p.CheckFile(empty.c_str(), &size, &type));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(type, -1);
}

TEST(PackageBuild, AddDataFile1QueuesEachFileOnce)
{
    FXPackage p;
    // Numbers are baseId plus the position in the name list, so the first two names get 10 and 11.
    p.baseId = 10;
    FXStr a("art/a.png"), b("art/b.png"), a2("art/a.png"), none;
    p.AddDataFile1(&a);
    p.AddDataFile1(&b);
    p.AddDataFile1(&a2);
    p.AddDataFile1(&none);
    // AddDataFile1 overwrites its argument with the entry number as decimal text. The path in a2
    // is already known, so it gets "10" again and adds nothing to the queue. The empty string is
    // left alone and uses up no number.
    EXPECT_STREQ(a.str, "10");
    EXPECT_STREQ(b.str, "11");
    EXPECT_STREQ(a2.str, "10");
    EXPECT_TRUE(none.IsEmpty());
    ASSERT_EQ(p.pendingIds.count, 2);
    ASSERT_EQ(p.pendingPaths.count, 2);
    EXPECT_EQ(p.pendingIds.GetInt(0), 10);
    EXPECT_STREQ(p.pendingPaths.items[0], "art/a.png");
    EXPECT_EQ(p.pendingIds.GetInt(1), 11);
    EXPECT_STREQ(p.pendingPaths.items[1], "art/b.png");
    EXPECT_EQ(p.count, 2);
    // A name known before (from a name list) is not queued again.
    FXStr c("art/c.png");
    // This registers the name at position 2, number 10 + 2 = 12, without queueing a file.
    // AddDataFile1 then finds it known, so the string is replaced but the queue stays at two.
    p.BuildId("art/c.png");
    p.AddDataFile1(&c);
    EXPECT_STREQ(c.str, "12");
    EXPECT_EQ(p.pendingIds.count, 2);
}

// Gives each test nine source files, five pictures and four files of noise, and keeps their bytes
// in memory as the reference. The order of the list matters: files are queued in this order, and
// ExpectSources derives the offsets from it.
class PackageFiles : public ::testing::Test {
protected:
    struct Source {
        std::string path;
        // Stays 0 until Queue or the test itself stores the number that BuildId returned.
        int id;
        int type;
        Bytes bytes;
    };
    std::vector<Source> sources;

    void SetUp() override
    {
        // A skip or a fatal failure in SetUp also keeps the test body from running, so no test
        // works on a partly filled list.
        if (!Exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        const struct {
            const char* name;
            int type;
        } pictures[] = {{"fire.png", 1066},
                        {"sky.jpg", 1061},
                        {"logo.BMP", 1056},
                        {"cube.tga", 1069},
                        {"spark.gif", 1078}};
        for (const auto& pic : pictures) {
            std::string path = fxtest::ScratchPath(pic.name);
            // convert picks the output format from the extension of the path, so each picture
            // really has the format its name claims. The single quotes keep a path with spaces in
            // one piece.
            std::string cmd =
                "/usr/bin/convert -size 37x21 gradient:red-blue -fill white "
                "-draw 'circle 10,10 14,14' '" +
                path + "' 2>/dev/null";
            ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
            sources.push_back({path, 0, pic.type, fxtest::ReadFile(path)});
            ASSERT_GT(sources.back().bytes.size(), 20u);
        }
        // The empty file makes two neighbours share an offset, and the single byte moves the next
        // entry on by just one. A package that padded or aligned its entries would fail on these.
        const size_t dataSizes[] = {0, 1, 4096, 70001};
        for (size_t i = 0; i < 4; i++) {
            std::string path = fxtest::ScratchPath("data" + std::to_string(i) + ".bin");
            Bytes b = Noise(dataSizes[i], 7 + i);
            ASSERT_TRUE(fxtest::WriteFile(path, b));
            sources.push_back({path, 0, -1, b});
        }
    }

    // BuildId has to run first because AddDataFile takes the number ready-made. In a fresh package
    // with base 0 the nine sources get 0 to 8.
    void Queue(FXPackage& p)
    {
        for (auto& s : sources) {
            s.id = p.BuildId(s.path.c_str());
            p.AddDataFile(s.id, s.path.c_str());
        }
    }

    // Entries must lie in source order without gaps, so each offset is the sum of the sizes before
    // it. If the noise files start at offset X, they lie at X, X, X + 1 and X + 4097, and the data
    // ends at X + 74098. The count is a fatal check because the loop indexes the lists by source.
    void ExpectSources(FXPackage& p, const char* what)
    {
        ASSERT_EQ(p.ids.count, static_cast<int>(sources.size())) << what;
        int offset = 0;
        for (size_t i = 0; i < sources.size(); i++) {
            const Source& s = sources[i];
            EXPECT_EQ(p.ids.GetInt(i), s.id) << what << " " << s.path;
            EXPECT_EQ(p.offsets.GetInt(i), offset) << what << " " << s.path;
            EXPECT_EQ(p.sizes.GetInt(i), static_cast<int>(s.bytes.size())) << what;
            EXPECT_EQ(p.GetDataType(s.id), s.type) << what << " " << s.path;
            EXPECT_EQ(Payload(p.GetDataPtr(s.id)), AsString(s.bytes)) << what << " " << s.path;
            offset += static_cast<int>(s.bytes.size());
        }
        EXPECT_EQ(p.dataSize, offset) << what;
    }
};

TEST_F(PackageFiles, SaveAndLoadRoundTrip)
{
    std::string plain = fxtest::ScratchPath("plain.dat");
    std::string trans = fxtest::ScratchPath("trans.dat");
    FXPackage p;
    Queue(p);
    ASSERT_TRUE(p.Save(plain.c_str(), 0));
    // A successful Save moves the queued files into the package in memory, which is why the same
    // object can be checked against the sources without loading it again.
    EXPECT_EQ(p.pendingIds.count, 0);
    EXPECT_EQ(p.pendingPaths.count, 0);
    ExpectSources(p, "after Save");
    // Saving again with nothing queued writes the same package, transposed this time.
    ASSERT_TRUE(p.Save(trans.c_str(), 1));
    ExpectSources(p, "after second Save");
    EXPECT_FALSE(Exists(plain + ".tmp"));
    EXPECT_FALSE(Exists(trans + ".tmp"));

    Bytes a = fxtest::ReadFile(plain), b = fxtest::ReadFile(trans);
    // The header is a four byte little-endian length followed by the tag. "pck01" makes 9 bytes
    // and "pck01s" makes 10, so the transposed file is exactly one byte longer.
    ASSERT_EQ(a.size() + 1, b.size());
    EXPECT_EQ(memcmp(a.data(), "\x05\0\0\0pck01", 9), 0);
    EXPECT_EQ(memcmp(b.data(), "\x06\0\0\0pck01s", 10), 0);
    Bytes bodyA(a.begin() + 9, a.end()), bodyB(b.begin() + 10, b.end());
    EXPECT_NE(bodyA, bodyB);
    // Transposing the body a second time has to give back the plain one. The check before it makes
    // sure that the flag changed the bytes at all.
    fxPackageTranspose(bodyB.data(), bodyB.size());
    EXPECT_EQ(bodyA, bodyB);

    for (const std::string& path : {plain, trans}) {
        FXPackage q;
        ASSERT_TRUE(q.Load(path.c_str())) << path;
        ExpectSources(q, path.c_str());
        // The stored numbers run from 0 to 8, so a loaded package continues at 9 and new names
        // cannot collide with its entries.
        EXPECT_EQ(q.baseId, static_cast<int>(sources.size()));
    }
}

TEST_F(PackageFiles, SaveAppendsBehindLoadedEntries)
{
    std::string first = fxtest::ScratchPath("first.dat");
    std::string second = fxtest::ScratchPath("second.dat");
    // Nine sources give 4 here: entries 0 to 3 go into the first package and 4 to 8 are added
    // later.
    size_t half = sources.size() / 2;
    {
        // The inner scope ends this package, so the next one knows only what the two files hold.
        FXPackage p;
        for (size_t i = 0; i < half; i++) {
            sources[i].id = p.BuildId(sources[i].path.c_str());
            p.AddDataFile(sources[i].id, sources[i].path.c_str());
        }
        ASSERT_TRUE(p.Save(first.c_str(), 1));
        ASSERT_TRUE(p.SaveNames(fxtest::ScratchPath("names.lst").c_str()));
    }
    FXPackage p;
    ASSERT_TRUE(p.Load(first.c_str()));
    ASSERT_TRUE(p.LoadNames(fxtest::ScratchPath("names.lst").c_str()));
    EXPECT_EQ(p.count, static_cast<int>(half));
    EXPECT_EQ(p.baseId, static_cast<int>(half));
    // Names of the loaded list keep their numbers: the base was 0 when they were made.
    p.baseId = 0;
    // For the first four sources BuildId merely finds the loaded names and returns 0 to 3 again.
    // The others become new names 4 to 8, and only these are queued, since the loaded entries are
    // already in the package.
    for (size_t i = 0; i < sources.size(); i++) {
        sources[i].id = p.BuildId(sources[i].path.c_str());
        if (i >= half) p.AddDataFile(sources[i].id, sources[i].path.c_str());
    }
    ASSERT_TRUE(p.Save(second.c_str(), 0));
    ExpectSources(p, "appended");
    FXPackage q;
    ASSERT_TRUE(q.Load(second.c_str()));
    ExpectSources(q, "appended, loaded");
}

TEST_F(PackageFiles, FailedSaveLeavesEverythingAsItWas)
{
    std::string target = fxtest::ScratchPath("pkg.dat");
    FXPackage p;
    p.AddDataFile(1, sources[0].path.c_str());
    ASSERT_TRUE(p.Save(target.c_str(), 0));
    Bytes before = fxtest::ReadFile(target);
    unsigned char* dataBefore = p.data;

    p.AddDataFile(2, sources[1].path.c_str());
    // The missing file stands between two good ones, so Save fails after a good entry and with
    // another still waiting.
    p.AddDataFile(3, fxtest::ScratchPath("missing.png").c_str());
    p.AddDataFile(4, sources[2].path.c_str());
    // The second pass also shows that a failed Save leaves the queue complete for another try.
    for (int flags : {0, 1}) {
        EXPECT_FALSE(p.Save(target.c_str(), flags));
        EXPECT_EQ(fxtest::ReadFile(target), before);
        EXPECT_FALSE(Exists(target + ".tmp"));
        EXPECT_FALSE(p.Save(fxtest::ScratchPath("other.dat").c_str(), flags));
        EXPECT_FALSE(Exists(fxtest::ScratchPath("other.dat")));
        EXPECT_EQ(p.ids.count, 1);
        EXPECT_EQ(p.offsets.count, 1);
        EXPECT_EQ(p.sizes.count, 1);
        EXPECT_EQ(p.types.count, 1);
        EXPECT_EQ(p.pendingIds.count, 3);
        EXPECT_EQ(p.pendingPaths.count, 3);
        // The same address shows that the buffer was neither moved nor replaced.
        EXPECT_EQ(p.data, dataBefore);
        EXPECT_EQ(Payload(p.GetDataPtr(1)), AsString(sources[0].bytes));
        EXPECT_EQ(p.GetDataPtr(2), nullptr);
    }
    // A target in a directory that does not exist fails the same way.
    FXPackage r;
    // The source exists here, so only the target can make this Save fail.
    r.AddDataFile(1, sources[0].path.c_str());
    EXPECT_FALSE(r.Save(fxtest::ScratchPath("no/such/dir/pkg.dat").c_str(), 0));
    EXPECT_EQ(r.ids.count, 0);
    EXPECT_EQ(r.pendingIds.count, 1);

    // A target that a package cannot replace (here an empty directory) is never removed.
    std::string dir = fxtest::ScratchPath("taken.dat");
    // remove() deletes an empty directory as readily as a file, so a cleanup after the failed save
    // could take it away unnoticed.
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    EXPECT_FALSE(r.Save(dir.c_str(), 0));
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(Exists(dir + ".tmp"));
    EXPECT_EQ(r.ids.count, 0);
}

TEST(PackageBuild, EmptyPackage)
{
    std::string path = fxtest::ScratchPath("empty.dat");
    FXPackage p;
    ASSERT_TRUE(p.Save(path.c_str(), 0));
    Bytes b = fxtest::ReadFile(path);
    ASSERT_EQ(b.size(), 4u + 5u + 16u);
    FXPackage q;
    ASSERT_TRUE(q.Load(path.c_str()));
    EXPECT_EQ(q.ids.count, 0);
    EXPECT_EQ(q.baseId, 0);
    EXPECT_EQ(q.dataSize, 0);
    // The one byte longer tag makes this file 26 bytes. Loading it into q also covers a second
    // Load on the same object.
    ASSERT_TRUE(p.Save(path.c_str(), 1));  // 16 bytes: a 4 by 4 transposition
    ASSERT_TRUE(q.Load(path.c_str()));
    EXPECT_EQ(q.ids.count, 0);
}

TEST(PackageBuild, NameFiles)
{
    FXPackage p;
    p.BuildId("data\\fire-1.jpg");
    p.BuildId("models/cube (old)+[v2].zm");
    p.BuildId("data\\sky.png");
    // An empty name still takes number 3, which puts "plain" at 4. The list file must keep its
    // place, or later names would shift.
    p.BuildId("");
    p.BuildId("plain");
    std::string list = fxtest::ScratchPath("names.lst");
    std::string cpp = fxtest::ScratchPath("names.h");
    ASSERT_TRUE(p.SaveNames(list.c_str()));
    ASSERT_TRUE(p.SaveNamesCpp(cpp.c_str()));
    p.baseId = 100;
    ASSERT_TRUE(p.SaveNamesCpp((cpp + "2").c_str()));

    // The macro name drops the directory before a slash or backslash, turns letters to upper case
    // and replaces each other character except digits with one underscore. In "cube (old)+[v2].zm"
    // the three characters ")+[" become three underscores.
    EXPECT_EQ(AsString(fxtest::ReadFile(cpp)),
              "#define FXNAME_FIRE_1_JPG  0\n"
              "#define FXNAME_CUBE__OLD___V2__ZM  1\n"
              "#define FXNAME_SKY_PNG  2\n"
              "#define FXNAME_  3\n"
              "#define FXNAME_PLAIN  4\n");
    std::string second = AsString(fxtest::ReadFile(cpp + "2"));
    EXPECT_NE(second.find("#define FXNAME_SKY_PNG  102\n"), std::string::npos);

    FXPackage q;
    q.baseId = 7;
    // This name gets number 7, and LoadNames then discards it because it replaces the list instead
    // of adding to it. The base stays, so "plain" at position 4 becomes 7 + 4 = 11.
    q.BuildId("replaced");
    ASSERT_TRUE(q.LoadNames(list.c_str()));
    EXPECT_EQ(q.baseId, 7);
    ASSERT_EQ(q.count, 5);
    EXPECT_STREQ(q.items[0], "data\\fire-1.jpg");
    EXPECT_STREQ(q.items[2], "data\\sky.png");
    EXPECT_EQ(q.items[3], nullptr);
    EXPECT_EQ(q.FindId("plain"), 11);
    EXPECT_EQ(q.FindId("replaced"), -1);
    EXPECT_FALSE(q.LoadNames(fxtest::ScratchPath("missing.lst").c_str()));
    EXPECT_FALSE(q.SaveNames(fxtest::ScratchPath("no/dir/x.lst").c_str()));
}

TEST(PackageBuild, TemporaryFiles)
{
    FXPackage p;
    std::vector<std::string> files;
    for (int i = 0; i < 3; i++) {
        files.push_back(fxtest::ScratchPath("tmp" + std::to_string(i)));
        ASSERT_TRUE(fxtest::WriteFile(files.back(), Noise(10, i)));
        p.AddTmpFile(files.back().c_str());
    }
    // A listed file that does not exist must not stop DeleteTmpFiles from emptying its list.
    p.AddTmpFile(fxtest::ScratchPath("never-made").c_str());
    ASSERT_TRUE(p.Save(fxtest::ScratchPath("pkg.dat").c_str(), 0));
    for (const auto& f : files) EXPECT_TRUE(Exists(f));  // Save leaves them
    p.DeleteTmpFiles();
    for (const auto& f : files) EXPECT_FALSE(Exists(f));
    EXPECT_EQ(p.tmpFiles.count, 0);
    // With the list already empty, a repeated call only has to return.
    p.DeleteTmpFiles();
}

}  // namespace
