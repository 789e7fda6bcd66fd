// Fuzzes the mesh records (file and package forms), the material and library records and the
// MTL reader, then runs the index-walking mesh operations over whatever was accepted.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "package/package.h"

namespace {

// Feeds the input, less its first byte, to the mesh loaders or to the material and library
// readers. Each mesh is loaded from a stream and from a package record into separate objects, and
// its counts must fit its buffers whether or not the load succeeded. Only fully loaded meshes go
// on to the operations that follow indices.
void CheckMesh(FXMesh& m, bool loaded)
{
    if (m.vertexCount < 0 || m.indexCount < 0 || m.vertexCount > m.vertexCapacity ||
        m.indexCount > m.indexCapacity || (m.vertexCount > 0 && !m.vertices) ||
        (m.indexCount > 0 && !m.indices))
        __builtin_trap();
    if (loaded && !m.IndicesValid()) __builtin_trap();
}

void Exercise(FXMesh& m)
{
    m.ComputeNormals(false);
    m.ComputeNormalsZ(true, 2.0f);
    float box[6];
    m.FindMaxims(box);
    m.UnitizeMaximsStretch(box);
    m.Unitize();
    m.DiscardVertices();
    // Passes false, so after the edits only counts and buffers are checked, not the indices.
    CheckMesh(m, false);
}

void Meshes(const uint8_t* data, size_t size, bool header)
{
    FXMatlib lib;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (f) {
        FXMesh m;
        bool ok = header ? m.LoadMeshI(f, &lib) : m.LoadMesh(f, &lib);
        // The header form is held to the count rules alone: its indices are not checked and it
        // isn't exercised.
        CheckMesh(m, ok && !header);
        if (ok && !header) Exercise(m);
        fclose(f);
    }
    FXPackageData rec;
    rec.InitData(const_cast<uint8_t*>(data), static_cast<int>(size));
    FXMesh m;
    bool ok = header ? m.LoadMeshIC(nullptr, &rec, &lib) : m.LoadMeshC(nullptr, &rec, &lib);
    CheckMesh(m, ok && !header);
    if (ok && !header) Exercise(m);
    if (rec.remaining < 0 || rec.remaining > rec.size) __builtin_trap();
}

void Libraries(const uint8_t* data, size_t size)
{
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    static std::string path = "/tmp/geom_records_fuzz." + std::to_string(getpid());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(data, 1, size, f);
    // Closing flushes the bytes, which the two loaders need because they open the file by name.
    fclose(f);
    FXMatlib mtl;
    mtl.LoadFromMtl(path.c_str());
    FXMatlib file;
    file.Load(path.c_str());
    FXPackageData rec;
    rec.InitData(const_cast<uint8_t*>(data), static_cast<int>(size));
    FXMaterial m;
    m.LoadC(nullptr, &rec);
    unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // A first byte of 7 gives 1, the header form; 8 gives 2, the libraries.
    switch (data[0] % 3) {
        case 0:
            Meshes(data + 1, size - 1, false);
            break;
        case 1:
            Meshes(data + 1, size - 1, true);
            break;
        default:
            Libraries(data + 1, size - 1);
            break;
    }
    return 0;
}
