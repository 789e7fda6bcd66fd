// The full mesh record and the mesh header record, from files and from package records.
//
// Both readers check what they are given: a negative count, a block longer than the bytes
// really left in the file or record, a header whose index count can't have its index stream
// behind it, or an index outside the vertex array rejects the record: the loader returns
// false and leaves the mesh without vertices and indices.
#include <cstring>

#include "base/arrays.h"
#include "base/fileio.h"
#include "base/trace.h"
#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "package/package.h"

#define FX_VERTEX_BYTES ((long long)sizeof(tagFXVertex))

static bool localReadFloat(FILE* f, float* v)
{
    float t;
    if (fread(&t, 4, 1, f) != 1) return false;
    *v = t;
    return true;
}

static bool localReadInt(FILE* f, int* v)
{
    int t;
    if (!fxReadInt32(f, &t)) return false;
    *v = t;
    return true;
}

static bool localReject(FXMesh* m, const char* what)
{
    err("FXMesh::%s -> rejected record of %s\n", what, m->materialName.str);
    m->Destroy();
    return false;
}

static void localFindMaterial(FXMesh* m, FXMatlib* lib)
{
    m->material = lib ? lib->FindMaterial(m->materialName) : nullptr;
}

static void localScales(const FXMesh* m, float* su, float* sv)
{
    *su = m->material ? m->material->texScaleU : 0.0f;
    *sv = m->material ? m->material->texScaleV : 0.0f;
}

// Name, scales, pass and colour mode: the start of both records.
static void localSaveHead(FXMesh* m, FILE* f, float su, float sv)
{
    m->materialName.Save(f);
    fwrite(&su, 4, 1, f);
    fwrite(&sv, 4, 1, f);
    fxWriteInt32(f, m->renderPass);
    fxWriteInt32(f, m->colourMode);
}

// A name whose stored length the file can't hold (or that is longer than a name can be)
// rejects the record: the fields behind it can't be found.
static bool localLoadHead(FXMesh* m, FILE* f, FXMatlib* lib)
{
    bool named = m->materialName.Load(f);
    localFindMaterial(m, lib);
    return named && localReadFloat(f, &m->savedScaleU) && localReadFloat(f, &m->savedScaleV) &&
           localReadInt(f, &m->renderPass) && localReadInt(f, &m->colourMode);
}

static bool localLoadHeadC(FXMesh* m, FXPackageData* rec, FXMatlib* lib)
{
    rec->ReadString(&m->materialName);
    localFindMaterial(m, lib);
    if (rec->remaining < 16) return false;
    m->savedScaleU = rec->ReadFloat();
    m->savedScaleV = rec->ReadFloat();
    m->renderPass = rec->ReadInt();
    m->colourMode = rec->ReadInt();
    return true;
}

// ---- full record -------------------------------------------------------------------------

void FXMesh::SaveMesh(FILE* f)
{
    if (!f) return;
    float su, sv;
    localScales(this, &su, &sv);
    localSaveHead(this, f, su, sv);
    int nv = vertices ? vertexCount : 0;
    int ni = indices ? indexCount : 0;
    fxWriteInt32(f, nv);
    if (nv > 0) fwrite(vertices, sizeof(tagFXVertex), (size_t)nv, f);
    fxWriteInt32(f, ni);
    if (ni > 0) fwrite(indices, sizeof(int), (size_t)ni, f);
}

// Reads a block of the given size into dst, which is made by alloc() only once the bytes are
// known to be there: a stream that can't tell its size gets the block read (growing with the
// data) before anything of its announced size is allocated.
template <class Alloc>
static bool localReadBlock(FILE* f, long long bytes, Alloc alloc, void** dst)
{
    if (bytes < 0 || !fxFileMayHold(f, bytes)) return false;
    if (bytes <= FX_STREAM_BLOCK || fxFileRemaining(f) >= 0) {
        if (!alloc()) return false;
        return bytes == 0 || fread(*dst, 1, (size_t)bytes, f) == (size_t)bytes;
    }
    FXMemory grown;
    if (!fxReadGrowing(f, bytes, &grown) || !alloc()) return false;
    memcpy(*dst, grown.data, (size_t)bytes);
    return true;
}

bool FXMesh::LoadMesh(FILE* f, FXMatlib* lib)
{
    if (!f) return false;
    int nv = 0, ni = 0;
    if (!localLoadHead(this, f, lib) || !localReadInt(f, &nv)) return localReject(this, "LoadMesh");
    void* dst = nullptr;
    auto vertexStore = [&] {
        if (!Realloc(nv, 0)) return false;
        dst = vertices;
        return true;
    };
    if (nv < 0 || !localReadBlock(f, nv * FX_VERTEX_BYTES, vertexStore, &dst))
        return localReject(this, "LoadMesh");
    auto indexStore = [&] {
        if (!Realloc(nv, ni)) return false;
        dst = indices;
        return true;
    };
    if (!localReadInt(f, &ni) || ni < 0 || !localReadBlock(f, ni * 4LL, indexStore, &dst))
        return localReject(this, "LoadMesh");
    if (!IndicesValid()) return localReject(this, "LoadMesh");
    return true;
}

bool FXMesh::LoadMeshC(FXPackage* pkg, FXPackageData* rec, FXMatlib* lib)
{
    if (!rec) return false;
    if (!localLoadHeadC(this, rec, lib) || rec->remaining < 4) return localReject(this, "LoadMeshC");
    int nv = rec->ReadInt();
    if (nv < 0 || nv * FX_VERTEX_BYTES > rec->remaining || !Realloc(nv, 0))
        return localReject(this, "LoadMeshC");
    if (nv > 0 && !rec->ReadCopyBlc(vertices, nv * (int)sizeof(tagFXVertex)))
        return localReject(this, "LoadMeshC");
    if (rec->remaining < 4) return localReject(this, "LoadMeshC");
    int ni = rec->ReadInt();
    if (ni < 0 || ni * 4LL > rec->remaining || !Realloc(nv, ni)) return localReject(this, "LoadMeshC");
    if (ni > 0 && !rec->ReadCopyBlc(indices, ni * 4)) return localReject(this, "LoadMeshC");
    if (!IndicesValid()) return localReject(this, "LoadMeshC");
    return true;
}

// ---- header record -----------------------------------------------------------------------

void FXMesh::SaveMeshI(FILE* f)
{
    if (!f) return;
    float su, sv;
    localScales(this, &su, &sv);
    if (su == 0.0f) {
        su = savedScaleU;
        trc("save u from loaded_u (%g)\n", su);
    }
    if (sv == 0.0f) sv = savedScaleV;
    localSaveHead(this, f, su, sv);
    fxWriteInt32(f, vertexCount);
    fxWriteInt32(f, indexCount);
}

// The index stream of the packed storage follows the header with at least one byte per
// index, and it rebuilds at most one vertex per index: an index count beyond the bytes left
// rejects the record, and a vertex count above the index count is cut to it.
static bool localSizeHeader(FXMesh* m, int nv, int ni, long long left, const char* what)
{
    if (nv < 0 || ni < 0 || (left >= 0 && ni > left)) return localReject(m, what);
    if (nv > ni) {
        err("FXMesh::%s -> %d vertices for %d indices in %s, cut\n", what, nv, ni, m->materialName.str);
        nv = ni;
    }
    if (!m->Realloc(nv, ni)) return localReject(m, what);
    return true;
}

// The index stream behind the header is read later by others, so on a stream that can't tell
// its size the counts can't be checked against it: there a header is only taken while its
// storage stays within one stream block (FX_STREAM_BLOCK bytes).
bool FXMesh::LoadMeshI(FILE* f, FXMatlib* lib)
{
    if (!f) return false;
    int nv = 0, ni = 0;
    if (!localLoadHead(this, f, lib) || !localReadInt(f, &nv) || !localReadInt(f, &ni))
        return localReject(this, "LoadMeshI");
    long long left = fxFileRemaining(f);
    if (left < 0 && nv >= 0 && ni >= 0 &&
        (nv < ni ? nv : ni) * FX_VERTEX_BYTES + ni * 4LL > FX_STREAM_BLOCK) {
        err("FXMesh::LoadMeshI -> %d vertices, %d indices on a stream of unknown size in %s\n", nv, ni,
            materialName.str);
        return localReject(this, "LoadMeshI");
    }
    return localSizeHeader(this, nv, ni, left, "LoadMeshI");
}

bool FXMesh::LoadMeshIC(FXPackage* pkg, FXPackageData* rec, FXMatlib* lib)
{
    if (!rec) return false;
    if (!localLoadHeadC(this, rec, lib) || rec->remaining < 8) return localReject(this, "LoadMeshIC");
    int nv = rec->ReadInt();
    int ni = rec->ReadInt();
    return localSizeHeader(this, nv, ni, rec->remaining, "LoadMeshIC");
}
