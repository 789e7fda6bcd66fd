// FXModel::ImportObj: an OBJ file becomes one mesh per material, with one vertex per
// distinct (position, normal, texture coordinate) of the corners.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/trace.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "geom/model_obj.h"

// Vertex numbers of one mesh by source keys (position, normal, texture coordinate). Each
// key is stored once, so a lookup finds the same vertex as a search from the first one.
class localObjVertexTable {
public:
    int Find(const FXMesh* m, int p, int n, int t) const
    {
        if (slots.empty()) return -1;
        for (size_t i = Hash(p, n, t) & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
            const int v = slots[i];
            if (v < 0) return -1;
            const int* k = m->vertices[v].srcKeys;
            if (k[0] == p && k[1] == n && k[2] == t) return v;
        }
    }
    bool Add(const FXMesh* m, int v)
    {
        if ((size_t)(used + 1) * 2 > slots.size() && !Grow(m)) return false;
        Put(m->vertices[v].srcKeys, v);
        used++;
        return true;
    }

private:
    std::vector<int> slots;  // vertex number, -1 empty
    int used = 0;

    static size_t Hash(int p, int n, int t)
    {
        uint64_t h = (uint64_t)(uint32_t)p * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t)(uint32_t)n * 0xC2B2AE3D27D4EB4Full + (h >> 29);
        h ^= (uint64_t)(uint32_t)t * 0x165667B19E3779F9ull + (h >> 31);
        return (size_t)(h ^ (h >> 32));
    }
    void Put(const int* k, int v)
    {
        size_t i = Hash(k[0], k[1], k[2]) & (slots.size() - 1);
        while (slots[i] >= 0) i = (i + 1) & (slots.size() - 1);
        slots[i] = v;
    }
    bool Grow(const FXMesh* m)
    {
        size_t size = slots.empty() ? 1024 : slots.size() * 2;
        if (size > ((size_t)1 << 31)) return false;
        slots.assign(size, -1);
        for (int v = 0; v < used; v++) Put(m->vertices[v].srcKeys, v);
        return true;
    }
};

struct localObjImport {
    FXModel* model;
    FXObjModel* obj;
    std::vector<FXMesh*> meshes;  // by material number; the last one: no material
    std::vector<localObjVertexTable> tables;
    bool failed = false;
};

// The arrays of the import grow geometrically (a fixed step would copy them over and over on
// large files); new room is zero-filled.
static bool localGrow(void** data, int* capacity, int need, size_t itemSize)
{
    if (need <= *capacity) return true;
    long long cap = *capacity < 500 ? 500 : (long long)*capacity * 2;
    if (cap < need) cap = need;
    if (cap * (long long)itemSize > INT32_MAX) cap = INT32_MAX / (long long)itemSize;
    if (cap < need) return false;
    void* p = std::realloc(*data, (size_t)cap * itemSize);
    if (!p) return false;
    std::memset(static_cast<char*>(p) + (size_t)*capacity * itemSize, 0,
                (size_t)(cap - *capacity) * itemSize);
    *data = p;
    *capacity = (int)cap;
    return true;
}

void localPushIndice(FXMesh* mesh, int index)
{
    void* d = mesh->indices;
    if (!localGrow(&d, &mesh->indexCapacity, mesh->indexCount + 1, sizeof(int))) return;
    mesh->indices = static_cast<int*>(d);
    mesh->indices[mesh->indexCount++] = index;
}

static void localCopy(float* dst, const float* src, int n)
{
    if (src)
        std::memcpy(dst, src, sizeof(float) * (size_t)n);
    else
        std::memset(dst, 0, sizeof(float) * (size_t)n);  // a corner without normal or coordinate
}

static int localFindCreate(localObjImport* im, int meshNo, int p, int n, int t)
{
    FXMesh* mesh = im->meshes[(size_t)meshNo];
    localObjVertexTable& table = im->tables[(size_t)meshNo];
    int v = table.Find(mesh, p, n, t);
    if (v >= 0) return v;
    void* d = mesh->vertices;
    if (!localGrow(&d, &mesh->vertexCapacity, mesh->vertexCount + 1, sizeof(tagFXVertex))) return -1;
    mesh->vertices = static_cast<tagFXVertex*>(d);
    v = mesh->vertexCount;
    tagFXVertex& x = mesh->vertices[v];
    std::memset(&x, 0, sizeof x);
    x.srcKeys[0] = p;
    x.srcKeys[1] = n;
    x.srcKeys[2] = t;
    FXObjModel* obj = im->obj;
    localCopy(x.pos, obj->Position(p), 3);
    localCopy(x.norm, obj->Normal(n), 3);
    localCopy(x.uv, obj->TexCoord(t), 2);
    x.col[0] = x.col[1] = x.col[2] = x.col[3] = 1.0f;
    if (!table.Add(mesh, v)) return -1;
    mesh->vertexCount++;
    return v;
}

int localFindCreateObjVertex(FXMesh* mesh, FXObjModel* obj, int p, int n, int t)
{
    // Single calls (without an import's table) search from the first vertex.
    for (int v = 0; v < mesh->vertexCount; v++) {
        const int* k = mesh->vertices[v].srcKeys;
        if (k[0] == p && k[1] == n && k[2] == t) return v;
    }
    localObjImport im;
    im.obj = obj;
    im.meshes.push_back(mesh);
    im.tables.resize(1);
    for (int v = 0; v < mesh->vertexCount; v++) im.tables[0].Add(mesh, v);
    return localFindCreate(&im, 0, p, n, t);
}

static FXMesh* localNewMesh(FXModel* model)
{
    FXMesh* m = new FXMesh();
    model->srcMeshes.Push(m);
    return m;
}

// The meshes of a model made from a read OBJ file. Material numbers outside the named
// materials (faces of a file without "usemtl", or after an empty one) go to one mesh
// without material, made when first needed and placed behind the others. New meshes are
// appended to srcMeshes: a model that already has meshes keeps them.
void localImportObj(FXModel* model, FXObjModel* obj)
{
    if (model->matlib != obj->matlib) {
        if (model->matlib) model->matlib->Release();
        model->matlib = obj->matlib;
        if (model->matlib) model->matlib->refCount++;
    }
    model->matlibName.Set(obj->mtllibName ? obj->mtllibName : "");
    localObjImport im;
    im.model = model;
    im.obj = obj;
    const int materials = obj->materialNames.count;
    for (int i = 0; i < materials; i++) {
        FXMesh* m = localNewMesh(model);
        const char* name = obj->materialNames.items[i];
        FXMaterial* mat = obj->matlib ? obj->matlib->FindMaterial(name) : nullptr;
        m->material = mat;
        if (mat) {
            m->materialName.Set(mat->name);
            m->renderPass = mat->IsSolid() ? 0 : 1;
        } else {
            // Kept so that the name still tells the mesh and a later library can resolve it.
            m->materialName.Set(name ? name : "");
            err("FXModel::ImportObj -> material %s not in the library\n", name ? name : "");
        }
        if (i < obj->materialMeshes.count) obj->materialMeshes.items[i] = m;
        im.meshes.push_back(m);
    }
    im.meshes.push_back(nullptr);  // the mesh without material
    im.tables.resize(im.meshes.size());
    int currentMaterial = 0, current = materials > 0 ? 0 : materials;
    for (int g = 0; g < obj->groups.count && !im.failed; g++) {
        MObjGroup* grp = obj->Group(g);
        for (int i = 0; i < grp->writeCursor && !im.failed; i++) {
            const int number = *static_cast<const int*>(grp->triangleNumbers.GetItemPtr(i));
            if (number < 0 || number >= obj->triangles.count) continue;
            const MObjTriangle* t = obj->Triangle(number);
            if (t->material != currentMaterial) {
                currentMaterial = t->material;
                current = currentMaterial >= 0 && currentMaterial < materials ? currentMaterial : materials;
            }
            if (t->kind != 0) continue;
            if (!im.meshes[(size_t)current]) im.meshes[(size_t)current] = localNewMesh(model);
            FXMesh* mesh = im.meshes[(size_t)current];
            for (int k = 0; k < 3 && !im.failed; k++) {
                int v = localFindCreate(&im, current, t->pos[k], t->norm[k], t->tex[k]);
                const int before = mesh->indexCount;
                if (v >= 0) localPushIndice(mesh, v);
                if (v < 0 || mesh->indexCount == before) im.failed = true;
            }
        }
    }
    if (im.failed) {
        err("FXModel::ImportObj -> out of memory in %s\n", obj->objPath ? obj->objPath : "");
        for (FXMesh* m : im.meshes)
            if (m) m->indexCount -= m->indexCount % 3;  // no triangle cut short
    }
}

bool FXModel::ImportObj(const char* path)
{
    FXObjModel obj;
    if (!obj.Load(path)) {
        err("FXModel::ImportObj -> cannot read %s\n", path ? path : "(null)");
        return false;
    }
    localImportObj(this, &obj);
    return true;
}
