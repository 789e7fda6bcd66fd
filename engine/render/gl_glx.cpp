// GLX binding: a context on an existing X window (ours or someone else's), on a display
// connection of the device's own, opened once per X server and kept for the process (closing
// it would unload the driver, to be loaded again at the next attach). X errors on that
// connection are logged, never fatal.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/trace.h"
#include "base/xerrors_x11_internal.h"
#include "render/gl_binding.h"
#include "render/gl_glx.h"

static std::mutex localNameLock;
static char localDisplayName[256];  // empty: $DISPLAY

#define LOCAL_CONNECTIONS 4
struct localConnection {
    char name[256];
    Display* dpy;
};
static localConnection localConnections[LOCAL_CONNECTIONS];  // under localNameLock

// The device's connection to the named server (empty: $DISPLAY), opened on first use.
static Display* localConnect(const char* name)
{
    for (int i = 0; i < LOCAL_CONNECTIONS; i++)
        if (localConnections[i].dpy && strcmp(localConnections[i].name, name) == 0)
            return localConnections[i].dpy;
    int slot = -1;
    for (int i = 0; i < LOCAL_CONNECTIONS && slot < 0; i++)
        if (!localConnections[i].dpy) slot = i;
    if (slot < 0) {
        err("GLX: too many X servers\n");
        return nullptr;
    }
    Display* dpy = XOpenDisplay(name[0] ? name : nullptr);
    if (!dpy) {
        const char* env = std::getenv("DISPLAY");
        err("GLX: can't open the display %s\n",
            name[0] ? name : (env && *env ? env : "(DISPLAY is not set)"));
        return nullptr;
    }
    fxXWatchDisplay(dpy);
    snprintf(localConnections[slot].name, sizeof(localConnections[slot].name), "%s", name);
    localConnections[slot].dpy = dpy;
    return dpy;
}

struct localFBChoice {
    GLXFBConfig config;
    int doubleBuffer, colour, alpha, depth, stencil, samples, accum, aux, caveat, id;
};

static int localAttrib(Display* dpy, GLXFBConfig c, int name)
{
    int v = 0;
    glXGetFBConfigAttrib(dpy, c, name, &v);
    return v;
}

static localFBChoice localDescribe(Display* dpy, GLXFBConfig c)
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

static int localMin(int a, int b)
{
    return a < b ? a : b;
}

// What is asked: double buffered, 24 colour bits, 16 depth, 16 stencil, and no accumulation,
// alpha, auxiliary buffers or multisampling. Short of that, the nearest in this order.
static bool localBetter(const localFBChoice& a, const localFBChoice& b)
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
        fxXClearError(dpy);
        if (!XGetWindowAttributes(dpy, win, &wa) || fxXTakeError(dpy)) return false;
        *w = wa.width;
        *h = wa.height;
        return true;
    }

    void GetScreenSize(int* w, int* h) override
    {
        *w = DisplayWidth(dpy, screen);
        *h = DisplayHeight(dpy, screen);
    }

    bool Enlarge(bool on, bool save, void** parent, int* rect, int* w, int* h) override;

    bool Attach(Window w);

private:
    void ReadClientSize(int* w, int* h);
};

static int localAtLeast1(int v)
{
    return v < 1 ? 1 : v;
}

void FXGLXBinding::ReadClientSize(int* w, int* h)
{
    int cw = 0, ch = 0;
    if (GetClientSize(&cw, &ch)) {
        *w = cw;
        *h = ch;
    }
}

bool FXGLXBinding::Enlarge(bool on, bool save, void** parent, int* rect, int* w, int* h)
{
    if (on) {
        if (save) {
            Window root = 0, up = 0, *children = nullptr;
            unsigned int n = 0;
            XWindowAttributes wa;
            fxXClearError(dpy);
            if (!XQueryTree(dpy, win, &root, &up, &children, &n) || !XGetWindowAttributes(dpy, win, &wa) ||
                fxXTakeError(dpy))
                return false;
            if (children) XFree(children);
            // The rectangle in screen coordinates, made relative to the parent's origin.
            int sx = 0, sy = 0, px = 0, py = 0;
            Window child;
            XTranslateCoordinates(dpy, up, root, wa.x, wa.y, &sx, &sy, &child);
            XTranslateCoordinates(dpy, up, root, 0, 0, &px, &py, &child);
            rect[0] = sx - px;
            rect[1] = sy - py;
            rect[2] = rect[0] + wa.width;
            rect[3] = rect[1] + wa.height;
            *parent = (void*)(uintptr_t)up;
            XReparentWindow(dpy, win, root, 0, 0);
        }
        int sw = 0, sh = 0;
        GetScreenSize(&sw, &sh);
        XMoveResizeWindow(dpy, win, 0, 0, localAtLeast1(sw), localAtLeast1(sh));
    } else {
        XReparentWindow(dpy, win, (Window)(uintptr_t)*parent, rect[0], rect[1]);
        *parent = nullptr;
        XMoveResizeWindow(dpy, win, rect[0], rect[1], localAtLeast1(rect[2] - rect[0]),
                          localAtLeast1(rect[3] - rect[1]));
    }
    XSync(dpy, False);
    ReadClientSize(w, h);
    return true;
}

// WORKAROUND(Mesa 22.3 llvmpipe): under an address-space limit (ulimit -v) below about 4 GB the
// driver's context creation was seen to crash (a double free or SIGSEGV inside
// glXCreateNewContext, also in a program doing nothing else). That can't be caught; the log
// says so before it happens.
static void localWarnAddressSpace()
{
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return;
    const unsigned long long mb = (unsigned long long)r.rlim_cur >> 20;
    if (mb >= 4096) return;
    const char* lp = std::getenv("LP_NUM_THREADS");
    err("GLX: the address space is limited to %llu MB (ulimit -v; LP_NUM_THREADS=%s): Mesa's software "
        "renderer can crash while creating its context under less than about 4 GB; if the saver "
        "ends here, raise the limit\n",
        mb, lp ? lp : "(not set)");
}

bool FXGLXBinding::Attach(Window w)
{
    win = w;
    XWindowAttributes wa;
    fxXClearError(dpy);
    if (!XGetWindowAttributes(dpy, win, &wa) || fxXTakeError(dpy)) {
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

    localWarnAddressSpace();
    // WORKAROUND(glx 1.4, remote X servers): a direct context is refused where the client can't
    // render directly (a remote or indirect-only server); an indirect one is tried then.
    fxXClearError(dpy);
    ctx = glXCreateNewContext(dpy, best.config, GLX_RGBA_TYPE, nullptr, True);
    XSync(dpy, False);
    if (!ctx || fxXTakeError(dpy)) {
        if (ctx) glXDestroyContext(dpy, ctx);
        fxXClearError(dpy);
        ctx = glXCreateNewContext(dpy, best.config, GLX_RGBA_TYPE, nullptr, False);
        XSync(dpy, False);
        if (fxXTakeError(dpy) && ctx) {
            glXDestroyContext(dpy, ctx);
            ctx = nullptr;
        }
    }
    if (!ctx) {
        err("GLX: no context for window 0x%lx\n", (unsigned long)win);
        return false;
    }
    // A GLX window for the X window. WORKAROUND(glx 1.4, Mesa 22.3): an X window takes one GLX
    // window only (a second is BadAlloc) and someone else may already have made one; then the
    // X window itself serves as drawable, which Mesa's GLX accepts.
    fxXClearError(dpy);
    glxWin = glXCreateWindow(dpy, best.config, win, nullptr);
    XSync(dpy, False);
    if (fxXTakeError(dpy)) glxWin = 0;
    drawable = glxWin ? glxWin : win;
    return true;
}

// The driver load, started early (see gl_glx.h). GLX sets a driver screen up for each display
// connection, and loading Mesa's (LLVM with it) took 60-110 ms at start-up: on this thread it
// runs beside the host's window creation and its own driver load on the host's connection.
struct localJoinedThread {
    std::thread thread;
    ~localJoinedThread()  // a host that ended before it made a binding
    {
        if (thread.joinable()) thread.join();
    }
};
static localJoinedThread localDriverLoad;
static std::mutex localDriverLoadLock;  // the thread object

static void localLoadDriver()
{
    Display* dpy = nullptr;
    {
        std::lock_guard<std::mutex> hold(localNameLock);
        dpy = localConnect(localDisplayName);
    }
    int errorBase = 0, eventBase = 0;
    if (!dpy || !glXQueryExtension(dpy, &errorBase, &eventBase)) return;
    static const int wanted[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, None};
    int n = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), wanted, &n);
    if (configs) XFree(configs);
}

void fxglStartDriverLoad()
{
    std::lock_guard<std::mutex> hold(localDriverLoadLock);
    if (localDriverLoad.thread.joinable()) return;
    try {
        localDriverLoad.thread = std::thread(localLoadDriver);
    } catch (...) {
        // No thread: the driver is loaded when the binding is made, as without this.
    }
}

static void localWaitDriverLoad()
{
    std::lock_guard<std::mutex> hold(localDriverLoadLock);
    if (localDriverLoad.thread.joinable()) localDriverLoad.thread.join();
}

void fxglSetNativeDisplay(void* display)
{
    std::lock_guard<std::mutex> hold(localNameLock);
    localDisplayName[0] = 0;
    if (!display) return;
    const char* s = XDisplayString(static_cast<Display*>(display));
    if (!s) return;
    size_t i = 0;
    for (; s[i] && i + 1 < sizeof(localDisplayName); i++) localDisplayName[i] = s[i];
    localDisplayName[i] = 0;
}

PGLBinding* fxglCreateWindowBinding(void* window)
{
    localWaitDriverLoad();  // the connection is used by one thread at a time
    Display* dpy = nullptr;
    {
        std::lock_guard<std::mutex> hold(localNameLock);
        dpy = localConnect(localDisplayName);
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
