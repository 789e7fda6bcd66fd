// The animation file "za03", its older form, package entries, and damaged input.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "anim_testutil.h"
#include "base/trace.h"
#include "geom/anim.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "package/package.h"
#include "render/gl.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;

// Every frame of b gives, slot by slot, the values frame f of a had when it was saved.
void ExpectSameFrames(const std::vector<std::vector<std::vector<float>>>& want, FXAnim& b)
{
    ASSERT_EQ(b.frames.count, (int)want.size());
    for (int f = 0; f < b.frames.count; f++)
        for (int m = 0; m < (int)want[f].size(); m++)
            EXPECT_EQ(fxtest::SlotValues(b.GetFrame(f), m), want[f][m]) << "frame " << f << " mesh " << m;
}

std::vector<std::vector<std::vector<float>>> Snapshot(FXAnim& a)
{
    std::vector<std::vector<std::vector<float>>> r(a.frames.count);
    for (int f = 0; f < a.frames.count; f++)
        for (int m = 0; m < a.GetFrame(f)->meshes.count; m++)
            r[f].push_back(fxtest::SlotValues(a.GetFrame(f), m));
    return r;
}

void ExpectSameHead(FXAnim& a, FXAnim& b)
{
    ASSERT_EQ(b.frameNames.count, a.frameNames.count);
    for (int f = 0; f < a.frameNames.count; f++) {
        EXPECT_STREQ(b.frameNames.items[f], a.frameNames.items[f]);
        EXPECT_EQ(b.frameTimes.GetInt(f), a.frameTimes.GetInt(f));
        if (b.GetFrame(f)) {
            EXPECT_STREQ(b.GetFrame(f)->name.str, a.frameNames.items[f]);
        }
    }
    EXPECT_EQ(b.auxValue, a.auxValue);
    EXPECT_EQ(b.playing, a.playing);
    EXPECT_EQ(b.backward, a.backward);
    EXPECT_EQ(b.loop, a.loop);
    EXPECT_EQ(b.pingPong, a.pingPong);
    EXPECT_EQ(b.timing.resPoints, a.timing.resPoints);
    EXPECT_EQ(b.timing.keyFrames.count, a.timing.keyFrames.count);
}

void Decorate(FXAnim& a)
{
    a.auxValue = 2.5f;
    a.playing = false;
    a.loop = false;
    a.pingPong = true;
    a.timing.resPoints = 12;
    a.timing.keyFrames.PushInt(0);
    a.timing.keyValues.PushInt(7);
    a.timing.keyFrames.PushInt(11);
    a.timing.keyValues.PushInt(900);
}

TEST(AnimFile, Za03RoundTripKeepsEveryFrameAndSharesOnlyWhatTestRedirectAllows)
{
    FXAnim a;
    fxtest::MakeGridAnim(a, 4, 30);  // 3600 + 900 vertices per frame
    Decorate(a);
    ASSERT_GT(a.GetFrame(0)->GetTotalVertices(), 4000);
    std::string path = fxtest::ScratchPath("grid.za03");
    ASSERT_TRUE(a.Save(path.c_str()));
    auto want = Snapshot(a);  // after saving: the frames are compacted alike
    Bytes bytes = fxtest::ReadFile(path);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "za03");

    FXAnim b;
    ASSERT_TRUE(b.Load(path.c_str()));
    ExpectSameHead(a, b);
    ExpectSameFrames(want, b);
    // Duplicates equal in every frame share their slots and come back as one vertex; the
    // split corner differs in the last frame only and stays apart in every frame.
    for (int m = 0; m < 2; m++) {
        int distinct = fxtest::DistinctAcrossFrames(a, m);
        for (int f = 0; f < 4; f++)
            EXPECT_EQ(b.GetFrame(f)->EnumMeshes(m)->vertexCount, distinct) << f << " " << m;
    }
    EXPECT_EQ(fxtest::DistinctAcrossFrames(a, 0), 31 * 31 + 1);
    // Grid point (1, 1) is corner 2 of quad 0 (vertex 2), corner 3 of quad 1 (vertex 7) and
    // corner 0 of quad 31 (vertex 124), the one that moves in the last frame.
    EXPECT_TRUE(a.TestRedirect(0, 2, 0, 7));
    EXPECT_FALSE(a.TestRedirect(0, 124, 0, 2));
    EXPECT_FALSE(a.TestRedirect(0, 2, 0, 99999));
    EXPECT_FALSE(a.TestRedirect(5, 2, 0, 2));
    FXMesh* loaded = b.GetFrame(0)->EnumMeshes(0);
    EXPECT_EQ(loaded->indices[2], loaded->indices[6 * 1 + 5]);   // shared
    EXPECT_NE(loaded->indices[2], loaded->indices[6 * 31 + 0]);  // equal in frame 0, kept apart
}

TEST(AnimFile, PackageEntryGivesTheSameFramesAsTheFile)
{
    FXAnim a;
    fxtest::MakeGridAnim(a, 3, 24);
    Decorate(a);
    std::string path = fxtest::ScratchPath("entry.za03");
    ASSERT_TRUE(a.Save(path.c_str()));
    auto want = Snapshot(a);
    FXPackage p;
    p.AddDataFile(41, path.c_str());
    std::string pck = fxtest::ScratchPath("anim.dat");
    ASSERT_TRUE(p.Save(pck.c_str(), 1));
    FXPackage q;
    ASSERT_TRUE(q.Load(pck.c_str()));
    FXAnim b;
    ASSERT_TRUE(b.LoadCN(&q, 41));
    ExpectSameHead(a, b);
    ExpectSameFrames(want, b);
    EXPECT_EQ(b.GetFrame(1)->EnumMeshes(0)->vertexCount, fxtest::DistinctAcrossFrames(a, 0));
    // Saved again from the loaded animation and loaded once more: the same frames.
    std::string again = fxtest::ScratchPath("again.za03");
    ASSERT_TRUE(b.Save(again.c_str()));
    FXAnim c;
    ASSERT_TRUE(c.Load(again.c_str()));
    ExpectSameFrames(want, c);
    EXPECT_FALSE(b.LoadCN(&q, 42));
    EXPECT_EQ(b.frames.count, 0);
}

TEST(AnimFile, OlderFormListsTheFrameModels)
{
    // Frames as model entries of a package, named by their decimal entry numbers.
    FXAnim src;
    fxtest::MakeGridAnim(src, 3, 4);
    FXPackage p;
    for (int f = 0; f < 3; f++) {
        std::string m = fxtest::ScratchPath("frame" + std::to_string(f) + ".zm03");
        ASSERT_TRUE(src.GetFrame(f)->Save(m.c_str()));
        p.AddDataFile(10 + f, m.c_str());
    }
    FXAnim a;
    a.frameNames.Push("10");
    a.frameNames.Push("");  // no frame
    a.frameNames.Push("12");
    a.frameNames.Push("x");  // no number: no frame
    for (int t : {100, 200, 300, 400}) a.frameTimes.PushInt(t);
    std::string v2 = fxtest::ScratchPath("old.anim");
    ASSERT_TRUE(a.Save_v02(v2.c_str()));
    Bytes bytes = fxtest::ReadFile(v2);
    EXPECT_EQ(bytes[0], 4);  // four names, no magic
    p.AddDataFile(20, v2.c_str());
    std::string pck = fxtest::ScratchPath("old.dat");
    ASSERT_TRUE(p.Save(pck.c_str(), 0));
    FXPackage q;
    ASSERT_TRUE(q.Load(pck.c_str()));
    FXAnim b;
    ASSERT_TRUE(b.LoadCN(&q, 20));
    ASSERT_EQ(b.frames.count, 4);
    EXPECT_NE(b.GetFrame(0), nullptr);
    EXPECT_EQ(b.GetFrame(1), nullptr);
    EXPECT_NE(b.GetFrame(2), nullptr);
    EXPECT_EQ(b.GetFrame(3), nullptr);
    EXPECT_EQ(fxtest::SlotValues(b.GetFrame(2), 0), fxtest::SlotValues(src.GetFrame(2), 0));
    EXPECT_EQ(b.frameTimes.GetInt(3), 400);

    // The file form: names are model files; a file whose first 8 bytes are not the magic is
    // read from its first byte.
    FXAnim c;
    c.frameNames.Push(fxtest::ScratchPath("frame1.zm03").c_str());
    c.frameTimes.PushInt(0);
    std::string v2f = fxtest::ScratchPath("old_file.anim");
    ASSERT_TRUE(c.Save_v02(v2f.c_str()));
    FXAnim d;
    ASSERT_TRUE(d.Load(v2f.c_str()));
    ASSERT_EQ(d.frames.count, 1);
    EXPECT_EQ(fxtest::SlotValues(d.GetFrame(0), 0), fxtest::SlotValues(src.GetFrame(1), 0));
}

// A small animation record: two frames of one triangle whose corners move.
Bytes SmallRecord()
{
    FXAnim a;
    for (int f = 0; f < 2; f++) {
        FXModel* model = new FXModel();
        FXMesh* m = new FXMesh();
        m->Realloc(3, 3);
        for (int i = 0; i < 3; i++) {
            fxtest::GridVertex(m->vertices[i], 0, i, i % 2, 4);
            m->vertices[i].pos[2] = 0.25f * f * (i + 1);
            m->indices[i] = i;
        }
        m->vertexCount = m->indexCount = 3;
        model->meshes.Push(m);
        a.frames.Push(model);
        a.frameNames.Push("f");
        a.frameTimes.PushInt(50);
    }
    std::string path = fxtest::ScratchPath("small.za03");
    EXPECT_TRUE(a.Save(path.c_str()));
    return fxtest::ReadFile(path);
}

// Loads the bytes from a file and from a package entry; both must agree.
bool LoadBoth(const Bytes& bytes, FXAnim& fromFile, FXAnim& fromEntry)
{
    std::string path = fxtest::ScratchPath("in.anim");
    EXPECT_TRUE(fxtest::WriteFile(path, bytes));
    bool a = fromFile.Load(path.c_str());
    FXPackage p;
    p.AddDataFile(3, path.c_str());
    std::string pck = fxtest::ScratchPath("in.dat");
    EXPECT_TRUE(p.Save(pck.c_str(), 0));
    FXPackage q;
    EXPECT_TRUE(q.Load(pck.c_str()));
    bool b = fromEntry.LoadCN(&q, 3);
    EXPECT_EQ(a, b) << bytes.size();
    return a && b;
}

void Put(Bytes& b, size_t at, int v)
{
    memcpy(b.data() + at, &v, 4);
}

TEST(AnimFile, DamagedRecordsLeaveTheAnimationEmpty)
{
    const Bytes good = SmallRecord();
    {
        FXAnim f, e;
        ASSERT_TRUE(LoadBoth(good, f, e));
        EXPECT_EQ(e.frames.count, 2);
    }
    // Offsets: magic 8; two names "f" (4 + 2 * 5); two times (4 + 8); an empty graph (26);
    // aux and flags (8); then the mesh count.
    const size_t names = 8, times = 22, meshCount = 22 + 12 + 26 + 8;
    // The last frame's map: 9 position and 9 normal floats (the corners differ in frame 1, so
    // no value is shared), 6 texture floats.
    const size_t lastMap = good.size() - (12 + 4 * 24);
    int p;
    memcpy(&p, good.data() + lastMap, 4);
    ASSERT_EQ(p, 9);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    std::vector<Case> cases;
    auto with = [&](const char* name, size_t at, int v, const char* message) {
        Bytes b = good;
        Put(b, at, v);
        cases.push_back({name, b, message});
    };
    with("names count huge", names, INT_MAX, "frame names");
    with("names count negative", names, -3, "frame names");
    with("times disagree with names", times, 1, "");
    with("times count huge", times, 1 << 29, "frame times");
    with("mesh count negative", meshCount, -1, "mesh count");
    with("mesh count huge", meshCount, 1 << 30, "mesh count");
    with("mesh count past the headers", meshCount, 5, "");
    {
        // The last frame holds one position only: its index stream names three.
        Bytes b(good.begin(), good.begin() + lastMap);
        fxtest::PutInt(b, 3);
        for (int i = 0; i < 3; i++) fxtest::PutFloat(b, 0.0f);
        Bytes rest(good.begin() + lastMap + 4 + 36, good.end());
        b.insert(b.end(), rest.begin(), rest.end());
        cases.push_back({"frame disagrees with frame 0", b, "does not fit"});
    }
    for (size_t n = 8; n < good.size(); n++)  // every early end past the magic
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + n), ""});
    for (const Case& c : cases) {
        fxtest::TraceLog log;
        FXAnim f, e;
        EXPECT_FALSE(LoadBoth(c.bytes, f, e)) << c.name << " " << c.bytes.size();
        for (FXAnim* a : {&f, &e}) {
            EXPECT_EQ(a->frames.count, 0) << c.name;
            EXPECT_EQ(a->frameNames.count, 0) << c.name;
            EXPECT_EQ(a->frameTimes.count, 0) << c.name;
        }
        std::string text = log.Text();
        EXPECT_GE(fxtest::TraceLog::Count(text, "#ERROR"), 2) << c.name;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << "\n" << text;
    }
}

TEST(AnimFile, SmallRecordsCannotBuildHugeAnimations)
{
    // 20000 frames of 1000 meshes each, announced by a record of about 200 KB.
    Bytes b;
    fxtest::PutStr(b, "za03");
    fxtest::PutInt(b, 20000);
    for (int i = 0; i < 20000; i++) fxtest::PutInt(b, 0);
    fxtest::PutInt(b, 20000);
    for (int i = 0; i < 20000; i++) fxtest::PutInt(b, 0);
    for (int v : {0, 1000, 0, 0}) fxtest::PutInt(b, v);  // graph: no keys
    b.push_back(0);
    b.push_back(0);
    fxtest::PutFloat(b, 0.3f);
    fxtest::PutInt(b, 16);
    fxtest::PutFloat(b, 0.0f);
    for (int i = 0; i < 4; i++) b.push_back(1);
    fxtest::PutInt(b, 1000);
    b.resize(b.size() + 12000, 0);
    {
        fxtest::TraceLog log;
        FXAnim f, e;
        EXPECT_FALSE(LoadBoth(b, f, e));
        EXPECT_EQ(f.frames.count + e.frames.count, 0);
        EXPECT_NE(log.Text().find("beyond its size"), std::string::npos);
    }

    // The older form naming one frame entry many times over.
    Bytes v2;
    fxtest::PutInt(v2, 3000);
    for (int i = 0; i < 3000; i++) fxtest::PutStr(v2, "3");
    fxtest::PutInt(v2, 3000);
    for (int i = 0; i < 3000; i++) fxtest::PutInt(v2, 0);
    v2.insert(v2.end(), b.begin() + 8 + 160008, b.begin() + 8 + 160008 + 34);
    {
        std::string path = fxtest::ScratchPath("many.anim");
        ASSERT_TRUE(fxtest::WriteFile(path, v2));
        FXPackage p;
        p.AddDataFile(3, path.c_str());
        std::string pck = fxtest::ScratchPath("many.dat");
        ASSERT_TRUE(p.Save(pck.c_str(), 0));
        FXPackage q;
        ASSERT_TRUE(q.Load(pck.c_str()));
        fxtest::TraceLog log;
        FXAnim h;
        EXPECT_FALSE(h.LoadCN(&q, 3));
        EXPECT_EQ(h.frames.count, 0);
        EXPECT_NE(log.Text().find("frames of more than"), std::string::npos);
    }

    // Seven bytes or fewer: false and empty.
    FXPackage p;
    std::string seven = fxtest::ScratchPath("seven.bin");
    ASSERT_TRUE(fxtest::WriteFile(seven, "\x04\0\0\0za0", 7));
    p.AddDataFile(9, seven.c_str());
    std::string pck = fxtest::ScratchPath("seven.dat");
    ASSERT_TRUE(p.Save(pck.c_str(), 0));
    FXPackage q;
    ASSERT_TRUE(q.Load(pck.c_str()));
    FXAnim s;
    s.frameNames.Push("x");
    EXPECT_FALSE(s.LoadCN(&q, 9));
    EXPECT_EQ(s.frameNames.count, 0);
}

// The older form makes a model for every frame it names, also when the model can't be found:
// a package name that is a number, or a non-empty file name. Only names that name nothing
// (empty, or no number in the package form) leave the frame null.
TEST(AnimFile, OlderFormKeepsAnEmptyFrameForAMissingModel)
{
    FXAnim src;
    fxtest::MakeGridAnim(src, 1, 2);
    std::string m = fxtest::ScratchPath("only.zm03");
    ASSERT_TRUE(src.GetFrame(0)->Save(m.c_str()));
    FXPackage p;
    p.AddDataFile(10, m.c_str());
    FXAnim a;
    for (const char* n : {"10", "13", "", "x"}) {
        a.frameNames.Push(n);
        a.frameTimes.PushInt(100);
    }
    std::string v2 = fxtest::ScratchPath("missing.anim");
    ASSERT_TRUE(a.Save_v02(v2.c_str()));
    p.AddDataFile(20, v2.c_str());
    std::string pck = fxtest::ScratchPath("missing.dat");
    ASSERT_TRUE(p.Save(pck.c_str(), 0));
    FXPackage q;
    ASSERT_TRUE(q.Load(pck.c_str()));
    FXAnim b;
    ASSERT_TRUE(b.LoadCN(&q, 20));
    ASSERT_EQ(b.frames.count, 4);
    ASSERT_NE(b.GetFrame(0), nullptr);
    EXPECT_EQ(b.GetFrame(0)->meshes.count, 2);
    ASSERT_NE(b.GetFrame(1), nullptr);  // entry 13 is not in the package
    EXPECT_EQ(b.GetFrame(1)->meshes.count, 0);
    EXPECT_EQ(b.GetFrame(2), nullptr);
    EXPECT_EQ(b.GetFrame(3), nullptr);

    FXAnim c;
    c.frameNames.Push(m.c_str());
    c.frameNames.Push(fxtest::ScratchPath("no_such_frame.zm03").c_str());
    c.frameNames.Push("");
    for (int i = 0; i < 3; i++) c.frameTimes.PushInt(0);
    std::string v2f = fxtest::ScratchPath("missing_file.anim");
    ASSERT_TRUE(c.Save_v02(v2f.c_str()));
    FXAnim d;
    ASSERT_TRUE(d.Load(v2f.c_str()));
    ASSERT_EQ(d.frames.count, 3);
    ASSERT_NE(d.GetFrame(0), nullptr);
    EXPECT_EQ(d.GetFrame(0)->meshes.count, 2);
    ASSERT_NE(d.GetFrame(1), nullptr);
    EXPECT_EQ(d.GetFrame(1)->meshes.count, 0);
    EXPECT_EQ(d.GetFrame(2), nullptr);

    // A small record can't make the loader build a model for each of many names.
    FXAnim many;
    // (Room made first: the arrays grow by one slot a push, which copies them 100,000 times.)
    many.frameNames.Realloc(100000);
    many.frameTimes.Realloc(100000);
    for (int i = 0; i < 100000; i++) {
        many.frameNames.Push("13");
        many.frameTimes.PushInt(0);
    }
    std::string v2m = fxtest::ScratchPath("many_missing.anim");
    ASSERT_TRUE(many.Save_v02(v2m.c_str()));
    FXPackage pm;
    pm.AddDataFile(21, v2m.c_str());
    std::string pckm = fxtest::ScratchPath("many_missing.dat");
    ASSERT_TRUE(pm.Save(pckm.c_str(), 0));
    FXPackage qm;
    ASSERT_TRUE(qm.Load(pckm.c_str()));
    fxtest::TraceLog log;
    FXAnim e;
    EXPECT_FALSE(e.LoadCN(&qm, 21));
    EXPECT_EQ(e.frames.count, 0);
    EXPECT_NE(log.Text().find("frame models beyond"), std::string::npos);
}

// An empty library name is still looked up through the environment, which gives an empty
// library under its default one: the frames share it and their meshes find the materials
// registered with the environment, in the file and in the package form.
TEST(AnimFile, EmptyLibraryNameStillGetsTheEnvironmentsLibrary)
{
    FXMaterial red;
    red.name.Set("red");
    FXGL gl;
    gl.AddMaterial(&red);
    fxSetEnv(&gl);
    {
        FXAnim a;
        fxtest::MakeGridAnim(a, 3, 2);
        for (int f = 0; f < 3; f++)
            for (int m = 0; m < 2; m++) a.GetFrame(f)->EnumMeshes(m)->materialName.Set("red");
        std::string path = fxtest::ScratchPath("nolib.za03");
        ASSERT_TRUE(a.Save(path.c_str()));
        FXPackage p;
        p.AddDataFile(5, path.c_str());
        std::string pck = fxtest::ScratchPath("nolib.dat");
        ASSERT_TRUE(p.Save(pck.c_str(), 0));
        FXPackage q;
        ASSERT_TRUE(q.Load(pck.c_str()));
        for (int form = 0; form < 2; form++) {
            FXAnim b;
            ASSERT_TRUE(form == 0 ? b.Load(path.c_str()) : b.LoadCN(&q, 5));
            ASSERT_EQ(b.frames.count, 3);
            FXMatlib* lib = b.GetFrame(0)->matlib;
            ASSERT_NE(lib, nullptr) << "form " << form;
            EXPECT_EQ(lib->parent, &gl.defaultMatlib);
            EXPECT_EQ(lib->refCount, 3);  // once from the environment, once more per other frame
            for (int f = 0; f < 3; f++) {
                EXPECT_EQ(b.GetFrame(f)->matlib, lib);
                for (int m = 0; m < 2; m++) EXPECT_EQ(b.GetFrame(f)->EnumMeshes(m)->material, &red);
            }
        }
    }
    fxSetEnv(nullptr);
}

// The "za03" bytes field by field: magic, names, times, timing graph, the extra value, four
// flag bytes, M, library name, the mesh headers, the index streams, then one vector map per
// frame. One triangle of three vertices that differ from each other in every frame, so
// nothing is shared and the index stream is three flag bytes of 0.
TEST(AnimFile, Za03BytesInTheirOrderAndWidths)
{
    FXAnim a;
    for (int f = 0; f < 2; f++) {
        FXModel* model = new FXModel();
        FXMesh* m = new FXMesh();
        m->Realloc(3, 3);
        for (int i = 0; i < 3; i++) {
            tagFXVertex& v = m->vertices[i];
            std::memset(&v, 0, sizeof v);
            for (int c = 0; c < 3; c++) {
                v.pos[c] = 10.0f * f + 3 * i + c;
                v.norm[c] = -(3.0f * i + c) - 0.5f * f;
            }
            v.uv[0] = 0.25f * i;
            v.uv[1] = 0.5f + 0.125f * i + f;
            m->indices[i] = i;
        }
        m->vertexCount = m->indexCount = 3;
        model->meshes.Push(m);
        a.frames.Push(model);
    }
    a.GetFrame(0)->matlibName.Set("lib.mtl");
    a.frameNames.Push("f0");
    a.frameNames.Push("f1");
    a.frameTimes.PushInt(100);
    a.frameTimes.PushInt(250);
    a.timing.resPoints = 9;
    a.timing.keyFrames.PushInt(0);
    a.timing.keyFrames.PushInt(8);
    a.timing.keyValues.PushInt(0);
    a.timing.keyValues.PushInt(1000);
    a.timing.flagA = true;
    a.auxValue = 2.5f;
    a.playing = true;
    a.backward = false;
    a.loop = false;
    a.pingPong = true;
    std::string path = fxtest::ScratchPath("layout.za03");
    ASSERT_TRUE(a.Save(path.c_str()));

    Bytes want;
    fxtest::PutStr(want, "za03");
    fxtest::PutInt(want, 2);
    fxtest::PutStr(want, "f0");
    fxtest::PutStr(want, "f1");
    for (int v : {2, 100, 250}) fxtest::PutInt(want, v);
    for (int v : {9, 1000, 2, 0, 8, 2, 0, 1000}) fxtest::PutInt(want, v);
    want.push_back(1);
    want.push_back(0);
    fxtest::PutFloat(want, 0.3f);
    fxtest::PutInt(want, 16);
    fxtest::PutFloat(want, 2.5f);
    for (unsigned char b : {1, 0, 0, 1}) want.push_back(b);
    fxtest::PutInt(want, 1);
    fxtest::PutStr(want, "lib.mtl");
    std::string head = fxtest::ScratchPath("layout_head.bin");
    FILE* h = std::fopen(head.c_str(), "wb");
    ASSERT_NE(h, nullptr);
    a.GetFrame(0)->EnumMeshes(0)->SaveMeshI(h);
    std::fclose(h);
    Bytes meshHead = fxtest::ReadFile(head);
    want.insert(want.end(), meshHead.begin(), meshHead.end());
    fxtest::PutInt(want, 3);
    for (int i = 0; i < 3; i++) want.push_back(0);
    for (int f = 0; f < 2; f++) {
        FXMesh* m = a.GetFrame(f)->EnumMeshes(0);
        fxtest::PutInt(want, 9);
        for (int i = 0; i < 3; i++)
            for (int c = 0; c < 3; c++) fxtest::PutFloat(want, m->vertices[i].pos[c]);
        fxtest::PutInt(want, 9);
        for (int i = 0; i < 3; i++)
            for (int c = 0; c < 3; c++) fxtest::PutFloat(want, m->vertices[i].norm[c]);
        fxtest::PutInt(want, 6);
        for (int i = 0; i < 3; i++)
            for (int c = 0; c < 2; c++) fxtest::PutFloat(want, m->vertices[i].uv[c]);
    }
    EXPECT_EQ(fxtest::ReadFile(path), want);
}

}  // namespace
