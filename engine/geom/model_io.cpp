// Model files and package entries: "zm02" (full mesh records) and "zm03" (one vector map, then
// per mesh its header record and index stream), loading, saving and compiling the library.
//
// Model records are untrusted: a count the bytes there can't hold, a broken mesh record, vector
// map or index stream rejects the whole model: the loader answers false, leaves the model
// empty and writes an err line saying what was wrong.
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/paths.h"
#include "base/tempfile.h"
#include "base/trace.h"
#include "geom/data.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "package/package.h"
#include "render/env.h"

// Smallest record of one mesh: a full record (empty name, four fields, V = 0, I = 0), and a
// header record (empty name, six fields) with an empty index stream behind it.
#define FX_MIN_FULL_MESH 28
#define FX_MIN_PACKED_MESH 32

static bool localReject(FXModel* m, const char* what)
{
    err("FXModel -> %s\n", what);
    m->Destroy();
    return false;
}

static bool localRejectMesh(FXModel* m, const char* what, int i, int count)
{
    err("FXModel -> %s of mesh %d of %d\n", what, i, count);
    m->Destroy();
    return false;
}

// A mesh count that is negative or larger than the bytes left could hold (left < 0: the
// stream can't tell) rejects the model before anything is sized by it.
static bool localCountFits(FXModel* m, int count, long long left, int minBytes)
{
    if (count < 0 || (left >= 0 && static_cast<long long>(count) * minBytes > left)) {
        err("FXModel -> mesh count %d beyond the %lld bytes left\n", count, left);
        m->Destroy();
        return false;
    }
    if (left >= 0) m->srcMeshes.Realloc(count);
    return true;
}

// A new mesh in the next slot of srcMeshes (owned from the start, so Destroy deletes it).
static FXMesh* localNewMesh(FXModel* m)
{
    FXMesh* mesh = new FXMesh();
    if (m->srcMeshes.count >= m->srcMeshes.capacity)
        m->srcMeshes.Realloc(m->srcMeshes.capacity > 0 ? m->srcMeshes.capacity * 2 : 16);
    m->srcMeshes.Push(mesh);
    return mesh;
}

static FXMatlib* localLibrary(const FXStr& name)
{
    return fxglobalEnv ? fxglobalEnv->LoadMatlib(name) : nullptr;
}

static FXMatlib* localLibraryC(FXPackage* pkg, const FXStr& key)
{
    return fxglobalEnv ? fxglobalEnv->LoadMatlibC(pkg, key) : nullptr;
}

// ---- file form ---------------------------------------------------------------------------

static bool localLoadNames(FXModel* m, FILE* f, int* count)
{
    if (!m->name.Load(f) || !m->matlibName.Load(f)) return localReject(m, "names cut or missing");
    m->matlib = localLibrary(m->matlibName);
    if (!fxReadInt32(f, count)) return localReject(m, "mesh count missing");
    return true;
}

bool FXModel::Load_v02(FILE* f)
{
    int count = 0;
    if (!f || !localLoadNames(this, f, &count)) return false;
    if (!localCountFits(this, count, fxFileRemaining(f), FX_MIN_FULL_MESH)) return false;
    for (int i = 0; i < count; i++)
        if (!localNewMesh(this)->LoadMesh(f, matlib)) return localRejectMesh(this, "broken record", i, count);
    return true;
}

bool FXModel::Load_v03(FILE* f)
{
    int count = 0;
    if (!f || !localLoadNames(this, f, &count)) return false;
    if (!localCountFits(this, count, fxFileRemaining(f), FX_MIN_PACKED_MESH)) return false;
    FXVectorMap map;
    if (!map.Load(f)) return localReject(this, "broken vector map");
    FXNumPool pool;
    for (int i = 0; i < count; i++) {
        FXMesh* mesh = localNewMesh(this);
        if (!mesh->LoadMeshI(f, matlib)) return localRejectMesh(this, "broken header", i, count);
        if (!pool.Load(f)) return localRejectMesh(this, "broken index stream", i, count);
        if (!mesh->FromVMap(&map, &pool)) return localRejectMesh(this, "index stream not rebuilt", i, count);
    }
    return true;
}

bool FXModel::Load(const char* path)
{
    Destroy();
    FILE* f = fxOpenRegular(path, "FXModel::Load");
    if (!f) return false;
    FXStr magic;
    bool ok = magic.Load(f);
    if (!ok)
        localReject(this, "magic cut or missing");
    else if (magic.Compare("zm02"))
        ok = Load_v02(f);
    else if (magic.Compare("zm03"))
        ok = Load_v03(f);
    else
        err("FXModel::Load -> %s: unknown format \"%s\", model left empty\n", path, magic.str);
    fclose(f);
    if (!ok) err("FXModel::Load -> %s rejected\n", path);
    return ok;
}

// ---- package form ------------------------------------------------------------------------

static bool localLoadNamesC(FXModel* m, FXPackage* pkg, FXPackageData* rec, int* count)
{
    rec->ReadString(&m->name);
    rec->ReadString(&m->matlibName);
    m->matlib = localLibraryC(pkg, m->matlibName);
    if (rec->remaining < 4) return localReject(m, "mesh count missing");
    *count = rec->ReadInt();
    return true;
}

bool FXModel::Load_v02CN(FXPackage* pkg, FXPackageData* rec)
{
    int count = 0;
    if (!rec || !localLoadNamesC(this, pkg, rec, &count)) return false;
    if (!localCountFits(this, count, rec->remaining, FX_MIN_FULL_MESH)) return false;
    for (int i = 0; i < count; i++)
        if (!localNewMesh(this)->LoadMeshC(pkg, rec, matlib))
            return localRejectMesh(this, "broken record", i, count);
    return true;
}

bool FXModel::Load_v03CN(FXPackage* pkg, FXPackageData* rec)
{
    int count = 0;
    if (!rec || !localLoadNamesC(this, pkg, rec, &count)) return false;
    if (!localCountFits(this, count, rec->remaining, FX_MIN_PACKED_MESH)) return false;
    FXVectorMap map;
    if (!map.LoadC(pkg, rec)) return localReject(this, "broken vector map");
    FXNumPool pool;
    for (int i = 0; i < count; i++) {
        FXMesh* mesh = localNewMesh(this);
        if (!mesh->LoadMeshIC(pkg, rec, matlib)) return localRejectMesh(this, "broken header", i, count);
        if (!pool.LoadC(pkg, rec)) return localRejectMesh(this, "broken index stream", i, count);
        if (!mesh->FromVMap(&map, &pool)) return localRejectMesh(this, "index stream not rebuilt", i, count);
    }
    return true;
}

// The entry is read through a cursor of the model's own: loading the library may look up
// entries (textures), which rewinds the package's cursor of each, possibly this very one.
bool FXModel::LoadCN(FXPackage* pkg, int id)
{
    Destroy();
    FXPackageData* entry = pkg ? pkg->GetDataPtr(id) : nullptr;
    if (!entry) {
        err("FXModel::LoadCN -> no entry %d\n", id);
        return false;
    }
    FXPackageData cursor = *entry;
    FXPackageData* rec = &cursor;
    // A magic whose text the record can't hold is a cut record, not an unknown format.
    int magicLen = -1;
    if (rec->remaining >= 4) memcpy(&magicLen, rec->cur, 4);
    if (magicLen < 0 || magicLen > rec->remaining - 4) {
        err("FXModel::LoadCN -> entry %d: magic cut or missing\n", id);
        return false;
    }
    FXStr magic;
    rec->ReadString(&magic);
    bool ok = true;
    if (magic.Compare("zm02"))
        ok = Load_v02CN(pkg, rec);
    else if (magic.Compare("zm03"))
        ok = Load_v03CN(pkg, rec);
    else
        err("FXModel::LoadCN -> entry %d: unknown format \"%s\", model left empty\n", id, magic.str);
    if (!ok) err("FXModel::LoadCN -> entry %d rejected\n", id);
    return ok;
}

bool FXModel::LoadC(FXPackage* pkg, const char* idText)
{
    int id = 0;
    if (!fxParseInt(idText, &id)) {
        Destroy();
        err("FXModel::LoadC -> no entry number in \"%s\"\n", idText ? idText : "(null)");
        return false;
    }
    return LoadCN(pkg, id);
}

// ---- saving ------------------------------------------------------------------------------

static int localEnabled(FXArray& meshes, FXMesh** out)
{
    int n = 0;
    for (int i = 0; i < meshes.count; i++) {
        FXMesh* m = static_cast<FXMesh*>(meshes.items[i]);
        if (m && !m->disabled) {
            if (out) out[n] = m;
            n++;
        }
    }
    return n;
}

static void localSaveNames(FXModel* m, FILE* f, const char* magic)
{
    FXStr(magic).Save(f);
    m->name.Save(f);
    m->matlibName.Save(f);
}

bool FXModel::Save_v02(FILE* f)
{
    if (!f) return false;
    localSaveNames(this, f, "zm02");
    int n = localEnabled(meshes, nullptr);
    fxWriteInt32(f, n);
    for (int i = 0; i < meshes.count; i++) {
        FXMesh* m = static_cast<FXMesh*>(meshes.items[i]);
        if (m && !m->disabled) m->SaveMesh(f);
    }
    return !ferror(f);
}

bool FXModel::Save_v03(FILE* f)
{
    if (!f) return false;
    const int n = localEnabled(meshes, nullptr);
    FXMesh** list = new FXMesh*[n > 0 ? n : 1];
    FXNumPool** pools = new FXNumPool*[n > 0 ? n : 1];
    localEnabled(meshes, list);
    FXVectorMap map;
    bool ok = true;
    for (int i = 0; i < n; i++) {
        pools[i] = new FXNumPool(FX_NUMPOOL_SAVE_STEP);
        if (ok && !list[i]->ToVMap(&map, pools[i], nullptr, 0, nullptr)) {
            err("FXModel::Save_v03 -> mesh %d of %d (%s) cannot be packed\n", i, n,
                list[i]->materialName.str);
            ok = false;
        }
    }
    if (ok) {
        localSaveNames(this, f, "zm03");
        fxWriteInt32(f, n);
        ok = map.Save(f);
        for (int i = 0; i < n; i++) {
            list[i]->SaveMeshI(f);
            ok = pools[i]->Save(f) && ok;
        }
        ok = ok && !ferror(f);
    }
    for (int i = 0; i < n; i++) delete pools[i];
    delete[] pools;
    delete[] list;
    return ok;
}

// The file is written beside the target and renamed over it once complete, so a failed save
// leaves the old file as it was.
bool FXModel::Save(const char* path)
{
    if (!path || !*path) return false;
    FXSafeSave save;
    if (!save.Begin(path, "FXModel::Save")) return false;
    if (!Save_v03(save.File())) {
        err("FXModel::Save -> %s not written\n", path);
        save.Abort();
        return false;
    }
    return save.Commit();
}

// The library goes to a fresh temporary file (made exclusively, so nothing else can have
// placed a file or link there), which the package reads as a new entry and deletes with its
// other temporary files.
void FXModel::Compile(FXPackage* pkg)
{
    if (!pkg || !matlib) return;
    matlib->Compile(pkg);
    fxSetActPath(pkg->baseDir);
    FXStr tmp;
    if (!fxMakeTempFile("ashfx-matlib-", &tmp)) {
        err("FXModel::Compile -> %s: no temporary file for library %s\n", name.str, matlibName.str);
        return;
    }
    pkg->AddTmpFile(tmp);
    if (!matlib->Save(tmp)) {
        err("FXModel::Compile -> %s: cannot write library %s\n", name.str, matlibName.str);
        return;
    }
    pkg->AddDataFile1(&tmp);
    matlibName = tmp;
}
