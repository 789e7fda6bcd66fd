// The OpenGL device: the one implementation of the render environment. All GL state and
// drawing are here; attaching to a window or an offscreen surface goes through a binding.
#pragma once
#include "render/env.h"

class PGLBinding;

#if defined(_WIN32)
#define FX_GLAPIENTRY __stdcall
#else
#define FX_GLAPIENTRY
#endif

// The multitexture entry points, null until a context offering ARB_multitexture attached.
// They are looked up by the GL names "glActiveTexture", "glMultiTexCoord2f" and
// "glMultiTexCoord2fv"; the C++ names differ so as not to clash with GL's own prototypes.
// glClientActiveTexture is looked up beside them for the vertex-array submission.
typedef void(FX_GLAPIENTRY* FXGLActiveTextureProc)(unsigned int texture);
typedef void(FX_GLAPIENTRY* FXGLMultiTexCoord2fProc)(unsigned int target, float s, float t);
typedef void(FX_GLAPIENTRY* FXGLMultiTexCoord2fvProc)(unsigned int target, const float* v);
extern FXGLActiveTextureProc fxglActiveTexture;
extern FXGLMultiTexCoord2fProc fxglMultiTexCoord2f;
extern FXGLMultiTexCoord2fvProc fxglMultiTexCoord2fv;
extern FXGLActiveTextureProc fxglClientActiveTexture;
// glGenerateMipmap (or its EXT_framebuffer_object form), null where the driver names neither
// ARB_framebuffer_object nor EXT_framebuffer_object. Takes the texture target.
extern FXGLActiveTextureProc fxglGenerateMipmap;

// How RenderMesh sends vertices; both send the same attributes in the same cases.
enum FXMeshSubmit {
    FX_SUBMIT_IMMEDIATE = 0,  // glBegin/glEnd, one call per attribute
    FX_SUBMIT_ARRAYS = 1,     // client vertex arrays over the vertex records + glDrawElements
};

class FXGL : public PEnv {
public:
    void* glWindow;       // the window drawn into (same as PEnv::window)
    void* savedParent;    // the window's parent while enlarged
    int savedRect[4];     // left, top, right, bottom relative to savedParent
    PGLBinding* binding;  // context and drawable; null when detached
    float clearColor[4];
    bool extBgra;
    bool extSeparateSpecular;
    bool extEdgeClamp;
    bool extMultitexture;
    bool extCubeMap;
    int meshSubmit;  // FXMeshSubmit
    // Depth-range slices: with n > 1 (and at least 24 depth bits), a Clrscr of the depth buffer
    // alone in the middle of a frame does not clear; it moves the depth range to the next of n
    // equal slices, each nearer than the one before, so that what follows is drawn over what
    // is there as after a clear, without touching every pixel. The n-th such request, or any
    // Clrscr with colour, clears for real and starts again at the farthest slice. 0: off.
    int depthSlices;
    int depthSlice;
    int depthBits;
    // Edge smoothing: samples per pixel asked for (0 or 1: off). Each frame from RenderStart
    // on is then drawn into a multisampled framebuffer that RenderEnd resolves into the
    // window's; a driver without one (or a refused size) draws as without. Set before frames.
    int samples;
    int samplesGot;  // what the driver gave at the last frame (0: off)
    unsigned int msFbo, msColour, msDepth;
    int msWidth, msHeight;
    int msTarget;   // the framebuffer drawn into otherwise (the binding's own, or 0)
    bool msActive;  // the current frame draws into msFbo

    FXGL();
    ~FXGL() override;

    bool CreateChild(void* window) override;
    // Offscreen: a w x h surface, no window. Same steps and result as CreateChild.
    bool CreateHeadless(int w, int h);
    void Destroy() override;
    void ClrParams() override;
    bool SetAct(bool on) override;
    bool RenderStart() override;
    void RenderEnd() override;
    void SetClrColor(const float* rgba) override;
    void Clrscr(bool colour, bool depth, bool stencil) override;
    // Clears the depth buffer for real (and the colour buffer when asked) and goes back to the
    // farthest depth slice: the start of a frame.
    void ClearFrame(bool colour);
    // Draws into the depth range of the given slice from now on, clearing nothing (a depth
    // pass drawn ahead of the slice its own drawing gets later).
    void UseDepthSlice(int slice);
    // Drawing limited to the box of pixels x, y (from the lower left), w x h; off: the whole
    // target. Clears keep to it too.
    void Scissor(bool on, int x = 0, int y = 0, int w = 0, int h = 0);
    void EnableBlend(bool on);
    // Minification of a texture uploaded without mipmaps (a big picture drawn about 1:1): on
    // makes its chain once (from level 0 as uploaded) and samples it trilinearly; off samples
    // level 0 alone. A texture uploaded with its chain keeps it and switches the same way.
    void BuildMipmaps(FXMaterial* m, bool on);
    void Enlarge(bool on) override;
    void UpdateLights() override;
    void ApplyMaterial(FXMaterial* m) override;
    void ApplyMaterial2(FXMaterial* m) override;
    void ApplyMatrix(FXMatrix* m) override;
    void MultiplyMatrix(FXMatrix* m) override;
    void ApplyMatrixIdentity() override;
    void EnableLights(bool on) override;
    void EnableLight(bool on, FXLight* light) override;
    void DisableAllLights() override;
    void SetAmbient(const float* rgba) override;
    void EnableDepthTest(bool on) override;
    void EnableDepthWrite(bool on) override;
    void EnableCullface(bool front, bool back) override;
    bool PrepareTexture(FXMaterial* m) override;
    bool FastPrepareTexture(FXMaterial* m, FXPixmap* p) override;
    bool PrepareCubeTexture(FXMaterial* m, FXPixmap* px, FXPixmap* nx, FXPixmap* py, FXPixmap* ny,
                            FXPixmap* pz, FXPixmap* nz) override;
    void UnprepareTexture(FXMaterial* m) override;
    bool PrepareMesh(FXMesh* mesh) override;
    void UnprepareMesh(FXMesh* mesh) override;
    void RenderMesh(FXMesh* mesh) override;
    void EnableSphereMap(bool on) override;
    void EnableAddBlend(bool on) override;

    bool InitExtensions();
    bool BeginMultisample();  // RenderStart's part: binds the multisampled framebuffer
    void EndMultisample();    // RenderEnd's part: resolves it into the target
    void FreeMultisample();   // deletes it (the context current) or forgets it
    static bool TestExtensionString(const char* list, const char* name);
    bool TestGL(bool show);

    // Reads the finished frame (width x height) as RGBA bytes, top row first, into rgba
    // (width * height * 4 bytes). Needs the context current.
    bool ReadPixels(unsigned char* rgba);
};

// The frame-rate display: "FPS: n.n" in the lower left corner of every frame, the rate
// measured over the last half second, as the overlay of the device. Off removes it.
void fxEnableFpsOverlay(FXGL* gl, bool on);

// The device whose context is current on the calling thread (made current by SetAct or
// FXGRAutoAct, or during attaching); null when none is.
FXGL* fxglCurrentDevice();

// Takes the environment's lock, then makes its context current; the reverse on leaving.
class FXGRAutoAct {
public:
    PEnv* env;
    explicit FXGRAutoAct(PEnv* e);
    ~FXGRAutoAct();
    FXGRAutoAct(const FXGRAutoAct&) = delete;
    FXGRAutoAct& operator=(const FXGRAutoAct&) = delete;
};
