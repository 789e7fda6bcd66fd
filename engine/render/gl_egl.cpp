// Headless binding: EGL on Mesa's surfaceless platform with a desktop OpenGL compatibility
// context, drawing into a pbuffer, or into a framebuffer object when no pbuffer is offered.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <atomic>
#include <mutex>

#include "base/trace.h"
#include "render/gl_binding.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

// Framebuffer-object entry points (GL 3.0 / ARB_framebuffer_object), looked up at run time.
typedef void (*localGenProc)(GLsizei n, GLuint* names);
typedef void (*localBindProc)(GLenum target, GLuint name);
typedef void (*localStorageProc)(GLenum target, GLenum format, GLsizei w, GLsizei h);
typedef void (*localAttachProc)(GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb);
typedef GLenum (*localStatusProc)(GLenum target);

static const GLenum localFramebuffer = 0x8D40;      // GL_FRAMEBUFFER
static const GLenum localRenderbuffer = 0x8D41;     // GL_RENDERBUFFER
static const GLenum localColour0 = 0x8CE0;          // GL_COLOR_ATTACHMENT0
static const GLenum localDepthStencil = 0x821A;     // GL_DEPTH_STENCIL_ATTACHMENT
static const GLenum localRGBA8 = 0x8058;            // GL_RGBA8
static const GLenum localRGB8 = 0x8051;             // GL_RGB8
static const GLenum localDepth24Stencil8 = 0x88F0;  // GL_DEPTH24_STENCIL8
static const GLenum localComplete = 0x8CD5;         // GL_FRAMEBUFFER_COMPLETE

// One EGL display for the process, initialised on first use and never terminated:
// eglTerminate would end every context on it, and unloading the driver each time a device
// goes away costs a reload on the next attach.
static std::mutex localDisplayLock;
static EGLDisplay localDisplay = EGL_NO_DISPLAY;
static std::atomic<bool> localForceFbo(false);

static EGLDisplay localAcquireDisplay()
{
    std::lock_guard<std::mutex> hold(localDisplayLock);
    if (localDisplay != EGL_NO_DISPLAY) return localDisplay;
    EGLDisplay d = EGL_NO_DISPLAY;
    typedef EGLDisplay (*GetPlatformDisplayExt)(EGLenum, void*, const EGLint*);
    GetPlatformDisplayExt gpd =
        reinterpret_cast<GetPlatformDisplayExt>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (gpd) d = gpd(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY)
        d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) {
        err("EGL: no surfaceless display\n");
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) {
        err("EGL: initialisation failed (0x%x)\n", eglGetError());
        return EGL_NO_DISPLAY;
    }
    localDisplay = d;
    return d;
}

struct localEGLConfig {
    EGLConfig config;
    int r, g, b, a, depth, stencil, samples, caveat, surfaces, id;
};

static int localAttrib(EGLDisplay d, EGLConfig c, EGLint name)
{
    EGLint v = 0;
    eglGetConfigAttrib(d, c, name, &v);
    return v;
}

// Same wishes as for a window: 8 bits per colour channel, 16 depth, 16 stencil (or the
// nearest), no alpha or multisampling; a pbuffer when one is offered.
static bool localBetter(const localEGLConfig& x, const localEGLConfig& y)
{
    auto key = [](const localEGLConfig& c, int* k) {
        k[0] = c.r == 8 && c.g == 8 && c.b == 8;
        k[1] = c.depth < 16 ? c.depth : 16;
        k[2] = c.stencil < 16 ? c.stencil : 16;
        k[3] = c.caveat == EGL_NONE;
        k[4] = c.samples == 0;
        k[5] = (c.surfaces & EGL_PBUFFER_BIT) != 0;
        k[6] = c.a == 0;
        k[7] = c.depth;
    };
    int kx[8], ky[8];
    key(x, kx);
    key(y, ky);
    for (int i = 0; i < 8; i++)
        if (kx[i] != ky[i]) return kx[i] > ky[i];
    return false;
}

class FXEGLBinding : public PGLBinding {
public:
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLContext ctx = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    GLuint fbo = 0, colourRb = 0, depthRb = 0;
    localBindProc bindFramebuffer = nullptr;
    int width = 0, height = 0;
    bool alpha = false;  // the colour buffer keeps alpha (as the chosen configuration does)

    ~FXEGLBinding() override
    {
        if (dpy == EGL_NO_DISPLAY) return;
        if (ctx != EGL_NO_CONTEXT) {
            eglBindAPI(EGL_OPENGL_API);
            if (eglGetCurrentContext() == ctx)
                eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(dpy, ctx);  // the framebuffer object goes with it
        }
        if (surface != EGL_NO_SURFACE) eglDestroySurface(dpy, surface);
    }

    bool MakeCurrent(bool on) override
    {
        // The bound API is per thread; the render loop calls this on a thread of its own.
        eglBindAPI(EGL_OPENGL_API);
        if (!on) {
            if (eglGetCurrentContext() != ctx) return true;
            return eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
        }
        if (eglMakeCurrent(dpy, surface, surface, ctx) != EGL_TRUE) return false;
        if (fbo && bindFramebuffer) bindFramebuffer(localFramebuffer, fbo);
        return true;
    }

    void Swap() override {}  // offscreen: the frame stays where it was drawn

    void* GetProc(const char* name) override { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

    bool GetClientSize(int* w, int* h) override
    {
        *w = width;
        *h = height;
        return true;
    }

    void GetScreenSize(int* w, int* h) override
    {
        *w = width;
        *h = height;
    }

    // An offscreen surface has no window: nothing to enlarge.
    bool Enlarge(bool, bool, void**, int*, int*, int*) override { return false; }

    bool Create(int w, int h);
    bool CreateFramebuffer();
};

bool FXEGLBinding::Create(int w, int h)
{
    width = w;
    height = h;
    dpy = localAcquireDisplay();
    if (dpy == EGL_NO_DISPLAY) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        err("EGL: no desktop OpenGL\n");
        return false;
    }
    // Surface type 0: every configuration, also those without windows or pbuffers.
    static const EGLint wanted[] = {EGL_SURFACE_TYPE,
                                    0,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    1,
                                    EGL_GREEN_SIZE,
                                    1,
                                    EGL_BLUE_SIZE,
                                    1,
                                    EGL_NONE};
    EGLint n = 0;
    if (!eglChooseConfig(dpy, wanted, nullptr, 0, &n) || n < 1) {
        err("EGL: no configuration for desktop OpenGL\n");
        return false;
    }
    EGLConfig* all = new EGLConfig[n];
    eglChooseConfig(dpy, wanted, all, n, &n);
    bool found = false;
    localEGLConfig best = {};
    for (int i = 0; i < n; i++) {
        localEGLConfig c;
        c.config = all[i];
        c.r = localAttrib(dpy, all[i], EGL_RED_SIZE);
        c.g = localAttrib(dpy, all[i], EGL_GREEN_SIZE);
        c.b = localAttrib(dpy, all[i], EGL_BLUE_SIZE);
        c.a = localAttrib(dpy, all[i], EGL_ALPHA_SIZE);
        c.depth = localAttrib(dpy, all[i], EGL_DEPTH_SIZE);
        c.stencil = localAttrib(dpy, all[i], EGL_STENCIL_SIZE);
        c.samples = localAttrib(dpy, all[i], EGL_SAMPLES);
        c.caveat = localAttrib(dpy, all[i], EGL_CONFIG_CAVEAT);
        c.surfaces = localAttrib(dpy, all[i], EGL_SURFACE_TYPE);
        c.id = localAttrib(dpy, all[i], EGL_CONFIG_ID);
        if (!found || localBetter(c, best)) {
            best = c;
            found = true;
        }
    }
    delete[] all;
    if (!found) return false;

    static const EGLint compat[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    ctx = eglCreateContext(dpy, best.config, EGL_NO_CONTEXT, compat);
    if (ctx == EGL_NO_CONTEXT) ctx = eglCreateContext(dpy, best.config, EGL_NO_CONTEXT, nullptr);
    if (ctx == EGL_NO_CONTEXT) {
        err("EGL: no OpenGL context (0x%x)\n", eglGetError());
        return false;
    }
    // WORKAROUND(mesa surfaceless EGL, versions unknown; 22.3.6 is fine): a driver may offer no
    // pbuffer on this platform, or fail to make one; a framebuffer object stands in.
    bool pbuffer = false;
    if (!localForceFbo && (best.surfaces & EGL_PBUFFER_BIT)) {
        const EGLint size[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
        surface = eglCreatePbufferSurface(dpy, best.config, size);
        pbuffer = surface != EGL_NO_SURFACE;
    }
    alpha = best.a > 0;
    if (!pbuffer && !CreateFramebuffer()) {
        err("EGL: no offscreen buffer of %dx%d\n", w, h);
        return false;
    }
    trc("EGL: headless %dx%d in a %s, configuration %d: %d/%d/%d colour, %d alpha, %d depth, "
        "%d stencil bits\n",
        w, h, pbuffer ? "pbuffer" : "framebuffer object", best.id, best.r, best.g, best.b, best.a, best.depth,
        best.stencil);
    return true;
}

bool FXEGLBinding::CreateFramebuffer()
{
    if (eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx) != EGL_TRUE) return false;
    localGenProc genFramebuffers = reinterpret_cast<localGenProc>(GetProc("glGenFramebuffers"));
    localGenProc genRenderbuffers = reinterpret_cast<localGenProc>(GetProc("glGenRenderbuffers"));
    localBindProc bindRenderbuffer = reinterpret_cast<localBindProc>(GetProc("glBindRenderbuffer"));
    localStorageProc storage = reinterpret_cast<localStorageProc>(GetProc("glRenderbufferStorage"));
    localAttachProc attach = reinterpret_cast<localAttachProc>(GetProc("glFramebufferRenderbuffer"));
    localStatusProc status = reinterpret_cast<localStatusProc>(GetProc("glCheckFramebufferStatus"));
    bindFramebuffer = reinterpret_cast<localBindProc>(GetProc("glBindFramebuffer"));
    bool ok = false;
    if (genFramebuffers && genRenderbuffers && bindRenderbuffer && storage && attach && status &&
        bindFramebuffer) {
        genFramebuffers(1, &fbo);
        bindFramebuffer(localFramebuffer, fbo);
        genRenderbuffers(1, &colourRb);
        bindRenderbuffer(localRenderbuffer, colourRb);
        storage(localRenderbuffer, alpha ? localRGBA8 : localRGB8, width, height);
        attach(localFramebuffer, localColour0, localRenderbuffer, colourRb);
        genRenderbuffers(1, &depthRb);
        bindRenderbuffer(localRenderbuffer, depthRb);
        storage(localRenderbuffer, localDepth24Stencil8, width, height);
        attach(localFramebuffer, localDepthStencil, localRenderbuffer, depthRb);
        glDrawBuffer(localColour0);
        glReadBuffer(localColour0);
        ok = status(localFramebuffer) == localComplete;
    }
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!ok) fbo = 0;
    return ok;
}

// Tests draw through both offscreen forms; the default is a pbuffer when offered.
void fxglSetHeadlessFbo(bool on)
{
    localForceFbo = on;
}

PGLBinding* fxglCreateHeadlessBinding(int w, int h)
{
    if (w < 1 || h < 1 || w > 16384 || h > 16384) {
        err("EGL: refused headless size %dx%d\n", w, h);
        return nullptr;
    }
    FXEGLBinding* b = new FXEGLBinding();
    if (!b->Create(w, h)) {
        delete b;
        return nullptr;
    }
    return b;
}
