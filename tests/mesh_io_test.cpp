// Mesh records: full and header records written and read back, and records that do not fit refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/trace.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;
using fxtest::PutFloat;
using fxtest::PutInt;
using fxtest::PutStr;

// Copying with memcpy lets at be any offset, aligned or not, as names of odd length shift the
// fields behind them. The caller must keep at + 4 within b.
int GetInt(const Bytes& b, size_t at)
{
    int v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
float GetFloat(const Bytes& b, size_t at)
{
    float v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

// A mesh of 4 vertices and 6 indices with every vertex field filled.
void Quad(FXMesh& m)
{
    ASSERT_TRUE(m.Realloc(4, 6));
    for (int i = 0; i < 4; i++) {
        // The first 15 floats of a vertex are filled through a plain float pointer; vertex 2 gets
        // 200 to 214. No two of these values are alike, so a field or vertex that lands in the
        // wrong place fails the later memcmp.
        float* f = reinterpret_cast<float*>(&m.vertices[i]);
        for (int k = 0; k < 15; k++) f[k] = i * 100.0f + k;
        m.vertices[i].mark = 60 + i;
        for (int k = 0; k < 3; k++) m.vertices[i].srcKeys[k] = i * 10 + k;
    }
    const int idx[6] = {0, 1, 2, 2, 1, 3};
    memcpy(m.indices, idx, sizeof idx);
    m.materialName.Set("quad");
    m.renderPass = 1;
    m.colourMode = 1;
}

// The file is closed before it is read back, so that buffered output has reached it. EXPECT_NE
// with an early return stands in for ASSERT_NE, which can't be used in a function that returns a
// value.
Bytes SaveWith(const std::function<void(FILE*)>& save)
{
    std::string path = fxtest::ScratchPath("save.bin");
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return Bytes();
    save(f);
    fclose(f);
    return fxtest::ReadFile(path);
}

// Reads the bytes back through a file and through a package record cursor.
struct Loaded {
    bool fileOk, recOk;
};
// header picks the header-record loaders over the full-record ones. The same bytes go through both
// sources, so a test can demand the same result from each. If the file can't be opened, both flags
// stay false.
Loaded LoadBoth(const Bytes& bytes, FXMesh& fromFile, FXMesh& fromRec, FXMatlib* lib, bool header)
{
    std::string path = fxtest::ScratchPath("load.bin");
    EXPECT_TRUE(fxtest::WriteFile(path, bytes));
    FILE* f = fopen(path.c_str(), "rb");
    Loaded r{false, false};
    if (!f) return r;
    r.fileOk = header ? fromFile.LoadMeshI(f, lib) : fromFile.LoadMesh(f, lib);
    fclose(f);
    Bytes copy = bytes;  // the cursor reads exactly these bytes and nothing behind them
    FXPackageData rec;
    rec.InitData(copy.empty() ? nullptr : copy.data(), (int)copy.size());
    r.recOk = header ? fromRec.LoadMeshIC(nullptr, &rec, lib) : fromRec.LoadMeshC(nullptr, &rec, lib);
    return r;
}

using fxtest::TraceLog;

// ---- full record -----------------------------------------------------------------------------

TEST(MeshRecord, FullRecordRoundTrip)
{
    // The name matches the one Quad sets, so loading finds this material in the library by name,
    // and the check below expects the very same pointer back.
    FXMaterial mat;
    mat.name.Set("quad");
    mat.texScaleU = 0.5f;
    mat.texScaleV = 0.25f;
    FXMatlib lib;
    lib.AddMaterial(&mat);
    FXMesh m;
    Quad(m);
    m.material = &mat;
    Bytes bytes = SaveWith([&](FILE* f) { m.SaveMesh(f); });
    const size_t n = 4;  // "quad"
    // The name length is at 0, the name at 4, the two scales at 8 and 12, render pass and colour
    // mode at 16 and 20, the vertex count at 24, the vertices from 28, the index count at 332 and
    // the indices from 336: 360 bytes in all.
    ASSERT_EQ(bytes.size(), 4 + n + 20 + 4 * 76 + 4 + 6 * 4);
    EXPECT_EQ(GetFloat(bytes, 8), 0.5f);
    EXPECT_EQ(GetFloat(bytes, 12), 0.25f);
    EXPECT_EQ(GetInt(bytes, 16), 1);
    EXPECT_EQ(GetInt(bytes, 20), 1);
    EXPECT_EQ(GetInt(bytes, 24), 4);
    EXPECT_EQ(memcmp(bytes.data() + 28, m.vertices, 4 * 76), 0);
    EXPECT_EQ(GetInt(bytes, 28 + 304), 6);

    FXMesh a, b;
    Loaded r = LoadBoth(bytes, a, b, &lib, false);
    EXPECT_TRUE(r.fileOk);
    EXPECT_TRUE(r.recOk);
    for (FXMesh* back : {&a, &b}) {
        EXPECT_STREQ(back->materialName.str, "quad");
        EXPECT_EQ(back->material, &mat);
        EXPECT_EQ(back->savedScaleU, 0.5f);
        EXPECT_EQ(back->savedScaleV, 0.25f);
        EXPECT_EQ(back->renderPass, 1);
        EXPECT_EQ(back->colourMode, 1);
        ASSERT_EQ(back->vertexCount, 4);
        ASSERT_EQ(back->indexCount, 6);
        EXPECT_EQ(memcmp(back->vertices, m.vertices, 4 * 76), 0);
        EXPECT_EQ(memcmp(back->indices, m.indices, 6 * 4), 0);
    }

    // No material, no library: scales 0, material null; an empty mesh is 4 + N + 28 bytes.
    FXMesh empty;
    empty.materialName.Set("unknown");
    Bytes e = SaveWith([&](FILE* f) { empty.SaveMesh(f); });
    ASSERT_EQ(e.size(), 4 + 7 + 20 + 4u);
    FXMesh c, d;
    // Both start with a material set, so the null checks prove that loading clears the old pointer
    // when the library has no such name.
    c.material = d.material = &mat;
    r = LoadBoth(e, c, d, &lib, false);
    EXPECT_TRUE(r.fileOk && r.recOk);
    EXPECT_EQ(c.material, nullptr);
    EXPECT_EQ(d.material, nullptr);
    EXPECT_EQ(c.vertexCount + c.indexCount, 0);
}

TEST(MeshRecord, FullRecordsThatDoNotFitAreRejected)
{
    FXMesh q;
    Quad(q);
    const Bytes good = SaveWith([&](FILE* f) { q.SaveMesh(f); });
    // With the four-letter name the vertex count is at 24 and the index count at 332. Another name
    // length or vertex count in Quad would move them.
    const size_t vAt = 4 + 4 + 16, iAt = vAt + 4 + 4 * 76;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
    };
    // Each edit breaks one rule of the 360-byte record. Six vertices need 456 bytes where 332
    // follow the count; seven indices need 28 where 24 are left. Valid indices are 0 to 3, so 4 is
    // the first one too large.
    const Case cases[] = {
        {"negative V", [&](Bytes& b) { memcpy(&b[vAt], "\xff\xff\xff\xff", 4); }},
        {"V one beyond", [&](Bytes& b) { b[vAt] = 5 + 1; }},  // 6 * 76 > what is left
        {"huge V", [&](Bytes& b) { memcpy(&b[vAt], "\xff\xff\xff\x7f", 4); }},
        {"negative I", [&](Bytes& b) { memcpy(&b[iAt], "\x00\x00\x00\x80", 4); }},
        {"I beyond", [&](Bytes& b) { b[iAt] = 7; }},
        {"index = V", [&](Bytes& b) { b[iAt + 4 + 8] = 4; }},
        {"negative index", [&](Bytes& b) { memcpy(&b[iAt + 4 + 20], "\xfe\xff\xff\xff", 4); }},
        {"cut in the indices", [&](Bytes& b) { b.resize(b.size() - 3); }},
        {"cut before I", [&](Bytes& b) { b.resize(iAt + 2); }},
        {"cut in the vertices", [&](Bytes& b) { b.resize(vAt + 4 + 100); }},
        {"cut in the header", [&](Bytes& b) { b.resize(14); }},
        {"name longer than the record", [&](Bytes& b) { memcpy(&b[0], "\x00\x10\x00\x00", 4); }},
        {"nothing", [&](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.edit(bad);
        FXMesh a, b;
        // The targets start out filled, so the checks below show that a refused load also drops
        // the arrays and counts the mesh held before.
        Quad(a);
        Quad(b);
        Loaded r = LoadBoth(bad, a, b, nullptr, false);
        EXPECT_FALSE(r.fileOk) << c.name;
        EXPECT_FALSE(r.recOk) << c.name;
        for (FXMesh* m : {&a, &b}) {
            EXPECT_EQ(m->vertices, nullptr) << c.name;
            EXPECT_EQ(m->indices, nullptr) << c.name;
            EXPECT_EQ(m->vertexCount + m->indexCount, 0) << c.name;
        }
    }
}

// ---- header record -----------------------------------------------------------------------------

TEST(MeshRecord, HeaderRecordScalesAndTrace)
{
    FXMaterial mat;
    // A scale of 0 in the material makes SaveMeshI fall back to the saved one, so U is written as
    // 0.5. V is not 0, so the material's 0.75 wins over the saved 0.125. SaveMesh has no such
    // fallback and writes the 0.
    mat.texScaleU = 0.0f;
    mat.texScaleV = 0.75f;
    FXMesh m;
    Quad(m);
    m.material = &mat;
    m.savedScaleU = 0.5f;
    m.savedScaleV = 0.125f;
    TraceLog log;
    Bytes head = SaveWith([&](FILE* f) { m.SaveMeshI(f); });
    std::string text = log.Text();
    EXPECT_NE(text.find("save u from loaded_u (0.5)\n"), std::string::npos) << text;
    ASSERT_EQ(head.size(), 4 + 4 + 24u);
    EXPECT_EQ(GetFloat(head, 8), 0.5f);
    EXPECT_EQ(GetFloat(head, 12), 0.75f);
    EXPECT_EQ(GetInt(head, 24), 4);
    EXPECT_EQ(GetInt(head, 28), 6);
    Bytes full = SaveWith([&](FILE* f) { m.SaveMesh(f); });
    EXPECT_EQ(GetFloat(full, 8), 0.0f);

    // Without material both saved scales stand in.
    m.material = nullptr;
    head = SaveWith([&](FILE* f) { m.SaveMeshI(f); });
    EXPECT_EQ(GetFloat(head, 8), 0.5f);
    EXPECT_EQ(GetFloat(head, 12), 0.125f);

    // Reading sizes the arrays; the index stream that would follow is simulated by six
    // bytes behind the header.
    Bytes withStream = head;
    // Six bytes are enough because the reader asks for at least one byte per index, and the header
    // announces six indices.
    withStream.resize(head.size() + 6, 0);
    FXMatlib lib;
    FXMesh a, b;
    Loaded r = LoadBoth(withStream, a, b, &lib, true);
    EXPECT_TRUE(r.fileOk);
    EXPECT_TRUE(r.recOk);
    for (FXMesh* back : {&a, &b}) {
        EXPECT_STREQ(back->materialName.str, "quad");
        EXPECT_EQ(back->material, nullptr);
        EXPECT_EQ(back->savedScaleU, 0.5f);
        EXPECT_EQ(back->renderPass, 1);
        EXPECT_EQ(back->vertexCount, 4);
        EXPECT_EQ(back->indexCount, 6);
        EXPECT_GE(back->vertexCapacity, 4);
        EXPECT_GE(back->indexCapacity, 6);
    }
}

TEST(MeshRecord, HeaderRecordsThatDoNotFit)
{
    auto Header = [](int v, int i, size_t tail) {
        Bytes b;
        PutStr(b, "m");
        PutFloat(b, 0);
        PutFloat(b, 0);
        PutInt(b, 0);
        PutInt(b, 0);
        PutInt(b, v);
        PutInt(b, i);
        b.resize(b.size() + tail, 0);
        return b;
    };
    // b is taken by value, so the caller's record stays whole. n must not exceed its size, or the
    // unsigned subtraction wraps.
    auto Cut = [](Bytes b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        int v, i;
    };
    // Six indices pass with six bytes behind the header and fail with five. Six indices can name
    // at most six vertices, so a count of 100000000 is cut to 6 instead of being refused, while 3
    // stays as it is.
    const Case cases[] = {
        {"fits", Header(3, 6, 6), true, 3, 6},
        {"empty mesh", Header(0, 0, 0), true, 0, 0},
        {"negative V", Header(-1, 6, 6), false, 0, 0},
        {"negative I", Header(3, -6, 6), false, 0, 0},
        {"index stream can't be there", Header(3, 6, 5), false, 0, 0},
        {"huge I", Header(3, 0x7fffffff, 100), false, 0, 0},
        {"more vertices than indices: cut", Header(100000000, 6, 6), true, 6, 6},
        {"cut header", Cut(Header(3, 6, 0), 2), false, 0, 0},
    };
    for (const Case& c : cases) {
        FXMesh a, b;
        Quad(a);
        Quad(b);
        Loaded r = LoadBoth(c.bytes, a, b, nullptr, true);
        EXPECT_EQ(r.fileOk, c.ok) << c.name;
        EXPECT_EQ(r.recOk, c.ok) << c.name;
        for (FXMesh* m : {&a, &b}) {
            EXPECT_EQ(m->vertexCount, c.v) << c.name;
            EXPECT_EQ(m->indexCount, c.i) << c.name;
            // The accepted empty mesh has counts of 0 too, but nothing is asked of its array
            // pointers.
            if (!c.ok) {
                EXPECT_EQ(m->vertices, nullptr) << c.name;
            }
        }
    }
    FXMesh m;
    // A null cursor or file is reported as a failed load.
    EXPECT_FALSE(m.LoadMeshIC(nullptr, nullptr, nullptr));
    EXPECT_FALSE(m.LoadMeshC(nullptr, nullptr, nullptr));
    EXPECT_FALSE(m.LoadMesh(nullptr, nullptr));
}

}  // namespace
