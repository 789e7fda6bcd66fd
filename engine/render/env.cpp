// The render environment: defaults, teardown, light slots and the material libraries it owns.
#include "render/env.h"

#include "base/strings.h"
#include "base/trace.h"
#include "geom/light.h"

// Keeps the device-independent state of rendering: the global environment pointer, the light
// slots, the default material and the list of loaded libraries. The loaders look a library up by
// name first, count another use on a hit, and otherwise create it under the default library and
// append it. Destroy stops the loop before it takes the lock and deletes the listed libraries; the
// lights are only borrowed and are not deleted.
PEnv* fxglobalEnv = nullptr;

void fxSetEnv(PEnv* env)
{
    fxglobalEnv = env;
}

PEnv::PEnv()
    : width(0),
      height(0),
      screenWidth(0),
      screenHeight(0),
      enlarged(false),
      render(nullptr),
      lockInLoop(true),
      testingMaterial(false),
      lightsOn(false),
      texture0On(false),
      texture1On(false),
      depthWrite(true),
      depthTest(true),
      cullFront(false),
      cullBack(false),
      mutex(nullptr),
      loopRunning(false),
      stopRequested(false),
      loopThread(nullptr),
      loopToken(0),
      loopFailed(false),
      window(nullptr),
      npotTextures(false),
      frameInterval(0.0),
      overlay(nullptr),
      framesPresented(0)
{
    for (int i = 0; i < FX_MAX_LIGHTS; i++) lights[i] = nullptr;
    defaultMaterial.SetDefDiffuse(1.0f);
    // The default material is a member of this object, so the library must not delete it.
    defaultMatlib.autoDelete = false;
    defaultMatlib.AddMaterial(&defaultMaterial);
    mutex = fxCreateMutex();
}

PEnv::~PEnv()
{
    // Nothing may reach a destroyed environment through the global pointer, not even the
    // materials released below (the device's part of this object is gone already).
    if (fxglobalEnv == this) fxglobalEnv = nullptr;
    PEnv::Destroy();
}

// Can run more than once, as it does when a device is destroyed: the second pass finds an empty
// list and a null mutex. Because the mutex is gone afterwards, a device that attaches again
// creates a new one first.
void PEnv::Destroy()
{
    StopLoop(0.5);
    if (mutex) fxLock(mutex);
    stopRequested = true;

    // Take the list first: a library that is being deleted must not find itself in it.
    int n = matlibs.count;
    FXMatlib** libs = nullptr;
    if (n > 0) {
        libs = new FXMatlib*[n];
        for (int i = 0; i < n; i++) libs[i] = static_cast<FXMatlib*>(matlibs.items[i]);
    }
    matlibs.RemoveAll();
    matlibs.DestroyBuf();
    for (int i = 0; i < n; i++) delete libs[i];
    delete[] libs;

    defaultMatlib.Destroy();
    defaultMaterial.Destroy();

    if (mutex) {
        FXMUTEX m = mutex;
        mutex = nullptr;
        fxUnlock(m);
        fxDestroyMutex(m);
    }
    stopRequested = false;
}

// Takes the first slot that is free or already holds this light; false means that all eight belong
// to other lights.
bool PEnv::RegisterLight(FXLight* light)
{
    if (!light) return false;
    for (int i = 0; i < FX_MAX_LIGHTS; i++) {
        if (!lights[i]) {
            lights[i] = light;
            return true;
        }
        if (lights[i] == light) return true;
    }
    return false;
}

void PEnv::UnregisterLight(FXLight* light)
{
    if (!light) return;
    for (int i = 0; i < FX_MAX_LIGHTS; i++) {
        if (lights[i] == light) {
            // The other slots do not move up, because the slot index is also the number of the GL
            // light.
            lights[i] = nullptr;
            return;
        }
    }
}

FXMaterial* PEnv::GetDefaultMaterial()
{
    return &defaultMaterial;
}

FXMatlib* PEnv::GetDefaultMatlib()
{
    return &defaultMatlib;
}

static FXMatlib* localFindMatlib(FXArray& libs, const char* name)
{
    for (int i = 0; i < libs.count; i++) {
        FXMatlib* lib = static_cast<FXMatlib*>(libs.items[i]);
        if (lib && lib->name.Compare(name)) return lib;
    }
    return nullptr;
}

FXMatlib* PEnv::LoadMatlib(const char* file)
{
    FXMatlib* lib = localFindMatlib(matlibs, file);
    if (lib) {
        lib->refCount++;
        return lib;
    }
    lib = new FXMatlib();
    lib->parent = &defaultMatlib;
    lib->LoadFromMtl(file ? file : "");  // a library that failed to load stays, empty
    matlibs.Push(lib);
    return lib;
}

FXMatlib* PEnv::LoadMatlibC(FXPackage* pkg, const char* key)
{
    FXMatlib* lib = localFindMatlib(matlibs, key);
    if (lib) {
        lib->refCount++;
        return lib;
    }
    lib = new FXMatlib();
    lib->parent = &defaultMatlib;
    lib->LoadC(pkg, key ? key : "");
    matlibs.Push(lib);
    return lib;
}

FXMatlib* PEnv::LoadMatlibCN(FXPackage* pkg, int entry)
{
    // Entry 12 becomes the key "12" and is then looked up like any other key.
    FXStr key;
    key.Format("%d", entry);
    return LoadMatlibC(pkg, key);
}

// Takes the library off the list whatever its use count; Destroy then no longer deletes it.
void PEnv::RemoveMatlib(FXMatlib* lib)
{
    matlibs.Remove(lib);
}

void PEnv::AddMaterial(FXMaterial* m)
{
    if (m) defaultMatlib.AddMaterial(m);
}

void PEnv::ApplyDefaultMaterial()
{
    ApplyMaterial(&defaultMaterial);
}

void PEnv::EnableTestingMaterial(bool on)
{
    testingMaterial = on;
}
