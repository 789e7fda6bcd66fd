// The render environment: the abstract drawing device, its render loop, eight light slots,
// the default material and library, and the libraries loaded through it.
#pragma once
#include <atomic>

#include "base/arrays.h"
#include "base/thread.h"
#include "geom/3dmath.h"
#include "geom/material.h"
#include "geom/matlib.h"

class FXLight;
class FXMesh;
class FXPackage;
class FXPixmap;
class PEnv;

#define FX_MAX_LIGHTS 8
#define FX_WAIT_FOREVER 100000.0

// Anything that draws itself.
class PRender {
public:
    virtual ~PRender() {}
    virtual void OnRender(PEnv* env, double time) = 0;
};

class PEnv {
public:
    int width, height;  // client size of the drawing window
    int screenWidth, screenHeight;
    bool enlarged;
    std::atomic<PRender*> render;  // the loop's target
    bool lockInLoop;
    FXLight* lights[FX_MAX_LIGHTS];
    FXMaterial defaultMaterial;
    FXMatlib defaultMatlib;
    FXArray matlibs;  // FXMatlib*, owned
    bool testingMaterial;
    bool lightsOn;
    bool texture0On;
    bool texture1On;
    bool depthWrite;
    bool depthTest;
    bool cullFront, cullBack;
    FXMUTEX mutex;
    std::atomic<bool> loopRunning;
    std::atomic<bool> stopRequested;
    FXTHREAD loopThread;
    std::atomic<unsigned> loopToken;  // names the current loop thread; a stale one leaves
    std::atomic<bool> loopFailed;     // the loop ended by itself: a frame ran out of memory
    FXMatrix currentMatrix;
    void* window;  // native window the device is attached to
    bool npotTextures;
    // Frame-rate cap of the render loop: at least this many seconds from the start of one
    // frame to the start of the next (0: only the loop's one-millisecond pause). Set before
    // StartLoop.
    double frameInterval;
    // Drawn by the device over every finished frame, just before it is presented (the frame
    // rate display); null: nothing. Set before StartLoop; not owned.
    PRender* overlay;
    // Frames presented so far (counted by the device when it presents one).
    std::atomic<unsigned> framesPresented;

    PEnv();
    virtual ~PEnv();
    PEnv(const PEnv&) = delete;
    PEnv& operator=(const PEnv&) = delete;

    virtual bool CreateChild(void* window) = 0;
    virtual void Destroy();
    virtual void ClrParams() = 0;
    virtual bool SetAct(bool on) = 0;
    virtual bool RenderStart() = 0;
    virtual void RenderEnd() = 0;
    virtual bool StartLoop(PRender* target);
    virtual void StopLoop(double timeout);
    virtual void Lock(bool on);
    virtual void SetClrColor(const float* rgba) = 0;
    virtual void Clrscr(bool colour, bool depth, bool stencil) = 0;
    virtual void Enlarge(bool on) = 0;
    virtual bool RegisterLight(FXLight* light);
    virtual void UnregisterLight(FXLight* light);
    virtual void UpdateLights() = 0;
    virtual FXMaterial* GetDefaultMaterial();
    virtual FXMatlib* GetDefaultMatlib();
    virtual FXMatlib* LoadMatlib(const char* file);
    virtual FXMatlib* LoadMatlibC(FXPackage* pkg, const char* key);
    virtual FXMatlib* LoadMatlibCN(FXPackage* pkg, int entry);
    virtual void RemoveMatlib(FXMatlib* lib);
    virtual void AddMaterial(FXMaterial* m);
    virtual void ApplyDefaultMaterial();
    virtual void ApplyMaterial(FXMaterial* m) = 0;
    virtual void ApplyMaterial2(FXMaterial* m) = 0;
    virtual void ApplyMatrix(FXMatrix* m) = 0;
    virtual void MultiplyMatrix(FXMatrix* m) = 0;
    virtual void ApplyMatrixIdentity() = 0;
    virtual void EnableLights(bool on) = 0;
    virtual void EnableLight(bool on, FXLight* light) = 0;
    virtual void DisableAllLights() = 0;
    virtual void SetAmbient(const float* rgba) = 0;
    virtual void EnableDepthTest(bool on) = 0;
    virtual void EnableDepthWrite(bool on) = 0;
    virtual void EnableCullface(bool front, bool back) = 0;
    virtual void EnableTestingMaterial(bool on);
    virtual bool PrepareTexture(FXMaterial* m) = 0;
    virtual bool FastPrepareTexture(FXMaterial* m, FXPixmap* p) = 0;
    virtual bool PrepareCubeTexture(FXMaterial* m, FXPixmap* px, FXPixmap* nx, FXPixmap* py, FXPixmap* ny,
                                    FXPixmap* pz, FXPixmap* nz) = 0;
    virtual void UnprepareTexture(FXMaterial* m) = 0;
    virtual bool PrepareMesh(FXMesh* mesh) = 0;
    virtual void UnprepareMesh(FXMesh* mesh) = 0;
    virtual void RenderMesh(FXMesh* mesh) = 0;
    // Texture coordinates of unit 0 generated as a sphere-map reflection (s and t), or not.
    virtual void EnableSphereMap(bool on) = 0;
    // Blending that adds light (source times its alpha onto what is there), or the usual
    // see-through blending.
    virtual void EnableAddBlend(bool on) = 0;
    virtual void RenderLoop();
};

extern PEnv* fxglobalEnv;
void fxSetEnv(PEnv* env);
