// Material libraries: list operations, lookup through the parent, reference counting, and
// the library record and file forms.
#include "geom/matlib.h"
#include "base/strings.h"

#include <cstdio>

#include "base/fileio.h"
#include "base/paths.h"
#include "base/trace.h"
#include "geom/material.h"
#include "package/package.h"
#include "render/env.h"

// Parent chains are short (a library and the environment's root); a longer one is a loop.
#define FX_MATLIB_MAX_DEPTH 64

FXMatlib::FXMatlib() : parent(nullptr), autoDelete(true), refCount(1) {}

FXMatlib::~FXMatlib()
{
    Destroy();
}

void FXMatlib::Destroy()
{
    for (int i = 0; i < materials.count; i++) {
        FXMaterial* m = static_cast<FXMaterial*>(materials.items[i]);
        if (m && m->owned) {
            m->Destroy();
            delete m;
        }
    }
    materials.DestroyBuf();
}

void FXMatlib::Release()
{
    refCount--;
    if (!autoDelete || refCount >= 1) return;
    if (fxglobalEnv) fxglobalEnv->RemoveMatlib(this);
    Destroy();
    delete this;
}

void FXMatlib::AddMaterial(FXMaterial* m)
{
    if (!m || materials.Findpos(m) >= 0) return;
    materials.Push(m);
}

void FXMatlib::RemoveMaterial(FXMaterial* m)
{
    materials.Remove(m);
}

static FXMaterial* localFind(FXMatlib* lib, const char* name, int depth)
{
    if (depth > FX_MATLIB_MAX_DEPTH) {
        err("FXMatlib::FindMaterial -> parent chain too long at lib:%s\n", lib->name.str);
        return nullptr;
    }
    if (lib->parent) {
        FXMaterial* hit = localFind(lib->parent, name, depth + 1);
        if (hit) return hit;
    }
    for (int i = 0; i < lib->materials.count; i++) {
        FXMaterial* m = static_cast<FXMaterial*>(lib->materials.items[i]);
        if (m && m->name.Compare(name)) return m;
    }
    return nullptr;
}

FXMaterial* FXMatlib::FindMaterial(const char* matName)
{
    return localFind(this, matName, 0);
}

// A count beyond what the record holds stops at the first material that finds too little
// of the record left for any field (fewer than 4 bytes: nothing would be read), so a corrupt
// count can't make the loader create materials from nothing. The materials are read through
// a cursor of the library's own: a texture entry looked up meanwhile rewinds the package's
// cursor of that entry, which may be this very record.
bool FXMatlib::LoadC(FXPackage* pkg, const char* idText)
{
    int id = 0;
    if (!pkg || !fxParseInt(idText, &id)) return false;
    FXPackageData* entry = pkg->GetDataPtr(id);
    if (!entry) return false;
    FXPackageData cursor = *entry;
    FXPackageData* rec = &cursor;
    rec->ReadString(&name);
    int n = rec->ReadInt();
    for (int i = 0; i < n; i++) {
        if (rec->remaining < 4) {
            err("FXMatlib::LoadC -> record %d holds %d of %d materials\n", id, i, n);
            break;
        }
        FXMaterial* m = new FXMaterial();
        m->LoadC(pkg, rec);
        materials.Push(m);
    }
    return true;
}

// False when the file can't be opened (nothing changes) or ends inside a material (the
// materials read before it are kept, the cut one is dropped).
bool FXMatlib::Load(const char* path)
{
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) return false;
    bool ok = name.Load(f);
    int n = 0;
    ok = ok && fxReadInt32(f, &n);
    for (int i = 0; ok && i < n; i++) {
        FXMaterial* m = new FXMaterial();
        m->Load(f);
        if (ferror(f) || feof(f)) {
            err("FXMatlib::Load -> %s ends inside material %d of %d\n", path, i, n);
            delete m;
            ok = false;
            break;
        }
        materials.Push(m);
    }
    fclose(f);
    return ok;
}

bool FXMatlib::Save(const char* path)
{
    FILE* f = path ? fopen(path, "wb") : nullptr;
    if (!f) return false;
    int n = 0;
    for (int i = 0; i < materials.count; i++)
        if (materials.items[i]) n++;
    name.Save(f);
    fxWriteInt32(f, n);
    for (int i = 0; i < materials.count; i++) {
        FXMaterial* m = static_cast<FXMaterial*>(materials.items[i]);
        if (m) m->Save(f);
    }
    bool ok = !ferror(f);
    if (fclose(f) != 0) ok = false;
    return ok;
}

void FXMatlib::Compile(FXPackage* pkg)
{
    if (!pkg) return;
    for (int i = 0; i < materials.count; i++) {
        FXMaterial* m = static_cast<FXMaterial*>(materials.items[i]);
        if (!m || m->texName.IsEmpty()) continue;
        const char* full = fxCombinePaths(pkg->baseDir, m->texName);
        if (!full) {
            err("FXMatlib::Compile -> texture path too long: %s\n", m->texName.str);
            continue;
        }
        FXStr path(full);
        pkg->AddDataFile1(&path);
        m->texName = path;
    }
}
