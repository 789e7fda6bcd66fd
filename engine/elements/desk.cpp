// The desk grid: triangle list, positions (flat, skewed, perspective), colours, texture
// coordinates, and the corner setters of one-quad desks.
#include "elements/desk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/trace.h"
#include "geom/3dmath.h"
#include "geom/material.h"

FXDesk::FXDesk() : columns(0), rows(0), shownIndexCount(-1) {}

FXDesk::~FXDesk()
{
    FXDesk::Destroy();
}

void FXDesk::Destroy()
{
    columns = rows = 0;
    shownIndexCount = -1;
    mesh.Destroy();
}

bool FXDesk::Create(int c, int r)
{
    if (c == columns && r == rows) return true;
    if (c < 1 || r < 1 || c > FX_DESK_MAX_SIDE || r > FX_DESK_MAX_SIDE) {
        err("FXDesk::Create -> refused grid %d x %d\n", c, r);
        Destroy();
        return false;
    }
    long long nv = (long long)(c + 1) * (r + 1), ni = 6LL * c * r;
    if (nv > 0x7fffffff || ni > 0x7fffffff || !mesh.Realloc((int)nv, (int)ni)) {
        err("FXDesk::Create -> no mesh for grid %d x %d\n", c, r);
        Destroy();
        return false;
    }
    columns = c;
    rows = r;
    shownIndexCount = -1;
    memset(mesh.vertices, 0, sizeof(tagFXVertex) * (size_t)nv);
    memset(mesh.indices, 0, sizeof(int) * (size_t)ni);
    int* q = mesh.indices;
    for (int y = 0; y < r; y++)
        for (int x = 0; x < c; x++) {
            int tl = y * (c + 1) + x, tr = tl + 1, bl = (y + 1) * (c + 1) + x, br = bl + 1;
            *q++ = tl;
            *q++ = bl;
            *q++ = tr;
            *q++ = bl;
            *q++ = br;
            *q++ = tr;
        }
    UpdatePos(true, true);
    UpdateCol();
    UpdateTex();
    return true;
}

void FXDesk::SetMaterial(FXMaterial* m)
{
    mesh.material = m;
    UpdateTex();
}

void FXDesk::SetMaterial1(FXMaterial* m)
{
    mesh.material = m;
    mesh.ResizeTexCoords();
}

// A cell's fragments sample its texture coordinates' range, bilinearly (no mipmaps: these
// pictures are drawn about 1:1 or magnified), so the texels from one before to one after the
// range, clamped to the edge. When all of them have alpha at most 1/255, every fragment of the
// cell has alpha at most 1/255 (filtering stays between the texels, the vertex colour's alpha
// is at most 1) and the device's alpha test (greater than 2/255) discards it: a caller that
// draws with that test on may leave such cells out. Texels outside the picture (a padded
// upload) count as shown, and so does every cell of a picture of another size than the one
// uploaded, or with mipmaps.
void FXDesk::SortClearCells(const FXPixmap* picture, float scaleU, float scaleV)
{
    shownIndexCount = -1;
    if (!picture || !picture->data || picture->imgWidth < 1 || picture->imgHeight < 1 || !(scaleU > 0.0f) ||
        !(scaleV > 0.0f) || !mesh.vertices || !mesh.indices || columns < 1 || rows < 1 ||
        mesh.indexCount != 6 * columns * rows || mesh.vertexCount != (columns + 1) * (rows + 1) ||
        (mesh.material && mesh.material->mipmap))
        return;
    // The uploaded texture's size in texels (the picture's own size over its scale).
    const double tw = picture->imgWidth / (double)scaleU, th = picture->imgHeight / (double)scaleV;
    const int w = (int)std::lround(tw), h = (int)std::lround(th);
    if (w < 1 || h < 1 || std::fabs(tw - w) > 1e-3 || std::fabs(th - h) > 1e-3 || w > picture->width ||
        h > picture->height)
        return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(picture->data);
    auto clearCell = [&](const int* q) {
        double u0 = 1e30, u1 = -1e30, v0 = 1e30, v1 = -1e30;
        for (int k = 0; k < 6; k++) {
            const float* uv = mesh.vertices[q[k]].uv;
            u0 = std::min(u0, (double)uv[0]);
            u1 = std::max(u1, (double)uv[0]);
            v0 = std::min(v0, (double)uv[1]);
            v1 = std::max(v1, (double)uv[1]);
        }
        if (!(u1 - u0 < 2.0) || !(v1 - v0 < 2.0)) return false;  // also catches NaN
        const double x0 = std::floor(u0 * w) - 1.0, x1 = std::ceil(u1 * w) + 1.0;
        const double y0 = std::floor(v0 * h) - 1.0, y1 = std::ceil(v1 * h) + 1.0;
        if (x0 < -4.0 * w || x1 > 5.0 * w || y0 < -4.0 * h || y1 > 5.0 * h) return false;
        const int ax = std::max(0, std::min(w - 1, (int)x0)), bx = std::max(0, std::min(w - 1, (int)x1));
        const int ay = std::max(0, std::min(h - 1, (int)y0)), by = std::max(0, std::min(h - 1, (int)y1));
        if (bx >= picture->imgWidth || by >= picture->imgHeight) return false;
        for (int y = ay; y <= by; y++) {
            const unsigned char* row = bytes + ((size_t)y * picture->width) * 4 + 3;
            for (int x = ax; x <= bx; x++)
                if (row[(size_t)x * 4] > 1) return false;
        }
        return true;
    };
    const int cells = columns * rows;
    std::vector<int> shown, clear;
    shown.reserve((size_t)cells * 6);
    for (int i = 0; i < cells; i++) {
        const int* q = mesh.indices + 6 * i;
        std::vector<int>& to = clearCell(q) ? clear : shown;
        to.insert(to.end(), q, q + 6);
    }
    std::copy(shown.begin(), shown.end(), mesh.indices);
    std::copy(clear.begin(), clear.end(), mesh.indices + shown.size());
    shownIndexCount = (int)shown.size();
}

void FXDesk::OnRender(PEnv* env, double)
{
    if (env) env->RenderMesh(&mesh);
}

// f(vertex, u, t) for every vertex of the grid, u = c / columns and t = r / rows.
template <class F>
void FXDesk::ForEachVertex(F f)
{
    if (!mesh.vertices || columns < 1 || rows < 1) return;
    if ((long long)(columns + 1) * (rows + 1) > mesh.vertexCount) return;
    tagFXVertex* v = mesh.vertices;
    for (int r = 0; r <= rows; r++) {
        float t = (float)r / (float)rows;
        for (int c = 0; c <= columns; c++) f(*v++, (float)c / (float)columns, t);
    }
}

static void localSetNormal(tagFXVertex& v)
{
    v.norm[0] = 0.0f;
    v.norm[1] = 0.0f;
    v.norm[2] = -1.0f;
}

static void localSetPos(tagFXVertex& v, float x, float y)
{
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = 0.0f;
}

void FXDesk::UpdatePos(bool setPos, bool setNormal)
{
    ForEachVertex([&](tagFXVertex& v, float u, float t) {
        if (setPos) localSetPos(v, 2.0f * u - 1.0f, 1.0f - 2.0f * t);
        if (setNormal) localSetNormal(v);
    });
}

void FXDesk::UpdatePosSkew(bool setPos, bool setNormal, float sx, float sy)
{
    ForEachVertex([&](tagFXVertex& v, float u, float t) {
        if (setPos) localSetPos(v, 2.0f * u - 1.0f + (1.0f - t) * sx, 1.0f - 2.0f * t + (1.0f - u) * sy);
        if (setNormal) localSetNormal(v);
    });
}

void FXDesk::UpdatePosSkew1(bool setPos, bool setNormal, float sx, float sy)
{
    ForEachVertex([&](tagFXVertex& v, float u, float t) {
        if (setPos) localSetPos(v, 2.0f * u - 1.0f + t * sx, 1.0f - 2.0f * t + u * sy);
        if (setNormal) localSetNormal(v);
    });
}

void FXDesk::UpdatePosPerspective(float p)
{
    ForEachVertex([&](tagFXVertex& v, float u, float t) {
        localSetPos(v, (2.0f * u - 1.0f) * (t * p + 1.0f), 1.0f - 2.0f * t);
    });
}

void FXDesk::UpdateCol()
{
    float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    UpdateColCol(white);
}

void FXDesk::UpdateColCol(float* rgba)
{
    if (!rgba) return;
    ForEachVertex([&](tagFXVertex& v, float, float) { memcpy(v.col, rgba, sizeof v.col); });
}

void FXDesk::UpdateCol_LT_RB(float* lt, float* rb)
{
    if (!lt || !rb) return;
    ForEachVertex([&](tagFXVertex& v, float u, float t) { fxVec4fCombineP(v.col, lt, rb, u * t); });
}

void FXDesk::GetExtents(float* eu, float* ev) const
{
    *eu = mesh.material ? mesh.material->texScaleU : 0.0f;
    *ev = mesh.material ? mesh.material->texScaleV : 0.0f;
}

void FXDesk::UpdateTex()
{
    float eu, ev;
    GetExtents(&eu, &ev);
    const bool flip = mesh.flipV;
    ForEachVertex([&](tagFXVertex& v, float u, float t) {
        v.uv[0] = u * eu;
        v.uv[1] = (flip ? 1.0f - t : t) * ev;
    });
}

void FXDesk::UpdateTex1()
{
    const bool flip = mesh.flipV;
    ForEachVertex([&](tagFXVertex& v, float u, float t) {
        v.uv[0] = u;
        v.uv[1] = flip ? 1.0f - t : t;
    });
}

void FXDesk::UpdateTexRc(float left, float top, float right, float bottom)
{
    float eu, ev;
    GetExtents(&eu, &ev);
    const bool flip = mesh.flipV;
    ForEachVertex([&](tagFXVertex& v, float u, float t) {
        float tt = top + t * (bottom - top);
        v.uv[0] = (left + u * (right - left)) * eu;
        v.uv[1] = (flip ? 1.0f - tt : tt) * ev;
    });
}

tagFXVertex* FXDesk::Corner(int corner)
{
    static const int vertexOf[5] = {-1, 0, 1, 3, 2};
    if (corner < 1 || corner > 4 || !mesh.vertices) return nullptr;
    int i = vertexOf[corner];
    return i < mesh.vertexCount ? &mesh.vertices[i] : nullptr;
}

void FXDesk::SetVertexPos(int corner, float x, float y)
{
    tagFXVertex* v = Corner(corner);
    if (!v) return;
    v->pos[0] = x;
    v->pos[1] = y;
}

// A screen of no pixels has no positions: the corner stays where it is.
void FXDesk::SetVertexPos1(int corner, int px, int py, int width, int height)
{
    if (width < 1 || height < 1) return;
    SetVertexPos(corner, 2.0f * (float)px / (float)width - 1.0f, 1.0f - 2.0f * (float)py / (float)height);
}

void FXDesk::SetTexelPos(int corner, float s, float t)
{
    tagFXVertex* v = Corner(corner);
    if (!v) return;
    v->uv[0] = s;
    v->uv[1] = t;
}

void FXDesk::SetTexelPos1(int corner, int px, int py, int width, int height)
{
    if (width < 1 || height < 1) return;
    SetTexelPos(corner, (float)px / (float)width, (float)py / (float)height);
}
