// The engine's X error trap for its own display connections.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/thread.h"
#include "base/trace.h"
#include "base/xerrors_x11_internal.h"

// Keeps a table of watched X connections, so that a failed request on one of them is logged and
// remembered while errors elsewhere pass to the handler installed before. Watching fills a slot,
// the process-wide handler records into it, and the clear and take calls read it after a sync; a
// caller clears, sends its requests, then takes. Losing the connection is a separate path: Xlib's
// I/O handlers and an optional polling thread both end in one function that never returns. The
// table and the saved handler are shared between threads under one lock.
#define LOCAL_WATCHED 16
#define LOCAL_EXTENSIONS 64

// An extension's major opcode and name, for naming its requests.
struct localExtension {
    int major;
    char name[32];
};

// A slot with a null dpy is free. The table is static and so starts zeroed, with every slot free.
struct localWatch {
    Display* dpy;
    int lastError;
    int extensionCount;
    localExtension extensions[LOCAL_EXTENSIONS];
};

static std::mutex localLock;
static localWatch localWatched[LOCAL_WATCHED];
static bool localInstalled = false;
static XErrorHandler localPrevious = nullptr;

// Call with localLock held. Passing null finds the first free slot, which is how a new connection
// gets its place.
static localWatch* localFind(Display* dpy)
{
    for (int i = 0; i < LOCAL_WATCHED; i++)
        if (localWatched[i].dpy == dpy) return &localWatched[i];
    return nullptr;
}

// The request's name from Xlib's error database ("X_GetImage", "X_GLXMakeCurrent"); core
// requests by number, extension requests by the extension's name and the minor number. The
// handler may not send requests, so extension opcodes were looked up when watching began.
static void localRequestName(Display* dpy, const localWatch* w, const XErrorEvent* e, char* out, int size)
{
    char key[64];
    const char* ext = nullptr;
    // Core requests have major opcodes below 128, extensions those from 128 up. Request 73 gives
    // the key "73"; minor 5 of an extension listed as "GLX" gives "GLX.5", and an opcode not in
    // the list gives "?.5".
    if (e->request_code < 128) {
        std::snprintf(key, sizeof key, "%d", e->request_code);
    } else {
        for (int i = 0; i < w->extensionCount && !ext; i++)
            if (w->extensions[i].major == e->request_code) ext = w->extensions[i].name;
        std::snprintf(key, sizeof key, "%s.%d", ext ? ext : "?", e->minor_code);
    }
    char fallback[96];
    if (ext)
        std::snprintf(fallback, sizeof fallback, "%s request %d", ext, e->minor_code);
    else
        std::snprintf(fallback, sizeof fallback, "request %d.%d", e->request_code, e->minor_code);
    out[0] = 0;
    XGetErrorDatabaseText(dpy, "XRequest", key, fallback, out, size);
    if (!out[0]) std::snprintf(out, size, "%s", fallback);
}

static int localHandler(Display* dpy, XErrorEvent* e)
{
    char request[128];
    XErrorHandler previous = nullptr;
    bool ours = false;
    {
        // The lock covers only the lookup and the copying of the name, as another thread may clear
        // the slot. It is released before the previous handler runs, since std::mutex is not
        // recursive and that handler is foreign code.
        std::lock_guard<std::mutex> hold(localLock);
        if (localWatch* w = localFind(dpy)) {
            ours = true;
            // 0 means "no error" in lastError, so an error with code 0 is stored as 1.
            w->lastError = e->error_code ? e->error_code : 1;
            localRequestName(dpy, w, e, request, sizeof request);
        } else {
            previous = localPrevious;
        }
    }
    if (!ours) return previous ? previous(dpy, e) : 0;
    char text[256];
    text[0] = 0;
    XGetErrorText(dpy, e->error_code, text, sizeof(text));
    err("X error %d (%s) in %s, resource 0x%lx\n", e->error_code, text, request,
        (unsigned long)e->resourceid);
    return 0;
}

// ---- a lost connection ----------------------------------------------------------------------
static std::atomic<bool> localLost{false};
static std::atomic<bool> localIOInstalled{false};
static std::atomic<int> localLostStatus{1};
static char localProgram[64] = "ashfx";

[[noreturn]] static void localEndLost(Display* dpy)
{
    // The exchange lets exactly one thread through, so the message is written once.
    if (localLost.exchange(true)) {
        // Another thread is ending the process; this one must not go back into Xlib.
        for (;;) pause();
    }
    const char* name = dpy ? DisplayString(dpy) : nullptr;
    if (!name || !name[0]) name = "(unnamed)";
    const int status = localLostStatus.load();
    char line[400];
    int n = std::snprintf(line, sizeof line, "%s: the connection to the X server %s was lost; ending\n",
                          localProgram, name);
    // snprintf returns the length the whole text needs, not what fitted: for 450 the write is cut
    // to 399 bytes. write() bypasses stdio, whose buffers _exit would not flush.
    if (n > 0) (void)!write(2, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    err("X: the connection to the X server %s was lost; ending with status %d\n", name, status);
    _exit(status);
}

static int localIOHandler(Display* dpy)
{
    localEndLost(dpy);
}

#ifdef ASHFX_HAVE_XIO_EXIT_HANDLER
static void localIOExitHandler(Display* dpy, void*)
{
    localEndLost(dpy);
}
#endif

static void localInstallIO()
{
    if (!localIOInstalled.exchange(true)) XSetIOErrorHandler(localIOHandler);
}

void fxXEndOnLostConnection(const char* program, int status)
{
    std::lock_guard<std::mutex> hold(localLock);
    if (program && program[0]) std::snprintf(localProgram, sizeof localProgram, "%s", program);
    localLostStatus = status;
    localInstallIO();
}

void fxXGuardConnection(Display* dpy)
{
    localInstallIO();
#ifdef ASHFX_HAVE_XIO_EXIT_HANDLER
    if (dpy) XSetIOErrorExitHandler(dpy, localIOExitHandler, nullptr);
#endif
}

// ---- noticing the loss at once ---------------------------------------------------------------
// The watch only polls the connection's socket for the server's end (POLLRDHUP: nothing is read,
// so Xlib's own reading is undisturbed) and a pipe that stops it.
static FXTHREAD localWatcher = nullptr;
static Display* localWatcherDpy = nullptr;
static int localWatcherFd = -1;
static int localStopPipe[2] = {-1, -1};

static void localWatchLoss(void*)
{
    struct pollfd fds[2] = {{localWatcherFd, POLLRDHUP, 0}, {localStopPipe[0], POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop pipe is tested first, so when a stop and a hang-up arrive together the thread
        // just returns and the process lives on.
        if (fds[1].revents) return;
        if (fds[0].revents & POLLNVAL) return;
        if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) localEndLost(localWatcherDpy);
    }
}

bool fxXWatchForLoss(Display* dpy)
{
    if (!dpy || localWatcher) return false;
    fxXGuardConnection(dpy);
    if (pipe(localStopPipe) != 0) {
        localStopPipe[0] = localStopPipe[1] = -1;
        return false;
    }
    // Set before the thread is created, because it reads both as soon as it runs.
    localWatcherDpy = dpy;
    localWatcherFd = ConnectionNumber(dpy);
    localWatcher = fxCreateThread(localWatchLoss, nullptr);
    if (!localWatcher) {
        close(localStopPipe[0]);
        close(localStopPipe[1]);
        localStopPipe[0] = localStopPipe[1] = -1;
        localWatcherDpy = nullptr;
        localWatcherFd = -1;
        return false;
    }
    return true;
}

void fxXStopWatchingForLoss()
{
    if (!localWatcher) return;
    const char stop = 1;
    (void)!write(localStopPipe[1], &stop, 1);
    // The thread must be finished before the pipe is closed, as it polls the read end.
    fxWaitThread(localWatcher, 100000.0);
    fxDestroyThread(localWatcher);
    localWatcher = nullptr;
    close(localStopPipe[0]);
    close(localStopPipe[1]);
    localStopPipe[0] = localStopPipe[1] = -1;
    localWatcherDpy = nullptr;
    localWatcherFd = -1;
}

// The extensions of dpy with their major opcodes (a few round trips, once per connection).
static int localListExtensions(Display* dpy, localExtension* out)
{
    int n = 0, count = 0;
    char** names = XListExtensions(dpy, &n);
    // Extensions beyond LOCAL_EXTENSIONS are dropped; their requests are then named with "?".
    for (int i = 0; names && i < n && count < LOCAL_EXTENSIONS; i++) {
        int major = 0, event = 0, error = 0;
        if (!XQueryExtension(dpy, names[i], &major, &event, &error)) continue;
        out[count].major = major;
        std::snprintf(out[count].name, sizeof out[count].name, "%s", names[i]);
        count++;
    }
    if (names) XFreeExtensionList(names);
    return count;
}

void fxXWatchDisplay(Display* dpy)
{
    if (!dpy) return;
    fxXGuardConnection(dpy);
    localExtension found[LOCAL_EXTENSIONS];
    // Done before taking localLock: these round trips can dispatch a pending error to localHandler
    // on this same thread, which takes the lock itself.
    int count = localListExtensions(dpy, found);
    std::lock_guard<std::mutex> hold(localLock);
    // Installing twice would return localHandler as its own predecessor, and errors of unwatched
    // connections would then recurse without end.
    if (!localInstalled) {
        localPrevious = XSetErrorHandler(localHandler);
        localInstalled = true;
    }
    // Watching a display again reuses its slot and resets its error instead of taking a second
    // one.
    localWatch* w = localFind(dpy);
    if (!w) w = localFind(nullptr);
    if (!w) {
        err("X error trap: more than %d display connections\n", LOCAL_WATCHED);
        return;
    }
    w->dpy = dpy;
    w->lastError = 0;
    w->extensionCount = count;
    std::memcpy(w->extensions, found, sizeof(localExtension) * count);
}

void fxXForgetDisplay(Display* dpy)
{
    if (!dpy) return;
    std::lock_guard<std::mutex> hold(localLock);
    // The blank value has a null dpy, which frees the slot.
    if (localWatch* w = localFind(dpy)) *w = localWatch();
}

void fxXClearError(Display* dpy)
{
    if (!dpy) return;
    // XSync returns once the server has processed everything sent, so errors of earlier requests
    // have reached the handler by then. It must stay outside the lock, which the handler takes on
    // this thread.
    XSync(dpy, False);
    std::lock_guard<std::mutex> hold(localLock);
    if (localWatch* w = localFind(dpy)) w->lastError = 0;
}

bool fxXTakeError(Display* dpy)
{
    if (!dpy) return false;
    XSync(dpy, False);
    std::lock_guard<std::mutex> hold(localLock);
    localWatch* w = localFind(dpy);
    // An unwatched display gives false even if its requests failed, as those errors went to the
    // previous handler.
    if (!w) return false;
    bool had = w->lastError != 0;
    w->lastError = 0;
    return had;
}
