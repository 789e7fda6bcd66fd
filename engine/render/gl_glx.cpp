// GLX binding: a context on an existing X window (ours or someone else's), on a display
// connection of the device's own, opened once per X server and kept for the process (closing
// it would unload the driver, to be loaded again at the next attach). X errors on that
// connection are logged, never fatal.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/trace.h"
#include "render/gl_binding.h"
#include "render/xerrors_x11.h"

namespace {

std::mutex gNameLock;
char gDisplayName[256];  // empty: $DISPLAY

const int kConnections = 4;
struct localConnection {
    char name[256];
    Display* dpy;
};
localConnection gConnections[kConnections];  // under gNameLock

// The device's connection to the named server (empty: $DISPLAY), opened on first use.
Display* localConnect(const char* name)
{
    for (int i = 0; i < kConnections; i++)
        if (gConnections[i].dpy && strcmp(gConnections[i].name, name) == 0) return gConnections[i].dpy;
    int slot = -1;
    for (int i = 0; i < kConnections && slot < 0; i++)
        if (!gConnections[i].dpy) slot = i;
    if (slot < 0) {
        err("GLX: too many X servers\n");
        return nullptr;
    }
    Display* dpy = XOpenDisplay(name[0] ? name : nullptr);
    if (!dpy) {
        err("GLX: can't open the display %s\n", name[0] ? name : "(DISPLAY)");
        return nullptr;
    }
    fxglxWatchDisplay(dpy);
    snprintf(gConnections[slot].name, sizeof(gConnections[slot].name), "%s", name);
    gConnections[slot].dpy = dpy;
    return dpy;
}

struct localFBChoice {
    GLXFBConfig config;
    int doubleBuffer, colour, alpha, depth, stencil, samples, accum, aux, caveat, id;
};

int localAttrib(Display* dpy, GLXFBConfig c, int name)
{
    int v = 0;
    glXGetFBConfigAttrib(dpy, c, name, &v);
    return v;
}

localFBChoice localDescribe(Display* dpy, GLXFBConfig c)
{
    localFBChoice d;
    d.config = c;
    d.doubleBuffer = localAttrib(dpy, c, GLX_DOUBLEBUFFER) ? 1 : 0;
    d.colour = localAttrib(dpy, c, GLX_RED_SIZE) + localAttrib(dpy, c, GLX_GREEN_SIZE) +
               localAttrib(dpy, c, GLX_BLUE_SIZE);
    d.alpha = localAttrib(dpy, c, GLX_ALPHA_SIZE);
    d.depth = localAttrib(dpy, c, GLX_DEPTH_SIZE);
    d.stencil = localAttrib(dpy, c, GLX_STENCIL_SIZE);
    d.samples = localAttrib(dpy, c, GLX_SAMPLES);
    d.accum = localAttrib(dpy, c, GLX_ACCUM_RED_SIZE) + localAttrib(dpy, c, GLX_ACCUM_ALPHA_SIZE);
    d.aux = localAttrib(dpy, c, GLX_AUX_BUFFERS);
    d.caveat = localAttrib(dpy, c, GLX_CONFIG_CAVEAT);
    d.id = localAttrib(dpy, c, GLX_FBCONFIG_ID);
    return d;
}

int localMin(int a, int b)
{
    return a < b ? a : b;
}

// What is asked: double buffered, 24 colour bits, 16 depth, 16 stencil, and no accumulation,
// alpha, auxiliary buffers or multisampling. Short of that, the nearest in this order.
bool localBetter(const localFBChoice& a, const localFBChoice& b)
{
    const int ka[] = {a.doubleBuffer,
                      localMin(a.colour, 24),
                      localMin(a.depth, 16),
                      localMin(a.stencil, 16),
                      a.caveat == GLX_NONE,
                      a.samples == 0,
                      a.accum == 0,
                      a.aux == 0,
                      a.alpha == 0,
                      a.depth,
                      a.stencil,
                      -a.colour};
    const int kb[] = {b.doubleBuffer,
                      localMin(b.colour, 24),
                      localMin(b.depth, 16),
                      localMin(b.stencil, 16),
                      b.caveat == GLX_NONE,
                      b.samples == 0,
                      b.accum == 0,
                      b.aux == 0,
                      b.alpha == 0,
                      b.depth,
                      b.stencil,
                      -b.colour};
    for (size_t i = 0; i < sizeof(ka) / sizeof(ka[0]); i++)
        if (ka[i] != kb[i]) return ka[i] > kb[i];
    return false;
}

class FXGLXBinding : public PGLBinding {
public:
    Display* dpy = nullptr;
    Window win = 0;
    GLXDrawable drawable = 0;
    GLXWindow glxWin = 0;
    GLXContext ctx = nullptr;
    int screen = 0;

    ~FXGLXBinding() override
    {
        if (!dpy) return;
        if (ctx) {
            if (glXGetCurrentContext() == ctx) glXMakeContextCurrent(dpy, None, None, nullptr);
            glXDestroyContext(dpy, ctx);
        }
        if (glxWin) glXDestroyWindow(dpy, glxWin);
        XSync(dpy, False);
    }

    bool MakeCurrent(bool on) override
    {
        if (on) return glXMakeContextCurrent(dpy, drawable, drawable, ctx) == True;
        if (glXGetCurrentContext() != ctx) return true;
        return glXMakeContextCurrent(dpy, None, None, nullptr) == True;
    }

    void Swap() override { glXSwapBuffers(dpy, drawable); }

    void* GetProc(const char* name) override
    {
        return reinterpret_cast<void*>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
    }

    bool GetClientSize(int* w, int* h) override
    {
        XWindowAttributes wa;
        fxglxClearError(dpy);
        if (!XGetWindowAttributes(dpy, win, &wa) || fxglxTakeError(dpy)) return false;
        *w = wa.width;
        *h = wa.height;
        return true;
    }

    void GetScreenSize(int* w, int* h) override
    {
        *w = DisplayWidth(dpy, screen);
        *h = DisplayHeight(dpy, screen);
    }

    void* NativeDisplay() override { return dpy; }

    bool Attach(Window w);
};

bool FXGLXBinding::Attach(Window w)
{
    win = w;
    XWindowAttributes wa;
    fxglxClearError(dpy);
    if (!XGetWindowAttributes(dpy, win, &wa) || fxglxTakeError(dpy)) {
        err("GLX: window 0x%lx can't be used\n", (unsigned long)win);
        return false;
    }
    screen = XScreenNumberOfScreen(wa.screen);
    VisualID vid = XVisualIDFromVisual(wa.visual);

    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(dpy, &errorBase, &eventBase)) {
        err("GLX: the X server offers no GLX\n");
        return false;
    }
    static const int wanted[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                 GLX_RGBA_BIT,     None};
    int n = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, wanted, &n);
    bool found = false;
    localFBChoice best = {};
    for (int i = 0; configs && i < n; i++) {
        if ((VisualID)localAttrib(dpy, configs[i], GLX_VISUAL_ID) != vid) continue;
        localFBChoice d = localDescribe(dpy, configs[i]);
        if (!found || localBetter(d, best)) {
            best = d;
            found = true;
        }
    }
    if (configs) XFree(configs);
    if (!found) {
        err("GLX: no framebuffer configuration for the visual 0x%lx of window 0x%lx\n", (unsigned long)vid,
            (unsigned long)win);
        return false;
    }
    trc("GLX: configuration 0x%x for visual 0x%lx: %s, %d colour, %d alpha, %d depth, "
        "%d stencil bits%s\n",
        best.id, (unsigned long)vid, best.doubleBuffer ? "double buffered" : "single buffered", best.colour,
        best.alpha, best.depth, best.stencil,
        (best.doubleBuffer && best.colour >= 24 && best.depth >= 16 && best.stencil >= 16)
            ? ""
            : " (asked: double buffered, 24 colour, 16 depth, 16 stencil)");

    fxglxClearError(dpy);
    ctx = glXCreateNewContext(dpy, best.config, GLX_RGBA_TYPE, nullptr, True);
    XSync(dpy, False);
    if (!ctx || fxglxTakeError(dpy)) {
        if (ctx) glXDestroyContext(dpy, ctx);
        fxglxClearError(dpy);
        ctx = glXCreateNewContext(dpy, best.config, GLX_RGBA_TYPE, nullptr, False);
        XSync(dpy, False);
        if (fxglxTakeError(dpy) && ctx) {
            glXDestroyContext(dpy, ctx);
            ctx = nullptr;
        }
    }
    if (!ctx) {
        err("GLX: no context for window 0x%lx\n", (unsigned long)win);
        return false;
    }
    // A GLX window for the X window; someone else may already have made one, and then the
    // X window itself serves as drawable.
    fxglxClearError(dpy);
    glxWin = glXCreateWindow(dpy, best.config, win, nullptr);
    XSync(dpy, False);
    if (fxglxTakeError(dpy)) glxWin = 0;
    drawable = glxWin ? glxWin : win;
    return true;
}

}  // namespace

void fxglSetNativeDisplay(void* display)
{
    std::lock_guard<std::mutex> hold(gNameLock);
    gDisplayName[0] = 0;
    if (!display) return;
    const char* s = XDisplayString(static_cast<Display*>(display));
    if (!s) return;
    size_t i = 0;
    for (; s[i] && i + 1 < sizeof(gDisplayName); i++) gDisplayName[i] = s[i];
    gDisplayName[i] = 0;
}

PGLBinding* fxglCreateWindowBinding(void* window)
{
    Display* dpy = nullptr;
    {
        std::lock_guard<std::mutex> hold(gNameLock);
        dpy = localConnect(gDisplayName);
    }
    if (!dpy) return nullptr;
    FXGLXBinding* b = new FXGLXBinding();
    b->dpy = dpy;
    if (!b->Attach((Window)(uintptr_t)window)) {
        delete b;
        return nullptr;
    }
    return b;
}
