// Fuzzes FXModel::LoadCN over a package entry and the file bodies over the same bytes; every
// accepted model must hold valid meshes, survive the whole-model operations, and save as
// "zm03" into a record that loads back with the same corners.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_package.h"
#include "geom/mesh.h"
#include "geom/model.h"

namespace {

void CheckMeshes(const FXArray& list)
{
    for (int i = 0; i < list.count; i++) {
        const FXMesh* m = static_cast<const FXMesh*>(list.items[i]);
        if (!m) continue;
        if (m->vertexCount < 0 || m->indexCount < 0 || m->vertexCount > m->vertexCapacity ||
            m->indexCount > m->indexCapacity || (m->vertexCount > 0 && !m->vertices) ||
            (m->indexCount > 0 && !m->indices) || !m->IndicesValid())
            __builtin_trap();
    }
}

// A hash of every corner's position, normal and texture coordinate, with values compared as
// the map compares them: -0 counts as 0, and every NaN as one value.
uint64_t Corners(const FXArray& list, int* slots)
{
    uint64_t h = 0;
    *slots = 0;
    for (int i = 0; i < list.count; i++) {
        const FXMesh* m = static_cast<const FXMesh*>(list.items[i]);
        if (!m || m->vertexCount < 1) continue;
        for (int k = 0; k < m->indexCount; k++) {
            const tagFXVertex& v = m->vertices[m->indices[k]];
            const float c[8] = {v.pos[0],  v.pos[1],  v.pos[2], v.norm[0],
                                v.norm[1], v.norm[2], v.uv[0],  v.uv[1]};
            for (float x : c) {
                uint32_t w = 0x7fc00000u;
                if (x == x) {
                    if (x == 0.0f) x = 0.0f;
                    memcpy(&w, &x, 4);
                }
                h = h * 1099511628211ull + w;
            }
            (*slots)++;
        }
    }
    return h;
}

void Exercise(FXModel& model)
{
    CheckMeshes(model.srcMeshes);
    model.UpdateMeshes();
    CheckMeshes(model.meshes);
    int slots = 0;
    uint64_t before = Corners(model.meshes, &slots);

    // Saved and loaded again: the same corners.
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    if (!f) return;
    bool saved = model.Save_v03(f);
    fclose(f);
    if (saved) {
        FXPackage pkg;
        if (!fxfuzz::LoadOneEntry(pkg, reinterpret_cast<uint8_t*>(buf), len)) __builtin_trap();
        FXModel back;
        if (!back.LoadCN(&pkg, fxfuzz::kEntry)) __builtin_trap();
        CheckMeshes(back.srcMeshes);
        int slots2 = 0;
        if (Corners(back.srcMeshes, &slots2) != before || slots2 != slots) __builtin_trap();
    }
    free(buf);

    float box[6] = {0, 0, 0, 0, 0, 0};
    model.FindMaxims(box);
    model.UnitizeStretch();
    model.ComputeFrontTexCoords(-1);
    model.Transform(2, 0, 1, true, false, true);
    model.FindMesh("x");
    model.DoubleMesh("a", "b");
    (void)model.GetTotalVertices();
    CheckMeshes(model.meshes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FXPackage pkg;
    if (fxfuzz::LoadOneEntry(pkg, data, size)) {
        FXModel model;
        if (model.LoadCN(&pkg, fxfuzz::kEntry))
            Exercise(model);
        else if (model.srcMeshes.count || model.meshes.count || !model.name.IsEmpty())
            __builtin_trap();
    }
    // The file bodies over the same bytes (the magic read as the file loader reads it).
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (f) {
        FXStr magic;
        FXModel model;
        if (magic.Load(f)) {
            bool ok = magic.Compare("zm02")   ? model.Load_v02(f)
                      : magic.Compare("zm03") ? model.Load_v03(f)
                                              : false;
            if (ok) Exercise(model);
        }
        fclose(f);
    }
    return 0;
}
