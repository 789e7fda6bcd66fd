// Models without a device: the two mesh lists, lookups by material name, doubled meshes, copies,
// whole-model geometry and texture coordinates, colours, and the library's reference count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "geom/model.h"

namespace {

// A mesh of one triangle at offset (x, y, 0) with the given material (and its name).
FXMesh* Tri(float x, float y, FXMaterial* mat, const char* name = nullptr)
{
    // The corners are (x, y), (x + 1, y) and (x, y + 1), so later expectations can be worked out
    // from the offset. Vertex i has u = 0.25 * i and v = 0.5.
    FXMesh* m = new FXMesh();
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns a pointer.
    EXPECT_TRUE(m->Realloc(3, 3));
    for (int i = 0; i < 3; i++) {
        tagFXVertex& v = m->vertices[i];
        memset(&v, 0, sizeof v);
        v.pos[0] = x + (i == 1);
        v.pos[1] = y + (i == 2);
        v.uv[0] = 0.25f * i;
        v.uv[1] = 0.5f;
        v.norm[2] = 1.0f;
        m->indices[i] = i;
    }
    m->material = mat;
    // An explicit name wins over the material's, which lets a mesh carry a name without having any
    // material.
    m->materialName.Set(name ? name : mat ? mat->name.str : "");
    return m;
}

FXMesh* At(FXModel& m, int i)
{
    return m.EnumMeshes(i);
}

// A library (not deleted on release, so the tests can watch its count) of named materials.
class ModelTest : public ::testing::Test {
protected:
    FXMatlib lib;
    FXMaterial red, blue, glass;

    void SetUp() override
    {
        // The library is a member of the fixture, not a heap object, so a release that drops the
        // count to zero must not delete it.
        lib.autoDelete = false;
        red.name.Set("red");
        blue.name.Set("blue");
        glass.name.Set("glass");
        for (FXMaterial* m : {&red, &blue, &glass}) lib.AddMaterial(m);
    }
    // Attaches the library by hand and takes the reference that the model gives back in Destroy.
    // Without the increment, that release would use up the fixture's own reference.
    void Use(FXModel& model)
    {
        model.matlib = &lib;
        lib.refCount++;
    }
};

TEST_F(ModelTest, ListsAndLookupsByMaterialName)
{
    FXModel model;
    Use(model);
    model.meshes.Push(Tri(0, 0, &red));
    model.meshes.Push(Tri(1, 0, &blue));
    // The null sits at index 2, between valid meshes, so the checks below can tell calls that step
    // over it from those that stop there.
    model.meshes.Push(nullptr);
    model.meshes.Push(Tri(2, 0, &glass));
    EXPECT_EQ(model.EnumMeshes(-1), nullptr);
    EXPECT_EQ(model.EnumMeshes(4), nullptr);
    EXPECT_STREQ(model.EnumMeshNames(1), "blue");
    EXPECT_EQ(model.EnumMeshNames(2), nullptr);
    EXPECT_EQ(model.FindMesh("blue"), At(model, 1));
    EXPECT_EQ(model.FindMesh("glass"), nullptr) << "the walk ends at the null entry";
    // Names are compared with regard to case.
    EXPECT_EQ(model.FindMesh("Red"), nullptr);
    // Three meshes of 3 vertices make 9: unlike FindMesh, the total carries on past the null entry
    // and includes the mesh behind it.
    EXPECT_EQ(model.GetTotalVertices(), 9);
    model.DisableMesh(1, true);
    // Index 2 is the null entry and 9 lies past the end; both calls must return without touching a
    // mesh.
    model.DisableMesh(2, true);
    model.DisableMesh(9, true);
    EXPECT_TRUE(At(model, 1)->disabled);

    // A first mesh without material hides every other one from FindMesh.
    FXModel hidden;
    // The mesh's own name is "red", yet it must not be found: FindMesh goes by the material, and
    // this mesh has none.
    hidden.meshes.Push(Tri(0, 0, nullptr, "red"));
    hidden.meshes.Push(Tri(0, 0, &red));
    EXPECT_EQ(hidden.FindMesh("red"), nullptr);
    EXPECT_EQ(hidden.FindMesh(""), nullptr);

    // RemoveMesh looks in the working list first, then in the loaded one; nothing is deleted.
    FXMesh* src = Tri(5, 5, &red);
    model.srcMeshes.Push(src);
    FXMesh* first = At(model, 0);
    model.RemoveMesh(first);
    EXPECT_EQ(model.meshes.count, 3);
    // This mesh is not in the working list, so the search goes on to the loaded list and empties
    // it.
    model.RemoveMesh(src);
    EXPECT_EQ(model.srcMeshes.count, 0);
    // Once removed, a mesh belongs to the caller; the model no longer holds either pointer, so
    // each is deleted here exactly once.
    delete first;
    delete src;
}

TEST_F(ModelTest, DoubleMeshCopiesWithAnotherMaterial)
{
    FXModel model;
    Use(model);
    model.meshes.Push(Tri(0, 0, &red));
    model.meshes.Push(Tri(1, 0, &blue));
    // A non-default value, to show that the duplicate takes over more than the geometry.
    At(model, 0)->renderPass = 1;

    // The first argument names the material to draw with, the second the material of the mesh to
    // copy. The result is appended, so the indices of the existing meshes stay valid.
    FXMesh* d = model.DoubleMesh("glass", "red");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(model.meshes.count, 3);
    EXPECT_EQ(At(model, 2), d);
    EXPECT_EQ(d->material, &glass);
    EXPECT_STREQ(d->materialName.str, "glass");
    EXPECT_EQ(d->renderPass, 1);
    EXPECT_EQ(d->vertices[1].pos[0], 1.0f);

    // A mesh already drawn with the material is reused: taken out and appended again.
    FXMesh* again = model.DoubleMesh("blue", "red");
    // The order goes from red, blue, glass to red, glass, blue: the count stays at 3, but the mesh
    // behind the reused one moves down an index.
    EXPECT_EQ(model.meshes.count, 3);
    EXPECT_EQ(again, At(model, 2));
    EXPECT_EQ(again->material, &blue);
    // The blue mesh started at x = 1; 0 shows that its geometry was replaced by that of the red
    // one.
    EXPECT_EQ(again->vertices[0].pos[0], 0.0f);

    // Unknown material or source: null, nothing changes.
    EXPECT_EQ(model.DoubleMesh("gold", "red"), nullptr);
    EXPECT_EQ(model.DoubleMesh("glass", "gold"), nullptr);
    EXPECT_EQ(model.meshes.count, 3);
    FXModel noLib;
    noLib.meshes.Push(Tri(0, 0, &red));
    // The new material is looked up by name in the model's library, so without a library there is
    // nothing to assign and the call gives null.
    EXPECT_EQ(noLib.DoubleMesh("blue", "red"), nullptr);
    EXPECT_EQ(noLib.meshes.count, 1);
}

TEST_F(ModelTest, UpdateMeshesCopyAndDestroy)
{
    FXModel model;
    Use(model);
    // One reference is the fixture's own, the other was taken by Use.
    EXPECT_EQ(lib.refCount, 2);
    model.name.Set("n");
    model.matlibName.Set("lib");
    model.flipV = true;
    model.srcMeshes.Push(Tri(0, 0, &red));
    model.srcMeshes.Push(nullptr);
    static_cast<FXMesh*>(model.srcMeshes.items[0])->disabled = true;
    static_cast<FXMesh*>(model.srcMeshes.items[0])->flipV = true;
    // A stale working mesh: UpdateMeshes must replace the list, giving 2 entries and not 3.
    model.meshes.Push(Tri(9, 9, &blue));
    model.UpdateMeshes();
    ASSERT_EQ(model.meshes.count, 2);
    // The null entry is carried over, so an index means the same mesh in both lists.
    EXPECT_EQ(At(model, 1), nullptr);
    EXPECT_NE(At(model, 0), model.srcMeshes.items[0]);
    // Both flags were set on the loaded mesh; the working copy starts with them cleared, while its
    // material pointer is kept.
    EXPECT_FALSE(At(model, 0)->disabled);
    EXPECT_FALSE(At(model, 0)->flipV);
    EXPECT_EQ(At(model, 0)->material, &red);

    FXModel copy;
    copy.Copy(&model);
    // The library is shared, not duplicated, so the copy holds a reference of its own. The model's
    // name and its loaded meshes stay behind.
    EXPECT_EQ(lib.refCount, 3);
    EXPECT_EQ(copy.matlib, &lib);
    EXPECT_TRUE(copy.flipV);
    EXPECT_STREQ(copy.matlibName.str, "lib");
    EXPECT_TRUE(copy.name.IsEmpty());
    EXPECT_EQ(copy.srcMeshes.count, 0);
    ASSERT_EQ(copy.meshes.count, 2);
    EXPECT_NE(copy.EnumMeshes(0), At(model, 0));
    EXPECT_EQ(copy.EnumMeshes(0)->vertexCount, 3);
    copy.Copy(&copy);  // copying onto itself changes nothing
    EXPECT_EQ(copy.meshes.count, 2);

    copy.Destroy();
    EXPECT_EQ(lib.refCount, 2);
    EXPECT_EQ(copy.matlib, nullptr);
    EXPECT_EQ(copy.meshes.count, 0);
    // A second Destroy must not release the library again; if it did, the count would end at 0 and
    // not 1 below.
    copy.Destroy();
    model.Destroy();
    EXPECT_EQ(lib.refCount, 1);
    EXPECT_FALSE(model.flipV);
    EXPECT_TRUE(model.name.IsEmpty());
    EXPECT_EQ(model.srcMeshes.count + model.meshes.count, 0);
}

TEST_F(ModelTest, WholeModelGeometryUsesOneBox)
{
    FXModel model;
    model.meshes.Push(Tri(0, 0, nullptr));
    model.meshes.Push(nullptr);
    model.meshes.Push(Tri(3, 1, nullptr));
    // The filler lies above every coordinate, so a maximum merged with the old contents would show
    // up as 7.
    float box[6] = {7, 7, 7, 7, 7, 7};
    model.FindMaxims(box);
    // The order is min and max of x, then y, then z. The triangles span x 0..1 and 3..4, y 0..1
    // and 1..2.
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 4, 0, 2, 0, 0}));
    model.Unitize();  // largest extent 4 spans -1..1, both meshes moved together
    // The centre is (2, 1) and the scale 2 / 4 = 0.5, so (0, 0) goes to (-1, -0.5) and (3, 2) to
    // (0.5, 0.5).
    EXPECT_FLOAT_EQ(At(model, 0)->vertices[0].pos[0], -1.0f);
    EXPECT_FLOAT_EQ(At(model, 0)->vertices[0].pos[1], -0.5f);
    EXPECT_FLOAT_EQ(At(model, 2)->vertices[1].pos[0], 1.0f);
    EXPECT_FLOAT_EQ(At(model, 2)->vertices[2].pos[1], 0.5f);

    FXModel empty;
    // A mesh without vertices has no extent, so the caller's box must keep its values.
    empty.meshes.Push(new FXMesh());
    float untouched[6] = {1, 2, 3, 4, 5, 6};
    empty.FindMaxims(untouched);
    EXPECT_EQ(untouched[5], 6.0f);

    // Each axis is now fitted by itself: y, which spanned -0.5..0.5, is stretched to -1..1.
    model.UnitizeStretch();
    EXPECT_FLOAT_EQ(At(model, 2)->vertices[2].pos[1], 1.0f);
    // The numbers pick the source axis for each new axis, the flags negate the result: new x =
    // -(old y), so (0.5, 1, 0) becomes (-1, 0.5, 0).
    model.Transform(1, 0, 2, true, false, false);
    EXPECT_FLOAT_EQ(At(model, 2)->vertices[2].pos[0], -1.0f);
    model.FlipHoriz();
    EXPECT_FLOAT_EQ(At(model, 2)->vertices[2].pos[0], 1.0f);
}

TEST_F(ModelTest, TextureCoordinatesPerMeshOrAll)
{
    FXModel model, other, shorter;
    for (FXModel* m : {&model, &other})
        for (int i = 0; i < 2; i++) m->meshes.Push(Tri(i * 2.0f - 1, 0, nullptr));
    shorter.meshes.Push(Tri(0, 0, nullptr));
    other.ComputeFrontTexCoords(1);
    EXPECT_FLOAT_EQ(other.EnumMeshes(1)->vertices[0].uv[0], 1.0f);  // x = 1 -> u = 1
    EXPECT_FLOAT_EQ(other.EnumMeshes(0)->vertices[1].uv[0], 0.25f) << "mesh 0 untouched";
    other.ComputeFrontTexCoords(5);
    // An index of -1 means every mesh. In mesh 0, vertex 1 has x = 0, which gives u = (0 + 1) / 2
    // = 0.5.
    other.ComputeFrontTexCoords(-1);
    EXPECT_FLOAT_EQ(other.EnumMeshes(0)->vertices[1].uv[0], 0.5f);

    model.CopyTexCoords(-1, &shorter);
    EXPECT_FLOAT_EQ(At(model, 1)->vertices[1].uv[0], 0.25f) << "another mesh count: nothing";
    model.CopyTexCoords(0, &other);
    EXPECT_FLOAT_EQ(At(model, 0)->vertices[1].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(At(model, 1)->vertices[1].uv[0], 0.25f);
    model.CopyTexCoords(-1, &other);
    EXPECT_FLOAT_EQ(At(model, 1)->vertices[0].uv[0], 1.0f);

    // ResizeTextCoords hands the model's flipV to every mesh before fitting.
    FXMaterial tex;
    tex.texScaleU = 0.5f;
    tex.texScaleV = 0.5f;
    FXModel fit;
    fit.meshes.Push(Tri(0, 0, &tex));
    fit.flipV = true;
    fit.ResizeTextCoords1();
    EXPECT_TRUE(At(fit, 0)->flipV);
    // u = 0.5 * 0.5: the coordinate is scaled to the part of the texture that the picture fills.
    EXPECT_FLOAT_EQ(At(fit, 0)->vertices[2].uv[0], 0.25f);
    EXPECT_FLOAT_EQ(At(fit, 0)->vertices[2].uv[1], 0.25f);  // (1 - 0.5) * 0.5
}

TEST_F(ModelTest, ColoursOfVerticesAndMaterials)
{
    FXModel model;
    model.meshes.Push(Tri(0, 0, &red));
    model.meshes.Push(Tri(0, 0, &red));  // a shared material is tinted once relative to its colours
    model.meshes.Push(Tri(0, 0, nullptr));
    for (int i = 0; i < 4; i++) red.diffuse[i] = 0.8f;
    // Must come before the first UpdateColMat, which multiplies the colours saved here, not the
    // current ones: 0.8 * 0.5 = 0.4.
    model.PreserveColMat();
    float tint[4] = {1, 1, 1, 0.5f};
    model.UpdateColMat(tint);
    EXPECT_FLOAT_EQ(red.diffuse[3], 0.4f);
    EXPECT_FLOAT_EQ(red.diffuse[0], 0.8f);
    // A repeated tint gives 0.4 again; working from the current colour would give 0.2 and fade the
    // material further on each call.
    model.UpdateColMat(tint);
    EXPECT_FLOAT_EQ(red.diffuse[3], 0.4f);

    float col[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // This colour goes into the vertices, so the mesh without material takes it too.
    model.UpdateColCol(col);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(At(model, i)->colourMode, 1);
        EXPECT_FLOAT_EQ(At(model, i)->vertices[2].col[2], 0.3f);
    }
}

}  // namespace
