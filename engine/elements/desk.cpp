// The desk grid: triangle list, positions (flat, skewed, perspective), colours, texture
// coordinates, and the corner setters of one-quad desks.
#include "elements/desk.h"

#include <cstring>

#include "base/trace.h"
#include "geom/3dmath.h"
#include "geom/material.h"

FXDesk::FXDesk() : columns(0), rows(0) {}

FXDesk::~FXDesk()
{
    FXDesk::Destroy();
}

void FXDesk::Destroy()
{
    columns = rows = 0;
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
