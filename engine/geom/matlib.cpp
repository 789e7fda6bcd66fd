// Material libraries: list operations, lookup through the parent, reference counting, and
// the library record and file forms.
#include "geom/matlib.h"
#include "base/strings.h"

#include <cstdio>
#include <cstdlib>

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

// Last first: a material sharing a texture always comes after the one that owns it.
void FXMatlib::Destroy()
{
    for (int i = materials.count - 1; i >= 0; i--) {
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
    fxMatlibAppend(this, m);
}

void fxMatlibAppend(FXMatlib* lib, FXMaterial* m)
{
    FXArray& a = lib->materials;
    if (a.count >= a.capacity && a.capacity < (1 << 29)) a.Realloc(a.capacity < 16 ? 16 : a.capacity * 2);
    a.Push(m);
}

// ---- one decode per texture name --------------------------------------------------------

FXMatlibTextures::FXMatlibTextures() : slots(nullptr), capacity(0), used(0) {}

FXMatlibTextures::~FXMatlibTextures()
{
    free(slots);
}

static unsigned localHash(const char* s)
{
    unsigned h = 2166136261u;
    for (; *s; s++) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h;
}

FXMaterial* FXMatlibTextures::Find(const char* texName) const
{
    if (!capacity) return nullptr;
    for (unsigned i = localHash(texName) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
        FXMaterial* m = slots[i];
        if (!m) return nullptr;
        if (m->texName.Compare(texName)) return m;
    }
}

void FXMatlibTextures::Add(FXMaterial* m)
{
    if (2 * (used + 1) > capacity) {
        unsigned n = capacity ? capacity * 2 : 64;
        FXMaterial** grown = static_cast<FXMaterial**>(calloc(n, sizeof(FXMaterial*)));
        if (!grown) return;  // no index: later materials decode on their own
        for (unsigned k = 0; k < capacity; k++) {
            if (!slots[k]) continue;
            unsigned i = localHash(slots[k]->texName) & (n - 1);
            while (grown[i]) i = (i + 1) & (n - 1);
            grown[i] = slots[k];
        }
        free(slots);
        slots = grown;
        capacity = n;
    }
    unsigned i = localHash(m->texName) & (capacity - 1);
    while (slots[i]) i = (i + 1) & (capacity - 1);
    slots[i] = m;
    used++;
}

void FXMatlibTextures::Load(FXMaterial* m, FXPackage* pkg, const char* file)
{
    if (!m || m->texName.IsEmpty()) return;
    if (FXMaterial* first = Find(m->texName)) {
        if (first != m) m->ShareTexture(first);
        return;
    }
    if (pkg)
        m->LoadTextureC(pkg, m->texName);
    else
        m->LoadTexture(file ? file : m->texName.str);
    Add(m);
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
    FXMatlibTextures textures;
    for (int i = 0; i < n; i++) {
        if (rec->remaining < 4) {
            err("FXMatlib::LoadC -> record %d holds %d of %d materials\n", id, i, n);
            break;
        }
        FXMaterial* m = new FXMaterial();
        m->ReadFieldsC(rec);
        // A material that a parent library names already is never found in this one (lookups
        // ask the parents first): its picture is not read.
        if (!(parent && parent->FindMaterial(m->name))) textures.Load(m, pkg);
        fxMatlibAppend(this, m);
    }
    return true;
}

// False when the file can't be opened (nothing changes) or ends inside a material (the
// materials read before it are kept, the cut one is dropped).
// Only a regular file is read (see fxOpenRegular).
bool FXMatlib::Load(const char* path)
{
    FILE* f = fxOpenRegular(path, "library");
    if (!f) return false;
    bool ok = name.Load(f);
    int n = 0;
    ok = ok && fxReadInt32(f, &n);
    FXMatlibTextures textures;
    for (int i = 0; ok && i < n; i++) {
        FXMaterial* m = new FXMaterial();
        m->ReadFields(f);
        if (ferror(f) || feof(f)) {
            err("FXMatlib::Load -> %s ends inside material %d of %d\n", path, i, n);
            delete m;
            ok = false;
            break;
        }
        textures.Load(m, nullptr);
        fxMatlibAppend(this, m);
    }
    fclose(f);
    return ok;
}

// Written through a safe save: symlinks followed, permissions kept, only regular files replaced.
bool FXMatlib::Save(const char* path)
{
    FXSafeSave save;
    if (!save.Begin(path, "library")) return false;
    FILE* f = save.File();
    int n = 0;
    for (int i = 0; i < materials.count; i++)
        if (materials.items[i]) n++;
    name.Save(f);
    fxWriteInt32(f, n);
    for (int i = 0; i < materials.count; i++) {
        FXMaterial* m = static_cast<FXMaterial*>(materials.items[i]);
        if (m) m->Save(f);
    }
    return save.Commit();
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
