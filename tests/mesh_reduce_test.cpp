// Mesh reduction: the worked examples, the indexed reduction against the plain scans on
// varied meshes, and dropping fully transparent triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geom/material.h"
#include "geom/mesh.h"
#include "testutil.h"

using fxtest::TraceLog;

namespace {

using fxtest::P3;

void BuildNumbered(FXMesh& m, const std::vector<P3>& pos, const std::vector<int>& idx)
{
    ASSERT_TRUE(m.Realloc((int)pos.size(), (int)idx.size()));
    std::memset(m.vertices, 0, pos.size() * sizeof(tagFXVertex));
    for (size_t i = 0; i < pos.size(); i++) {
        m.vertices[i].pos[0] = pos[i].x;
        m.vertices[i].pos[1] = pos[i].y;
        m.vertices[i].pos[2] = pos[i].z;
        m.vertices[i].uv[0] = (float)i;  // tells the vertices apart after renumbering
    }
    for (size_t i = 0; i < idx.size(); i++) m.indices[i] = idx[i];
}

std::vector<int> Indices(const FXMesh& m)
{
    return std::vector<int>(m.indices, m.indices + m.indexCount);
}

// A flat grid of n x n cells, two triangles each, with some heights; with seam, the cells
// right of the middle column use copies of its vertices (coincident vertices).
void Grid(FXMesh& m, int n, float bump, bool seam)
{
    std::vector<P3> pos;
    std::vector<int> idx;
    for (int y = 0; y <= n; y++)
        for (int x = 0; x <= n; x++)
            pos.push_back({(float)x, (float)y, bump * (float)((x * 7 + y * 13) % 5 == 0)});
    const int half = n / 2, copies = (int)pos.size();
    if (seam)
        for (int y = 0; y <= n; y++) pos.push_back(pos[(size_t)(y * (n + 1) + half)]);
    auto at = [&](int x, int y, int cell) {
        if (seam && x == half && cell >= half) return copies + y;
        return y * (n + 1) + x;
    };
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            int a = at(x, y, x), b = at(x + 1, y, x), c = at(x + 1, y + 1, x), d = at(x, y + 1, x);
            if ((x + y) % 3 == 0) {
                idx.insert(idx.end(), {a, b, d, b, c, d});
            } else {
                idx.insert(idx.end(), {a, b, c, a, c, d});
            }
        }
    BuildNumbered(m, pos, idx);
}

void ExpectSameMesh(const FXMesh& a, const FXMesh& b, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    ASSERT_EQ(a.indexCount, b.indexCount);
    EXPECT_EQ(Indices(a), Indices(b));
    for (int i = 0; i < a.vertexCount; i++) {
        EXPECT_EQ(std::memcmp(a.vertices[i].pos, b.vertices[i].pos, 12), 0) << i;
        EXPECT_EQ(a.vertices[i].uv[0], b.vertices[i].uv[0]) << i;
        EXPECT_EQ(a.vertices[i].mark, b.vertices[i].mark) << i;
    }
    EXPECT_EQ(a.dependVertex.count, b.dependVertex.count);
}

}  // namespace

TEST(MeshReduce, VertexInTheMiddleOfAStraightEdge)
{
    TraceLog log;
    FXMesh m;
    BuildNumbered(m, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {0, 1, 3, 1, 2, 3});
    m.ReduceVertices(0.0f);
    ASSERT_EQ(m.vertexCount, 3);
    ASSERT_EQ(m.indexCount, 3);
    // (a, x, c) with b gone: a, x, c are the old vertices 0, 2, 3.
    EXPECT_EQ(m.vertices[m.indices[0]].uv[0], 0.0f);
    EXPECT_EQ(m.vertices[m.indices[1]].uv[0], 2.0f);
    EXPECT_EQ(m.vertices[m.indices[2]].uv[0], 3.0f);
    for (int i = 0; i < 3; i++) EXPECT_EQ(m.vertices[i].mark, 0) << i;
    std::string t = log.Text();
    EXPECT_EQ(TraceLog::Count(t, "ReduceVertices (indices:6 vertices:4)\n"), 1) << t;
    EXPECT_EQ(TraceLog::Count(t, "reduced (indices:3 vertices:1)\n"), 1) << t;
}

TEST(MeshReduce, ToleranceDecidesForASlightlyBentEdge)
{
    for (float tol : {0.0f, 1.0f}) {
        SCOPED_TRACE(tol);
        FXMesh m;
        BuildNumbered(m, {{0, 0, 0}, {1, 0.001f, 0}, {2, 0, 0}, {1, 1, 0}}, {0, 1, 3, 1, 2, 3});
        m.ReduceVertices(tol);
        EXPECT_EQ(m.vertexCount, tol == 0.0f ? 4 : 3);
        EXPECT_EQ(m.indexCount, tol == 0.0f ? 6 : 3);
        if (tol > 0) {
            // b was moved onto the line before its triangles were replaced; x stays at y = 0.
            for (int i = 0; i < m.vertexCount; i++)
                EXPECT_EQ(m.vertices[i].pos[1] == 0.0f, m.vertices[i].uv[0] != 3.0f);
        }
    }
}

TEST(MeshReduce, CurvedSurfaceStaysAsItIs)
{
    TraceLog log;
    FXMesh m;
    // A strip folded by 30 degrees along every inner edge.
    std::vector<P3> pos;
    std::vector<int> idx;
    for (int i = 0; i <= 6; i++) {
        float a = (float)i * 0.5236f;
        pos.push_back({std::cos(a), std::sin(a), 0});
        pos.push_back({std::cos(a), std::sin(a), 1});
    }
    for (int i = 0; i < 6; i++)
        idx.insert(idx.end(), {2 * i, 2 * i + 2, 2 * i + 1, 2 * i + 1, 2 * i + 2, 2 * i + 3});
    BuildNumbered(m, pos, idx);
    std::vector<int> before = Indices(m);
    m.ReduceVertices(5.0f);
    EXPECT_EQ(Indices(m), before);
    EXPECT_EQ(m.vertexCount, 14);
    EXPECT_EQ(TraceLog::Count(log.Text(), "reduced (indices:0 vertices:0)\n"), 1);
}

TEST(MeshReduce, IndexedReductionMatchesThePlainScans)
{
    struct Case {
        int n;
        float bump, tol;
        bool split;
    };
    const Case cases[] = {{4, 0, 0, false},     {6, 0, 1, true},     {7, 0.3f, 2, false},
                          {9, 0.3f, 45, false}, {8, 0.05f, 5, true}, {12, 0, 0.5f, false}};
    for (const Case& c : cases) {
        std::string what =
            "grid " + std::to_string(c.n) + " tol " + std::to_string(c.tol) + (c.split ? " seam" : "");
        FXMesh plain, fast;
        Grid(plain, c.n, c.bump, c.split);
        Grid(fast, c.n, c.bump, c.split);
        const int before = plain.indexCount;
        plain.ReduceVerticesPlain(c.tol);
        fast.ReduceVertices(c.tol);
        ExpectSameMesh(plain, fast, what);
        EXPECT_LT(fast.indexCount, before) << what;  // every case reduces something
        // A second run goes on from where the first one stopped, alike in both.
        plain.ReduceVerticesPlain(c.tol);
        fast.ReduceVertices(c.tol);
        ExpectSameMesh(plain, fast, what + " again");
    }
}

TEST(MeshReduce, BrokenInputIsLeftAlone)
{
    TraceLog log;
    FXMesh m;
    BuildNumbered(m, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {0, 1, 3, 1, 2, 9});
    m.ReduceVertices(1.0f);
    EXPECT_EQ(m.indexCount, 6);
    EXPECT_EQ(TraceLog::Count(log.Text(), "index out of range"), 1);

    // Degenerate triangles and coincident corners: nothing to reduce, no crash.
    FXMesh d;
    BuildNumbered(d, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 2, 0, 0, 3, 1, 2, 3, -1, -1, -1});
    d.ReduceVertices(1.0f);
    EXPECT_EQ(d.vertexCount, 4);
    FXMesh empty;
    empty.ReduceVertices(1.0f);
    EXPECT_EQ(empty.vertexCount, 0);
}

TEST(MeshReduce, DiscardTrianglesTransp)
{
    FXCanvas tex;
    ASSERT_TRUE(tex.Realloc(2, 1));
    tex.data[0] = 0xFF0000FFu;  // opaque red on the left
    tex.data[1] = 0x000000FFu;  // transparent on the right
    FXMaterial mat;
    mat.hasTexture = true;
    mat.texCanvas = &tex;

    FXMesh m;
    BuildNumbered(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {0, 1, 2, 3, 4, 5, 0, 4, 5});
    for (int i = 0; i < 6; i++) m.vertices[i].uv[0] = i < 3 ? 0.25f : 0.75f;
    m.material = &mat;

    TraceLog log;
    FXMesh noTexture;
    BuildNumbered(noTexture, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    noTexture.DiscardTrianglesTransp(0, 0.0f);  // no material: nothing happens
    EXPECT_EQ(noTexture.indexCount, 3);

    m.DiscardTrianglesTransp(0, 0.5f);
    EXPECT_EQ(Indices(m), (std::vector<int>{0, 1, 2, 0, 3, 4}));
    EXPECT_EQ(m.vertexCount, 5);  // the vertex only the dropped triangle used is gone
    EXPECT_EQ(m.indexCapacity, 9);

    tex.data[1] = 0xFF0000FFu;
    m.DiscardTrianglesTransp(0, 0.0f);
    EXPECT_EQ(m.indexCount, 6);
    std::string t = log.Text();
    EXPECT_EQ(TraceLog::Count(t, "DiscardTriangles from:9  to:6\n"), 1) << t;
    EXPECT_EQ(TraceLog::Count(t, "DiscardTriangles (no effect) cnt:6\n"), 1) << t;
}
