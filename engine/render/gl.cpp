// The OpenGL device: attaching, the fixed state, frames, matrices, lights, depth and culling,
// and the capability checks. Window-system work goes through the binding.
#include "render/gl.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "base/other.h"
#include "base/trace.h"
#include "geom/light.h"
#include "render/gl_binding.h"

// Names of GL 1.2 that the GL 1.1 header of some platforms lacks.
#ifndef GL_LIGHT_MODEL_COLOR_CONTROL
#define GL_LIGHT_MODEL_COLOR_CONTROL 0x81F8
#define GL_SINGLE_COLOR 0x81F9
#endif

// Drives the fixed-function OpenGL device. Attaching goes through localAttach, which makes the
// binding's context current, queries the extensions, sets the fixed state and releases the context
// again. Later GL calls need the context current on the calling thread, which SetAct or the
// FXGRAutoAct guard arranges. A frame runs from RenderStart to RenderEnd, and the methods used in
// between keep matrices and switches in members as well as passing them to GL. The function
// pointers below are shared by all devices and refilled whenever InitExtensions runs.
FXGLActiveTextureProc fxglActiveTexture = nullptr;
FXGLMultiTexCoord2fProc fxglMultiTexCoord2f = nullptr;
FXGLMultiTexCoord2fvProc fxglMultiTexCoord2fv = nullptr;
FXGLActiveTextureProc fxglClientActiveTexture = nullptr;
// Borrows the type of glActiveTexture because glGenerateMipmap has the same shape: one GLenum in,
// nothing returned.
FXGLActiveTextureProc fxglGenerateMipmap = nullptr;

FXGL::FXGL()
    : glWindow(nullptr),
      savedParent(nullptr),
      binding(nullptr),
      extBgra(false),
      extSeparateSpecular(false),
      extEdgeClamp(false),
      extMultitexture(false),
      extCubeMap(false),
      meshSubmit(FX_SUBMIT_ARRAYS),
      depthSlices(0),
      depthSlice(0),
      depthBits(0),
      samples(0),
      samplesGot(0),
      msFbo(0),
      msColour(0),
      msDepth(0),
      msWidth(0),
      msHeight(0),
      msTarget(0),
      msActive(false)
{
    savedRect[0] = savedRect[1] = savedRect[2] = savedRect[3] = 0;
    clearColor[0] = clearColor[1] = clearColor[2] = clearColor[3] = 0.0f;
    currentMatrix.SetIdentity();
}

FXGL::~FXGL()
{
    FXGL::Destroy();
}

// The device whose context is current on this thread, recorded whenever a device's binding
// makes its context current or releases it.
static thread_local FXGL* localCurrent = nullptr;

// Answers for the calling thread only; null when no device's context is current on it.
FXGL* fxglCurrentDevice()
{
    return localCurrent;
}

static bool localMakeCurrent(FXGL* gl, bool on)
{
    if (!gl->binding) return false;
    bool ok = gl->binding->MakeCurrent(on);
    // A failed make or release leaves the thread's context as it was.
    if (ok && on) localCurrent = gl;
    // Releasing one device must not wipe the record of another that is current on this thread.
    if (ok && !on && localCurrent == gl) localCurrent = nullptr;
    return ok;
}

// Steps 3 to 8 of attaching, once the binding exists.
static bool localAttach(FXGL* gl, PGLBinding* b)
{
    // Stored before anything can fail, so that after a failed attach Destroy still finds the
    // binding and deletes it.
    gl->binding = b;
    b->GetScreenSize(&gl->screenWidth, &gl->screenHeight);
    if (!b->GetClientSize(&gl->width, &gl->height)) return false;
    if (!localMakeCurrent(gl, true)) return false;
    bool ok = gl->InitExtensions();
    // Has to follow InitExtensions, whose result decides whether the specular colour control may
    // be set.
    gl->ClrParams();
    localMakeCurrent(gl, false);
    return ok;
}

bool FXGL::CreateChild(void* win)
{
    Destroy();
    // Destroy has just freed the previous mutex and left the member null.
    mutex = fxCreateMutex();
    glWindow = win;
    window = win;
    if (!win) return false;
    PGLBinding* b = fxglCreateWindowBinding(win);
    if (!b) return false;
    return localAttach(this, b);
}

// The requested size goes to the binding only; width and height are then read back from it in
// localAttach, as for a window.
bool FXGL::CreateHeadless(int w, int h)
{
    Destroy();
    mutex = fxCreateMutex();
    glWindow = nullptr;
    window = nullptr;
    PGLBinding* b = fxglCreateHeadlessBinding(w, h);
    if (!b) return false;
    return localAttach(this, b);
}

void FXGL::Destroy()
{
    // The base part goes first: it stops the loop and releases the materials while the binding
    // still exists. The multisample buffers follow, and the binding comes last because the GL
    // context belongs to it.
    PEnv::Destroy();
    FreeMultisample();
    if (binding) {
        localMakeCurrent(this, false);  // only if it is this device's context
        delete binding;
        binding = nullptr;
    }
    glWindow = nullptr;
    savedParent = nullptr;
}

// Gives each slice its own band of the depth range, later slices nearer to the viewer. With 4
// slices, slice 0 maps to 0.75..1.0 and slice 3 to 0.0..0.25, so whatever is drawn in a later
// slice passes the depth test over everything in the earlier ones without a clear. Fewer than 2
// slices means the whole range.
static void localDepthSlice(FXGL* gl, int slice)
{
    gl->depthSlice = slice;
    if (gl->depthSlices < 2) {
        glDepthRange(0.0, 1.0);
        return;
    }
    const double n = gl->depthSlices;
    glDepthRange(1.0 - (slice + 1) / n, 1.0 - slice / n);
}

void FXGL::UseDepthSlice(int slice)
{
    localDepthSlice(this, slice < 0 ? 0 : slice);
}

void FXGL::ClrParams()
{
    static const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // These planes turn z into z / 2 in clip space, so z = 1 becomes 0.5 and lands at depth 0.75
    // of the full range.
    glOrtho(-1.0, 1.0, -1.0, 1.0, 2.0, -2.0);  // z = -2 nearest, z = +2 farthest
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetClrColor(zero);
    // GL clamps the value to 1.0, the far end.
    glClearDepth(2.0);
    glClearStencil(0);
    // If the query fails the count stays 0, and Clrscr then never replaces a depth clear by a
    // change of slice.
    depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    localDepthSlice(this, 0);
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    // Equality must pass: the far end of one slice is the same depth as the near end of the slice
    // before it, and geometry drawn twice at one depth has to show the second pass.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    // An alpha of 2 out of 255 is dropped and 3 is kept, so almost invisible pixels leave no mark
    // in the depth buffer.
    glAlphaFunc(GL_GREATER, 2.0f / 255.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_LIGHTING);
    // GL does not rescale normals, so lit meshes need normals that are still of unit length after
    // the model matrix.
    glDisable(GL_NORMALIZE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    // Without the extension a GL 1.1 driver would reject this name as an invalid enum.
    if (extSeparateSpecular) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
}

bool FXGL::SetAct(bool on)
{
    return localMakeCurrent(this, on);
}

// Under this device's lock. The window system moves the window; the viewport is set on this
// device, made current for that unless it is current on this thread already (inside one of its
// frames) and then left current.
void FXGL::Enlarge(bool on)
{
    if (!binding || (!on && !enlarged)) return;
    Lock(true);
    const bool wasCurrent = fxglCurrentDevice() == this;
    // Preset with the present size, so a binding that does not fill them in leaves the device's
    // size as it was.
    int w = width, h = height;
    // The second argument is true only on the step from normal to enlarged; a repeated call passes
    // false while the saved parent and rectangle are in use.
    if (binding->Enlarge(on, on && !enlarged, &savedParent, savedRect, &w, &h)) {
        width = w;
        height = h;
        if (wasCurrent || SetAct(true)) glViewport(0, 0, width, height);
        if (!wasCurrent) SetAct(false);
        enlarged = on;
    }
    Lock(false);
}

bool FXGL::RenderStart()
{
    BeginMultisample();
    return true;
}

void FXGL::RenderEnd()
{
    // The order matters: the multisampled frame is finished first, the overlay goes on top of the
    // result, and only then does the swap show both.
    EndMultisample();
    if (overlay) overlay->OnRender(this, fxGetTime());
    if (binding) binding->Swap();
    framesPresented++;
}

void FXGL::SetClrColor(const float* rgba)
{
    if (!rgba) return;
    for (int i = 0; i < 4; i++) clearColor[i] = rgba[i];
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
}

// Starts the depth over at slice 0 with a real clear. GL applies the depth mask to clears too, so
// depth writing must be on for this to have an effect.
void FXGL::ClearFrame(bool colour)
{
    glClear(GL_DEPTH_BUFFER_BIT | (colour ? GL_COLOR_BUFFER_BIT : 0));
    localDepthSlice(this, 0);
}

void FXGL::Scissor(bool on, int x, int y, int w, int h)
{
    if (!on) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // GL raises an error for a negative size and would keep the old rectangle; an empty one lets
    // nothing through. The origin is the lower left corner.
    glScissor(x, y, w < 0 ? 0 : w, h < 0 ? 0 : h);
    glEnable(GL_SCISSOR_TEST);
}

void FXGL::EnableBlend(bool on)
{
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

// A clear of depth alone can be replaced by a step to the next nearer slice. With 4 slices and 24
// depth bits, three such calls move from slice 0 to 3 without touching the buffer; the fourth
// finds no slice left, clears for real and returns to slice 0.
void FXGL::Clrscr(bool colour, bool depth, bool stencil)
{
    // Slices need the precision: 24 bits leave 22 to each of 4 slices.
    if (depth && !colour && !stencil && depthSlices > 1 && depthBits >= 24 && depthSlice + 1 < depthSlices) {
        localDepthSlice(this, depthSlice + 1);
        return;
    }
    // A clear that leaves depth alone must also keep the slice, or new geometry would fall behind
    // what is already drawn.
    if (depth) localDepthSlice(this, 0);
    GLbitfield mask = 0;
    if (colour) mask |= GL_COLOR_BUFFER_BIT;
    if (depth) mask |= GL_DEPTH_BUFFER_BIT;
    if (stencil) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

void FXGL::UpdateLights()
{
    for (int i = 0; i < FX_MAX_LIGHTS; i++) {
        FXLight* l = lights[i];
        GLenum n = GL_LIGHT0 + i;
        if (l && !l->disabled) {
            // EnableLight uses this number later to switch the light directly.
            l->glLight = (int)n;
            // GL transforms the position and the spot direction by the modelview matrix in force
            // at this call, so the matrix the lights are placed in has to be loaded beforehand.
            glLightfv(n, GL_POSITION, l->position);
            glLightfv(n, GL_SPOT_DIRECTION, l->spotDir);
            glLightfv(n, GL_AMBIENT, l->ambient);
            glLightfv(n, GL_DIFFUSE, l->diffuse);
            glLightfv(n, GL_SPECULAR, l->specular);
            glLightf(n, GL_SPOT_EXPONENT, l->spotExponent);
            glLightf(n, GL_SPOT_CUTOFF, l->spotCutoff);
            glLightf(n, GL_CONSTANT_ATTENUATION, l->attConstant);
            glLightf(n, GL_LINEAR_ATTENUATION, l->attLinear);
            glLightf(n, GL_QUADRATIC_ATTENUATION, l->attQuadratic);
            glEnable(n);
        } else {
            glDisable(n);
        }
    }
}

// Loads into whichever matrix stack is selected; ClrParams leaves the modelview stack selected,
// and code that switches must switch back. The copy in currentMatrix lets MultiplyMatrix work
// without reading from GL.
void FXGL::ApplyMatrix(FXMatrix* m)
{
    if (!m) return;
    currentMatrix.Copy(m);
    glLoadMatrixf(currentMatrix.m);
}

void FXGL::MultiplyMatrix(FXMatrix* m)
{
    if (!m) return;
    // A separate result, because currentMatrix is itself one of the factors.
    FXMatrix product;
    product.Multiply(&currentMatrix, m);
    currentMatrix.Copy(&product);
    glLoadMatrixf(currentMatrix.m);
}

void FXGL::ApplyMatrixIdentity()
{
    currentMatrix.SetIdentity();
    glLoadIdentity();
}

void FXGL::EnableLights(bool on)
{
    lightsOn = on;
    if (on)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}

void FXGL::EnableLight(bool on, FXLight* light)
{
    if (!light) return;
    // Set even when GL is not touched below, so that the next UpdateLights follows it.
    light->disabled = !on;
    // A light that no UpdateLights has numbered (or a number outside the eight) changes
    // nothing in GL.
    int n = light->glLight;
    if (n < (int)GL_LIGHT0 || n >= (int)GL_LIGHT0 + FX_MAX_LIGHTS) return;
    if (on)
        glEnable((GLenum)n);
    else
        glDisable((GLenum)n);
}

void FXGL::DisableAllLights()
{
    for (int i = 0; i < FX_MAX_LIGHTS; i++) {
        // Marked as well as switched off in GL, otherwise the next UpdateLights would turn the
        // lights on again.
        if (lights[i]) lights[i]->disabled = true;
        glDisable(GL_LIGHT0 + i);
    }
}

void FXGL::SetAmbient(const float* rgba)
{
    if (rgba) glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
}

void FXGL::EnableDepthTest(bool on)
{
    depthTest = on;
    if (on)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

void FXGL::EnableDepthWrite(bool on)
{
    depthWrite = on;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void FXGL::EnableCullface(bool front, bool back)
{
    cullFront = front;
    cullBack = back;
    if (!front && !back) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    glCullFace(back ? GL_BACK : GL_FRONT);
}

static const char* localGLString(GLenum name)
{
    // glGetString returns null when no context is current; callers get an empty string to print or
    // search.
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

// Needs the context current. Only a missing edge clamp makes the result false and so fails the
// attach; the other capabilities are merely recorded.
bool FXGL::InitExtensions()
{
    trc("OpenGL info:\n");
    trc("vendor: %s\n", localGLString(GL_VENDOR));
    trc("renderer: %s\n", localGLString(GL_RENDERER));
    trc("version: %s\n", localGLString(GL_VERSION));

    const char* list = localGLString(GL_EXTENSIONS);
    extBgra = TestExtensionString(list, "EXT_bgra");
    extSeparateSpecular = TestExtensionString(list, "EXT_separate_specular_color");
    extEdgeClamp = TestExtensionString(list, "EXT_texture_edge_clamp");
    if (!extEdgeClamp) extEdgeClamp = TestExtensionString(list, "SGIS_texture_edge_clamp");
    extMultitexture = TestExtensionString(list, "ARB_multitexture");
    // Cleared first, so that no pointer fetched for an earlier context survives when this one
    // lacks the extension.
    fxglActiveTexture = nullptr;
    fxglMultiTexCoord2f = nullptr;
    fxglMultiTexCoord2fv = nullptr;
    fxglClientActiveTexture = nullptr;
    if (extMultitexture && binding) {
        fxglActiveTexture = reinterpret_cast<FXGLActiveTextureProc>(binding->GetProc("glActiveTexture"));
        fxglMultiTexCoord2f =
            reinterpret_cast<FXGLMultiTexCoord2fProc>(binding->GetProc("glMultiTexCoord2f"));
        fxglMultiTexCoord2fv =
            reinterpret_cast<FXGLMultiTexCoord2fvProc>(binding->GetProc("glMultiTexCoord2fv"));
        fxglClientActiveTexture =
            reinterpret_cast<FXGLActiveTextureProc>(binding->GetProc("glClientActiveTexture"));
    }
    fxglGenerateMipmap = nullptr;
    if (binding && TestExtensionString(list, "ARB_framebuffer_object"))
        fxglGenerateMipmap = reinterpret_cast<FXGLActiveTextureProc>(binding->GetProc("glGenerateMipmap"));
    else if (binding && TestExtensionString(list, "EXT_framebuffer_object"))
        fxglGenerateMipmap = reinterpret_cast<FXGLActiveTextureProc>(binding->GetProc("glGenerateMipmapEXT"));
    extCubeMap = TestExtensionString(list, "ARB_texture_cube_map");
    npotTextures = TestExtensionString(list, "ARB_texture_non_power_of_two");

    if (extBgra) trc("EXT_bgra\n");
    if (extSeparateSpecular) trc("EXT_separate_specular_color\n");
    if (extEdgeClamp) trc("EXT_texture_edge_clamp\n");
    if (extMultitexture) trc("ARB_multitexture\n");
    if (extCubeMap) trc("ARB_texture_cube_map\n");
    if (npotTextures) trc("ARB_texture_non_power_of_two\n");
    if (!extEdgeClamp)
        err("OpenGL: the driver offers neither EXT_texture_edge_clamp nor SGIS_texture_edge_clamp\n");
    return extEdgeClamp;
}

// Finds a name given without its GL_ prefix, so only the character behind a hit is checked. In
// "GL_EXT_bgra_x GL_EXT_bgra" the first hit for "EXT_bgra" is followed by an underscore and
// refused; the search resumes at 8 and accepts the hit at 17, which ends the list.
bool FXGL::TestExtensionString(const char* list, const char* name)
{
    if (!list || !name || !*list || !*name) return false;
    size_t listLen = strlen(list);
    size_t nameLen = strlen(name);
    size_t start = 0;
    for (;;) {
        const char* hit = strstr(list + start, name);
        if (!hit) return false;
        char after = hit[nameLen];
        if (after == ' ' || after == '\0') return true;
        // The next search begins one name length after the previous start.
        start += nameLen;
        // Keeps the next search start inside the list; the list is not empty here, so the
        // subtraction cannot wrap.
        if (start >= listLen - 1) return false;
    }
}

// Relies on the flag set by InitExtensions, so a device that was never attached fails the test.
bool FXGL::TestGL(bool show)
{
    if (extMultitexture) return true;
    if (show) {
        fprintf(stderr,
                "ZelmCo: Your Graphics Capabilities seems to be insufficient. Either you have "
                "no Graphics Card, or you have not installed the drivers for it.\n");
        fflush(stderr);
    }
    return false;
}

// The buffer must hold width * height * 4 bytes, and the device's context must be current.
bool FXGL::ReadPixels(unsigned char* rgba)
{
    if (!rgba || !binding || width < 1 || height < 1) return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // GL's rows run bottom-up; the frame is handed out top row first.
    size_t row = (size_t)width * 4;
    unsigned char* tmp = new unsigned char[row];
    // Swaps rows from both ends inwards: with 5 rows, 0 and 4 then 1 and 3 change places, and row
    // 2 stays.
    for (int y = 0; y < height / 2; y++) {
        unsigned char* a = rgba + row * y;
        unsigned char* b = rgba + row * (height - 1 - y);
        memcpy(tmp, a, row);
        memcpy(a, b, row);
        memcpy(b, tmp, row);
    }
    delete[] tmp;
    return true;
}

FXGRAutoAct::FXGRAutoAct(PEnv* e) : env(e)
{
    if (!env) return;
    // Lock before making current, and the reverse on the way out: a context can be current on only
    // one thread at a time, so it must be released before another thread gets the lock.
    env->Lock(true);
    env->SetAct(true);
}

FXGRAutoAct::~FXGRAutoAct()
{
    if (!env) return;
    // Releases the context even if it was current before the guard was made.
    env->SetAct(false);
    env->Lock(false);
}
