// OBJ import into a model: one mesh per material, one vertex per distinct corner, group
// order, files without materials or library, and a model file written from the import.
#include <gtest/gtest.h>

#include <string>

#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "geom/model_obj.h"
#include "testutil.h"

using fxtest::TraceLog;

namespace {

std::string Write(const std::string& name, const std::string& text)
{
    std::string path = fxtest::ScratchPath(name);
    EXPECT_TRUE(fxtest::WriteFile(path, text.data(), text.size()));
    return path;
}

FXMesh* Src(FXModel& m, int i)
{
    return static_cast<FXMesh*>(m.srcMeshes.items[i]);
}

const char* kSquare =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\nvn 0 0 -1\n";

}  // namespace

TEST(ObjImport, SharedCornersAndVertexValues)
{
    std::string path = Write("square.obj", std::string(kSquare) +
                                               "usemtl red\n"
                                               "f 1/1/1 2/2/1 3/3/1\n"
                                               "f 1/1/1 3/3/1 4/4/1\n"    // two corners written as before
                                               "f 1/1/2 2/2/2 3/3/2\n");  // the same corners, another normal
    FXModel m;
    ASSERT_TRUE(m.ImportObj(path.c_str()));
    ASSERT_EQ(m.srcMeshes.count, 1);
    FXMesh* s = Src(m, 0);
    EXPECT_STREQ(s->materialName.str, "red");  // no library: the name stays
    EXPECT_EQ(s->material, nullptr);
    ASSERT_EQ(s->indexCount, 9);
    EXPECT_EQ(s->vertexCount, 4 + 3);
    const int want[9] = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    for (int i = 0; i < 9; i++) EXPECT_EQ(s->indices[i], want[i]) << i;
    const tagFXVertex& v = s->vertices[3];
    EXPECT_FLOAT_EQ(v.pos[1], 1.0f);
    EXPECT_FLOAT_EQ(v.uv[0], 0.0f);
    EXPECT_FLOAT_EQ(v.uv[1], 1.0f);
    EXPECT_FLOAT_EQ(v.norm[2], -1.0f);  // z changes sign
    EXPECT_FLOAT_EQ(v.col[3], 1.0f);
    EXPECT_EQ(v.srcKeys[0], 3);
    EXPECT_EQ(v.srcKeys[1], 0);
    EXPECT_EQ(v.srcKeys[2], 3);
    EXPECT_FLOAT_EQ(s->vertices[4].norm[2], 1.0f);  // the second normal
}

TEST(ObjImport, MaterialsGroupsAndCornersWithoutNormals)
{
    std::string path = Write("groups.obj", std::string(kSquare) +
                                               "g a\nf 1 2 3\n"  // before any usemtl: material 0
                                               "g b\nusemtl blue\nf 1//2 3//2 4//2\n"
                                               "g a\nusemtl green\nf 2/2 3/3 4/4\n"
                                               "g b\nusemtl blue\nf 4 3 2\n");
    FXModel m;
    ASSERT_TRUE(m.ImportObj(path.c_str()));
    ASSERT_EQ(m.srcMeshes.count, 2);
    FXMesh* blue = Src(m, 0);
    FXMesh* green = Src(m, 1);
    EXPECT_STREQ(blue->materialName.str, "blue");
    EXPECT_STREQ(green->materialName.str, "green");
    // Group a first (its first face has material 0 = blue, then green), then group b.
    ASSERT_EQ(blue->indexCount, 9);
    ASSERT_EQ(green->indexCount, 3);
    EXPECT_EQ(blue->vertices[blue->indices[0]].srcKeys[1], -1);
    EXPECT_EQ(blue->vertices[blue->indices[3]].srcKeys[1], 1);
    EXPECT_EQ(blue->vertices[blue->indices[6]].srcKeys[0], 3);  // "f 4 3 2" comes last
    for (int i = 0; i < blue->vertexCount; i++) {
        const tagFXVertex& v = blue->vertices[i];
        if (v.srcKeys[1] < 0) {
            EXPECT_FLOAT_EQ(v.norm[2], 0.0f) << i;  // no normal: zero
        }
        EXPECT_FLOAT_EQ(v.uv[0], 0.0f) << i;  // no coordinate: zero
    }
    EXPECT_FLOAT_EQ(green->vertices[0].uv[0], 1.0f);
}

TEST(ObjImport, FilesWithoutMaterialsOrLibrary)
{
    TraceLog log;
    FXModel none;
    ASSERT_TRUE(none.ImportObj(Write("plain.obj", std::string(kSquare) + "f 1 2 3 4\n").c_str()));
    ASSERT_EQ(none.srcMeshes.count, 1);
    EXPECT_EQ(Src(none, 0)->indexCount, 6);
    EXPECT_EQ(Src(none, 0)->vertexCount, 4);
    EXPECT_TRUE(Src(none, 0)->materialName.IsEmpty());

    // An empty "usemtl" after a named one: those faces have no material either.
    FXModel mixed;
    ASSERT_TRUE(mixed.ImportObj(
        Write("mixed.obj", std::string(kSquare) + "mtllib nothere.mtl\nusemtl a\nf 1 2 3\nusemtl\nf 1 3 4\n")
            .c_str()));
    ASSERT_EQ(mixed.srcMeshes.count, 2);
    EXPECT_STREQ(mixed.matlibName.str, "nothere.mtl");
    EXPECT_EQ(Src(mixed, 0)->indexCount, 3);
    EXPECT_EQ(Src(mixed, 1)->indexCount, 3);
    EXPECT_TRUE(Src(mixed, 1)->materialName.IsEmpty());

    FXModel missing;
    EXPECT_FALSE(missing.ImportObj(fxtest::ScratchPath("missing.obj").c_str()));
    EXPECT_EQ(missing.srcMeshes.count, 0);
    std::string t = log.Text();
    EXPECT_EQ(TraceLog::Count(t, "material library"), 1) << t;
    EXPECT_EQ(TraceLog::Count(t, "FXModel::ImportObj -> cannot read"), 1) << t;
}

TEST(ObjImport, RealFileWithLibraryAndTexturesToModelFile)
{
    TraceLog log;
    FXModel m;
    ASSERT_TRUE(m.ImportObj(fxtest::DataPath("obj/spider.obj").c_str()));
    ASSERT_EQ(m.srcMeshes.count, 4);
    ASSERT_NE(m.matlib, nullptr);
    EXPECT_STREQ(m.matlibName.str, "spider.mtl");
    int tris = 0, verts = 0;
    for (int i = 0; i < m.srcMeshes.count; i++) {
        FXMesh* s = Src(m, i);
        ASSERT_NE(s->material, nullptr) << i;
        EXPECT_STREQ(s->materialName.str, s->material->name.str);
        EXPECT_TRUE(s->IndicesValid());
        // Without a device the textures are decoded but not uploaded: their names are kept.
        EXPECT_FALSE(s->material->texName.IsEmpty()) << i;
        tris += s->indexCount / 3;
        verts += s->vertexCount;
    }
    EXPECT_EQ(tris, 1368);
    EXPECT_EQ(verts, 974);  // distinct corners per material, as tinyobjloader counts them

    m.UpdateMeshes();
    std::string out = fxtest::ScratchPath("spider.zm");
    ASSERT_TRUE(m.Save(out.c_str()));
    FXModel back;
    ASSERT_TRUE(back.Load(out.c_str()));
    ASSERT_EQ(back.srcMeshes.count, 4);
    EXPECT_STREQ(back.matlibName.str, "spider.mtl");
    int backTris = 0;
    for (int i = 0; i < back.srcMeshes.count; i++) backTris += Src(back, i)->indexCount / 3;
    EXPECT_EQ(backTris, 1368);
    EXPECT_STREQ(Src(back, 0)->materialName.str, Src(m, 0)->materialName.str);
}
