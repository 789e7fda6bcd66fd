// A named, reference-counted list of materials with a parent library.
#pragma once
#include "base/arrays.h"
#include "base/strings.h"

class FXMaterial;
class FXPackage;

class FXMatlib {
public:
    FXStr name;
    FXMatlib* parent;   // searched first by FindMaterial
    FXArray materials;  // FXMaterial*, load order; null items are skipped
    bool autoDelete;    // Release deletes the library when the count falls below 1
    int refCount;

    FXMatlib();
    ~FXMatlib();
    FXMatlib(const FXMatlib&) = delete;
    FXMatlib& operator=(const FXMatlib&) = delete;

    void Destroy();
    void Release();
    void AddMaterial(FXMaterial* m);
    void RemoveMaterial(FXMaterial* m);
    FXMaterial* FindMaterial(const char* name);
    bool LoadFromMtl(const char* path);
    bool LoadC(FXPackage* pkg, const char* idText);
    bool Load(const char* path);
    bool Save(const char* path);
    void Compile(FXPackage* pkg);
};

// Appends to the material list, growing it geometrically (loaders append many).
void fxMatlibAppend(FXMatlib* lib, FXMaterial* m);

// The texture names met while one library is read, so that materials naming the same picture
// share one decode (and device texture) instead of decoding it again each.
class FXMatlibTextures {
public:
    FXMatlibTextures();
    ~FXMatlibTextures();
    FXMatlibTextures(const FXMatlibTextures&) = delete;
    FXMatlibTextures& operator=(const FXMatlibTextures&) = delete;

    FXMaterial* Find(const char* texName) const;
    void Add(FXMaterial* m);  // m's texName, which m has loaded
    // Shares the texture of the first material with m's texName, or loads it (from pkg when
    // given, otherwise from the file named file, texName when null) and remembers m as its owner.
    void Load(FXMaterial* m, FXPackage* pkg, const char* file = nullptr);

private:
    FXMaterial** slots;
    unsigned capacity;  // a power of two, or 0
    unsigned used;
};
