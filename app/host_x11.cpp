// The X11 host: creates or adopts the saver's window for each mode, captures the desktop
// before its window shows, runs the X event loop with the close-on-input rules of full-screen
// mode, and turns SIGTERM, SIGINT and SIGHUP into close requests that are always accepted.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/other.h"
#include "base/paths_ft.h"
#include "base/thread.h"
#include "base/trace.h"
#include "base/xerrors_x11.h"
#include "desktop_x11.h"
#include "host.h"
#include "image/devil_il.h"
#include "image/scrshot.h"
#include "render/gl.h"
#include "render/gl_binding.h"
#include "render/gl_glx.h"
#include "scene.h"
#include "settings.h"
#include "shell.h"

static Display* localDpy = nullptr;
static Window localWin = 0;          // the window the show draws in
static bool localOwnWindow = false;  // created by us (destroyed by us)
static Window localParent = 0;       // preview: the window we live in
static bool localQuit = false;
static bool localDestroyed = false;  // FX_WM_DESTROY has been delivered
static FXRunMode localMode = FX_RUN_SETTINGS;
static int localStartX = 0, localStartY = 0;  // pointer position when the window was created
static double localFrameInterval = 0.0;
static bool localShowFps = false;
static int localSamples = 0;
static Atom localDeleteAtom = 0;
static double localProgramStart = 0.0;  // readings of fxGetTime(), compared through localSince
static bool localFirstFrameSeen = false;
static double localFirstFrameTime = 0.0;

// Seconds from a reading of fxGetTime() to now, as the unsigned difference of the tick counts.
static double localSince(double then)
{
    return (fxGetTicks() - (unsigned)std::llround(then * 1000.0)) / 1000.0;
}

void fxHostSetStartTime(double t)
{
    localProgramStart = t;
}

// Notes the first frame on screen and, at the end, how many followed (for the trace log).
static void localWatchFrames(bool ending)
{
    FXGL* gr = fxSceneDevice();
    unsigned n = gr ? gr->framesPresented.load() : 0;
    if (!localFirstFrameSeen && n > 0) {
        localFirstFrameSeen = true;
        localFirstFrameTime = fxGetTime();
        trc("host: first frame %.3f s after start\n", localSince(localProgramStart));
    }
    if (ending && localFirstFrameSeen) {
        double t = localSince(localFirstFrameTime);
        trc("host: %u frames in %.1f s after the first (%.1f per second)\n", n, t, t > 0 ? (n - 1) / t : 0.0);
    }
}

static int localSignalPipe[2] = {-1, -1};
static volatile sig_atomic_t localSignalled = 0;

// ---- X errors ------------------------------------------------------------------------------
static XErrorHandler localPreviousHandler = nullptr;
static bool localXError = false;

static int localErrorHandler(Display* dpy, XErrorEvent* e)
{
    if (dpy != localDpy) return localPreviousHandler ? localPreviousHandler(dpy, e) : 0;
    char text[160];
    XGetErrorText(dpy, e->error_code, text, sizeof(text));
    trc("host: X error %s (request %d) on 0x%lx\n", text, e->request_code, (unsigned long)e->resourceid);
    localXError = true;
    return 0;
}

// Whether the window exists (its attributes can be read); fills wa.
static bool localWindowExists(Window w, XWindowAttributes* wa)
{
    XSync(localDpy, False);
    localXError = false;
    Status ok = XGetWindowAttributes(localDpy, w, wa);
    XSync(localDpy, False);
    return ok && !localXError;
}

// ---- signals -------------------------------------------------------------------------------
static void localOnSignal(int sig)
{
    localSignalled = sig;
    int saved = errno;
    char c = 1;
    if (localSignalPipe[1] >= 0) (void)!write(localSignalPipe[1], &c, 1);
    errno = saved;
}

static void localInstallSignals()
{
    if (pipe(localSignalPipe) == 0) {
        for (int i = 0; i < 2; i++) {
            fcntl(localSignalPipe[i], F_SETFL, O_NONBLOCK);
            fcntl(localSignalPipe[i], F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = localOnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A parent that blocked them must still be able to end us.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// ---- the scene's host side -----------------------------------------------------------------
static void localShow();

static bool localAttach(FXGL* gr, void* window, void* context)
{
    bool ok = gr->CreateChild(window);
    // The desktop is captured by now: the window goes up, so that the scene's first frame
    // (presented before the rest of the show is built) is seen.
    localShow();
    gr->frameInterval = localFrameInterval;
    gr->samples = localSamples;
    if (localShowFps) fxEnableFpsOverlay(gr, true);
    return ok;
}

// Full screen (the screen as it is, no image settings): the desktop is captured on a thread
// of its own while the window and the OpenGL context are made (each on a display connection of its own; Xlib
// is made thread-safe first), and the scene's desktop callback only waits for it. The capture object goes as
// soon as its picture is copied: with it go its shared-memory segment and its display connection.
static FXScrShot* localEarlyShot = nullptr;
static bool localEarlyOk = false;
static FXTHREAD localEarlyThread = nullptr;

static void localEarlyCapture(void*)
{
    localEarlyShot = new FXScrShot();
    localEarlyShot->pow2 = false;  // the screen's size: no power-of-two padding to copy
    localEarlyOk = localEarlyShot->Update();
    // The capture is done well before the driver is (which the window waits for): this thread
    // starts fontconfig and maps DevIL meanwhile, 10-12 ms the scene's set-up then saves.
    fxPreloadFontsDir();
    fxPreloadDevil();
}

// The capture object goes on a thread of its own: its shared memory and display connection
// took 5-6 ms to release, which the first frame no longer waits for.
static FXTHREAD localShotRelease = nullptr;

static void localReleaseShot(void* shot)
{
    delete static_cast<FXScrShot*>(shot);
}

static void localWaitShotRelease()
{
    if (!localShotRelease) return;
    fxWaitThread(localShotRelease, FX_WAIT_FOREVER);
    fxDestroyThread(localShotRelease);
    localShotRelease = nullptr;
}

static bool localDesktop(FXCanvas* picture, void* context)
{
    if (localEarlyThread) {
        fxWaitThread(localEarlyThread, FX_WAIT_FOREVER);
        fxDestroyThread(localEarlyThread);
        localEarlyThread = nullptr;
        const bool ok = localEarlyOk && localEarlyShot;
        // Stored alike (the screen's size), the pixels change hands: a copy cost 15-20 ms of
        // the first frame at 1920x1080 and 8 MB more at once.
        if (ok && picture->pow2 == localEarlyShot->pow2)
            picture->Take(localEarlyShot);
        else if (ok)
            picture->Copy(localEarlyShot);
        trc("host: desktop picture %s, %dx%d, from the screen (captured during set-up)\n",
            ok ? "taken" : "missing", ok ? picture->GetWidth() : 0, ok ? picture->GetHeight() : 0);
        localShotRelease = fxCreateThread(localReleaseShot, localEarlyShot);
        if (!localShotRelease) delete localEarlyShot;
        localEarlyShot = nullptr;
        return ok;
    }
    // xscreensaver's image settings count where the saver runs as its display mode.
    bool imageSettings = localMode == FX_RUN_ADOPT || localMode == FX_RUN_WINDOW;
    return fxHostDesktopPicture(localDpy, localWin, imageSettings, picture);
}

// ---- windows -------------------------------------------------------------------------------
// A visual GLX can draw on double buffered with depth and stencil; the default one otherwise.
static Visual* localGLVisual(int screen, int* depth)
{
    static const int wanted[] = {GLX_X_RENDERABLE,
                                 True,
                                 GLX_DRAWABLE_TYPE,
                                 GLX_WINDOW_BIT,
                                 GLX_RENDER_TYPE,
                                 GLX_RGBA_BIT,
                                 GLX_X_VISUAL_TYPE,
                                 GLX_TRUE_COLOR,
                                 GLX_DOUBLEBUFFER,
                                 True,
                                 GLX_RED_SIZE,
                                 8,
                                 GLX_GREEN_SIZE,
                                 8,
                                 GLX_BLUE_SIZE,
                                 8,
                                 GLX_DEPTH_SIZE,
                                 16,
                                 GLX_STENCIL_SIZE,
                                 8,
                                 None};
    *depth = DefaultDepth(localDpy, screen);
    int n = 0;
    GLXFBConfig* configs = glXChooseFBConfig(localDpy, screen, wanted, &n);
    Visual* v = nullptr;
    for (int i = 0; configs && i < n && !v; i++) {
        XVisualInfo* info = glXGetVisualFromFBConfig(localDpy, configs[i]);
        if (info && info->depth >= 24) {
            v = info->visual;
            *depth = info->depth;
        }
        if (info) XFree(info);
    }
    if (configs) XFree(configs);
    return v ? v : DefaultVisual(localDpy, screen);
}

static Window localCreate(Window parent, int x, int y, int w, int h, bool overrideRedirect, long events)
{
    int screen = DefaultScreen(localDpy);
    int depth = 0;
    Visual* visual = localGLVisual(screen, &depth);
    XSetWindowAttributes swa;
    memset(&swa, 0, sizeof(swa));
    swa.colormap = XCreateColormap(localDpy, RootWindow(localDpy, screen), visual, AllocNone);
    swa.background_pixmap = None;  // the desktop stays visible until the first frame
    swa.border_pixel = 0;
    swa.override_redirect = overrideRedirect ? True : False;
    swa.event_mask = events;
    unsigned long mask = CWColormap | CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWEventMask;
    return XCreateWindow(localDpy, parent, x, y, w < 1 ? 1 : w, h < 1 ? 1 : h, 0, depth, InputOutput, visual,
                         mask, &swa);
}

static void localHidePointer(Window w)
{
    static char none[1] = {0};
    Pixmap p = XCreateBitmapFromData(localDpy, w, none, 1, 1);
    XColor black;
    memset(&black, 0, sizeof(black));
    Cursor c = XCreatePixmapCursor(localDpy, p, p, &black, &black, 0, 0);
    XDefineCursor(localDpy, w, c);
    XFreePixmap(localDpy, p);
}

// Keyboard and pointer to the saver (another client may hold them for a moment).
static void localGrab(Window w)
{
    bool kb = false, ptr = false;
    for (int i = 0; i < 20 && !(kb && ptr); i++) {
        if (!kb)
            kb = XGrabKeyboard(localDpy, w, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        if (!ptr)
            ptr = XGrabPointer(localDpy, w, True, ButtonPressMask | PointerMotionMask, GrabModeAsync,
                               GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        if (!(kb && ptr)) fxSleep(0.05);
    }
    if (!kb) {
        trc("host: keyboard not grabbed; taking the focus\n");
        XSetInputFocus(localDpy, w, RevertToParent, CurrentTime);
    }
    if (!ptr) trc("host: pointer not grabbed\n");
}

static bool localPointerAway()
{
    Window r, c;
    int rx = 0, ry = 0, wx, wy;
    unsigned mask;
    if (!XQueryPointer(localDpy, DefaultRootWindow(localDpy), &r, &c, &rx, &ry, &wx, &wy, &mask)) return true;
    return rx != localStartX || ry != localStartY;
}

// ---- the host's default handling -----------------------------------------------------------
// Closing: the shell tears the scene down, then the window goes (ours) and the loop ends.
static void localCloseWindow()
{
    if (!localDestroyed) {
        localDestroyed = true;
        localWatchFrames(true);
        ScreenSaverProc((void*)(uintptr_t)localWin, FX_WM_DESTROY, 0, 0);
    }
    if (localOwnWindow && localWin && localDpy) {
        XDestroyWindow(localDpy, localWin);
        XSync(localDpy, False);
    }
    localOwnWindow = false;
    localQuit = true;
}

static long localDefProc(void* window, unsigned message, unsigned long wParam, long lParam)
{
    if (message == FX_WM_CLOSE) localCloseWindow();
    return 0;
}

// The plain window and the preview follow their size: the device's client size changes under
// the environment's lock, between two frames.
static void localResized(int w, int h)
{
    FXGL* gr = fxSceneDevice();
    if (!gr || !gr->binding) return;
    gr->Lock(true);
    gr->width = w;
    gr->height = h;
    gr->Lock(false);
}

// ---- events --------------------------------------------------------------------------------
static void localClose()
{
    ScreenSaverProc((void*)(uintptr_t)localWin, FX_WM_CLOSE, 0, 0);
}

static void localOnEvent(XEvent* e)
{
    bool full = localMode == FX_RUN_FULLSCREEN;
    bool keys = full || localMode == FX_RUN_WINDOW;
    switch (e->type) {
        case KeyPress:
            if (keys) ScreenSaverProc((void*)(uintptr_t)localWin, FX_WM_KEYDOWN, e->xkey.keycode, 0);
            break;
        case KeyRelease:
            if (keys) ScreenSaverProc((void*)(uintptr_t)localWin, FX_WM_KEYUP, e->xkey.keycode, 0);
            break;
        case ButtonPress:
            if (full) localClose();
            break;
        case MotionNotify:
            if (full && (e->xmotion.x_root != localStartX || e->xmotion.y_root != localStartY)) localClose();
            break;
        case FocusOut:
            if (full && e->xfocus.mode != NotifyGrab && e->xfocus.mode != NotifyUngrab && localPointerAway())
                localClose();
            break;
        case Expose:
            if (e->xexpose.count == 0) {
                ScreenSaverProc((void*)(uintptr_t)localWin, FX_WM_ERASEBKGND, 0, 0);
                ScreenSaverProc((void*)(uintptr_t)localWin, FX_WM_PAINT, 0, 0);
            }
            break;
        case ConfigureNotify:
            if (e->xconfigure.window == localParent && localOwnWindow) {
                XResizeWindow(localDpy, localWin, e->xconfigure.width < 1 ? 1 : e->xconfigure.width,
                              e->xconfigure.height < 1 ? 1 : e->xconfigure.height);
            } else if (e->xconfigure.window == localWin) {
                localResized(e->xconfigure.width, e->xconfigure.height);
            }
            break;
        case ClientMessage:
            // The window manager's close button on the plain window: always accepted.
            if (e->xclient.window == localWin && (Atom)e->xclient.data.l[0] == localDeleteAtom)
                localCloseWindow();
            break;
        case DestroyNotify:
            if (e->xdestroywindow.window == localWin) {
                trc("host: the window was destroyed\n");
                localOwnWindow = false;  // gone already
                localCloseWindow();
            }
            break;
        default:
            break;
    }
}

static bool localTakeSignal()
{
    char buf[16];
    while (localSignalPipe[0] >= 0 && read(localSignalPipe[0], buf, sizeof(buf)) > 0) {
    }
    if (!localSignalled) return false;
    trc("host: signal %d: closing\n", (int)localSignalled);
    return true;
}

// ---- the run -------------------------------------------------------------------------------
static bool localMakeWindow(const FXRunOptions& o)
{
    int screen = DefaultScreen(localDpy);
    Window root = RootWindow(localDpy, screen);
    XWindowAttributes wa;
    const long input = KeyPressMask | KeyReleaseMask | ButtonPressMask | PointerMotionMask | FocusChangeMask |
                       StructureNotifyMask | ExposureMask;
    switch (o.mode) {
        case FX_RUN_FULLSCREEN: {
            Window r, c;
            int wx, wy;
            unsigned m;
            XQueryPointer(localDpy, root, &r, &c, &localStartX, &localStartY, &wx, &wy, &m);
            localWin = localCreate(root, 0, 0, DisplayWidth(localDpy, screen),
                                   DisplayHeight(localDpy, screen), true, input);
            localOwnWindow = true;
            localHidePointer(localWin);
            break;
        }
        case FX_RUN_PREVIEW:
            if (!localWindowExists(o.window, &wa)) {
                fprintf(stderr, "ashfx: 0x%lx is not a window on this display\n", o.window);
                return false;
            }
            localParent = o.window;
            XSelectInput(localDpy, localParent, StructureNotifyMask);
            localWin = localCreate(localParent, 0, 0, wa.width, wa.height, false,
                                   StructureNotifyMask | ExposureMask);
            localOwnWindow = true;
            break;
        case FX_RUN_WINDOW: {
            localWin =
                localCreate(root, 0, 0, 960, 540, false, input & ~(PointerMotionMask | FocusChangeMask));
            localOwnWindow = true;
            XStoreName(localDpy, localWin, "Pyrelume");
            XClassHint hint;
            hint.res_name = (char*)"ashfx";
            hint.res_class = (char*)"ashfx";
            XSetClassHint(localDpy, localWin, &hint);
            localDeleteAtom = XInternAtom(localDpy, "WM_DELETE_WINDOW", False);
            XSetWMProtocols(localDpy, localWin, &localDeleteAtom, 1);
            break;
        }
        case FX_RUN_ADOPT: {
            Window w = o.window ? (Window)o.window : root;
            if (!localWindowExists(w, &wa)) {
                fprintf(stderr, "ashfx: 0x%lx is not a window on this display\n", (unsigned long)w);
                return false;
            }
            localWin = w;
            localOwnWindow = false;
            // Only what any number of clients may select; the daemon handles input itself.
            XSelectInput(localDpy, w, wa.your_event_mask | StructureNotifyMask | ExposureMask);
            FXScrShot::SetTargetWindow(w);
            break;
        }
        default:
            return false;
    }
    XSync(localDpy, False);
    if (localXError || !localWin) {
        fprintf(stderr, "ashfx: can't create the saver's window\n");
        return false;
    }
    return true;
}

// Maps our own window (raised and grabbed full screen), once.
static bool localShown = false;

static void localShow()
{
    if (localShown || !localOwnWindow || !localDpy || !localWin) return;
    localShown = true;
    if (localMode == FX_RUN_FULLSCREEN)
        XMapRaised(localDpy, localWin);
    else
        XMapWindow(localDpy, localWin);
    XSync(localDpy, False);
    if (localMode == FX_RUN_FULLSCREEN) localGrab(localWin);
}

// WORKAROUND(Mesa 22.3 llvmpipe): under an address-space limit (ulimit -v) below about 4 GB its
// context creation crashed (a double free or SIGSEGV inside glXCreateNewContext, in a program
// doing nothing else too), at 512 MB its first draw calls did, and its rasterizer threads left
// no room for the render thread. Rasterizing on the drawing thread (LP_NUM_THREADS=0), with one
// malloc arena for all threads, ran from 448 MB up on a 1280x720 screen and ended cleanly below.
// The user's own LP_NUM_THREADS wins; the device's log line tells what was in force.
static void localFitDriverToAddressSpace()
{
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return;
    if ((unsigned long long)r.rlim_cur >= (4ull << 30)) return;
    if (!getenv("LP_NUM_THREADS")) setenv("LP_NUM_THREADS", "0", 1);
#ifdef M_ARENA_MAX
    // Each thread's own malloc arena reserves 64 MB of address space; one arena for all.
    mallopt(M_ARENA_MAX, 1);
#endif
}

int fxHostRun(const FXRunOptions& o, const char* commandLine)
{
    localFitDriverToAddressSpace();
    localMode = o.mode;
    localShown = false;
    localFrameInterval = o.maxFps > 0.0 ? 1.0 / o.maxFps : 0.0;
    localShowFps = o.showFps;
    localSamples = o.samples;
    localInstallSignals();
    if (!o.display.empty()) setenv("DISPLAY", o.display.c_str(), 1);  // every connection the same
    // Without its X server nothing can be shut down cleanly: whichever thread notices first ends
    // the process with this status, once.
    fxXEndOnLostConnection("ashfx", FX_EXIT_X_LOST);
    const bool early = o.mode == FX_RUN_FULLSCREEN && XInitThreads();
    localDpy = XOpenDisplay(nullptr);
    if (!localDpy) {
        const char* d = getenv("DISPLAY");
        fprintf(stderr, "ashfx: can't open the X display %s\n", d && d[0] ? d : "(DISPLAY is not set)");
        return FX_EXIT_CANT_SHOW;
    }
    fxXGuardConnection(localDpy);
    // A set-up step may send no request for seconds on a loaded machine: the server's end is
    // watched for, so that the saver still ends at once.
    if (!fxXWatchForLoss(localDpy)) trc("host: the X server's end is noticed only at the next request\n");
    localPreviousHandler = XSetErrorHandler(localErrorHandler);
    fxglSetNativeDisplay(localDpy);
    // Full screen: the device's driver load starts now, beside the capture and the window.
    if (early) fxglStartDriverLoad();
    if (early) localEarlyThread = fxCreateThread(localEarlyCapture, nullptr);
    if (!localMakeWindow(o)) {
        FXCanvas unused;
        localDesktop(&unused, nullptr);  // the capture thread is waited for
        localWaitShotRelease();
        fxXStopWatchingForLoss();
        XCloseDisplay(localDpy);
        return FX_EXIT_CANT_SHOW;
    }

    fxShellSetHost(localDefProc, o.mode == FX_RUN_PREVIEW ? 1 : 0, commandLine);
    FXSceneHost host;
    memset(&host, 0, sizeof(host));
    host.attach = localAttach;
    host.desktop = localDesktop;
    host.startLoop = true;
    // The same data directory the shell is about to read; its log, or the per-user fallback.
    static char logFile[1100];
    if (o.mode != FX_RUN_PREVIEW) snprintf(logFile, sizeof(logFile), "%s", fxLogFile(fxDataDirectory()));
    host.logFile = o.mode != FX_RUN_PREVIEW ? logFile : nullptr;
    fxSetSceneHost(&host);

    // Created, not yet shown: the scene captures the desktop without us in it.
    if (ScreenSaverProc((void*)(uintptr_t)localWin, FX_WM_CREATE, 0, 0) == -1) {
        localCloseWindow();
        if (localEarlyThread) {
            FXCanvas unused;
            localDesktop(&unused, nullptr);
        }
        localWaitShotRelease();
        fxXStopWatchingForLoss();
        XCloseDisplay(localDpy);
        return 0;
    }
    // No graphics context, or no render thread: a saver that draws nothing must not run on.
    if (const char* why = fxSceneFailure()) {
        fprintf(stderr, "ashfx: can't show the saver: %s\n", why);
        localCloseWindow();
        trc("host: ended (%s)\n", why);
        localWaitShotRelease();
        fxXStopWatchingForLoss();
        XCloseDisplay(localDpy);
        localDpy = nullptr;
        return FX_EXIT_CANT_SHOW;
    }
    static const char* const names[] = {"settings",       "full screen",  "preview",  "password",
                                        "adopted window", "plain window", "register", "help"};
    trc("host: %s, window 0x%lx%s, frame cap %s\n", names[o.mode], (unsigned long)localWin,
        o.windowFromEnv ? " (from XSCREENSAVER_WINDOW)" : "", o.maxFps > 0 ? "on" : "off");
    localShow();
    trc("host: set-up done; window 0x%lx shown\n", (unsigned long)localWin);

    int status = 0;
    struct pollfd fds[2];
    fds[0].fd = ConnectionNumber(localDpy);
    fds[0].events = POLLIN;
    fds[1].fd = localSignalPipe[0];
    fds[1].events = POLLIN;
    while (!localQuit) {
        if (localTakeSignal()) {
            localCloseWindow();
            break;
        }
        while (!localQuit && XPending(localDpy)) {
            XEvent e;
            XNextEvent(localDpy, &e);
            localOnEvent(&e);
        }
        if (localQuit) break;
        // A render loop that ended by itself draws nothing more: the saver ends.
        if (FXGL* gr = fxSceneDevice(); gr && gr->loopFailed) {
            fprintf(stderr, "ashfx: the render thread ran out of memory; ending\n");
            trc("host: the render loop ended by itself: closing\n");
            localCloseWindow();
            status = FX_EXIT_CANT_SHOW;
            break;
        }
        XFlush(localDpy);
        localWatchFrames(false);
        // Until the first frame is seen, look often; then only events wake the loop.
        if (poll(fds, localSignalPipe[0] >= 0 ? 2 : 1,
                 (localFirstFrameSeen || localSince(localProgramStart) > 30.0) ? 1000 : 10) < 0 &&
            errno != EINTR)
            break;
    }
    if (!localDestroyed) localCloseWindow();
    if (localEarlyThread) {  // set-up ended before it asked for the desktop
        FXCanvas unused;
        localDesktop(&unused, nullptr);
    }
    localWaitShotRelease();
    trc("host: ended\n");
    fxXStopWatchingForLoss();
    XCloseDisplay(localDpy);
    localDpy = nullptr;
    return status;
}
