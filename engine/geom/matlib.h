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
