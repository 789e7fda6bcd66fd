// Meshes: storage, copies, normals, extents, box fitting, axis operations and texture coordinates.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geom/material.h"
#include "geom/mesh.h"
#include "image/canvas.h"
#include "render/env.h"
#include "testutil.h"

namespace {

using fxtest::P3;

// These tests put small hand-made meshes through the FXMesh operations and compare the result with
// values worked out by hand. A typical test has Build size a fresh mesh and write its positions
// and indices, sets a few more vertex fields directly, calls one operation and checks the
// vertices, often through ExpectPos. The untouched fields are expected to be zero, which holds
// because a fresh Realloc hands out zeroed arrays. Several tests carry one mesh through successive
// calls, so a later expectation depends on what the earlier calls left behind. The mark field
// links operations: some set it, and the only-marked variants of the normal code read it.
void Build(FXMesh& m, const std::vector<P3>& pos, const std::vector<int>& idx)
{
    // A failing ASSERT leaves only this helper, not the calling test, so the test would carry on
    // with a mesh that was never filled.
    ASSERT_TRUE(m.Realloc((int)pos.size(), (int)idx.size()));
    for (size_t i = 0; i < pos.size(); i++) {
        m.vertices[i].pos[0] = pos[i].x;
        m.vertices[i].pos[1] = pos[i].y;
        m.vertices[i].pos[2] = pos[i].z;
    }
    for (size_t i = 0; i < idx.size(); i++) m.indices[i] = idx[i];
}

void ExpectPos(const tagFXVertex& v, float x, float y, float z, const std::string& what)
{
    EXPECT_FLOAT_EQ(v.pos[0], x) << what;
    EXPECT_FLOAT_EQ(v.pos[1], y) << what;
    EXPECT_FLOAT_EQ(v.pos[2], z) << what;
}

// Compares bytes rather than floats, so it is stricter than testing against 0.0f: a negative zero
// has its sign bit set and fails. A length of 0 counts as all zero.
bool AllZero(const void* p, size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i]) return false;
    return true;
}

// ---- storage -----------------------------------------------------------------------------------

TEST(Mesh, ReallocKeepsLargeEnoughArraysAndZeroesNewOnes)
{
    ASSERT_EQ(fxglobalEnv, nullptr);
    FXMesh m;
    EXPECT_EQ(m.vertices, nullptr);
    EXPECT_EQ(m.material, nullptr);
    EXPECT_FALSE(m.disabled);
    ASSERT_TRUE(m.Realloc(4, 6));
    EXPECT_EQ(m.vertexCapacity, 4);
    EXPECT_EQ(m.indexCapacity, 6);
    EXPECT_TRUE(AllZero(m.vertices, 4 * sizeof(tagFXVertex)));
    EXPECT_TRUE(AllZero(m.indices, 6 * sizeof(int)));
    // A recognisable value in the old array: it must survive the shrinking call and be gone after
    // the growing one.
    m.vertices[0].pos[0] = 5.0f;
    tagFXVertex* v = m.vertices;
    ASSERT_TRUE(m.Realloc(2, 3));  // smaller: kept as it is
    EXPECT_EQ(m.vertices, v);
    EXPECT_EQ(m.vertexCount, 2);
    EXPECT_EQ(m.vertexCapacity, 4);
    EXPECT_EQ(m.indexCount, 3);
    EXPECT_EQ(m.vertices[0].pos[0], 5.0f);
    ASSERT_TRUE(m.Realloc(8, 3));  // larger: replaced, exactly the size asked
    EXPECT_EQ(m.vertexCapacity, 8);
    EXPECT_TRUE(AllZero(m.vertices, 8 * sizeof(tagFXVertex)));
    // The two arrays grow independently. Three indices still fit in the six allocated, so only the
    // vertex array is replaced.
    EXPECT_EQ(m.indexCapacity, 6);

    struct Bad {
        int nv, ni;
    };
    // Besides negative counts, these are sizes whose products pass INT_MAX. INT_MAX / 76 + 1 is
    // 28256364, and times 76 that gives 2147483664; INT_MAX / 4 + 1 times 4 gives 2147483648, one
    // past the limit.
    const Bad bad[] = {{-1, 0}, {0, -1}, {INT_MAX / 76 + 1, 0}, {INT_MAX, 3}, {0, INT_MAX / 4 + 1}};
    for (const Bad& b : bad) {
        // Gives the mesh real arrays before each bad request, so the null pointers and zero counts
        // below prove that the failing call emptied it rather than that it was empty already.
        ASSERT_TRUE(m.Realloc(1, 1));
        EXPECT_FALSE(m.Realloc(b.nv, b.ni)) << b.nv << " " << b.ni;
        EXPECT_EQ(m.vertices, nullptr);
        EXPECT_EQ(m.indices, nullptr);
        EXPECT_EQ(m.vertexCount + m.vertexCapacity + m.indexCount + m.indexCapacity, 0);
    }
    // The last refused Realloc has already emptied the mesh, so both calls check that destroying
    // an empty mesh is harmless.
    m.Destroy();
    m.Destroy();
}

TEST(Mesh, CopyAndCopyMeshI)
{
    FXMaterial mat;
    FXMesh src;
    Build(src, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 1, 2, 2, 1, 0});
    src.vertices[1].col[3] = 0.5f;
    src.vertices[2].srcKeys[2] = 9;
    src.renderPass = 2;
    src.colourMode = 1;
    src.material = &mat;
    src.materialName.Set("steel");
    src.savedScaleU = 0.25f;
    src.savedScaleV = 0.5f;
    src.disabled = true;
    src.flipV = true;
    // Any non-null pointer would do here; it only has to differ from the null expected in the
    // copy.
    src.layer2 = &src;

    FXMesh dst;
    dst.Copy(&src);
    EXPECT_EQ(dst.renderPass, 2);
    EXPECT_EQ(dst.colourMode, 1);
    // The material is shared by pointer, not cloned. It is a local of the test declared before the
    // meshes, so it outlives them.
    EXPECT_EQ(dst.material, &mat);
    EXPECT_STREQ(dst.materialName.str, "steel");
    EXPECT_EQ(dst.savedScaleU, 0.25f);
    EXPECT_EQ(dst.savedScaleV, 0.5f);
    // The disabled flag, flipV and layer2 are not carried over: the copy keeps its defaults
    // although the source has all three set.
    EXPECT_FALSE(dst.disabled);
    EXPECT_FALSE(dst.flipV);
    EXPECT_EQ(dst.layer2, nullptr);
    ASSERT_EQ(dst.vertexCount, 3);
    ASSERT_EQ(dst.indexCount, 6);
    // Comparing whole vertices also covers the colour and srcKeys values set above, which no other
    // check looks at.
    EXPECT_EQ(memcmp(dst.vertices, src.vertices, 3 * sizeof(tagFXVertex)), 0);
    EXPECT_EQ(memcmp(dst.indices, src.indices, 6 * sizeof(int)), 0);
    EXPECT_NE(dst.vertices, src.vertices);

    FXMesh head;
    // CopyMeshI takes over the counts and settings but not the vertex contents, so the new array
    // must still be zeroed.
    head.CopyMeshI(&src);
    EXPECT_EQ(head.vertexCount, 3);
    EXPECT_EQ(head.indexCount, 6);
    EXPECT_STREQ(head.materialName.str, "steel");
    EXPECT_TRUE(AllZero(head.vertices, 3 * sizeof(tagFXVertex)));

    dst.Copy(&dst);  // onto itself: nothing changes
    EXPECT_EQ(dst.vertexCount, 3);
    // A null source is ignored and the destination keeps its data; index 1 still holds the 1 it
    // was built with.
    dst.Copy(nullptr);
    EXPECT_EQ(dst.indices[1], 1);
}

// ---- normals -----------------------------------------------------------------------------------

TEST(Mesh, ComputeNormals)
{
    FXMesh m;
    Build(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    m.ComputeNormals(false);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(m.vertices[i].norm[0], 0.0f) << i;
        EXPECT_FLOAT_EQ(m.vertices[i].norm[1], 0.0f) << i;
        // The normal points against the usual cross product: edges (1,0,0) and (0,1,0) give
        // (0,0,1), and the mesh code is expected to return (0,0,-1). Reversing the winding or the
        // sign convention would break this.
        EXPECT_FLOAT_EQ(m.vertices[i].norm[2], -1.0f) << i;
        EXPECT_EQ(m.vertices[i].mark, 1) << i;
    }

    // Only-marked on a mesh without marks changes nothing.
    FXMesh u;
    Build(u, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    for (int i = 0; i < 3; i++) u.vertices[i].norm[0] = 7.0f;
    u.ComputeNormals(true);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(u.vertices[i].norm[0], 7.0f);
        EXPECT_EQ(u.vertices[i].mark, 0);
    }
    // One marked vertex is enough for its triangle; vertices of untouched triangles keep
    // their normals.
    FXMesh two;
    Build(two, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, {0, 1, 2, 3, 4, 5});
    // Marks one corner of the first triangle only. Vertex 0 must then get a normal and a mark of
    // its own, while vertex 4 in the second triangle keeps the 3 planted below.
    two.vertices[2].mark = 1;
    two.vertices[4].norm[1] = 3.0f;
    two.ComputeNormals(true);
    EXPECT_FLOAT_EQ(two.vertices[0].norm[2], -1.0f);
    EXPECT_EQ(two.vertices[0].mark, 1);
    EXPECT_EQ(two.vertices[4].norm[1], 3.0f);
    EXPECT_EQ(two.vertices[4].mark, 0);

    // Smooth normals: two faces at right angles meet at 45 degrees on the shared edge; the z
    // scale enters the face normals.
    FXMesh fold;
    // Face 0,1,2 gives (0,0,-1) and face 0,3,1 gives (0,-1,0). Vertex 0 lies in both, so its sum
    // (0,-1,-1) has length sqrt(2) and normalizes to (0,-s,-s). Vertices 2 and 3 belong to one
    // face each and keep that face's normal.
    Build(fold, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 3, 1});
    fold.ComputeNormalsZ(false, 1.0f);
    float s = 1.0f / sqrtf(2.0f);
    EXPECT_NEAR(fold.vertices[0].norm[0], 0.0f, 1e-6);
    EXPECT_NEAR(fold.vertices[0].norm[1], -s, 1e-6);
    EXPECT_NEAR(fold.vertices[0].norm[2], -s, 1e-6);
    EXPECT_NEAR(fold.vertices[3].norm[1], -1.0f, 1e-6);
    EXPECT_NEAR(fold.vertices[2].norm[2], -1.0f, 1e-6);
    // With z scaled by 0 the second face collapses and is skipped.
    fold.ComputeNormalsZ(false, 0.0f);
    EXPECT_NEAR(fold.vertices[0].norm[1], 0.0f, 1e-6);
    EXPECT_NEAR(fold.vertices[0].norm[2], -1.0f, 1e-6);
    EXPECT_NEAR(fold.vertices[3].norm[1], -1.0f, 1e-6);  // no face: left as it was

    // Degenerate triangles and triangles with an index outside the array are skipped.
    FXMesh bad;
    // The first triple is good. Then come one with a repeated corner, one with index 3 just past
    // the end, one with -1, and a lone thirteenth index that completes no triangle.
    Build(bad, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 0, 1, 0, 1, 3, -1, 1, 2, 2});
    bad.vertices[0].norm[0] = 9.0f;
    bad.ComputeNormals(false);
    EXPECT_FLOAT_EQ(bad.vertices[0].norm[2], -1.0f);
    // A sum of exactly -1 shows that only the good triangle contributed; the normalized value
    // alone could not tell one contribution from several equal ones.
    EXPECT_FLOAT_EQ(bad.vertices[0].normSum[2], -1.0f);
    EXPECT_FLOAT_EQ(bad.vertices[0].norm[0], 0.0f);
}

TEST(Mesh, NormalizeLeavesZeroSums)
{
    FXMesh m;
    Build(m, {{0, 0, 0}, {0, 0, 0}}, {});
    // The sums are filled by hand to test Normalize apart from the face pass: (3,4,0) has length 5
    // and gives (0.6,0.8,0). Vertex 1 has a zero sum, which has no direction, so its old normal
    // stays.
    m.vertices[0].normSum[0] = 3.0f;
    m.vertices[0].normSum[1] = 4.0f;
    m.vertices[1].norm[2] = 0.5f;
    m.Normalize(false);
    EXPECT_FLOAT_EQ(m.vertices[0].norm[0], 0.6f);
    EXPECT_FLOAT_EQ(m.vertices[0].norm[1], 0.8f);
    EXPECT_EQ(m.vertices[1].norm[2], 0.5f);
    m.vertices[0].normSum[0] = 0.0f;
    // The sum is now (0,4,0), which would turn this 2 into 1 if the vertex were processed.
    m.vertices[0].norm[1] = 2.0f;
    m.Normalize(true);  // no marks: nothing
    EXPECT_EQ(m.vertices[0].norm[1], 2.0f);
}

// ---- boxes ---------------------------------------------------------------------------------------

TEST(Mesh, FindMaxims)
{
    FXMesh a, b, empty;
    Build(a, {{1, -2, 3}, {-1, 5, 0}}, {});
    Build(b, {{10, 0, -7}}, {});
    float box[6];
    a.FindMaxims(box);
    // Boxes are stored as minimum and maximum pairs per axis: x low, x high, y low, y high, z low,
    // z high.
    const float expA[6] = {-1, 1, -2, 5, 0, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(box[i], expA[i]) << i;
    bool first = true;
    // The 99s stand for uninitialised contents. While the flag is true the box must be
    // overwritten, not extended; otherwise 99 would survive as the maximum on every axis. An empty
    // mesh leaves the flag true, so the next mesh still starts the box.
    float common[6] = {99, 99, 99, 99, 99, 99};
    empty.FindMultiMaxims(&first, common);
    EXPECT_TRUE(first);
    a.FindMultiMaxims(&first, common);
    b.FindMultiMaxims(&first, common);
    const float expC[6] = {-1, 10, -2, 5, -7, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(common[i], expC[i]) << i;
    // Unlike the multi-mesh variant, which skips an empty mesh, FindMaxims must overwrite the box
    // with zeros.
    for (float& f : box) f = 5.0f;
    empty.FindMaxims(box);
    for (int i = 0; i < 6; i++) EXPECT_EQ(box[i], 0.0f) << i;
}

TEST(Mesh, UnitBoxFitting)
{
    struct Case {
        const char* name;
        void (FXMesh::*op)(const float*);
        float box[6];
        P3 in, out;
    };
    // The box is centred on the origin and scaled to -1..1. Keeping proportions uses the longest
    // side: 4 gives factor 0.5, so (4,2,1) minus the centre (2,1,0.5) becomes (1,0.5,0.25).
    // Stretch scales each axis by its own extent, and a flat axis is only centred, which avoids
    // dividing by zero. Stretch1 centres z without scaling: 10 - 5 = 5.
    const Case cases[] = {
        {"keeps proportions", &FXMesh::UnitizeMaxims, {0, 4, 0, 2, 0, 1}, {4, 2, 1}, {1, 0.5f, 0.25f}},
        {"keeps proportions, low corner",
         &FXMesh::UnitizeMaxims,
         {0, 4, 0, 2, 0, 1},
         {0, 0, 0},
         {-1, -0.5f, -0.25f}},
        {"stretch", &FXMesh::UnitizeMaximsStretch, {0, 4, 0, 2, 0, 1}, {4, 2, 1}, {1, 1, 1}},
        {"stretch flat z", &FXMesh::UnitizeMaximsStretch, {0, 4, 0, 2, 3, 3}, {4, 2, 3}, {1, 1, 0}},
        {"stretch1 leaves z unscaled",
         &FXMesh::UnitizeMaximsStretch1,
         {0, 4, 0, 2, 0, 10},
         {4, 0, 10},
         {1, -1, 5}},
        {"single point: centred only", &FXMesh::UnitizeMaxims, {2, 2, 3, 3, 4, 4}, {2, 3, 4}, {0, 0, 0}},
        {"single point, other vertex", &FXMesh::UnitizeMaxims, {2, 2, 3, 3, 4, 4}, {3, 3, 4}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        FXMesh m;
        Build(m, {c.in}, {});
        (m.*c.op)(c.box);
        ExpectPos(m.vertices[0], c.out.x, c.out.y, c.out.z, c.name);
        EXPECT_TRUE(std::isfinite(m.vertices[0].pos[2])) << c.name;
    }
    FXMesh m;
    Build(m, {{0, 0, 0}, {4, 2, 1}, {2, 1, 0.5f}}, {});
    // Unitize measures the box itself; these vertices span 0..4, 0..2 and 0..1, the same box as in
    // the first case above.
    m.Unitize();
    ExpectPos(m.vertices[0], -1, -0.5f, -0.25f, "Unitize");
    ExpectPos(m.vertices[2], 0, 0, 0, "Unitize centre");
}

TEST(Mesh, AxisOperations)
{
    FXMesh m;
    Build(m, {{1, 2, 3}, {0, -4, 0}}, {});
    m.vertices[0].norm[0] = 0.1f;
    m.vertices[0].norm[1] = 0.2f;
    m.vertices[0].norm[2] = 0.3f;
    // The first three arguments name the source axis for x, y and z, the last three negate the
    // result. Here x and y swap and z changes sign, so (1,2,3) becomes (2,1,-3), and normals
    // follow the same mapping.
    m.Transform(1, 0, 2, false, false, true);
    ExpectPos(m.vertices[0], 2, 1, -3, "Transform");
    EXPECT_FLOAT_EQ(m.vertices[0].norm[0], 0.2f);
    EXPECT_FLOAT_EQ(m.vertices[0].norm[1], 0.1f);
    EXPECT_FLOAT_EQ(m.vertices[0].norm[2], -0.3f);
    // An ordinary comparison treats 0 and -0 as equal, so the sign bit has to be tested.
    EXPECT_TRUE(std::signbit(m.vertices[1].pos[2]));  // 0 became -0

    m.Transform(-1, 0, 2, true, true, true);  // TextToIndi's "unknown": nothing happens
    // Axis 3 is just past the valid range 0..2. All negations are switched on in both calls so
    // that even partial work would show.
    m.Transform(0, 3, 2, true, true, true);
    ExpectPos(m.vertices[0], 2, 1, -3, "bad axes");

    m.FlipHoriz();
    ExpectPos(m.vertices[0], -2, 1, -3, "FlipHoriz");
    // FlipHoriz mirrors the x positions only; the normal keeps its sign.
    EXPECT_FLOAT_EQ(m.vertices[0].norm[0], 0.2f);

    struct T {
        const char* s;
        int v;
    };
    // Only the first character decides, and case matters: "zeta" is 2 but "X" is unknown. Empty
    // and null texts give -1, which Transform ignores.
    const T texts[] = {{"x", 0}, {"y", 1}, {"zeta", 2}, {"w", -1}, {"", -1}, {"X", -1}, {nullptr, -1}};
    for (const T& t : texts) EXPECT_EQ(FXMesh::TextToIndi(t.s), t.v) << (t.s ? t.s : "null");

    m.vertices[1].norm[1] = 1.0f;
    m.vertices[1].mark = 0;
    m.ExtendPositions(0.5f);
    ExpectPos(m.vertices[1], 4, 0.5f, 0, "ExtendPositions");
    // The offset is the normal times 0.5, without normalizing it first: -2 + 0.5 * 0.2 = -1.9 and
    // -3 - 0.5 * 0.3 = -3.15.
    ExpectPos(m.vertices[0], -1.9f, 1.05f, -3.15f, "ExtendPositions along the normal");
    EXPECT_EQ(m.vertices[0].mark, 1);
    EXPECT_EQ(m.vertices[1].mark, 1);
}

// ---- texture coordinates -----------------------------------------------------------------------

TEST(Mesh, ResizeTexCoords)
{
    struct Case {
        const char* name;
        bool material;
        float su, sv, savedU, savedV;
        bool flipV, useSaved;
        float u, v;  // result for (0.2, 0.4)
    };
    // Each coordinate is multiplied by the material scale and divided by the saved scale, where a
    // saved 0 means none: 0.2 * 0.5 / 0.25 = 0.4. Flipping replaces v by 1 - v before scaling, so
    // 0.6 * 0.75 = 0.45. A zero material scale on one axis leaves both coordinates alone, flip
    // included.
    const Case cases[] = {
        {"saved u, flipped", true, 0.5f, 0.75f, 0.25f, 0, true, true, 0.4f, 0.45f},
        {"no saved scales", true, 0.5f, 0.75f, 0, 0, false, true, 0.1f, 0.3f},
        {"both saved", true, 0.5f, 0.75f, 0.5f, 0.25f, false, true, 0.2f, 1.2f},
        {"ResizeTexCoords1 ignores saved", true, 0.5f, 0.75f, 0.25f, 0.5f, true, false, 0.1f, 0.45f},
        {"zero material scale", true, 0.0f, 0.75f, 0, 0, true, true, 0.2f, 0.4f},
        {"no material", false, 0, 0, 0, 0, true, true, 0.2f, 0.4f},
    };
    for (const Case& c : cases) {
        FXMaterial mat;
        mat.texScaleU = c.su;
        mat.texScaleV = c.sv;
        FXMesh m;
        Build(m, {{0, 0, 0}}, {});
        m.material = c.material ? &mat : nullptr;
        m.savedScaleU = c.savedU;
        m.savedScaleV = c.savedV;
        m.flipV = c.flipV;
        m.vertices[0].uv[0] = 0.2f;
        m.vertices[0].uv[1] = 0.4f;
        if (c.useSaved)
            m.ResizeTexCoords();
        else
            m.ResizeTexCoords1();
        EXPECT_FLOAT_EQ(m.vertices[0].uv[0], c.u) << c.name;
        EXPECT_FLOAT_EQ(m.vertices[0].uv[1], c.v) << c.name;
    }
}

TEST(Mesh, FrontAndCopiedTexCoords)
{
    FXMesh m;
    Build(m, {{-1, 1, 0}, {1, -1, 5}, {0, 0, 0}}, {});
    // Maps x from -1..1 to u 0..1 and y from 1..-1 to v 0..1, so the top edge gets v = 0; z plays
    // no part, as the vertex at z = 5 shows.
    m.ComputeFrontTexCoords();
    EXPECT_FLOAT_EQ(m.vertices[0].uv[0], 0.0f);
    EXPECT_FLOAT_EQ(m.vertices[0].uv[1], 0.0f);
    EXPECT_FLOAT_EQ(m.vertices[1].uv[0], 1.0f);
    EXPECT_FLOAT_EQ(m.vertices[1].uv[1], 1.0f);
    EXPECT_FLOAT_EQ(m.vertices[2].uv[1], 0.5f);

    // A shorter source gives what it has; the sanitizer build checks nothing is read past it.
    FXMesh src;
    Build(src, {{0, 0, 0}, {0, 0, 0}}, {});
    src.vertices[0].uv[0] = 0.7f;
    src.vertices[1].uv[1] = 0.9f;
    m.CopyTexCoords(&src);
    EXPECT_FLOAT_EQ(m.vertices[0].uv[0], 0.7f);
    EXPECT_FLOAT_EQ(m.vertices[1].uv[1], 0.9f);
    // The third vertex has no counterpart in the source and keeps the value from the front
    // projection.
    EXPECT_FLOAT_EQ(m.vertices[2].uv[1], 0.5f);
    m.vertices[1].uv[0] = 0.3f;
    src.CopyTexCoords(&m);  // a longer source: only the first two are taken
    EXPECT_FLOAT_EQ(src.vertices[1].uv[0], 0.3f);
    m.CopyTexCoords(nullptr);
}

// ---- colours -------------------------------------------------------------------------------------

// A 2 x 2 image stored 2 x 2: red, green / blue, white (alpha 128 on white).
void Checker(FXCanvas& c)
{
    ASSERT_TRUE(c.Realloc(2, 2));
    const float cols[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 128 / 255.0f}};
    // Rows follow one another with c.width entries each, so i = 3 lands in row 1, column 1.
    for (int i = 0; i < 4; i++) c.data[(i / 2) * c.width + (i % 2)] = fxColToInt1(cols[i]);
}

TEST(Mesh, ColourMaps)
{
    FXCanvas c;
    Checker(c);
    FXMesh m;
    Build(m, {{-0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}}, {});
    m.vertices[0].uv[0] = 0.75f;  // column 1
    m.vertices[0].uv[1] = 0.25f;  // row 0, row 1 when flipped
    m.vertices[1].uv[0] = 0.25f;
    m.vertices[1].uv[1] = 0.75f;
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // The sampled colour is multiplied by the given one component by component, alpha included:
    // green (0,1,0,1) times 0.5 gives (0,0.5,0,0.5).
    m.ApplyColorMap(&c, half);
    EXPECT_FLOAT_EQ(m.vertices[0].col[1], 0.5f);  // green
    EXPECT_FLOAT_EQ(m.vertices[0].col[0], 0.0f);
    EXPECT_FLOAT_EQ(m.vertices[0].col[3], 0.5f);
    EXPECT_FLOAT_EQ(m.vertices[1].col[2], 0.5f);  // blue
    m.flipV = true;
    m.ApplyColorMap(&c, half);
    EXPECT_FLOAT_EQ(m.vertices[0].col[0], 0.5f);  // white at row 1
    // White was stored with alpha 128 / 255, and half of that is about 0.251, hence the tolerance.
    EXPECT_NEAR(m.vertices[0].col[3], 0.25f, 0.01f);
    EXPECT_FLOAT_EQ(m.vertices[1].col[0], 0.5f);  // red at row 0
    EXPECT_FLOAT_EQ(m.vertices[1].col[1], 0.0f);

    // Front projection: (-0.5, 0.5) samples (0.25, 0.25) = red; flipV does not matter.
    const float one[4] = {1, 1, 1, 1};
    m.ApplyFrontColorMap(&c, one);
    EXPECT_FLOAT_EQ(m.vertices[0].col[0], 1.0f);
    EXPECT_FLOAT_EQ(m.vertices[0].col[1], 0.0f);
    EXPECT_FLOAT_EQ(m.vertices[1].col[0], 1.0f);  // white at (0.75, 0.75)
    EXPECT_FLOAT_EQ(m.vertices[1].col[1], 1.0f);

    const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
    // A colour that neither the image nor the factor of 1 would produce, so an unwanted write by
    // the next two calls shows.
    m.SetVerticesCol(grey);
    FXCanvas empty;
    m.ApplyColorMap(&empty, one);  // no image: colours stay
    m.ApplyFrontColorMap(nullptr, one);
    for (int i = 0; i < 2; i++) EXPECT_EQ(memcmp(m.vertices[i].col, grey, sizeof grey), 0) << i;
}

TEST(Mesh, BumpMapMovesAlongNormals)
{
    FXCanvas c;
    Checker(c);
    FXMesh m;
    Build(m, {{0, 0, 0}, {0, 0, 0}}, {});
    for (int i = 0; i < 2; i++) {
        m.vertices[i].norm[2] = 1.0f;
        // Neither 0 nor 1, so both mark values checked below must have been written by the call.
        m.vertices[i].mark = 7;
    }
    m.vertices[0].uv[0] = 0.25f;  // blue
    m.vertices[0].uv[1] = 0.75f;
    m.vertices[1].uv[0] = 0.25f;  // red: blue component 0
    m.vertices[1].uv[1] = 0.25f;
    // The shift along the normal is the blue component times the scale: 1 * 2 for vertex 0. Red
    // has no blue, so vertex 1 stays put and its mark is cleared.
    m.ApplyBumpMap(&c, 2.0f);
    ExpectPos(m.vertices[0], 0, 0, 2, "bumped");
    EXPECT_EQ(m.vertices[0].mark, 1);
    ExpectPos(m.vertices[1], 0, 0, 0, "flat");
    EXPECT_EQ(m.vertices[1].mark, 0);
    m.flipV = true;  // now vertex 0 samples red, vertex 1 blue
    m.ApplyBumpMap(&c, 1.0f);
    // Still at 2 from the first call, since red adds nothing; shifts accumulate across calls.
    ExpectPos(m.vertices[0], 0, 0, 2, "flipped 0");
    EXPECT_EQ(m.vertices[0].mark, 0);
    ExpectPos(m.vertices[1], 0, 0, 1, "flipped 1");
    FXCanvas empty;
    m.ApplyBumpMap(&empty, 1.0f);
    // Vertex 1 was moved by the previous call, so marks are cleared even when there is no image to
    // sample.
    EXPECT_EQ(m.vertices[1].mark, 0);
}

// ---- clean-up ------------------------------------------------------------------------------------

TEST(Mesh, DiscardVertices)
{
    FXMesh m;
    // Only 0, 2 and 4 are referenced. They keep their order and become 0, 1 and 2, which turns the
    // indices 4, 0, 2 into 2, 0, 1.
    Build(m, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {4, 0, 2, 2, 4, 4});
    m.DiscardVertices();
    ASSERT_EQ(m.vertexCount, 3);
    EXPECT_EQ(m.vertexCapacity, 3);
    const int want[6] = {2, 0, 1, 1, 2, 2};
    for (int i = 0; i < 6; i++) EXPECT_EQ(m.indices[i], want[i]) << i;
    EXPECT_EQ(m.indexCount, 6);
    ExpectPos(m.vertices[0], 0, 0, 0, "kept 0");
    ExpectPos(m.vertices[1], 2, 0, 0, "kept 2");
    ExpectPos(m.vertices[2], 4, 0, 0, "kept 4");
    // The call leaves each kept vertex's new number in mark, so marks set beforehand for
    // ComputeNormals(true) do not survive it.
    for (int i = 0; i < 3; i++) EXPECT_EQ(m.vertices[i].mark, i);
    EXPECT_TRUE(m.IndicesValid());

    // No index at all: every vertex goes.
    FXMesh none;
    Build(none, {{0, 0, 0}, {1, 0, 0}}, {});
    none.DiscardVertices();
    EXPECT_EQ(none.vertexCount, 0);
    EXPECT_EQ(none.vertices, nullptr);

    // An index outside the array: refused, nothing changes.
    FXMesh bad;
    Build(bad, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 5, 2});
    EXPECT_FALSE(bad.IndicesValid());
    bad.DiscardVertices();
    EXPECT_EQ(bad.vertexCount, 3);
    EXPECT_EQ(bad.indices[1], 5);
    // The same refusal has to hold below the range as well as above it.
    bad.indices[1] = -1;
    EXPECT_FALSE(bad.IndicesValid());
    bad.DiscardVertices();
    EXPECT_EQ(bad.vertexCount, 3);
    // With the index repaired the mesh is valid again; using vertex 2 twice is no error for
    // IndicesValid.
    bad.indices[1] = 2;
    EXPECT_TRUE(bad.IndicesValid());
}

}  // namespace
