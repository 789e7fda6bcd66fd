// WGL binding: a context on an existing window (ours or the host's), and offscreen surfaces (a
// pbuffer, or a framebuffer object) drawn by a context on a hidden window of the binding's own.
#include <windows.h>
#include <GL/gl.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/trace.h"
#include "render/gl_binding.h"

// WGL_ARB_pixel_format, WGL_ARB_pbuffer and framebuffer objects, looked up at run time.
#define LOCAL_WGL_DRAW_TO_PBUFFER 0x202D
#define LOCAL_WGL_SUPPORT_OPENGL 0x2010
#define LOCAL_WGL_DOUBLE_BUFFER 0x2011
#define LOCAL_WGL_PIXEL_TYPE 0x2013
#define LOCAL_WGL_TYPE_RGBA 0x202B
#define LOCAL_WGL_COLOR_BITS 0x2014
#define LOCAL_WGL_ALPHA_BITS 0x201B
#define LOCAL_WGL_DEPTH_BITS 0x2022
#define LOCAL_WGL_STENCIL_BITS 0x2023
// The pbuffer calls are extensions that opengl32.dll doesn't export, so CreatePbuffer fetches them
// through localGetProc; these types give the signature and calling convention each returned
// address is cast to.
typedef BOOL(WINAPI* localChooseFormatProc)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);
typedef HANDLE(WINAPI* localCreatePbufferProc)(HDC, int, int, int, const int*);
typedef HDC(WINAPI* localGetPbufferDCProc)(HANDLE);
typedef int(WINAPI* localReleasePbufferDCProc)(HANDLE, HDC);
typedef BOOL(WINAPI* localDestroyPbufferProc)(HANDLE);

// One type serves both glGenFramebuffers and glGenRenderbuffers, and localBindProc likewise serves
// both bind calls, because their signatures are the same.
typedef void(APIENTRY* localGenProc)(GLsizei n, GLuint* names);
typedef void(APIENTRY* localBindProc)(GLenum target, GLuint name);
typedef void(APIENTRY* localStorageProc)(GLenum target, GLenum format, GLsizei w, GLsizei h);
typedef void(APIENTRY* localAttachProc)(GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb);
typedef GLenum(APIENTRY* localStatusProc)(GLenum target);
static const GLenum localFramebuffer = 0x8D40;      // GL_FRAMEBUFFER
static const GLenum localRenderbuffer = 0x8D41;     // GL_RENDERBUFFER
static const GLenum localColour0 = 0x8CE0;          // GL_COLOR_ATTACHMENT0
static const GLenum localDepthStencil = 0x821A;     // GL_DEPTH_STENCIL_ATTACHMENT
static const GLenum localRGB8 = 0x8051;             // GL_RGB8
static const GLenum localDepth24Stencil8 = 0x88F0;  // GL_DEPTH24_STENCIL8
static const GLenum localComplete = 0x8CD5;         // GL_FRAMEBUFFER_COMPLETE

// Read once in FXWGLHeadless::Create, so a change affects only the headless bindings made after
// it.
static std::atomic<bool> localForceFbo(false);

// ---- pixel formats ----------------------------------------------------------------------------

struct localFormat {
    // Pixel formats count from 1; 0 is what GetPixelFormat answers for a window without one.
    int index;
    // The flags are kept as 0 or 1 so that localBetter can compare them as plain numbers beside
    // the bit counts.
    int doubleBuffer, colour, alpha, depth, stencil, accum, aux, accelerated;
};

static int localMin(int a, int b)
{
    return a < b ? a : b;
}

// What is asked: double buffered, 24 colour bits, 16 depth, 16 stencil, and no accumulation,
// alpha or auxiliary buffers, on the main plane. Short of that, the nearest in this order.
static bool localBetter(const localFormat& a, const localFormat& b)
{
    // The keys run from most to least important. Capping at the wish makes everything that meets
    // it equal: 24 and 32 depth bits both count as 16 in the third key, so acceleration and the
    // absence of extra buffers decide before the uncapped depth does. Colour is negated at the
    // end, so of two otherwise equal formats with 24 and 30 colour bits the one with 24 wins.
    const int ka[] = {a.doubleBuffer, localMin(a.colour, 24), localMin(a.depth, 16), localMin(a.stencil, 16),
                      a.accelerated,  a.accum == 0,            a.aux == 0,           a.alpha == 0,
                      a.depth,        a.stencil,               -a.colour};
    // Must list the same keys in the same order as ka, since the two are compared position by
    // position.
    const int kb[] = {b.doubleBuffer, localMin(b.colour, 24), localMin(b.depth, 16), localMin(b.stencil, 16),
                      b.accelerated,  b.accum == 0,            b.aux == 0,           b.alpha == 0,
                      b.depth,        b.stencil,               -b.colour};
    // The first key that differs decides, and later ones can't outweigh it.
    for (size_t i = 0; i < sizeof(ka) / sizeof(ka[0]); i++)
        if (ka[i] != kb[i]) return ka[i] > kb[i];
    // Equal formats are not better, which makes localSetFormat keep the one with the lower index.
    return false;
}

// Reads one pixel format into f. False means that the index can't be described or that the format
// can't serve an RGBA OpenGL window on the main plane; f is then left untouched, so the caller
// must not read it.
static bool localDescribe(HDC dc, int index, localFormat* f)
{
    PIXELFORMATDESCRIPTOR pfd;
    if (!DescribePixelFormat(dc, index, sizeof pfd, &pfd)) return false;
    // Both flags are required, hence the comparison with need rather than a test for nonzero.
    const DWORD need = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if ((pfd.dwFlags & need) != need || pfd.iPixelType != PFD_TYPE_RGBA || pfd.iLayerType != PFD_MAIN_PLANE)
        return false;
    f->index = index;
    f->doubleBuffer = (pfd.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0;
    // Summed from the channels so that alpha stays out of the figure: 8 + 8 + 8 gives 24 whether
    // or not the format has alpha.
    f->colour = pfd.cRedBits + pfd.cGreenBits + pfd.cBlueBits;
    f->alpha = pfd.cAlphaBits;
    f->depth = pfd.cDepthBits;
    f->stencil = pfd.cStencilBits;
    f->accum = pfd.cAccumBits;
    f->aux = pfd.cAuxBuffers;
    // Microsoft's generic software renderer (GDI) unless the driver accelerates it.
    f->accelerated = !(pfd.dwFlags & PFD_GENERIC_FORMAT) || (pfd.dwFlags & PFD_GENERIC_ACCELERATED) ? 1 : 0;
    return true;
}

// Gives the window's device context a pixel format: the one it has (a window takes one pixel
// format for its life, and the host may have set it), else the best for the wishes above.
static bool localSetFormat(HDC dc, const char* what)
{
    localFormat best = {};
    int current = GetPixelFormat(dc);
    // A format that is already set can't be replaced, so it is taken even when it falls short of
    // the wishes, and the trace names the shortfall. Only one that OpenGL can't draw with is a
    // failure.
    if (current > 0) {
        if (!localDescribe(dc, current, &best)) {
            err("WGL: %s has pixel format %d, which OpenGL can't draw\n", what, current);
            return false;
        }
        trc("WGL: %s keeps its pixel format %d: %s, %d colour, %d alpha, %d depth, %d stencil bits%s\n", what,
            current, best.doubleBuffer ? "double buffered" : "single buffered", best.colour, best.alpha, best.depth,
            best.stencil,
            (best.doubleBuffer && best.colour >= 24 && best.depth >= 16 && best.stencil >= 16)
                ? ""
                : " (asked: double buffered, 24 colour, 16 depth, 16 stencil)");
        return true;
    }
    // With a null descriptor the call only returns the highest pixel format index, or 0 on
    // failure, in which case the loop is skipped and the function ends at the "no pixel format"
    // error.
    int count = DescribePixelFormat(dc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr);
    bool found = false;
    for (int i = 1; i <= count; i++) {
        localFormat f;
        if (!localDescribe(dc, i, &f)) continue;
        // The found test comes first because best is still all zeros until one usable format has
        // been stored in it.
        if (!found || localBetter(f, best)) {
            best = f;
            found = true;
        }
    }
    if (!found) {
        err("WGL: no pixel format with OpenGL for %s\n", what);
        return false;
    }
    PIXELFORMATDESCRIPTOR pfd;
    // SetPixelFormat wants the full descriptor beside the index, and localFormat keeps only part
    // of it, so it is read again.
    DescribePixelFormat(dc, best.index, sizeof pfd, &pfd);
    if (!SetPixelFormat(dc, best.index, &pfd)) {
        err("WGL: SetPixelFormat %d failed for %s (%lu)\n", best.index, what, GetLastError());
        return false;
    }
    trc("WGL: pixel format %d for %s: %s, %d colour, %d alpha, %d depth, %d stencil bits%s\n", best.index, what,
        best.doubleBuffer ? "double buffered" : "single buffered", best.colour, best.alpha, best.depth, best.stencil,
        (best.doubleBuffer && best.colour >= 24 && best.depth >= 16 && best.stencil >= 16)
            ? ""
            : " (asked: double buffered, 24 colour, 16 depth, 16 stencil)");
    return true;
}

// An entry point: wglGetProcAddress knows extensions and everything after OpenGL 1.1; the 1.1
// functions come from opengl32.dll itself. Some drivers answer 1, 2, 3 or -1 for "none".
static void* localGetProc(const char* name)
{
    if (!name) return nullptr;
    // Answers only while a context is current on the calling thread, and the addresses belong to
    // that context's pixel format. CreatePbuffer and CreateFramebuffer therefore make their
    // context current before they look anything up.
    PROC p = wglGetProcAddress(name);
    intptr_t v = reinterpret_cast<intptr_t>(p);
    if (v == 0 || v == 1 || v == 2 || v == 3 || v == -1) {
        // The library is already loaded because this code links to it, so the handle is only
        // looked up and needs no release.
        HMODULE gl = GetModuleHandleA("opengl32.dll");
        p = gl ? GetProcAddress(gl, name) : nullptr;
    }
    void* out = nullptr;
    // The bits are copied because a cast from a function pointer to an object pointer is only
    // conditionally supported in C++.
    std::memcpy(&out, &p, sizeof out);
    return out;
}

// ---- windows ----------------------------------------------------------------------------------

class FXWGLBinding : public PGLBinding {
public:
    // The window belongs to whoever passed it to Attach: the destructor gives back the device
    // context but never destroys the window.
    HWND win = nullptr;
    HDC dc = nullptr;
    HGLRC ctx = nullptr;
    LONG_PTR savedStyle = 0;  // the window's style while it is enlarged out of its parent
    // Tells Enlarge(false) whether savedStyle holds a style to put back; a plain zero there could
    // also be a real value.
    bool styleSaved = false;

    // Also cleans up after an Attach that stopped half way, so each handle is tested. The context
    // goes before the device context it draws to.
    ~FXWGLBinding() override
    {
        if (ctx) {
            if (wglGetCurrentContext() == ctx) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(ctx);
        }
        if (dc) ReleaseDC(win, dc);
    }

    // Switching off touches only this binding's context: if another one, or none, is current on
    // the calling thread, there is nothing to release and the answer is still true.
    bool MakeCurrent(bool on) override
    {
        if (on) return wglMakeCurrent(dc, ctx) != 0;
        if (wglGetCurrentContext() != ctx) return true;
        return wglMakeCurrent(nullptr, nullptr) != 0;
    }

    void Swap() override { SwapBuffers(dc); }

    void* GetProc(const char* name) override { return localGetProc(name); }

    bool GetClientSize(int* w, int* h) override
    {
        RECT r;
        // On failure w and h keep their old values, which Enlarge relies on when it reports the
        // size.
        if (!GetClientRect(win, &r)) return false;
        *w = r.right - r.left;
        *h = r.bottom - r.top;
        return true;
    }

    void GetScreenSize(int* w, int* h) override
    {
        *w = GetSystemMetrics(SM_CXSCREEN);
        *h = GetSystemMetrics(SM_CYSCREEN);
    }

    bool Enlarge(bool on, bool save, void** parent, int* rect, int* w, int* h) override;

    bool Attach(HWND w);
};

// Keeps the sizes handed to SetWindowPos positive, should the screen size come back as 0 or a
// saved rectangle be empty.
static int localAtLeast1(int v)
{
    return v < 1 ? 1 : v;
}

// Takes the window out of its parent to cover the screen, or puts it back. The caller keeps parent
// and rect between the two calls: they are written when on and save are both set, and read when on
// is false. The style is kept in the binding itself. The new client size goes to w and h.
bool FXWGLBinding::Enlarge(bool on, bool save, void** parent, int* rect, int* w, int* h)
{
    // The window may belong to the host, which can destroy it at any time; nothing is changed
    // then.
    if (!IsWindow(win)) return false;
    if (on) {
        // Without save the window is only stretched over the screen again, and the place noted
        // earlier stays valid. Saving a second time while enlarged would record the full-screen
        // rectangle as the place to return to.
        if (save) {
            RECT r;
            if (!GetWindowRect(win, &r)) return false;
            HWND up = GetAncestor(win, GA_PARENT);
            // The desktop is the parent of every top-level window, so it is treated as no parent:
            // the window then keeps its style and its screen coordinates.
            if (up == GetDesktopWindow()) up = nullptr;
            // The rectangle relative to the parent's client area, where a child is placed.
            POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
            // HWND_DESKTOP as the source means screen coordinates. With the parent's client area
            // starting at (100, 200), a window from (110, 220) to (410, 420) is saved as 10, 20,
            // 310, 220.
            if (up) MapWindowPoints(HWND_DESKTOP, up, corners, 2);
            rect[0] = corners[0].x;
            rect[1] = corners[0].y;
            rect[2] = corners[1].x;
            rect[3] = corners[1].y;
            *parent = up;
            savedStyle = GetWindowLongPtrW(win, GWL_STYLE);
            styleSaved = true;
            if (up) {
                // A top-level window is a popup, never a child without a parent.
                SetWindowLongPtrW(win, GWL_STYLE, (savedStyle & ~static_cast<LONG_PTR>(WS_CHILD)) | WS_POPUP);
                SetParent(win, nullptr);
            }
        }
        int sw = 0, sh = 0;
        GetScreenSize(&sw, &sh);
        // SWP_FRAMECHANGED makes Windows apply the style set above, which it otherwise keeps
        // cached. The origin and the size are those of the primary screen.
        SetWindowPos(win, HWND_TOPMOST, 0, 0, localAtLeast1(sw), localAtLeast1(sh), SWP_FRAMECHANGED | SWP_NOACTIVATE);
    } else {
        HWND up = static_cast<HWND>(*parent);
        // The style goes back before the parent does, so that the window is a child again by the
        // time it is placed in it.
        if (styleSaved) {
            SetWindowLongPtrW(win, GWL_STYLE, savedStyle);
            styleSaved = false;
        }
        if (up) SetParent(win, up);
        *parent = nullptr;
        // Comes after SetParent because a child's position is read relative to its parent's client
        // area, which is how rect was saved. The corners give the size: 10, 20, 310, 220 becomes
        // 300 by 200. A top-level window also loses the topmost rank it was given when enlarged.
        SetWindowPos(win, up ? HWND_TOP : HWND_NOTOPMOST, rect[0], rect[1], localAtLeast1(rect[2] - rect[0]),
                     localAtLeast1(rect[3] - rect[1]), SWP_FRAMECHANGED | SWP_NOACTIVATE);
    }
    // Read back from the window rather than taken from the request, since a frame or a size limit
    // can make the client area smaller. A failure here doesn't undo the change, so the result is
    // still true.
    int cw = 0, ch = 0;
    if (GetClientSize(&cw, &ch)) {
        *w = cw;
        *h = ch;
    }
    return true;
}

// Builds the binding step by step and stops at the first failure, leaving what it has acquired for
// the destructor to release.
bool FXWGLBinding::Attach(HWND w)
{
    win = w;
    if (!IsWindow(win)) {
        err("WGL: 0x%llx is no window\n", (unsigned long long)(uintptr_t)w);
        return false;
    }
    dc = GetDC(win);
    if (!dc) {
        err("WGL: no device context for window 0x%llx\n", (unsigned long long)(uintptr_t)w);
        return false;
    }
    // wglCreateContext needs a device context whose pixel format is set, so this can't move below
    // it.
    if (!localSetFormat(dc, "the window")) return false;
    ctx = wglCreateContext(dc);
    if (!ctx) {
        err("WGL: no context for window 0x%llx (%lu)\n", (unsigned long long)(uintptr_t)w, GetLastError());
        return false;
    }
    return true;
}

// The caller owns the binding. The context is created but not yet current; MakeCurrent(true) must
// come before any drawing or GetProc.
PGLBinding* fxglCreateWindowBinding(void* window)
{
    FXWGLBinding* b = new FXWGLBinding();
    if (!b->Attach(static_cast<HWND>(window))) {
        delete b;
        return nullptr;
    }
    return b;
}

// There is no display connection to choose on Windows.
void fxglSetNativeDisplay(void*) {}

// ---- offscreen --------------------------------------------------------------------------------

static const wchar_t localHiddenClass[] = L"ashfxHiddenGL";

// Registers the class once per process. Two threads may both find done unset; the second then gets
// ERROR_CLASS_ALREADY_EXISTS, which counts as success. A real failure leaves done unset, so that a
// later call tries again.
static bool localRegisterHiddenClass()
{
    static std::atomic<bool> done{false};
    if (done) return true;
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    // Each window of the class keeps one private device context for its whole life, which suits a
    // context that stays attached to it.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = localHiddenClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    done = true;
    return true;
}

class FXWGLHeadless : public PGLBinding {
public:
    HWND win = nullptr;  // hidden, never shown: only its context is used
    HDC winDC = nullptr;
    // Set only when CreatePbuffer succeeded. Otherwise pbuffer and pbufferDC are null, fbo holds
    // the target, and drawing goes through winDC.
    HANDLE pbuffer = nullptr;
    HDC pbufferDC = nullptr;
    HGLRC ctx = nullptr;
    GLuint fbo = 0, colourRb = 0, depthRb = 0;
    // Kept after creation because MakeCurrent binds the framebuffer object again each time.
    localBindProc bindFramebuffer = nullptr;
    // This and destroyPbuffer are kept for the destructor, which runs when no context may be
    // current and could not look them up then.
    localReleasePbufferDCProc releasePbufferDC = nullptr;
    localDestroyPbufferProc destroyPbuffer = nullptr;
    // The size asked for at creation, reported as both the client and the screen size because
    // there is no real window behind it.
    int width = 0, height = 0;

    // Takes things down in the reverse of their dependence: context, pbuffer device context,
    // pbuffer, window device context, window. Every step is guarded, since Create may have failed
    // at any point.
    ~FXWGLHeadless() override
    {
        if (ctx) {
            if (wglGetCurrentContext() == ctx) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(ctx);  // the framebuffer object goes with it
        }
        if (pbufferDC && releasePbufferDC) releasePbufferDC(pbuffer, pbufferDC);
        if (pbuffer && destroyPbuffer) destroyPbuffer(pbuffer);
        if (winDC) ReleaseDC(win, winDC);
        // Only the thread that made a window can destroy it; elsewhere it goes with the thread.
        if (win && GetWindowThreadProcessId(win, nullptr) == GetCurrentThreadId()) DestroyWindow(win);
    }

    bool MakeCurrent(bool on) override
    {
        if (!on) {
            if (wglGetCurrentContext() != ctx) return true;
            return wglMakeCurrent(nullptr, nullptr) != 0;
        }
        // With a pbuffer, ctx was made for the pbuffer's pixel format and must be paired with its
        // device context; without one, ctx is still the hidden window's.
        if (!wglMakeCurrent(pbufferDC ? pbufferDC : winDC, ctx)) return false;
        // Whatever framebuffer was left bound, drawing starts in the offscreen object and not in
        // the 1 by 1 window.
        if (fbo && bindFramebuffer) bindFramebuffer(localFramebuffer, fbo);
        return true;
    }

    void Swap() override {}  // offscreen: the frame stays where it was drawn

    void* GetProc(const char* name) override { return localGetProc(name); }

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

    bool Enlarge(bool, bool, void**, int*, int*, int*) override { return false; }

    bool Create(int w, int h);
    bool CreatePbuffer();
    bool CreateFramebuffer();
};

// Sets up a hidden window with a context first, because extension entry points can be found only
// with a context current, and then the buffer that is really drawn to. After a failure the object
// is fit only for deletion, which releases the parts made so far.
bool FXWGLHeadless::Create(int w, int h)
{
    width = w;
    height = h;
    if (!localRegisterHiddenClass()) {
        err("WGL: can't register the hidden window class\n");
        return false;
    }
    // One pixel is enough, as the picture goes to a pbuffer or a framebuffer object of the wanted
    // size.
    win = CreateWindowExW(WS_EX_TOOLWINDOW, localHiddenClass, L"", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                          1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!win) {
        err("WGL: no hidden window (%lu)\n", GetLastError());
        return false;
    }
    winDC = GetDC(win);
    if (!winDC || !localSetFormat(winDC, "the hidden window")) return false;
    ctx = wglCreateContext(winDC);
    if (!ctx) {
        err("WGL: no context for the hidden window (%lu)\n", GetLastError());
        return false;
    }
    // A failed CreatePbuffer leaves the window's context in place, and that is the one
    // CreateFramebuffer goes on to use.
    bool pb = !localForceFbo && CreatePbuffer();
    if (!pb && !CreateFramebuffer()) {
        err("WGL: no offscreen buffer of %dx%d\n", w, h);
        return false;
    }
    trc("WGL: headless %dx%d in a %s\n", w, h, pb ? "pbuffer" : "framebuffer object");
    return true;
}

// A pbuffer of the size (WGL_ARB_pbuffer) with a context of its own: the hidden window's context
// only finds the entry points, since a pbuffer's pixel format need not be the window's.
bool FXWGLHeadless::CreatePbuffer()
{
    if (!wglMakeCurrent(winDC, ctx)) return false;
    localChooseFormatProc choose = reinterpret_cast<localChooseFormatProc>(localGetProc("wglChoosePixelFormatARB"));
    localCreatePbufferProc create = reinterpret_cast<localCreatePbufferProc>(localGetProc("wglCreatePbufferARB"));
    localGetPbufferDCProc getDC = reinterpret_cast<localGetPbufferDCProc>(localGetProc("wglGetPbufferDCARB"));
    releasePbufferDC = reinterpret_cast<localReleasePbufferDCProc>(localGetProc("wglReleasePbufferDCARB"));
    destroyPbuffer = reinterpret_cast<localDestroyPbufferProc>(localGetProc("wglDestroyPbufferARB"));
    HGLRC own = nullptr;
    // Without all five nothing is created, since a pbuffer that can't be released or destroyed
    // would leak.
    if (choose && create && getDC && releasePbufferDC && destroyPbuffer) {
        // Pairs of attribute and value, ended by a single 0. The bit counts are minimums, so the
        // driver may choose a format with more.
        const int wanted[] = {LOCAL_WGL_DRAW_TO_PBUFFER, TRUE, LOCAL_WGL_SUPPORT_OPENGL, TRUE, LOCAL_WGL_PIXEL_TYPE,
                              LOCAL_WGL_TYPE_RGBA, LOCAL_WGL_COLOR_BITS, 24, LOCAL_WGL_DEPTH_BITS, 16,
                              LOCAL_WGL_STENCIL_BITS, 8, 0};
        int format = 0;
        UINT n = 0;
        // The call can succeed and still find no match, hence the test of n as well.
        if (choose(winDC, wanted, nullptr, 1, &format, &n) && n > 0) {
            const int none[] = {0};
            pbuffer = create(winDC, format, width, height, none);
            pbufferDC = pbuffer ? getDC(pbuffer) : nullptr;
            // Each step depends on the one before, so a failure anywhere leaves own null and the
            // code below treats them all alike.
            own = pbufferDC ? wglCreateContext(pbufferDC) : nullptr;
        }
    }
    wglMakeCurrent(nullptr, nullptr);
    // The new context is tried once before the old one is given up; a driver that creates it but
    // can't make it current ends in the fallback.
    bool ok = own && wglMakeCurrent(pbufferDC, own);
    wglMakeCurrent(nullptr, nullptr);
    if (ok) {
        // From here the hidden window's context is gone and ctx means the pbuffer's, which the
        // destructor and MakeCurrent then use.
        wglDeleteContext(ctx);
        ctx = own;
        return true;
    }
    if (own) wglDeleteContext(own);
    if (pbufferDC) releasePbufferDC(pbuffer, pbufferDC);
    if (pbuffer) destroyPbuffer(pbuffer);
    // Cleared so that the destructor doesn't release them a second time and MakeCurrent falls back
    // to winDC.
    pbuffer = nullptr;
    pbufferDC = nullptr;
    return false;
}

// Builds the target inside the hidden window's context: a colour and a combined depth and stencil
// renderbuffer on one framebuffer object. The context is released again at the end, whatever the
// result.
bool FXWGLHeadless::CreateFramebuffer()
{
    if (!wglMakeCurrent(winDC, ctx)) return false;
    localGenProc genFramebuffers = reinterpret_cast<localGenProc>(localGetProc("glGenFramebuffers"));
    localGenProc genRenderbuffers = reinterpret_cast<localGenProc>(localGetProc("glGenRenderbuffers"));
    localBindProc bindRenderbuffer = reinterpret_cast<localBindProc>(localGetProc("glBindRenderbuffer"));
    localStorageProc storage = reinterpret_cast<localStorageProc>(localGetProc("glRenderbufferStorage"));
    localAttachProc attach = reinterpret_cast<localAttachProc>(localGetProc("glFramebufferRenderbuffer"));
    localStatusProc status = reinterpret_cast<localStatusProc>(localGetProc("glCheckFramebufferStatus"));
    bindFramebuffer = reinterpret_cast<localBindProc>(localGetProc("glBindFramebuffer"));
    bool ok = false;
    if (genFramebuffers && genRenderbuffers && bindRenderbuffer && storage && attach && status && bindFramebuffer) {
        genFramebuffers(1, &fbo);
        bindFramebuffer(localFramebuffer, fbo);
        genRenderbuffers(1, &colourRb);
        bindRenderbuffer(localRenderbuffer, colourRb);
        storage(localRenderbuffer, localRGB8, width, height);
        attach(localFramebuffer, localColour0, localRenderbuffer, colourRb);
        genRenderbuffers(1, &depthRb);
        bindRenderbuffer(localRenderbuffer, depthRb);
        storage(localRenderbuffer, localDepth24Stencil8, width, height);
        attach(localFramebuffer, localDepthStencil, localRenderbuffer, depthRb);
        // These two belong to OpenGL 1.1 and are linked directly. They act on the framebuffer
        // bound at the time, so they must follow the bind above.
        glDrawBuffer(localColour0);
        glReadBuffer(localColour0);
        // Catches a size or format the driver would not store, since an attachment without storage
        // makes the object incomplete.
        ok = status(localFramebuffer) == localComplete;
    }
    wglMakeCurrent(nullptr, nullptr);
    // Keeps MakeCurrent from binding an incomplete object. Names already generated are freed with
    // the context.
    if (!ok) fbo = 0;
    return ok;
}

// Must be called before fxglCreateHeadlessBinding to have an effect; existing bindings keep the
// buffer they have.
void fxglSetHeadlessFbo(bool on)
{
    localForceFbo = on;
}

PGLBinding* fxglCreateHeadlessBinding(int w, int h)
{
    // Checked before any window or context exists: 16384 is accepted, 16385 and 0 are refused.
    if (w < 1 || h < 1 || w > 16384 || h > 16384) {
        err("WGL: refused headless size %dx%d\n", w, h);
        return nullptr;
    }
    FXWGLHeadless* b = new FXWGLHeadless();
    if (!b->Create(w, h)) {
        delete b;
        return nullptr;
    }
    return b;
}
