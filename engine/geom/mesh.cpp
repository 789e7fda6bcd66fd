// Mesh storage, copying, geometry, texture-coordinate and colour operations.
#include "geom/mesh.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/trace.h"
#include "geom/material.h"
#include "image/canvas.h"
#include "render/env.h"

// Holds a mesh's vertex and index arrays and applies whole-mesh operations to them in place.
// Realloc sizes both arrays and the copy functions build on it, while the fitting functions
// measure a box first and then centre and scale the positions by it. The vertex field mark is
// shared working state: displacement sets it, the normal functions read it to limit their work and
// set it again, and DiscardVertices reuses it for renumbering. So displacing and then calling
// ComputeNormals(true) recomputes only around marked vertices, and that must happen before
// DiscardVertices overwrites the marks.
FXMesh::FXMesh()
    : disabled(false),
      renderPass(0),
      colourMode(0),
      flipV(false),
      layer2(nullptr),
      material(nullptr),
      savedScaleU(0.0f),
      savedScaleV(0.0f),
      vertexCapacity(0),
      vertexCount(0),
      vertices(nullptr),
      indexCapacity(0),
      indexCount(0),
      indices(nullptr),
      reduceTolerance(0.0f),
      triPlane{0, 0, 0, 0},
      edgePlane{0, 0, 0, 0},
      linePlane{0, 0, 0, 0},
      apexSide(0.0f),
      reduceIndex(nullptr),
      reduceDepth(0),
      reduceChanged(false)
{
}

// Only the two arrays are freed; layer2 and material are borrowed pointers and stay untouched.
FXMesh::~FXMesh()
{
    Destroy();
}

static void localFreeVertices(FXMesh* m)
{
    // The environment is told while the vertex pointer is still set and its memory still valid, so
    // this must come before the free. The environment may already be gone at shutdown, hence the
    // null test.
    if (m->vertices && fxglobalEnv) fxglobalEnv->UnprepareMesh(m);
    free(m->vertices);
    m->vertices = nullptr;
    m->vertexCapacity = 0;
    m->vertexCount = 0;
}

static void localFreeIndices(FXMesh* m)
{
    free(m->indices);
    m->indices = nullptr;
    m->indexCapacity = 0;
    m->indexCount = 0;
}

void FXMesh::Destroy()
{
    localFreeVertices(this);
    localFreeIndices(this);
}

// Sizes whose byte count would not fit a 32-bit int are refused, so every block of a mesh
// can be addressed by the record readers. New storage is zero-filled.
bool FXMesh::Realloc(int nv, int ni)
{
    // The products are formed in 64 bits because an int product could overflow before the
    // comparison. With 76-byte vertices the largest accepted nv is 28256363. A refusal also
    // empties the mesh, so a caller that ignores the result finds counts of 0 and not the old
    // ones.
    if (nv < 0 || ni < 0 || (long long)nv * (long long)sizeof(tagFXVertex) > INT_MAX ||
        (long long)ni * (long long)sizeof(int) > INT_MAX) {
        err("FXMesh::Realloc -> refused size %d vertices, %d indices\n", nv, ni);
        Destroy();
        return false;
    }
    // Growing discards the old contents instead of moving them, so callers must refill the array.
    // A request within the capacity keeps the block and whatever values it holds; zero-filling
    // applies only to a new block.
    if (nv > vertexCapacity) {
        localFreeVertices(this);
        vertices = static_cast<tagFXVertex*>(calloc((size_t)nv, sizeof(tagFXVertex)));
        if (!vertices) {
            Destroy();
            return false;
        }
        // Set only after the allocation succeeded, since localFreeVertices has just reset it to 0.
        vertexCapacity = nv;
    }
    if (ni > indexCapacity) {
        localFreeIndices(this);
        indices = static_cast<int*>(calloc((size_t)ni, sizeof(int)));
        if (!indices) {
            Destroy();
            return false;
        }
        indexCapacity = ni;
    }
    // The counts come last because the free helpers above zero them.
    vertexCount = nv;
    indexCount = ni;
    return true;
}

// Takes over the material settings and the sizes but not the array contents, which Copy adds. The
// material pointer is shared with src, and disabled, flipV and layer2 keep this mesh's own values.
void FXMesh::CopyMeshI(FXMesh* src)
{
    if (!src || src == this) return;
    renderPass = src->renderPass;
    colourMode = src->colourMode;
    material = src->material;
    materialName = src->materialName;
    savedScaleU = src->savedScaleU;
    savedScaleV = src->savedScaleV;
    Realloc(src->vertexCount, src->indexCount);
}

void FXMesh::Copy(FXMesh* src)
{
    if (!src || src == this) return;
    CopyMeshI(src);
    // If Realloc failed inside CopyMeshI, both counts are 0 here and neither memcpy runs.
    if (vertexCount > 0 && src->vertices)
        memcpy(vertices, src->vertices, (size_t)vertexCount * sizeof(tagFXVertex));
    if (indexCount > 0 && src->indices) memcpy(indices, src->indices, (size_t)indexCount * sizeof(int));
}

// An empty index list is valid even without vertices; a positive count with a null array is not.
// DiscardVertices relies on this test because it then uses the indices as subscripts unchecked.
bool FXMesh::IndicesValid() const
{
    if (indexCount <= 0) return true;
    if (!indices) return false;
    for (int i = 0; i < indexCount; i++)
        if (indices[i] < 0 || indices[i] >= vertexCount) return false;
    return true;
}

// ---- geometry ----------------------------------------------------------------------------

void FXMesh::ComputeNormals(bool onlyMarked)
{
    ComputeNormalsZ(onlyMarked, 1.0f);
}

// Triangles naming a vertex outside the array are skipped.
void FXMesh::ComputeNormalsZ(bool onlyMarked, float zScale)
{
    // Integer division ignores one or two left-over indices behind the last whole triangle.
    int t = indexCount / 3;
    int nv = vertexCount;
    if (t <= 0 || nv <= 0 || !vertices || !indices) return;
    // The sums of all vertices are cleared, even with onlyMarked, because a triangle with one
    // marked corner adds to its unmarked corners too.
    for (int i = 0; i < nv; i++) {
        vertices[i].normSum[0] = 0.0f;
        vertices[i].normSum[1] = 0.0f;
        vertices[i].normSum[2] = 0.0f;
    }
    for (int k = 0; k < t; k++) {
        const int* tri = indices + k * 3;
        if (tri[0] < 0 || tri[0] >= nv || tri[1] < 0 || tri[1] >= nv || tri[2] < 0 || tri[2] >= nv) continue;
        tagFXVertex* a = vertices + tri[0];
        tagFXVertex* b = vertices + tri[1];
        tagFXVertex* c = vertices + tri[2];
        if (onlyMarked && !a->mark && !b->mark && !c->mark) continue;
        // zScale stretches only the edge vectors, so the stored positions do not change. A scale
        // of 0 flattens the surface, and its normals then point along z.
        float e1[3] = {a->pos[0] - b->pos[0], a->pos[1] - b->pos[1], (a->pos[2] - b->pos[2]) * zScale};
        float e2[3] = {a->pos[0] - c->pos[0], a->pos[1] - c->pos[1], (a->pos[2] - c->pos[2]) * zScale};
        // This is e2 x e1, which fixes the side the normal points to: a = (0,0,0), b = (1,0,0), c
        // = (0,1,0) gives e1 = (-1,0,0), e2 = (0,-1,0) and n = (0,0,-1). Swapping two corners
        // reverses it.
        float n[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2],
                      e2[0] * e1[1] - e2[1] * e1[0]};
        float len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has no direction, and dividing by its length would spread
        // invalid numbers into its corners.
        if (len == 0.0f) continue;
        // Each face normal is brought to length 1 before summing, so large and small triangles
        // weigh the same at a shared vertex.
        float inv = 1.0f / len;
        n[0] *= inv;
        n[1] *= inv;
        n[2] *= inv;
        tagFXVertex* corners[3] = {a, b, c};
        for (tagFXVertex* v : corners) {
            // Marking the corners makes Normalize write their new normals. It also makes later
            // triangles of this loop that touch them pass the onlyMarked test.
            v->mark = 1;
            v->normSum[0] += n[0];
            v->normSum[1] += n[1];
            v->normSum[2] += n[2];
        }
    }
    Normalize(onlyMarked);
}

void FXMesh::Normalize(bool onlyMarked)
{
    if (!vertices) return;
    for (int i = 0; i < vertexCount; i++) {
        tagFXVertex* v = vertices + i;
        if (onlyMarked && !v->mark) continue;
        float len = sqrtf(v->normSum[0] * v->normSum[0] + v->normSum[1] * v->normSum[1] +
                          v->normSum[2] * v->normSum[2]);
        // Unused vertices, and those whose face normals cancel out, keep their previous norm.
        if (len == 0.0f) continue;
        float inv = 1.0f / len;
        v->norm[0] = v->normSum[0] * inv;
        v->norm[1] = v->normSum[1] * inv;
        v->norm[2] = v->normSum[2] * inv;
    }
}

// The box is laid out as min x, max x, min y, max y, min z, max z. A mesh without vertices gives
// six zeros.
void FXMesh::FindMaxims(float* box)
{
    if (!box) return;
    for (int i = 0; i < 6; i++) box[i] = 0.0f;
    bool first = true;
    FindMultiMaxims(&first, box);
}

// Extends one box over several meshes: the caller sets *first to true once and passes the same
// flag and box for each mesh. The first vertex met initialises the box, so its earlier contents do
// not matter; if no mesh has vertices, the box stays unwritten and *first stays true.
void FXMesh::FindMultiMaxims(bool* first, float* box)
{
    if (!first || !box || !vertices) return;
    for (int i = 0; i < vertexCount; i++) {
        const float* p = vertices[i].pos;
        if (*first) {
            *first = false;
            for (int a = 0; a < 3; a++) box[a * 2] = box[a * 2 + 1] = p[a];
            continue;
        }
        for (int a = 0; a < 3; a++) {
            if (p[a] < box[a * 2]) box[a * 2] = p[a];
            if (p[a] > box[a * 2 + 1]) box[a * 2 + 1] = p[a];
        }
    }
}

void FXMesh::Unitize()
{
    float box[6];
    FindMaxims(box);
    UnitizeMaxims(box);
}

// Moves every position by -centre and scales axis a by s[a].
static void localCentreScale(FXMesh* m, const float* box, const float* s)
{
    if (!m->vertices) return;
    float c[3];
    for (int a = 0; a < 3; a++) c[a] = (box[a * 2] + box[a * 2 + 1]) / 2.0f;
    for (int i = 0; i < m->vertexCount; i++)
        for (int a = 0; a < 3; a++) m->vertices[i].pos[a] = (m->vertices[i].pos[a] - c[a]) * s[a];
}

// A box of a single point (all extents 0) has nothing to scale: it is only centred.
void FXMesh::UnitizeMaxims(const float* box)
{
    if (!box) return;
    // The largest extent sets one factor for all axes, so proportions are kept and that axis ends
    // at -1..1. A box of 0..4, 0..2, 0..1 gives s = 0.5 and the ranges -1..1, -0.5..0.5 and
    // -0.25..0.25.
    float d = box[1] - box[0];
    float dy = box[3] - box[2];
    float dz = box[5] - box[4];
    if (dy > d) d = dy;
    if (dz > d) d = dz;
    float s = d == 0.0f ? 1.0f : 2.0f / d;
    const float sc[3] = {s, s, s};
    localCentreScale(this, box, sc);
}

static float localStretch(const float* box, int a)
{
    float e = box[a * 2 + 1] - box[a * 2];
    // A flat axis gets the factor 1 (2 / 2), which avoids a division by zero.
    if (e == 0.0f) e = 2.0f;
    return 2.0f / e;
}

// Each axis gets its own factor, so every axis with an extent fills -1..1 and the proportions
// change.
void FXMesh::UnitizeMaximsStretch(const float* box)
{
    if (!box) return;
    const float sc[3] = {localStretch(box, 0), localStretch(box, 1), localStretch(box, 2)};
    localCentreScale(this, box, sc);
}

void FXMesh::UnitizeMaximsStretch1(const float* box)
{
    if (!box) return;
    // The z axis is centred like the others but keeps its scale.
    const float sc[3] = {localStretch(box, 0), localStretch(box, 1), 1.0f};
    localCentreScale(this, box, sc);
}

void FXMesh::FlipHoriz()
{
    if (!vertices) return;
    for (int i = 0; i < vertexCount; i++) vertices[i].pos[0] = -vertices[i].pos[0];
}

// Axis numbers outside 0..2 (TextToIndi's -1 for an unknown text) leave the mesh unchanged.
void FXMesh::Transform(int ix, int iy, int iz, bool negX, bool negY, bool negZ)
{
    if (ix < 0 || ix > 2 || iy < 0 || iy > 2 || iz < 0 || iz > 2) {
        err("FXMesh::Transform -> bad axis %d %d %d\n", ix, iy, iz);
        return;
    }
    if (!vertices) return;
    const bool neg[3] = {negX, negY, negZ};
    for (int i = 0; i < vertexCount; i++) {
        tagFXVertex* v = vertices + i;
        // Copies are needed because the assignments below overwrite components that later ones
        // still read. ix, iy and iz name the source axis of each new component, while the neg
        // flags apply to the new axes: (1,2,3) with axes 0, 2, 1 and negZ becomes (1,3,-2).
        float p[3] = {v->pos[0], v->pos[1], v->pos[2]};
        float n[3] = {v->norm[0], v->norm[1], v->norm[2]};
        v->pos[0] = p[ix];
        v->pos[1] = p[iy];
        v->pos[2] = p[iz];
        v->norm[0] = n[ix];
        v->norm[1] = n[iy];
        v->norm[2] = n[iz];
        for (int a = 0; a < 3; a++) {
            if (!neg[a]) continue;
            v->pos[a] = -v->pos[a];
            v->norm[a] = -v->norm[a];
        }
    }
}

int FXMesh::TextToIndi(const char* s)
{
    if (!s) return -1;
    // Only the first character counts, and only in lower case: "xyz" gives 0, while "X" and an
    // empty text give -1.
    switch (s[0]) {
        case 'x':
            return 0;
        case 'y':
            return 1;
        case 'z':
            return 2;
        default:
            return -1;
    }
}

void FXMesh::ExtendPositions(float d)
{
    if (!vertices) return;
    for (int i = 0; i < vertexCount; i++) {
        tagFXVertex* v = vertices + i;
        for (int a = 0; a < 3; a++) v->pos[a] += v->norm[a] * d;
        // Every vertex has moved, so all are marked and a following ComputeNormals(true) covers
        // them all.
        v->mark = 1;
    }
}

// ---- texture coordinates -----------------------------------------------------------------

static void localScaleTexCoords(FXMesh* m, bool useSaved)
{
    float su = m->material ? m->material->texScaleU : 0.0f;
    float sv = m->material ? m->material->texScaleV : 0.0f;
    // Without a material both scales are 0, so the coordinates stay as they are. Written as a
    // negated test, it also turns away NaN.
    if (!(su > 0.0f && sv > 0.0f) || !m->vertices) return;
    if (useSaved) {
        // Coordinates that already contain the saved scale need only the ratio: a texture scale of
        // 4 with a saved scale of 2 multiplies u by 2. The saved scales are not updated here, so a
        // second call scales again.
        if (m->savedScaleU > 0.0f) su = su / m->savedScaleU;
        if (m->savedScaleV > 0.0f) sv = sv / m->savedScaleV;
    }
    for (int i = 0; i < m->vertexCount; i++) {
        float* uv = m->vertices[i].uv;
        uv[0] = uv[0] * su;
        // The flip comes before the scaling: v = 0.25 with sv = 2 gives 1.5. flipV itself stays
        // set.
        uv[1] = m->flipV ? (1.0f - uv[1]) * sv : uv[1] * sv;
    }
}

void FXMesh::ResizeTexCoords()
{
    localScaleTexCoords(this, true);
}

void FXMesh::ResizeTexCoords1()
{
    localScaleTexCoords(this, false);
}

// Projects the picture along z. It expects positions fitted to -1..1, as Unitize leaves them: x =
// -1 gives u = 0, and y = 1 gives v = 0. Positions outside that range give coordinates outside
// 0..1.
void FXMesh::ComputeFrontTexCoords()
{
    if (!vertices) return;
    for (int i = 0; i < vertexCount; i++) {
        tagFXVertex* v = vertices + i;
        v->uv[0] = (v->pos[0] + 1.0f) * 0.5f;
        v->uv[1] = (1.0f - v->pos[1]) * 0.5f;
    }
}

// A shorter source gives its coordinates to as many vertices as it has; the rest keep theirs.
void FXMesh::CopyTexCoords(FXMesh* src)
{
    if (!src || !src->vertices || !vertices) return;
    int n = vertexCount < src->vertexCount ? vertexCount : src->vertexCount;
    for (int i = 0; i < n; i++) {
        vertices[i].uv[0] = src->vertices[i].uv[0];
        vertices[i].uv[1] = src->vertices[i].uv[1];
    }
}

// ---- colours -----------------------------------------------------------------------------

void FXMesh::SetVerticesCol(const float* rgba)
{
    if (!rgba || !vertices) return;
    for (int i = 0; i < vertexCount; i++) memcpy(vertices[i].col, rgba, sizeof(vertices[i].col));
}

static bool localHasImage(const FXCanvas* c)
{
    return c && c->data && c->imgWidth > 0 && c->imgHeight > 0;
}

// A canvas without an image leaves the colours as they are.
void FXMesh::ApplyColorMap(FXCanvas* c, const float* rgba)
{
    if (!localHasImage(c) || !rgba || !vertices) return;
    for (int i = 0; i < vertexCount; i++) {
        tagFXVertex* v = vertices + i;
        float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // The flip is applied only to the lookup, leaving the stored uv alone. The result replaces
        // the old vertex colour, and colourMode must be 1 for it to be drawn.
        c->GetColor(v->uv[0], flipV ? 1.0f - v->uv[1] : v->uv[1], out);
        for (int k = 0; k < 4; k++) v->col[k] = out[k] * rgba[k];
    }
}

void FXMesh::ApplyFrontColorMap(FXCanvas* c, const float* rgba)
{
    if (!localHasImage(c) || !rgba || !vertices) return;
    for (int i = 0; i < vertexCount; i++) {
        tagFXVertex* v = vertices + i;
        float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // The same projection as ComputeFrontTexCoords, computed on the fly so that the mesh's own
        // uv survive.
        c->GetColor((v->pos[0] + 1.0f) * 0.5f, (1.0f - v->pos[1]) * 0.5f, out);
        for (int k = 0; k < 4; k++) v->col[k] = out[k] * rgba[k];
    }
}

// A canvas without an image gives every vertex the height 0 (not moved, mark 0).
void FXMesh::ApplyBumpMap(FXCanvas* c, float scale)
{
    if (!c || !vertices) return;
    for (int i = 0; i < vertexCount; i++) {
        tagFXVertex* v = vertices + i;
        float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        c->GetColor(v->uv[0], flipV ? 1.0f - v->uv[1] : v->uv[1], out);
        // The third colour component serves as the height: 0.5 with a scale of 0.2 moves the
        // vertex 0.1 along its normal. Heights only push outwards, so a negative scale moves
        // nothing.
        float d = out[2] * scale;
        if (d > 0.0f) {
            for (int a = 0; a < 3; a++) v->pos[a] += v->norm[a] * d;
            v->mark = 1;
        } else {
            // Clearing old marks leaves exactly the moved vertices marked for a following
            // ComputeNormals(true).
            v->mark = 0;
        }
    }
}

// ---- clean-up ----------------------------------------------------------------------------

// A mesh with an index outside its vertex array is left unchanged (no vertex numbering can
// be trusted then).
void FXMesh::DiscardVertices()
{
    if (vertexCount < 1 || !vertices) return;
    if (!IndicesValid()) {
        err("FXMesh::DiscardVertices -> index out of range in %s\n", materialName.str);
        return;
    }
    // mark becomes the renumbering table: -1 for unused, then 0 for referenced, then the new
    // number in the old order. With five vertices and the indices 4, 1, 3, vertices 1, 3 and 4
    // become 0, 1 and 2, and the indices become 2, 0, 1.
    for (int i = 0; i < vertexCount; i++) vertices[i].mark = -1;
    for (int i = 0; i < indexCount; i++) vertices[indices[i]].mark = 0;
    int kept = 0;
    for (int i = 0; i < vertexCount; i++)
        if (vertices[i].mark == 0)
            vertices[i].mark = kept++;
        else
            vertices[i].mark = -1;
    tagFXVertex* fresh = nullptr;
    // Without any indices nothing is kept, and the mesh ends with a null vertex array.
    if (kept > 0) {
        // Allocated before the indices are rewritten, so a failure leaves indices and vertex data
        // usable, with only the marks changed. It must come from the malloc family because
        // localFreeVertices releases it with free.
        fresh = static_cast<tagFXVertex*>(calloc((size_t)kept, sizeof(tagFXVertex)));
        if (!fresh) {
            err("FXMesh::DiscardVertices -> no memory for %d vertices\n", kept);
            return;
        }
    }
    for (int i = 0; i < indexCount; i++) indices[i] = vertices[indices[i]].mark;
    for (int i = 0; i < vertexCount; i++)
        if (vertices[i].mark >= 0) fresh[vertices[i].mark] = vertices[i];
    // This zeroes the pointer, capacity and count, so it has to follow the copy loop and precede
    // the new values.
    localFreeVertices(this);
    vertices = fresh;
    vertexCapacity = kept;
    vertexCount = kept;
}
