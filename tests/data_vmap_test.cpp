// Packed vertex storage: the byte pool, the vector map (search, records, triple index,
// difference transform), the index stream written by ToVMap and read back by FromVMap, the
// hashed search against the plain scan, and streams that do not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "geom/data.h"
#include "geom/mesh.h"
#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;
using fxtest::PutFloat;
using fxtest::PutInt;
using fxtest::TraceLog;

tagFXVertex Vert(float px, float py, float pz, float nx, float ny, float nz, float u, float v)
{
    tagFXVertex x;
    memset(&x, 0, sizeof x);
    x.pos[0] = px;
    x.pos[1] = py;
    x.pos[2] = pz;
    x.norm[0] = nx;
    x.norm[1] = ny;
    x.norm[2] = nz;
    x.uv[0] = u;
    x.uv[1] = v;
    return x;
}

// A mesh with one vertex per index slot, in order.
void Corners(FXMesh& m, const std::vector<tagFXVertex>& vs)
{
    ASSERT_TRUE(m.Realloc(static_cast<int>(vs.size()), static_cast<int>(vs.size())));
    for (size_t i = 0; i < vs.size(); i++) {
        m.vertices[i] = vs[i];
        m.indices[i] = static_cast<int>(i);
    }
}

Bytes PoolBytes(const FXNumPool& p)
{
    return Bytes(p.data, p.data + p.size);
}

// A mesh sized as its header record would size it, rebuilt from the pool.
bool Rebuild(FXMesh& m, FXVectorMap& map, FXNumPool& pool, int v, int i)
{
    EXPECT_TRUE(m.Realloc(v, i));
    return m.FromVMap(&map, &pool);
}

void ExpectSameCorner(const tagFXVertex& a, const tagFXVertex& b, int slot)
{
    for (int k = 0; k < 3; k++) EXPECT_EQ(a.pos[k], b.pos[k]) << "slot " << slot;
    for (int k = 0; k < 3; k++) EXPECT_EQ(a.norm[k], b.norm[k]) << "slot " << slot;
    for (int k = 0; k < 2; k++) EXPECT_EQ(a.uv[k], b.uv[k]) << "slot " << slot;
}

TEST(NumPool, GrowthWidthsAndReads)
{
    FXNumPool big(800000);
    EXPECT_EQ(big.capacity, 0);
    EXPECT_EQ(big.data, nullptr);
    ASSERT_TRUE(big.PushByte(7));
    EXPECT_EQ(big.capacity, 800000);
    EXPECT_EQ(big.data[1], 0);  // added bytes are zeroed

    FXNumPool p;
    ASSERT_TRUE(p.PushByte(0xab));
    EXPECT_EQ(p.capacity, 1);
    ASSERT_TRUE(p.PushWord(0x1234));
    EXPECT_EQ(p.capacity, 3);
    ASSERT_TRUE(p.PushInt(-2));
    EXPECT_EQ(p.capacity, 7);
    EXPECT_EQ(PoolBytes(p), (Bytes{0xab, 0x34, 0x12, 0xfe, 0xff, 0xff, 0xff}));

    p.Reseek();
    unsigned char b = 0;
    unsigned short w = 0;
    int i = 0;
    EXPECT_TRUE(p.GetNextByte(&b));
    EXPECT_EQ(b, 0xab);
    EXPECT_TRUE(p.GetNextWord(&w));
    EXPECT_EQ(w, 0x1234);
    EXPECT_TRUE(p.GetNextInt(&i));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(p.readPos, 7);
    // At the end every read fails and leaves its output alone; so does a read that would
    // cross the end.
    b = 1;
    w = 2;
    i = 3;
    EXPECT_FALSE(p.GetNextByte(&b));
    EXPECT_FALSE(p.GetNextWord(&w));
    EXPECT_FALSE(p.GetNextInt(&i));
    EXPECT_EQ(b, 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(i, 3);
    p.Reseek();
    p.GetNextWord(&w);
    p.GetNextWord(&w);
    EXPECT_FALSE(p.GetNextInt(&i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(p.GetNextWord(&w));

    p.DestroyBuf();
    EXPECT_EQ(p.size, 0);
    EXPECT_EQ(p.capacity, 0);
    EXPECT_EQ(p.data, nullptr);
}

TEST(NumPool, RecordsRoundTripAndRejectCountsBeyondTheBytes)
{
    FXNumPool p;
    for (int i = 0; i < 300; i++) p.PushByte(static_cast<unsigned char>(i * 7));
    std::string path = fxtest::ScratchPath("pool.bin");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(p.Save(f));
    fclose(f);
    Bytes rec = fxtest::ReadFile(path);
    ASSERT_EQ(rec.size(), 304u);

    FXNumPool a, b;
    f = fopen(path.c_str(), "rb");
    EXPECT_TRUE(a.Load(f));
    fclose(f);
    FXPackageData cur;
    cur.InitData(rec.data(), static_cast<int>(rec.size()));
    EXPECT_TRUE(b.LoadC(nullptr, &cur));
    EXPECT_EQ(PoolBytes(a), PoolBytes(p));
    EXPECT_EQ(PoolBytes(b), PoolBytes(p));
    EXPECT_EQ(a.readPos, 0);

    // Loading again reuses the buffer; a count beyond the record, or negative, empties it.
    for (int bad : {305, -1, 0x7fffffff}) {
        Bytes r = rec;
        memcpy(r.data(), &bad, 4);
        FXPackageData c;
        c.InitData(r.data(), static_cast<int>(r.size()));
        TraceLog log;
        EXPECT_FALSE(b.LoadC(nullptr, &c)) << bad;
        EXPECT_EQ(b.size, 0);
        EXPECT_NE(log.Text().find("FXNumPool::LoadC"), std::string::npos);
        fxtest::WriteFile(path, r);
        f = fopen(path.c_str(), "rb");
        EXPECT_FALSE(a.Load(f)) << bad;
        fclose(f);
        EXPECT_EQ(a.size, 0);
    }
}

// ---- index stream ------------------------------------------------------------------------

TEST(IndexStream, RunsCostOneZeroFlagByte)
{
    FXVectorMap map;
    FXNumPool pool;
    FXMesh m;
    Corners(m, {Vert(0, 0, 0, 0, 0, 1, 0, 0), Vert(1, 0, 0, 0, 1, 0, 1, 0), Vert(0, 1, 0, 1, 0, 0, 0, 1)});
    ASSERT_TRUE(m.ToVMap(&map, &pool, nullptr, 0, nullptr));
    EXPECT_EQ(PoolBytes(pool), (Bytes{0, 0, 0}));
    EXPECT_EQ(map.posCount, 3);
    EXPECT_EQ(map.positions.count, 9);
    EXPECT_EQ(map.texCoords.count, 6);
}

// The map is filled with 65538 distinct values first (value j: position (j, 0, 0), normal
// (0, j, 0), texture coordinate (j, -1)); the corners then name stored numbers.
TEST(IndexStream, FieldCodesAndWidths)
{
    FXVectorMap map;
    const int n = 65538;
    for (int j = 0; j < n; j++) {
        tagFXVertex v = Vert(j, 0, 0, 0, j, 0, j, -1);
        ASSERT_EQ(map.PushVecPos(&v, nullptr, 9, j), j);
        ASSERT_EQ(map.PushVecNorm(&v, nullptr, 9, j), j);
        ASSERT_EQ(map.PushVecTex(&v, nullptr, 9, j), j);
    }
    struct Corner {
        int p, n, t;
    };
    const std::vector<Corner> corners = {
        {5, 5, 5},            // all one byte after -1
        {6, 300, 5},          // runs on; two bytes; one byte
        {65536, 301, 65535},  // four bytes; runs on; two bytes
        {65537, 0, 65536},    // runs on; one byte (0 is not 301 + 1); runs on
        {255, 256, 0},        // widest one-byte value, narrowest two-byte value
    };
    std::vector<tagFXVertex> vs;
    for (const Corner& c : corners) vs.push_back(Vert(c.p, 0, 0, 0, c.n, 0, c.t, -1));
    FXMesh m;
    Corners(m, vs);
    FXNumPool pool;
    FXArray slots[3];
    FXArray* redir[3] = {&slots[0], &slots[1], &slots[2]};
    ASSERT_TRUE(m.ToVMap(&map, &pool, nullptr, 0, redir));
    EXPECT_EQ(map.posCount, n) << "nothing new is stored";
    const Bytes want = {0x15, 5,    5,    5,                       // slot 0
                        0x18, 0x2c, 0x01, 5,                       // slot 1
                        0x23, 0x00, 0x00, 0x01, 0x00, 0xff, 0xff,  // slot 2
                        0x04, 0,                                   // slot 3
                        0x19, 0xff, 0x00, 0x01, 0x00};             // slot 4
    EXPECT_EQ(PoolBytes(pool), want);
    for (size_t i = 0; i < corners.size(); i++) {
        EXPECT_EQ(slots[0].GetInt(i), corners[i].p);
        EXPECT_EQ(slots[1].GetInt(i), corners[i].n);
        EXPECT_EQ(slots[2].GetInt(i), corners[i].t);
    }

    FXMesh back;
    ASSERT_TRUE(Rebuild(back, map, pool, 5, 5));
    ASSERT_EQ(back.vertexCount, 5);
    for (int i = 0; i < 5; i++) ExpectSameCorner(back.vertices[back.indices[i]], vs[i], i);
}

TEST(IndexStream, SharingOfValuesAndVertices)
{
    FXVectorMap map;
    FXNumPool pool;
    FXMesh m;
    // Slots 0 and 3 are identical vertices; slot 4 has slot 1's position with another normal.
    Corners(m, {Vert(0, 0, 0, 0, 0, 1, 0, 0), Vert(1, 0, 0, 0, 0, 1, 1, 0), Vert(0, 1, 0, 0, 0, 1, 0, 1),
                Vert(0, 0, 0, 0, 0, 1, 0, 0), Vert(1, 0, 0, 0, 1, 0, 1, 0), Vert(0, 1, 0, 0, 0, 1, 0, 1)});
    ASSERT_TRUE(m.ToVMap(&map, &pool, nullptr, 0, nullptr));
    EXPECT_EQ(map.posCount, 3);
    EXPECT_EQ(map.normCount, 2);
    EXPECT_EQ(map.texCount, 3);
    FXMesh back;
    ASSERT_TRUE(Rebuild(back, map, pool, m.vertexCount, m.indexCount));
    EXPECT_EQ(back.vertexCount, 4);
    EXPECT_EQ(std::vector<int>(back.indices, back.indices + 6), (std::vector<int>{0, 1, 2, 0, 3, 2}));
    EXPECT_EQ(back.vertices[3].norm[1], 1.0f);
    EXPECT_EQ(back.vertices[1].pos[0], back.vertices[3].pos[0]);
}

// A callback that answers the same for every pair.
class Always : public PMeshSaveClb {
public:
    explicit Always(bool v) : answer(v) {}
    bool TestRedirect(int, int, int, int) override { return answer; }
    bool answer;
};

TEST(VectorMap, MinusZeroAndCallbacks)
{
    FXVectorMap map;
    tagFXVertex zero = Vert(0, 0, 0, 0, 0, 1, 0, 0);
    tagFXVertex minus = Vert(-0.0f, 0, -0.0f, 0, 0, 1, -0.0f, 0);
    EXPECT_EQ(map.PushVecPos(&zero, nullptr, 0, 0), 0);
    EXPECT_EQ(map.PushVecPos(&minus, nullptr, 0, 1), 0);
    EXPECT_EQ(map.PushVecTex(&zero, nullptr, 0, 0), 0);
    EXPECT_EQ(map.PushVecTex(&minus, nullptr, 0, 1), 0);
    EXPECT_FALSE(std::signbit(map.positions.items[0])) << "the stored value stays";

    Always no(false), yes(true);
    EXPECT_EQ(map.PushVecPos(&zero, &no, 0, 2), 1);
    EXPECT_EQ(map.PushVecPos(&zero, &no, 0, 3), 2);
    EXPECT_EQ(map.PushVecPos(&zero, &yes, 0, 4), 0);
    EXPECT_EQ(map.posCount, 3);
    EXPECT_EQ(map.posMesh.count, 3);
    EXPECT_EQ(map.posVertex.GetInt(2), 3);

    // A NaN is stored but matches nothing, itself included.
    tagFXVertex nan = Vert(NAN, 0, 0, 0, 0, 1, 0, 0);
    int a = map.PushVecPos(&nan, nullptr, 0, 5);
    int b = map.PushVecPos(&nan, nullptr, 0, 6);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(map.FindVecPos(0, 7, &nan, nullptr), -1);

    // The whole mesh with a refusing callback gets a slot of each kind per vertex.
    FXVectorMap fresh;
    FXNumPool pool;
    FXMesh m;
    Corners(m, {zero, zero, zero});
    ASSERT_TRUE(m.ToVMap(&fresh, &pool, &no, 0, nullptr));
    EXPECT_EQ(fresh.posCount, 3);
    EXPECT_EQ(fresh.normCount, 3);
    EXPECT_EQ(fresh.texCount, 3);
}

TEST(VectorMap, GetSetAndBounds)
{
    FXVectorMap map;
    tagFXVertex v = Vert(1, 2, 3, 4, 5, 6, 7, 8);
    map.PushVecPos(&v, nullptr, 0, 0);
    map.PushVecNorm(&v, nullptr, 0, 0);
    map.PushVecTex(&v, nullptr, 0, 0);
    float out[3] = {-1, -1, -1};
    EXPECT_TRUE(map.GetVecNorm(0, out));
    EXPECT_EQ(out[2], 6.0f);
    EXPECT_FALSE(map.GetVecPos(1, out));
    EXPECT_FALSE(map.GetVecTex(-1, out));
    tagFXVertex w = Vert(9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_TRUE(map.SetVecTex(&w, 0));
    EXPECT_FALSE(map.SetVecPos(&w, 1));
    EXPECT_TRUE(map.GetVecTex(0, out));
    EXPECT_EQ(out[0], 9.0f);
    // The search follows overwritten values.
    EXPECT_EQ(map.FindVecTex(0, 0, &v, nullptr), -1);
    EXPECT_EQ(map.FindVecTex(0, 0, &w, nullptr), 0);
}

TEST(VectorMap, RecordCountsAndRoundTrip)
{
    Bytes rec;
    PutInt(rec, 9);
    for (int i = 0; i < 9; i++) PutFloat(rec, i + 0.5f);
    PutInt(rec, 6);
    for (int i = 0; i < 6; i++) PutFloat(rec, -i);
    PutInt(rec, 4);
    for (int i = 0; i < 4; i++) PutFloat(rec, i * 0.25f);
    std::string path = fxtest::ScratchPath("map.bin");
    fxtest::WriteFile(path, rec);

    FXVectorMap a, b;
    FILE* f = fopen(path.c_str(), "rb");
    EXPECT_TRUE(a.Load(f));
    fclose(f);
    FXPackageData cur;
    cur.InitData(rec.data(), static_cast<int>(rec.size()));
    EXPECT_TRUE(b.LoadC(nullptr, &cur));
    EXPECT_EQ(cur.remaining, 0);
    for (FXVectorMap* m : {&a, &b}) {
        EXPECT_EQ(m->posCount, 3);
        EXPECT_EQ(m->normCount, 2);
        EXPECT_EQ(m->texCount, 2);
        EXPECT_EQ(m->posFirstUse.count, 3);
        EXPECT_EQ(m->posFirstUse.GetInt(2), -1);
        float out[3];
        EXPECT_TRUE(m->GetVecPos(2, out));
        EXPECT_EQ(out[2], 8.5f);
        // A loaded value is found (its owner is unknown: the callback hears -1, -1).
        tagFXVertex v = Vert(3.5f, 4.5f, 5.5f, 0, 0, 0, 0.5f, 0.75f);
        EXPECT_EQ(m->FindVecPos(0, 0, &v, nullptr), 1);
        EXPECT_EQ(m->FindVecTex(0, 0, &v, nullptr), 1);
    }
    f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(a.Save(f));
    fclose(f);
    EXPECT_EQ(fxtest::ReadFile(path), rec);

    // Tables that don't fit: the map stays empty.
    const std::vector<std::pair<size_t, int>> bad = {
        {0, -3}, {0, 10}, {40, 0x40000000}, {68, 5}, {0, 0x7fffffff}};
    for (const auto& c : bad) {
        Bytes r = rec;
        memcpy(r.data() + c.first, &c.second, 4);
        FXPackageData c2;
        c2.InitData(r.data(), static_cast<int>(r.size()));
        FXVectorMap m;
        TraceLog log;
        EXPECT_FALSE(m.LoadC(nullptr, &c2)) << c.first << " " << c.second;
        EXPECT_EQ(m.posCount + m.normCount + m.texCount, 0);
        EXPECT_EQ(m.positions.count, 0);
        fxtest::WriteFile(path, r);
        f = fopen(path.c_str(), "rb");
        EXPECT_FALSE(m.Load(f));
        fclose(f);
        EXPECT_EQ(m.positions.count + m.normals.count + m.texCoords.count, 0);
        EXPECT_NE(log.Text().find("FXVectorMap::Load"), std::string::npos);
    }
}

TEST(VectorMap, MangleRoundTrip)
{
    FXVectorMap map;
    std::vector<float> before;
    for (int j = 0; j < 50; j++) {
        tagFXVertex v = Vert(j * 0.37f, -j * 1.5f, std::sin(j), 0, 0, 1, j * 0.01f, 1.0f / (j + 1));
        map.PushVecPos(&v, nullptr, 0, j);
        map.PushVecTex(&v, nullptr, 0, j);
    }
    before.assign(map.positions.items, map.positions.items + map.positions.count);
    std::vector<float> tex(map.texCoords.items, map.texCoords.items + map.texCoords.count);
    map.ManglePos(true);
    map.MangleTex(true);
    EXPECT_NE(map.positions.items[0], before[0]);
    map.ManglePos(false);
    map.MangleTex(false);
    // Each value is rebuilt as a sum along the rest of the table, so the rounding of every
    // stored difference adds up: a few ulps of the table's largest values (about 75 here).
    for (size_t i = 0; i < before.size(); i++) EXPECT_NEAR(map.positions.items[i], before[i], 5e-4) << i;
    for (size_t i = 0; i < tex.size(); i++) EXPECT_NEAR(map.texCoords.items[i], tex[i], 1e-5) << i;
    // A table of one value is left as it is.
    FXVectorMap one;
    tagFXVertex v = Vert(1, 2, 3, 4, 5, 6, 0, 0);
    one.PushVecNorm(&v, nullptr, 0, 0);
    one.MangleNorm(true);
    EXPECT_EQ(std::vector<float>(one.normals.items, one.normals.items + 3), (std::vector<float>{-1, -1, 6}));
    one.MangleNorm(false);
    EXPECT_EQ(std::vector<float>(one.normals.items, one.normals.items + 3), (std::vector<float>{4, 5, 6}));
}

TEST(VectorMap, TripleIndex)
{
    Bytes rec;
    PutInt(rec, 6);
    for (int i = 0; i < 6; i++) PutFloat(rec, i);
    PutInt(rec, 9);
    for (int i = 0; i < 9; i++) PutFloat(rec, i);
    PutInt(rec, 4);
    for (int i = 0; i < 4; i++) PutFloat(rec, i);
    FXPackageData cur;
    cur.InitData(rec.data(), static_cast<int>(rec.size()));
    FXVectorMap map;
    ASSERT_TRUE(map.LoadC(nullptr, &cur));
    map.PushUsed(0, 0, 0, 0);
    map.PushUsed(0, 1, 0, 1);
    map.PushUsed(1, 1, 1, 2);
    EXPECT_EQ(map.GetUsed(0, 0, 0), 0);
    EXPECT_EQ(map.GetUsed(0, 1, 0), 1);
    EXPECT_EQ(map.GetUsed(1, 1, 1), 2);
    EXPECT_EQ(map.GetUsed(0, 2, 0), -1);
    EXPECT_EQ(map.GetUsed(1, 1, 0), -1);
    EXPECT_EQ(map.GetUsed(9, 0, 0), -1);
    EXPECT_EQ(map.GetUsed1(1, 1, 0), 1);
    EXPECT_EQ(map.GetUsed1(1, 0, 0), -1);
    EXPECT_EQ(map.posFirstUse.GetInt(0), 0);
    ASSERT_NE(map.posUses.items[0], nullptr);
    FXArray* list = static_cast<FXArray*>(map.posUses.items[0]);
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->GetInt(1), 1);
    EXPECT_EQ(map.posUses.items[1], nullptr);
    ASSERT_NE(map.normUses.items[1], nullptr);
    EXPECT_EQ(static_cast<FXArray*>(map.normUses.items[1])->count, 2);

    map.ClearUsed();
    for (int i = 0; i < map.posFirstUse.count; i++) EXPECT_EQ(map.posFirstUse.GetInt(i), -1);
    for (int i = 0; i < map.posUses.count; i++) EXPECT_EQ(map.posUses.items[i], nullptr);
    for (int i = 0; i < map.normUses.count; i++) EXPECT_EQ(map.normUses.items[i], nullptr);
    EXPECT_EQ(map.GetUsed(0, 0, 0), -1);
    map.PushUsed(0, 0, 0, 5);
    EXPECT_EQ(map.GetUsed(0, 0, 0), 5);
}

TEST(IndexStream, ApplyRedirWritesCurrentValues)
{
    FXVectorMap map;
    FXNumPool pool;
    FXMesh m;
    Corners(m, {Vert(0, 0, 0, 0, 0, 1, 0, 0), Vert(1, 0, 0, 0, 0, 1, 1, 0), Vert(0, 1, 0, 0, 0, 1, 0, 1)});
    FXArray slots[3];
    FXArray* redir[3] = {&slots[0], &slots[1], &slots[2]};
    Always no(false);
    ASSERT_TRUE(m.ToVMap(&map, &pool, &no, 0, redir));
    for (int i = 0; i < 3; i++) {
        m.vertices[i].pos[2] = 10.0f + i;
        m.vertices[i].norm[0] = 1.0f;
        m.vertices[i].uv[1] = 0.5f;
    }
    ASSERT_TRUE(m.ApplyRedir(&map, redir));
    FXMesh back;
    ASSERT_TRUE(Rebuild(back, map, pool, 3, 3));
    for (int i = 0; i < 3; i++) ExpectSameCorner(back.vertices[back.indices[i]], m.vertices[i], i);

    // A redirection shorter than the index list, or naming slots the map lacks, writes nothing.
    float before[3];
    map.GetVecPos(0, before);
    m.vertices[0].pos[0] = 77.0f;
    slots[0].SetInt(2, 50);
    EXPECT_FALSE(m.ApplyRedir(&map, redir));
    slots[0].SetInt(2, 2);
    slots[1].count = 2;
    EXPECT_FALSE(m.ApplyRedir(&map, redir));
    float after[3];
    map.GetVecPos(0, after);
    EXPECT_EQ(after[0], before[0]);
}

// ---- the hashed search keeps the plain scan's results ------------------------------------

// Refuses some equal values: redirection only within one mesh and between vertex numbers of
// the same parity, so equal values are stored several times and later ones must find the
// right earlier copy.
class Picky : public PMeshSaveClb {
public:
    int calls = 0;
    bool TestRedirect(int meshA, int vertexA, int meshB, int vertexB) override
    {
        calls++;
        return meshA == meshB && (vertexA - vertexB) % 2 == 0;
    }
};

// Meshes of a few thousand vertices drawn from small value sets (many equal values, 0 and
// -0, a NaN now and then), with index lists that reuse and skip vertices.
void BuildMeshes(std::vector<FXMesh*>& out, unsigned seed)
{
    unsigned x = seed;
    auto next = [&]() {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    const float vals[] = {0.0f, -0.0f, 1.0f, 0.5f, -1.0f, 2.0f, 0.25f};
    for (int mi = 0; mi < 3; mi++) {
        FXMesh* m = new FXMesh();
        const int nv = 1500 + mi * 700, ni = nv * 2;
        EXPECT_TRUE(m->Realloc(nv, ni));
        for (int i = 0; i < nv; i++) {
            float f[8];
            for (float& c : f) c = vals[next() % 7];
            if (next() % 97 == 0) f[next() % 8] = NAN;
            m->vertices[i] = Vert(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
        }
        for (int i = 0; i < ni; i++)
            m->indices[i] = next() % 5 == 0 ? static_cast<int>(next() % nv) : (i / 2) % nv;
        out.push_back(m);
    }
}

struct Packed {
    Bytes pools;
    std::vector<float> tables[3];
    std::vector<int> redir;
    int calls = 0;
};

Packed PackAll(bool linear, bool callback, unsigned seed)
{
    std::vector<FXMesh*> meshes;
    BuildMeshes(meshes, seed);
    FXVectorMap map;
    map.scanLinear = linear;
    Picky picky;
    Packed out;
    for (size_t i = 0; i < meshes.size(); i++) {
        FXNumPool pool(800000);
        FXArray slots[3];
        FXArray* redir[3] = {&slots[0], &slots[1], &slots[2]};
        EXPECT_TRUE(meshes[i]->ToVMap(&map, &pool, callback ? &picky : nullptr, static_cast<int>(i), redir));
        Bytes b = PoolBytes(pool);
        out.pools.insert(out.pools.end(), b.begin(), b.end());
        for (auto& s : slots)
            for (int k = 0; k < s.count; k++) out.redir.push_back(s.GetInt(k));
        delete meshes[i];
    }
    out.tables[0].assign(map.positions.items, map.positions.items + map.positions.count);
    out.tables[1].assign(map.normals.items, map.normals.items + map.normals.count);
    out.tables[2].assign(map.texCoords.items, map.texCoords.items + map.texCoords.count);
    out.calls = picky.calls;
    return out;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * 4) == 0);
}

TEST(VectorMapSearch, HashedOutputIsByteIdenticalToThePlainScan)
{
    for (bool callback : {false, true}) {
        for (unsigned seed : {1u, 77u}) {
            Packed scan = PackAll(true, callback, seed);
            Packed hashed = PackAll(false, callback, seed);
            EXPECT_GT(scan.pools.size(), 9000u);
            EXPECT_EQ(hashed.pools, scan.pools) << "callback " << callback << " seed " << seed;
            EXPECT_EQ(hashed.redir, scan.redir);
            for (int k = 0; k < 3; k++) EXPECT_TRUE(SameBits(hashed.tables[k], scan.tables[k])) << k;
            if (callback) {
                // Refused equal values really occurred: more positions than distinct values.
                EXPECT_GT(scan.tables[0].size() / 3, 7u * 7 * 7);
                EXPECT_LE(hashed.calls, scan.calls);
            }
        }
    }
}

// The packing written out as plainly as it can be: DiscardVertices, then for every index slot
// a scan of each table from value 0 for the first equal value the callback accepts, and the
// flag byte and numbers by the width table.
struct Reference {
    std::vector<float> tables[3];
    std::vector<int> meshOf[3], vertexOf[3];
    Bytes stream;

    int Number(int kind, const float* v, int dims, PMeshSaveClb* clb, int mesh, int vertex)
    {
        std::vector<float>& t = tables[kind];
        for (size_t i = 0; i * dims < t.size(); i++) {
            bool equal = true;
            for (int d = 0; d < dims; d++) equal = equal && t[i * dims + d] == v[d];
            if (equal && (!clb || clb->TestRedirect(mesh, vertex, meshOf[kind][i], vertexOf[kind][i])))
                return static_cast<int>(i);
        }
        t.insert(t.end(), v, v + dims);
        meshOf[kind].push_back(mesh);
        vertexOf[kind].push_back(vertex);
        return static_cast<int>(t.size() / dims - 1);
    }
    void Pack(FXMesh& m, PMeshSaveClb* clb, int mesh)
    {
        m.DiscardVertices();
        int prev[3] = {-1, -1, -1};
        for (int i = 0; i < m.indexCount; i++) {
            int k = m.indices[i];
            const tagFXVertex& v = m.vertices[k];
            int num[3] = {Number(0, v.pos, 3, clb, mesh, k), Number(1, v.norm, 3, clb, mesh, k),
                          Number(2, v.uv, 2, clb, mesh, k)};
            unsigned char flag = 0;
            Bytes tail;
            for (int j = 0; j < 3; j++) {
                int code = num[j] == prev[j] + 1 ? 0 : num[j] <= 255 ? 1 : num[j] <= 65535 ? 2 : 3;
                flag |= code << (2 * j);
                for (int b = 0; b < (code == 3 ? 4 : code); b++) tail.push_back((num[j] >> (8 * b)) & 0xff);
                prev[j] = num[j];
            }
            stream.push_back(flag);
            stream.insert(stream.end(), tail.begin(), tail.end());
        }
    }
};

TEST(VectorMapSearch, PackingMatchesThePlainPacking)
{
    for (bool callback : {false, true}) {
        std::vector<FXMesh*> meshes, copies;
        BuildMeshes(meshes, 5);
        BuildMeshes(copies, 5);
        FXVectorMap map;
        Picky picky;
        Reference ref;
        Bytes got;
        for (size_t i = 0; i < meshes.size(); i++) {
            // Without NaNs: the plain packing gives a vertex the same numbers in every slot.
            for (FXMesh* m : {meshes[i], copies[i]})
                for (int k = 0; k < m->vertexCount; k++) {
                    float* f = m->vertices[k].pos;
                    for (int c = 0; c < 8; c++)
                        if (f[c] != f[c]) f[c] = 3.0f;
                }
            FXNumPool pool;
            ASSERT_TRUE(
                meshes[i]->ToVMap(&map, &pool, callback ? &picky : nullptr, static_cast<int>(i), nullptr));
            got.insert(got.end(), pool.data, pool.data + pool.size);
            ref.Pack(*copies[i], callback ? &picky : nullptr, static_cast<int>(i));
            delete meshes[i];
            delete copies[i];
        }
        EXPECT_EQ(got, ref.stream) << "callback " << callback;
        EXPECT_TRUE(
            SameBits(std::vector<float>(map.positions.items, map.positions.items + map.positions.count),
                     ref.tables[0]));
        EXPECT_TRUE(SameBits(std::vector<float>(map.normals.items, map.normals.items + map.normals.count),
                             ref.tables[1]));
        EXPECT_TRUE(
            SameBits(std::vector<float>(map.texCoords.items, map.texCoords.items + map.texCoords.count),
                     ref.tables[2]));
    }
}

// A vertex whose value equals nothing (a NaN), or that a callback will not let share with
// itself, keeps one triple for all its slots, so it rebuilds as one vertex.
TEST(IndexStream, OneTriplePerVertex)
{
    Always no(false);
    for (PMeshSaveClb* clb : {static_cast<PMeshSaveClb*>(nullptr), static_cast<PMeshSaveClb*>(&no)}) {
        FXMesh m;
        ASSERT_TRUE(m.Realloc(3, 9));
        m.vertices[0] = Vert(NAN, 0, 0, 0, 0, 1, 0, 0);
        m.vertices[1] = Vert(1, 0, 0, 0, NAN, 1, 1, 0);
        m.vertices[2] = Vert(0, 1, 0, 0, 0, 1, NAN, NAN);
        const int idx[9] = {0, 1, 2, 2, 1, 0, 1, 0, 2};
        memcpy(m.indices, idx, sizeof idx);
        FXVectorMap map;
        FXNumPool pool;
        ASSERT_TRUE(m.ToVMap(&map, &pool, clb, 0, nullptr));
        EXPECT_EQ(map.posCount, 3);
        FXMesh back;
        ASSERT_TRUE(Rebuild(back, map, pool, 3, 9));
        EXPECT_EQ(back.vertexCount, 3);
        EXPECT_EQ(std::vector<int>(back.indices, back.indices + 9), std::vector<int>(idx, idx + 9));
        EXPECT_TRUE(std::isnan(back.vertices[0].pos[0]));
    }
}

// ---- streams that do not fit -------------------------------------------------------------

struct Broken {
    const char* name;
    std::function<void(Bytes& stream, int& v, int& i)> edit;
    const char* says;
};

TEST(IndexStream, CorruptStreamsAreRejected)
{
    // A valid packing of three distinct corners on a map of three values of each kind.
    FXVectorMap map;
    FXNumPool pool;
    FXMesh m;
    Corners(m, {Vert(0, 0, 0, 0, 0, 1, 0, 0), Vert(1, 0, 0, 0, 1, 0, 1, 0), Vert(0, 1, 0, 1, 0, 0, 0, 1)});
    ASSERT_TRUE(m.ToVMap(&map, &pool, nullptr, 0, nullptr));
    const Bytes good = PoolBytes(pool);
    ASSERT_EQ(good, (Bytes{0, 0, 0}));

    const std::vector<Broken> cases = {
        {"ends early", [](Bytes& s, int&, int&) { s.resize(2); }, "ends at slot 2 of 3"},
        {"empty stream", [](Bytes& s, int&, int&) { s.clear(); }, "ends at slot 0 of 3"},
        {"number cut",
         [](Bytes& s, int&, int&) {
             s = {0, 0, 0x02, 0x01};
         },
         "ends at slot 2"},
        {"position beyond the map",
         [](Bytes& s, int&, int&) {
             s = {0, 0, 0x01, 3};
         },
         "position number 3"},
        {"normal beyond the map",
         [](Bytes& s, int&, int&) {
             s = {0, 0, 0x08, 0x10, 0x27};
         },
         "normal number 10000"},
        {"run beyond the map",
         [](Bytes& s, int&, int& i) {
             s = {0, 0, 0, 0};
             i = 4;
         },
         "position number 3"},
        {"negative number", [](Bytes& s, int&, int&) { s = {0x30, 0xff, 0xff, 0xff, 0xff, 0, 0}; },
         "texture-coordinate number -1"},
        {"more vertices than announced", [](Bytes&, int& v, int&) { v = 2; },
         "more vertices than the 2 announced"},
        {"indices without vertices", [](Bytes&, int& v, int&) { v = 0; }, "3 indices without vertices"},
    };
    for (const Broken& c : cases) {
        Bytes s = good;
        int v = 3, i = 3;
        c.edit(s, v, i);
        FXNumPool p;
        for (unsigned char b : s) p.PushByte(b);
        FXMesh back;
        back.materialName.Set("broken");
        ASSERT_TRUE(back.Realloc(v, i));
        TraceLog log;
        EXPECT_FALSE(back.FromVMap(&map, &p)) << c.name;
        EXPECT_EQ(back.vertexCount, 0) << c.name;
        EXPECT_EQ(back.indexCount, 0) << c.name;
        EXPECT_EQ(back.vertices, nullptr) << c.name;
        std::string text = log.Text();
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find("broken"), std::string::npos) << c.name;
    }
}

// Vertices sharing one position through many normals rebuild by triple (not by walking
// every earlier user of the position), and ClearUsed between meshes costs what was pushed.
TEST(IndexStream, MuchSharedPositionRebuilds)
{
    FXVectorMap map;
    const int n = 20000;
    std::vector<tagFXVertex> vs;
    for (int i = 0; i < n; i++) vs.push_back(Vert(1, 1, 1, 0, 0, i, 0.5f, 0.5f));
    for (int i = 0; i < n; i++) vs.push_back(vs[n - 1 - i]);
    FXMesh m;
    Corners(m, vs);
    // The writers' growth step: grown a byte at a time, the 40,000 slots' stream was copied anew
    // at each byte under the sanitizers (their realloc always moves), 11 s of this test.
    FXNumPool pool(FX_NUMPOOL_SAVE_STEP);
    ASSERT_TRUE(m.ToVMap(&map, &pool, nullptr, 0, nullptr));
    EXPECT_EQ(map.posCount, 1);
    EXPECT_EQ(map.normCount, n);
    FXMesh back;
    ASSERT_TRUE(Rebuild(back, map, pool, 2 * n, 2 * n));
    EXPECT_EQ(back.vertexCount, n);
    for (int i = 0; i < 2 * n; i++) ASSERT_EQ(back.vertices[back.indices[i]].norm[2], vs[i].norm[2]) << i;
}

}  // namespace
