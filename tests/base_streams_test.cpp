// Readers on streams that can't tell their size (pipes): counts and lengths are only believed
// as the bytes arrive, and whatever really arrives still loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "base/arrays.h"
#include "base/fileio.h"
#include "base/strings.h"
#include "geom/mesh.h"
#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;
using fxtest::PutInt;
using fxtest::PutStr;

// A stream reading the given bytes from a pipe, fed by a thread of its own.
class Pipe {
public:
    explicit Pipe(const Bytes& bytes)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        writer = std::thread([bytes, fd = fds[1]] {
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            close(fd);
        });
        f = fdopen(fds[0], "rb");
    }
    ~Pipe()
    {
        fclose(f);
        writer.join();
    }
    FILE* f;

private:
    std::thread writer;
};

Bytes Save(const std::function<void(FILE*)>& save)
{
    std::string path = fxtest::ScratchPath("saved.bin");
    FILE* f = fopen(path.c_str(), "wb");
    save(f);
    fclose(f);
    return fxtest::ReadFile(path);
}

TEST(Streams, MeshHeadersFromAPipeAreNotBelievedBeyondOneBlock)
{
    fxtest::TraceLog log;
    Bytes hostile = fxtest::ReadFile(fxtest::DataPath("hostile/meshi_header_29bytes.bin"));
    ASSERT_EQ(hostile.size(), 29u);
    {
        Pipe p(hostile);  // 28 million vertices, 536 million indices announced
        FXMesh m;
        EXPECT_FALSE(m.LoadMeshI(p.f, nullptr));
        EXPECT_EQ(m.vertices, nullptr);
        EXPECT_EQ(m.indices, nullptr);
    }
    std::string path = fxtest::ScratchPath("meshi.bin");
    ASSERT_TRUE(fxtest::WriteFile(path, hostile));
    FILE* f = fopen(path.c_str(), "rb");
    FXMesh fromFile;
    EXPECT_FALSE(fromFile.LoadMeshI(f, nullptr));
    fclose(f);
    EXPECT_GE(fxtest::TraceLog::Count(log.Text(), "on a stream of unknown size"), 1);

    // A small header is taken from a pipe as from a file.
    FXMesh small;
    ASSERT_TRUE(small.Realloc(3, 3));
    Bytes head = Save([&](FILE* out) { small.SaveMeshI(out); });
    Pipe p(head);
    FXMesh back;
    ASSERT_TRUE(back.LoadMeshI(p.f, nullptr));
    EXPECT_EQ(back.vertexCount, 3);
    EXPECT_EQ(back.indexCount, 3);
}

TEST(Streams, FullMeshesFromAPipeGrowWithTheData)
{
    // The hostile header as the start of a full record: the vertices never arrive.
    Bytes hostile = fxtest::ReadFile(fxtest::DataPath("hostile/meshi_header_29bytes.bin"));
    Bytes cut(hostile.begin(), hostile.end() - 4);  // the vertex count is the last word read
    {
        Pipe p(cut);
        FXMesh m;
        EXPECT_FALSE(m.LoadMesh(p.f, nullptr));
        EXPECT_EQ(m.vertices, nullptr);
    }
    // A real mesh larger than one block arrives whole.
    FXMesh big;
    const int nv = 3000, ni = 9000;
    ASSERT_TRUE(big.Realloc(nv, ni));
    for (int i = 0; i < nv; i++) big.vertices[i].pos[0] = static_cast<float>(i);
    for (int i = 0; i < ni; i++) big.indices[i] = i % nv;
    Bytes bytes = Save([&](FILE* out) { big.SaveMesh(out); });
    Pipe p(bytes);
    FXMesh back;
    ASSERT_TRUE(back.LoadMesh(p.f, nullptr));
    ASSERT_EQ(back.vertexCount, nv);
    ASSERT_EQ(back.indexCount, ni);
    EXPECT_EQ(back.vertices[nv - 1].pos[0], static_cast<float>(nv - 1));
    EXPECT_EQ(back.indices[ni - 1], (ni - 1) % nv);
    // Cut anywhere inside, it is refused.
    Pipe q(Bytes(bytes.begin(), bytes.end() - 1));
    FXMesh cutBack;
    EXPECT_FALSE(cutBack.LoadMesh(q.f, nullptr));
}

TEST(Streams, ArraysAndStringsFromAPipeOnlyBelieveWhatArrives)
{
    // Counts and lengths far beyond the data.
    Bytes lyingCount;
    PutInt(lyingCount, 0x40000000);
    PutStr(lyingCount, "one");
    Bytes lyingLength;
    PutInt(lyingLength, 1);
    PutInt(lyingLength, 0x7FFFFFFF);
    lyingLength.insert(lyingLength.end(), 100, 'x');
    for (const Bytes* b : {&lyingCount, &lyingLength}) {
        Pipe p(*b);
        FXStrArray a;
        EXPECT_FALSE(a.Load(p.f));
        EXPECT_EQ(a.count, 0);
        EXPECT_LE(a.capacity, 4096);
    }
    {
        Pipe p(lyingCount);
        FXArray a;
        EXPECT_FALSE(a.Load(p.f));
        EXPECT_LE(a.capacity, 4096);
    }
    {
        Pipe p(lyingLength);
        FXStr s;
        int n = 0;
        ASSERT_TRUE(fxReadInt32(p.f, &n));
        EXPECT_FALSE(s.Load(p.f));
    }

    // Real arrays larger than a block, with a string longer than one.
    FXStrArray names;
    names.Realloc(10001);
    for (int i = 0; i < 10000; i++) names.Push(("name" + std::to_string(i)).c_str());
    std::string longText(200000, 'L');
    names.Push(longText.c_str());
    FXArray ints;
    ints.Realloc(100000);
    for (int i = 0; i < 100000; i++) ints.PushInt(i * 7);
    Bytes bytes = Save([&](FILE* out) {
        names.Save(out);
        ints.Save(out);
    });
    Pipe p(bytes);
    FXStrArray namesBack;
    ASSERT_TRUE(namesBack.Load(p.f));
    ASSERT_EQ(namesBack.count, 10001);
    EXPECT_STREQ(namesBack.items[9999], "name9999");
    EXPECT_EQ(std::string(namesBack.items[10000]), longText);
    EXPECT_LE(namesBack.capacity, 2 * 10001);
    FXArray intsBack;
    ASSERT_TRUE(intsBack.Load(p.f));
    ASSERT_EQ(intsBack.count, 100000);
    EXPECT_EQ(intsBack.GetInt(99999), 99999 * 7);
}

TEST(Streams, NameListsFromDevicesAreRefusedAtOnce)
{
    fxtest::TraceLog log;
    for (const char* dev : {"/dev/urandom", "/dev/zero"}) {
        FXPackage p;
        EXPECT_FALSE(p.LoadNames(dev)) << dev;
        EXPECT_EQ(p.count, 0);
    }
    std::string text = log.Text();
    EXPECT_GE(fxtest::TraceLog::Count(text, "names /dev/urandom: a character device"), 1) << text;
}

}  // namespace
