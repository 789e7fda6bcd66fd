// Fuzzes the OBJ reader and the import into a model with OBJ text, the MTL reader with the
// text after the first zero byte, and the mesh reduction on what the OBJ text describes: the
// indexed reduction must give the plain scans' result.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "geom/matlib.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "geom/model_obj.h"

namespace {

// Every corner number must be -1 or index its own table, and every triangle number a group has
// stored must name an existing triangle. The reader's result is checked before the import and the
// reduction follow those numbers.
void CheckReader(const FXObjModel& o)
{
    for (int i = 0; i < o.triangles.count; i++) {
        const MObjTriangle* t = o.Triangle(i);
        for (int k = 0; k < 3; k++) {
            if (t->pos[k] < -1 || t->pos[k] >= o.objPositions.count) __builtin_trap();
            if (t->norm[k] < -1 || t->norm[k] >= o.objNormals.count) __builtin_trap();
            if (t->tex[k] < -1 || t->tex[k] >= o.objTexCoords.count) __builtin_trap();
        }
    }
    for (int g = 0; g < o.groups.count; g++) {
        const MObjGroup* grp = o.Group(g);
        // The array may be longer than what was written into it, so only the slots below
        // writeCursor are read.
        if (grp->writeCursor > grp->triangleNumbers.count) __builtin_trap();
        for (int i = 0; i < grp->writeCursor; i++) {
            int n = *static_cast<const int*>(grp->triangleNumbers.GetItemPtr(i));
            if (n < 0 || n >= o.triangles.count) __builtin_trap();
        }
    }
}

// The faces as one mesh over the position table (small meshes only: the plain scans are slow).
void Reduce(const FXObjModel& o, float tolerance)
{
    const int nv = o.objPositions.count;
    int tris = 0;
    for (int i = 0; i < o.triangles.count; i++) tris += o.Triangle(i)->kind == 0;
    // The reduction needs at least one position and one triangle of kind 0, the only kind copied
    // below.
    if (nv == 0 || tris == 0 || nv > 400 || tris > 400) return;
    FXMesh a, b;
    if (!a.Realloc(nv, tris * 3) || !b.Realloc(nv, tris * 3)) return;
    for (int v = 0; v < nv; v++) {
        // The vertices are compared whole with memcmp at the end, so the fields that get no value
        // here must hold the same bytes in both meshes.
        std::memset(&a.vertices[v], 0, sizeof(tagFXVertex));
        std::memcpy(a.vertices[v].pos, o.Position(v), 12);
    }
    int k = 0;
    for (int i = 0; i < o.triangles.count; i++) {
        const MObjTriangle* t = o.Triangle(i);
        if (t->kind != 0) continue;
        for (int c = 0; c < 3; c++) a.indices[k++] = t->pos[c];
    }
    // The copy is taken before either reduction runs, because both rewrite their mesh in place.
    std::memcpy(b.vertices, a.vertices, (size_t)nv * sizeof(tagFXVertex));
    std::memcpy(b.indices, a.indices, (size_t)k * sizeof(int));
    a.ReduceVertices(tolerance);
    b.ReduceVerticesPlain(tolerance);
    if (a.vertexCount != b.vertexCount || a.indexCount != b.indexCount) __builtin_trap();
    if (a.indexCount && std::memcmp(a.indices, b.indices, (size_t)a.indexCount * sizeof(int)) != 0)
        __builtin_trap();
    for (int v = 0; v < a.vertexCount; v++)
        if (std::memcmp(&a.vertices[v], &b.vertices[v], sizeof(tagFXVertex)) != 0) __builtin_trap();
    // The indices and counts were just found equal, so checking one mesh covers both.
    if (!a.IndicesValid()) __builtin_trap();
}

// The MTL reader takes a path, so the bytes go through a temporary file, which is removed whether
// or not the write succeeded.
void Mtl(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/model_obj_fuzz_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return;
    bool ok = write(fd, data, size) == (ssize_t)size;
    close(fd);
    if (ok) {
        FXMatlib lib;
        lib.LoadFromMtl(path);
    }
    unlink(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // For the 7 bytes "v 0 0 0", a zero byte and then MTL text, objSize is 7 and the MTL text
    // starts at offset 8.
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t objSize = zero ? (size_t)(zero - data) : size;
    FXObjModel o;
    if (o.LoadText(reinterpret_cast<const char*>(data), (long long)objSize, "fuzz.obj")) {
        CheckReader(o);
        FXModel model;
        localImportObj(&model, &o);
        int corners = 0;
        for (int i = 0; i < model.srcMeshes.count; i++) {
            FXMesh* m = static_cast<FXMesh*>(model.srcMeshes.items[i]);
            if (!m->IndicesValid() || m->indexCount % 3 != 0) __builtin_trap();
            corners += m->indexCount;
        }
        int faceCorners = 0;
        for (int i = 0; i < o.triangles.count; i++) faceCorners += o.Triangle(i)->kind == 0 ? 3 : 0;
        // The import must neither drop nor repeat a face: two triangles of kind 0 must give 6
        // indices over all meshes.
        if (corners != faceCorners) __builtin_trap();
        // The last input byte picks a whole tolerance from 0 to 7, so 0x0A gives 2.
        float tolerance = size > 0 ? (float)(data[size - 1] % 8) : 1.0f;
        Reduce(o, tolerance);
    }
    // This runs even when the OBJ text was refused. A zero as the last byte gives an empty MTL
    // file.
    if (zero) Mtl(zero + 1, size - objSize - 1);
    return 0;
}
