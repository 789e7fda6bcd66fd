// Models: lifecycle, the two mesh lists, whole-model mesh operations, colours and drawing.
#include "geom/model.h"

#include <cstring>

#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"

FXModel::FXModel() : matlib(nullptr), flipV(false) {}

FXModel::~FXModel()
{
    Destroy();
}

// Null entries need no test, since delete ignores them.
static void localDeleteMeshes(FXArray& list)
{
    for (int i = 0; i < list.count; i++) delete static_cast<FXMesh*>(list.items[i]);
    list.DestroyBuf();
}

void FXModel::Destroy()
{
    name.Clear();
    matlibName.Clear();
    flipV = false;
    // Gives back the share taken by a loader or by Copy. Clearing the pointer makes a second call
    // harmless, such as the destructor's after an explicit Destroy.
    if (matlib) matlib->Release();
    matlib = nullptr;
    localDeleteMeshes(srcMeshes);
    localDeleteMeshes(meshes);
}

static FXMesh* localMesh(const FXArray& list, int i)
{
    return i >= 0 && i < list.count ? static_cast<FXMesh*>(list.items[i]) : nullptr;
}

// Working copies of every mesh of src (null stays null), appended to dst.
static void localCopyMeshes(FXArray& dst, const FXArray& src)
{
    // Null entries are copied as null rather than skipped, so a mesh keeps the same position in
    // both lists.
    dst.Realloc(dst.count + src.count);
    for (int i = 0; i < src.count; i++) {
        FXMesh* s = localMesh(src, i);
        FXMesh* m = nullptr;
        if (s) {
            m = new FXMesh();
            m->Copy(s);
        }
        dst.Push(m);
    }
}

// Drops every edit made to the working meshes. Pointers obtained earlier from EnumMeshes or
// FindMesh are dangling afterwards.
void FXModel::UpdateMeshes()
{
    localDeleteMeshes(meshes);
    localCopyMeshes(meshes, srcMeshes);
}

void FXModel::Copy(FXModel* src)
{
    // Copying a model onto itself has to stop here, because Destroy would empty the source first.
    if (!src || src == this) return;
    Destroy();
    flipV = src->flipV;
    matlibName = src->matlibName;
    matlib = src->matlib;
    // The copy holds a share of its own, matched by the Release in Destroy.
    if (matlib) matlib->refCount++;
    // Only the working meshes are taken over. srcMeshes stays empty, so UpdateMeshes on a copy
    // would leave it without meshes.
    localCopyMeshes(meshes, src->meshes);
}

FXMesh* FXModel::EnumMeshes(int i)
{
    return localMesh(meshes, i);
}

// Null stands for an index outside the list, a null entry or a mesh without a material alike;
// FindMesh takes any of them as the end of its walk.
const char* FXModel::EnumMeshNames(int i)
{
    FXMesh* m = localMesh(meshes, i);
    return m && m->material ? m->material->name.str : nullptr;
}

// The walk ends at the first mesh without a material.
FXMesh* FXModel::FindMesh(const char* matName)
{
    if (!matName) return nullptr;
    for (int i = 0;; i++) {
        const char* n = EnumMeshNames(i);
        if (!n) return nullptr;
        if (strcmp(n, matName) == 0) return localMesh(meshes, i);
    }
}

void FXModel::DisableMesh(int i, bool off)
{
    if (FXMesh* m = localMesh(meshes, i)) m->disabled = off;
}

void FXModel::RemoveMesh(FXMesh* m)
{
    if (!m) return;
    if (meshes.Findpos(m) >= 0)
        meshes.Remove(m);
    else
        srcMeshes.Remove(m);
}

// The material is looked up first: without it nothing changes (a mesh already drawn with
// that name is not taken out of the model only to be deleted).
FXMesh* FXModel::DoubleMesh(const char* matName, const char* srcName)
{
    FXMesh* src = FindMesh(srcName);
    if (!src || !matName) return nullptr;
    FXMaterial* mat = matlib ? matlib->FindMaterial(matName) : nullptr;
    if (!mat) return nullptr;
    // A mesh already using matName keeps its object, so pointers to it stay valid, but it moves to
    // the end of the list and the indices of the meshes behind it drop by one.
    FXMesh* target = FindMesh(matName);
    if (target)
        RemoveMesh(target);
    else
        target = new FXMesh();
    meshes.Push(target);
    target->Copy(src);
    // Set after Copy, so the mesh ends up under matName whatever Copy brings along from src.
    target->material = mat;
    target->materialName = matName;
    return target;
}

int FXModel::GetTotalVertices()
{
    // Summed in 64 bits and capped: two meshes of 1,500,000,000 vertices give 2,147,483,647
    // instead of an overflowed int.
    long long n = 0;
    for (int i = 0; i < meshes.count; i++)
        if (FXMesh* m = localMesh(meshes, i)) n += m->vertexCount;
    return n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
}

// ---- whole-model geometry ----------------------------------------------------------------

template <class Op>
static void localEach(FXArray& list, Op op)
{
    // Skipping null entries here lets the operations passed in use m without a test.
    for (int i = 0; i < list.count; i++)
        if (FXMesh* m = localMesh(list, i)) op(m);
}

void FXModel::FindMaxims(float* box)
{
    if (!box) return;
    // One flag serves the whole walk, so the meshes extend a common box instead of each starting
    // its own. Without any mesh the box is left as the caller set it, which is why Unitize and its
    // variants zero it first.
    bool first = true;
    localEach(meshes, [&](FXMesh* m) { m->FindMultiMaxims(&first, box); });
}

void FXModel::UnitizeMaxims(float* box)
{
    // Each mesh is given the same box, not one of its own, so the parts are all fitted by the same
    // measure.
    if (box) localEach(meshes, [&](FXMesh* m) { m->UnitizeMaxims(box); });
}
void FXModel::UnitizeMaximsStretch(float* box)
{
    if (box) localEach(meshes, [&](FXMesh* m) { m->UnitizeMaximsStretch(box); });
}
void FXModel::UnitizeMaximsStretch1(float* box)
{
    if (box) localEach(meshes, [&](FXMesh* m) { m->UnitizeMaximsStretch1(box); });
}

// The box has to be complete before the first mesh changes, hence two separate walks over the
// list.
void FXModel::Unitize()
{
    float box[6] = {0, 0, 0, 0, 0, 0};
    FindMaxims(box);
    UnitizeMaxims(box);
}
void FXModel::UnitizeStretch()
{
    float box[6] = {0, 0, 0, 0, 0, 0};
    FindMaxims(box);
    UnitizeMaximsStretch(box);
}
void FXModel::UnitizeStretch1()
{
    float box[6] = {0, 0, 0, 0, 0, 0};
    FindMaxims(box);
    UnitizeMaximsStretch1(box);
}

void FXModel::Normalize(bool onlyMarked)
{
    localEach(meshes, [&](FXMesh* m) { m->Normalize(onlyMarked); });
}
void FXModel::FlipHoriz()
{
    localEach(meshes, [](FXMesh* m) { m->FlipHoriz(); });
}
void FXModel::Transform(int ix, int iy, int iz, bool negX, bool negY, bool negZ)
{
    localEach(meshes, [&](FXMesh* m) { m->Transform(ix, iy, iz, negX, negY, negZ); });
}

void FXModel::ResizeTextCoords()
{
    localEach(meshes, [&](FXMesh* m) {
        // The flag is handed over just before it is needed, so a later change of the model's flipV
        // reaches the meshes only with the next resize.
        m->flipV = flipV;
        m->ResizeTexCoords();
    });
}
void FXModel::ResizeTextCoords1()
{
    localEach(meshes, [&](FXMesh* m) {
        m->flipV = flipV;
        m->ResizeTexCoords1();
    });
}

void FXModel::ComputeFrontTexCoords(int which)
{
    if (which == -1)
        localEach(meshes, [](FXMesh* m) { m->ComputeFrontTexCoords(); });
    else if (FXMesh* m = localMesh(meshes, which))
        m->ComputeFrontTexCoords();
}

void FXModel::CopyTexCoords(int which, FXModel* src)
{
    if (!src || src->meshes.count != meshes.count) return;
    for (int i = 0; i < meshes.count; i++) {
        if (which != -1 && which != i) continue;
        // Meshes are paired by position, not by material name, and a pair with a null on either
        // side is left out.
        FXMesh* m = localMesh(meshes, i);
        FXMesh* s = localMesh(src->meshes, i);
        if (m && s) m->CopyTexCoords(s);
    }
}

// ---- colours -----------------------------------------------------------------------------

void FXModel::UpdateColCol(float* rgba)
{
    if (!rgba) return;
    // Colours the vertices of this model's own meshes, whereas UpdateColMat changes the material
    // objects and so shows on any other mesh that uses them.
    localEach(meshes, [&](FXMesh* m) {
        m->SetVerticesCol(rgba);
        m->colourMode = 1;
    });
}

void FXModel::PreserveColMat()
{
    localEach(meshes, [](FXMesh* m) {
        if (m->material) m->material->PreserveCols();
    });
}

void FXModel::UpdateColMat(float* rgba)
{
    if (!rgba) return;
    localEach(meshes, [&](FXMesh* m) {
        if (m->material) m->material->MultiCols(rgba);
    });
}

// ---- drawing -----------------------------------------------------------------------------

void FXModel::OnRender(PEnv* env, double t)
{
    if (!env) return;
    const int n = meshes.count;
    auto pass = [&](int which, bool reverse) {
        for (int j = 0; j < n; j++) {
            // With three meshes the reverse walk visits 2, 1, 0.
            FXMesh* m = localMesh(meshes, reverse ? n - 1 - j : j);
            if (m && m->renderPass == which) env->RenderMesh(m);
        }
    };
    pass(0, false);
    env->EnableCullface(true, false);
    pass(1, true);
    env->EnableCullface(false, true);
    pass(1, false);
    // Culling ends before pass 2, so its meshes are drawn with both sides.
    env->EnableCullface(false, false);
    // Without depth writes the meshes of this round cannot hide one another; the second round then
    // records their depth. At return, depth writes are on and culling is off.
    env->EnableDepthWrite(false);
    pass(2, false);
    env->EnableDepthWrite(true);
    pass(2, false);
}
