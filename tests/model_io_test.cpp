// Model files and package entries: "zm03" and "zm02" round trips per index slot, through a
// file and through a package built with FXPackage::Save, unknown formats, and broken records
// (counts, tables, headers and index streams that don't fit) rejected with an empty model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "geom/data.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "package/package.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;
using fxtest::PutFloat;
using fxtest::PutInt;
using fxtest::PutStr;
using fxtest::TraceLog;

// A w x h grid of vertices on a wavy surface, two triangles per cell. Extra vertices at the end
// are unreferenced; `dupes` cells use copies of their corner vertices (identical values).
FXMesh* Grid(int w, int h, float seed, int unused, int dupes, const char* name)
{
    FXMesh* m = new FXMesh();
    const int base = w * h;
    const int cells = (w - 1) * (h - 1);
    EXPECT_TRUE(m->Realloc(base + unused + 4 * dupes, cells * 6));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            tagFXVertex& v = m->vertices[y * w + x];
            memset(&v, 0, sizeof v);
            v.pos[0] = x * 0.1f + seed;
            v.pos[1] = y * 0.1f;
            v.pos[2] = std::sin(x * 0.3f + seed) * std::cos(y * 0.2f);
            v.norm[0] = std::cos(x * 0.3f);
            v.norm[1] = std::sin(y * 0.2f);
            v.norm[2] = 1.0f;
            v.uv[0] = x / float(w - 1);
            v.uv[1] = y / float(h - 1);
            v.col[0] = 0.5f;
        }
    for (int i = 0; i < unused; i++) {
        tagFXVertex& v = m->vertices[base + i];
        memset(&v, 0, sizeof v);
        v.pos[0] = 1000.0f + i;
    }
    int k = 0;
    for (int y = 0; y + 1 < h; y++)
        for (int x = 0; x + 1 < w; x++) {
            int a = y * w + x, b = a + 1, c = a + w, d = c + 1;
            int cell = y * (w - 1) + x;
            if (cell < dupes) {
                int at = base + unused + 4 * cell;
                m->vertices[at] = m->vertices[a];
                m->vertices[at + 1] = m->vertices[b];
                m->vertices[at + 2] = m->vertices[c];
                m->vertices[at + 3] = m->vertices[d];
                a = at, b = at + 1, c = at + 2, d = at + 3;
            }
            const int tri[6] = {a, b, d, a, d, c};
            for (int t : tri) m->indices[k++] = t;
        }
    m->materialName.Set(name);
    m->renderPass = static_cast<int>(name[0]) % 3;
    m->colourMode = 1;
    m->savedScaleU = 0.5f;
    m->savedScaleV = 0.25f;
    return m;
}

// The corners of a mesh, slot by slot: position, normal, texture coordinate.
typedef std::vector<std::vector<float>> Slots;
Slots SlotsOf(const FXMesh* m)
{
    Slots s;
    for (int i = 0; i < m->indexCount; i++) {
        const tagFXVertex& v = m->vertices[m->indices[i]];
        s.push_back({v.pos[0], v.pos[1], v.pos[2], v.norm[0], v.norm[1], v.norm[2], v.uv[0], v.uv[1]});
    }
    return s;
}

// Three working meshes of a few thousand vertices, the second disabled.
void MakeModel(FXModel& model)
{
    model.name.Set("test model");
    model.matlibName.Set("lib.mtl");
    model.meshes.Push(Grid(40, 30, 0.0f, 7, 20, "alpha"));
    model.meshes.Push(Grid(10, 10, 5.0f, 0, 0, "disabled"));
    model.meshes.Push(Grid(60, 50, 2.0f, 0, 0, "gamma"));
    static_cast<FXMesh*>(model.meshes.items[1])->disabled = true;
}

void ExpectSameModel(FXModel& back, const std::vector<Slots>& want, const std::vector<FXMesh*>& from)
{
    ASSERT_EQ(back.srcMeshes.count, static_cast<int>(want.size()));
    EXPECT_STREQ(back.name.str, "test model");
    for (size_t i = 0; i < want.size(); i++) {
        FXMesh* m = static_cast<FXMesh*>(back.srcMeshes.items[i]);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->materialName.str, from[i]->materialName.str);
        EXPECT_EQ(m->renderPass, from[i]->renderPass);
        EXPECT_EQ(m->colourMode, from[i]->colourMode);
        EXPECT_TRUE(m->IndicesValid());
        EXPECT_TRUE(SlotsOf(m) == want[i]) << "mesh " << i;
    }
}

TEST(ModelFile, Zm03RoundTripPerIndexSlot)
{
    FXModel model;
    MakeModel(model);
    std::vector<Slots> want;
    std::vector<FXMesh*> saved = {model.EnumMeshes(0), model.EnumMeshes(2)};
    for (FXMesh* m : saved) want.push_back(SlotsOf(m));
    const std::string path = fxtest::ScratchPath("grid.zm");
    ASSERT_TRUE(model.Save(path.c_str()));
    // Saving compacted the working meshes: the unreferenced vertices are gone.
    EXPECT_EQ(model.EnumMeshes(0)->vertexCount, 40 * 30 - 20 + 80);  // 20 corners only the copies use
    EXPECT_EQ(model.EnumMeshes(1)->vertexCount, 100) << "a disabled mesh is not packed";

    FXModel back;
    ASSERT_TRUE(back.Load(path.c_str()));
    ExpectSameModel(back, want, saved);
    EXPECT_STREQ(back.matlibName.str, "lib.mtl");
    // Identical vertices come back merged: one vertex per distinct triple.
    EXPECT_EQ(static_cast<FXMesh*>(back.srcMeshes.items[0])->vertexCount, 40 * 30);
    EXPECT_EQ(static_cast<FXMesh*>(back.srcMeshes.items[1])->vertexCount, 60 * 50);
    EXPECT_EQ(back.meshes.count, 0);
    back.UpdateMeshes();
    EXPECT_EQ(back.GetTotalVertices(), 40 * 30 + 60 * 50);

    // The header of the file: magic, names, M = 2, then the map with values shared across
    // meshes (the position tables hold each distinct value once).
    Bytes file = fxtest::ReadFile(path);
    Bytes head;
    PutStr(head, "zm03");
    PutStr(head, "test model");
    PutStr(head, "lib.mtl");
    PutInt(head, 2);
    ASSERT_GT(file.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
    int p = 0;
    memcpy(&p, file.data() + head.size(), 4);
    EXPECT_EQ(p, 3 * (40 * 30 + 60 * 50));

    // The loaded model saves and loads again to the same corners.
    const std::string again = fxtest::ScratchPath("again.zm");
    ASSERT_TRUE(back.Save(again.c_str()));
    FXModel third;
    ASSERT_TRUE(third.Load(again.c_str()));
    ExpectSameModel(third, want, saved);
}

TEST(ModelFile, Zm02RoundTripAndUnknownMagic)
{
    FXModel model;
    MakeModel(model);
    std::vector<FXMesh*> saved = {model.EnumMeshes(0), model.EnumMeshes(2)};
    std::vector<Slots> want;
    for (FXMesh* m : saved) want.push_back(SlotsOf(m));
    const std::string path = fxtest::ScratchPath("grid2.zm");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(model.Save_v02(f));
    fclose(f);
    FXModel back;
    ASSERT_TRUE(back.Load(path.c_str()));
    ExpectSameModel(back, want, saved);
    // The full records keep every vertex as it was, unreferenced ones included.
    EXPECT_EQ(static_cast<FXMesh*>(back.srcMeshes.items[0])->vertexCount, 40 * 30 + 7 + 80);
    EXPECT_EQ(static_cast<FXMesh*>(back.srcMeshes.items[0])->vertices[0].col[0], 0.5f);

    Bytes other;
    PutStr(other, "zm04");
    PutStr(other, "name");
    PutInt(other, 1);
    fxtest::WriteFile(path, other);
    {
        // Another format is no failure of the call, but the empty model is an error line.
        TraceLog log;
        EXPECT_TRUE(back.Load(path.c_str()));
        EXPECT_EQ(back.srcMeshes.count, 0);
        EXPECT_TRUE(back.name.IsEmpty());
        EXPECT_EQ(TraceLog::Count(log.Text(), "#ERROR: "), 1) << log.Text();
        EXPECT_NE(log.Text().find("unknown format \"zm04\", model left empty"), std::string::npos);
    }

    TraceLog log;
    EXPECT_FALSE(back.Load(fxtest::ScratchPath("missing.zm").c_str()));
    EXPECT_NE(log.Text().find("cannot open"), std::string::npos);
}

// Builds a package of the given files (entry numbers 10, 11, ...), saves it and loads it back.
void Package(FXPackage& out, const std::vector<std::string>& files, int flags)
{
    FXPackage build;
    build.baseId = 10;
    for (const std::string& f : files) build.AddDataFile(build.BuildId(f.c_str()), f.c_str());
    const std::string path = fxtest::ScratchPath("models.dat");
    ASSERT_TRUE(build.Save(path.c_str(), flags));
    ASSERT_TRUE(out.Load(path.c_str()));
}

TEST(ModelPackage, EntriesLoadLikeFiles)
{
    FXModel model;
    MakeModel(model);
    std::vector<FXMesh*> saved = {model.EnumMeshes(0), model.EnumMeshes(2)};
    std::vector<Slots> want;
    for (FXMesh* m : saved) want.push_back(SlotsOf(m));
    const std::string v3 = fxtest::ScratchPath("m3.zm"), v2 = fxtest::ScratchPath("m2.zm");
    const std::string v4 = fxtest::ScratchPath("m4.zm");
    ASSERT_TRUE(model.Save(v3.c_str()));
    FILE* f = fopen(v2.c_str(), "wb");
    ASSERT_TRUE(model.Save_v02(f));
    fclose(f);
    Bytes other;
    PutStr(other, "zm04");
    fxtest::WriteFile(v4, other);

    for (int flags : {0, 1}) {
        FXPackage pkg;
        Package(pkg, {v3, v2, v4}, flags);
        for (int id : {10, 11}) {
            FXModel back;
            ASSERT_TRUE(back.LoadCN(&pkg, id)) << id;
            ExpectSameModel(back, want, saved);
            EXPECT_STREQ(back.matlibName.str, "lib.mtl");
        }
        FXModel byText;
        ASSERT_TRUE(byText.LoadC(&pkg, "10"));
        EXPECT_EQ(byText.srcMeshes.count, 2);
        FXModel unknown;
        EXPECT_TRUE(unknown.LoadCN(&pkg, 12));
        EXPECT_EQ(unknown.srcMeshes.count, 0);
        TraceLog log;
        EXPECT_FALSE(byText.LoadCN(&pkg, 13));
        EXPECT_EQ(byText.srcMeshes.count, 0);
        EXPECT_FALSE(byText.LoadC(&pkg, "x10"));
        EXPECT_NE(log.Text().find("no entry 13"), std::string::npos);
    }
}

// ---- broken records ----------------------------------------------------------------------

// A hand-made "zm03" record: one mesh of three corners on a map of three positions, one
// normal and three texture coordinates; the offsets of its counts are kept for editing.
struct Record {
    Bytes b;
    size_t meshCount, posFloats, normFloats, texFloats, vertices, indices, streamSize, stream;
};

Record SmallRecord()
{
    Record r;
    PutStr(r.b, "zm03");
    PutStr(r.b, "small");
    PutStr(r.b, "");
    r.meshCount = r.b.size();
    PutInt(r.b, 1);
    r.posFloats = r.b.size();
    PutInt(r.b, 9);
    for (int i = 0; i < 9; i++) PutFloat(r.b, i);
    r.normFloats = r.b.size();
    PutInt(r.b, 3);
    for (int i = 0; i < 3; i++) PutFloat(r.b, i == 2);
    r.texFloats = r.b.size();
    PutInt(r.b, 6);
    for (int i = 0; i < 6; i++) PutFloat(r.b, i * 0.1f);
    PutStr(r.b, "tri");
    PutFloat(r.b, 0);
    PutFloat(r.b, 0);
    PutInt(r.b, 0);
    PutInt(r.b, 0);
    r.vertices = r.b.size();
    PutInt(r.b, 3);
    r.indices = r.b.size();
    PutInt(r.b, 3);
    r.streamSize = r.b.size();
    PutInt(r.b, 5);
    r.stream = r.b.size();
    // (0, 0, 0), (1, 0, 1), (2, 0, 2): the normal number is written out after the first slot.
    for (unsigned char c : {0x00, 0x04, 0x00, 0x04, 0x00}) r.b.push_back(c);
    return r;
}

void SetInt(Bytes& b, size_t at, int v)
{
    memcpy(b.data() + at, &v, 4);
}

// Loads bytes as a package entry and as a file; both must agree.
struct Outcome {
    bool entry, file;
    std::string log;
    int meshes;
};

Outcome LoadBoth(const Bytes& bytes)
{
    Outcome o;
    const std::string path = fxtest::ScratchPath("record.zm");
    fxtest::WriteFile(path, bytes);
    FXPackage pkg;
    Package(pkg, {path}, 0);
    TraceLog log;
    FXModel a, b;
    o.entry = a.LoadCN(&pkg, 10);
    o.file = b.Load(path.c_str());
    o.meshes = a.srcMeshes.count + b.srcMeshes.count;
    if (!o.entry) {
        EXPECT_TRUE(a.name.IsEmpty() && a.matlibName.IsEmpty() && a.matlib == nullptr);
    }
    if (!o.file) {
        EXPECT_TRUE(b.name.IsEmpty() && b.srcMeshes.count == 0);
    }
    o.log = log.Text();
    return o;
}

TEST(ModelRecords, SmallRecordLoads)
{
    Record r = SmallRecord();
    Outcome o = LoadBoth(r.b);
    EXPECT_TRUE(o.entry);
    EXPECT_TRUE(o.file);
    EXPECT_EQ(o.meshes, 2);
    EXPECT_EQ(o.log.find("#ERROR"), std::string::npos) << o.log;
}

TEST(ModelRecords, BrokenRecordsAreRejectedAndLeaveTheModelEmpty)
{
    struct Case {
        const char* name;
        std::function<void(Record&)> edit;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"negative mesh count", [](Record& r) { SetInt(r.b, r.meshCount, -1); }, "mesh count -1"},
        {"huge mesh count", [](Record& r) { SetInt(r.b, r.meshCount, 0x7fffffff); }, "mesh count 2147483647"},
        {"mesh count product overflows", [](Record& r) { SetInt(r.b, r.meshCount, 0x08000000); },
         "mesh count 134217728"},
        {"more meshes than there are", [](Record& r) { SetInt(r.b, r.meshCount, 2); }, "mesh 1 of 2"},
        {"negative position table", [](Record& r) { SetInt(r.b, r.posFloats, -9); }, "position table"},
        {"position table beyond the record", [](Record& r) { SetInt(r.b, r.posFloats, 1000); },
         "position table"},
        {"table whose byte count overflows", [](Record& r) { SetInt(r.b, r.normFloats, 0x40000001); },
         "normal table"},
        {"negative vertex count", [](Record& r) { SetInt(r.b, r.vertices, -3); }, "broken header"},
        {"huge index count", [](Record& r) { SetInt(r.b, r.indices, 0x7fffffff); }, "broken header"},
        {"stream longer than the record", [](Record& r) { SetInt(r.b, r.streamSize, 6); },
         "broken index stream"},
        {"negative stream length", [](Record& r) { SetInt(r.b, r.streamSize, -1); }, "broken index stream"},
        {"stream ends early",
         [](Record& r) {
             SetInt(r.b, r.streamSize, 4);
             r.b.pop_back();
         },
         "ends at slot 2 of 3"},
        {"number beyond the map",
         [](Record& r) {
             r.b[r.stream + 3] = 0x05;  // slot 2: position code 1 ...
             r.b[r.stream + 4] = 7;     // ... number 7 on a map of 3 positions
             r.b.push_back(0);
             SetInt(r.b, r.streamSize, 6);
         },
         "position number 7"},
        {"more rebuilt vertices than announced", [](Record& r) { SetInt(r.b, r.vertices, 2); },
         "more vertices than the 2"},
    };
    for (const Case& c : cases) {
        Record r = SmallRecord();
        c.edit(r);
        Outcome o = LoadBoth(r.b);
        EXPECT_FALSE(o.entry) << c.name;
        EXPECT_FALSE(o.file) << c.name;
        EXPECT_EQ(o.meshes, 0) << c.name;
        EXPECT_NE(o.log.find(c.says), std::string::npos) << c.name << ":\n" << o.log;
        EXPECT_NE(o.log.find("rejected"), std::string::npos) << c.name;
    }
}

// Every cut of a valid record (and of a model with two meshes) is rejected: nothing that a
// count promises is missing unnoticed.
TEST(ModelRecords, EveryTruncationIsRejected)
{
    FXModel model;
    model.name.Set("cut");
    model.meshes.Push(Grid(4, 3, 0.0f, 1, 2, "one"));
    model.meshes.Push(Grid(3, 3, 1.0f, 0, 0, "two"));
    const std::string path = fxtest::ScratchPath("cut.zm");
    ASSERT_TRUE(model.Save(path.c_str()));
    const Bytes whole = fxtest::ReadFile(path);
    for (const Bytes& full : {SmallRecord().b, whole}) {
        // Every cut of the small record; of the larger one every third and the last 64.
        const bool small = full.size() < 200;
        for (size_t n = 0; n < full.size(); n += (small || n + 64 >= full.size()) ? 1 : 3) {
            Outcome o = LoadBoth(Bytes(full.begin(), full.begin() + n));
            EXPECT_FALSE(o.entry) << n << " of " << full.size();
            EXPECT_FALSE(o.file) << n << " of " << full.size();
            EXPECT_NE(o.log.find("#ERROR"), std::string::npos) << n;
        }
    }
}

}  // namespace

namespace {

// Records the fuzzer found, kept under tests/data/models: each loads, saves as "zm03" and loads
// back with the same corners.
TEST(ModelRecords, FuzzFindingsRoundTrip)
{
    for (const char* name : {"fuzz_nan_vertex_in_many_slots.zm"}) {
        FXModel model;
        ASSERT_TRUE(model.Load(fxtest::DataPath(std::string("models/") + name).c_str())) << name;
        model.UpdateMeshes();
        std::vector<Slots> want;
        std::vector<FXMesh*> from;
        for (int i = 0; i < model.meshes.count; i++) {
            from.push_back(model.EnumMeshes(i));
            want.push_back(SlotsOf(from.back()));
        }
        const std::string path = fxtest::ScratchPath("again.zm");
        ASSERT_TRUE(model.Save(path.c_str())) << name;
        FXModel back;
        ASSERT_TRUE(back.Load(path.c_str())) << name;
        ASSERT_EQ(back.srcMeshes.count, static_cast<int>(want.size()));
        for (size_t i = 0; i < want.size(); i++) {
            Slots got = SlotsOf(static_cast<FXMesh*>(back.srcMeshes.items[i]));
            ASSERT_EQ(got.size(), want[i].size());
            for (size_t s = 0; s < got.size(); s++)
                for (int c = 0; c < 8; c++) {
                    float a = got[s][c], b = want[i][s][c];
                    EXPECT_TRUE(a == b || (a != a && b != b)) << name << " mesh " << i << " slot " << s;
                }
        }
    }
}

}  // namespace
