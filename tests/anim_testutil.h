// Animations built by code for the tests: frames of grid meshes whose quads keep their own
// corner vertices, so that neighbouring quads hold duplicate vertices.
#pragma once
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "geom/anim.h"
#include "geom/mesh.h"
#include "geom/model.h"

namespace fxtest {

// The value of grid point (x, y) in frame f: positions move in z frame by frame, except on the
// border; normals and texture coordinates follow the grid.
inline void GridVertex(tagFXVertex& v, int f, int x, int y, int g)
{
    std::memset(&v, 0, sizeof v);
    bool border = x == 0 || y == 0 || x == g || y == g;
    v.pos[0] = static_cast<float>(x) / g;
    v.pos[1] = static_cast<float>(y) / g;
    v.pos[2] = border ? 0.0f : 0.1f * f * std::sin(0.7f * x + 0.3f * y);
    v.norm[2] = -1.0f;
    v.norm[0] = border ? 0.0f : 0.01f * f;
    for (int c = 0; c < 3; c++) v.normSum[c] = 2.0f * v.norm[c];  // what Normalize makes unit
    v.uv[0] = v.pos[0];
    v.uv[1] = v.pos[1];
    for (float& c : v.col) c = 1.0f;
}

// A g by g grid of quads, 4 vertices each (corners shared by neighbours appear once per
// quad). In the last frame (split set) the corner (1, 1) of the quad whose lower-left grid
// point is (1, 1) moves away from its duplicates in the neighbouring quads.
inline FXMesh* GridMesh(int f, int frames, int g, float dx, bool split)
{
    FXMesh* m = new FXMesh();
    m->Realloc(4 * g * g, 6 * g * g);
    int v = 0, k = 0;
    for (int y = 0; y < g; y++)
        for (int x = 0; x < g; x++) {
            const int cx[4] = {x, x + 1, x + 1, x}, cy[4] = {y, y, y + 1, y + 1};
            for (int c = 0; c < 4; c++) {
                GridVertex(m->vertices[v + c], f, cx[c], cy[c], g);
                m->vertices[v + c].pos[0] += dx;
            }
            if (split && f == frames - 1 && x == 1 && y == 1) m->vertices[v].pos[2] += 0.5f;
            const int q[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; i++) m->indices[k++] = v + q[i];
            v += 4;
        }
    m->vertexCount = v;
    m->indexCount = k;
    return m;
}

// An animation of the given frames, each with a grid mesh and a second, shifted one.
inline void MakeGridAnim(FXAnim& a, int frames, int g, bool split = true)
{
    a.Destroy();
    for (int f = 0; f < frames; f++) {
        FXModel* model = new FXModel();
        model->meshes.Push(GridMesh(f, frames, g, 0.0f, split));
        model->meshes.Push(GridMesh(f, frames, g / 2 > 0 ? g / 2 : 1, 2.0f, false));
        a.frames.Push(model);
        char name[32];
        std::snprintf(name, sizeof name, "frame%d", f);
        a.frameNames.Push(name);
        a.frameTimes.PushInt(100 * (f + 1));
    }
}

// Per index slot of mesh m: position, normal and texture coordinate (8 floats).
inline std::vector<float> SlotValues(FXModel* model, int m)
{
    std::vector<float> r;
    FXMesh* mesh = model ? model->EnumMeshes(m) : nullptr;
    if (!mesh) return r;
    for (int i = 0; i < mesh->indexCount; i++) {
        const tagFXVertex& v = mesh->vertices[mesh->indices[i]];
        r.insert(r.end(), v.pos, v.pos + 8);
    }
    return r;
}

// The number of vertices of mesh m that differ from each other in some frame: what the
// packed storage keeps apart (first nine floats, every frame).
inline int DistinctAcrossFrames(FXAnim& a, int m)
{
    std::map<std::vector<float>, int> seen;
    FXMesh* first = a.GetFrame(0)->EnumMeshes(m);
    for (int i = 0; i < first->vertexCount; i++) {
        std::vector<float> key;
        for (int f = 0; f < a.frames.count; f++) {
            const float* p = a.GetFrame(f)->EnumMeshes(m)->vertices[i].pos;
            key.insert(key.end(), p, p + 9);
        }
        seen[key]++;
    }
    return static_cast<int>(seen.size());
}

}  // namespace fxtest
