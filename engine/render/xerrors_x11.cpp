// X error trapping for the device's own display connections.
#include "render/xerrors_x11.h"

#include <mutex>

#include "base/trace.h"

namespace {

// Keeps the last error code of up to 16 X display connections in one table, which the Xlib error
// handler fills and the functions below reset and read under one mutex. A connection has to be
// registered first. A caller then clears it, issues its requests and takes the result.
const int kWatched = 16;

struct localWatch {
    Display* dpy;
    int lastError;
};

std::mutex gLock;
localWatch gWatched[kWatched];
bool gInstalled = false;
XErrorHandler gPrevious = nullptr;

int localHandler(Display* dpy, XErrorEvent* e)
{
    bool ours = false;
    {
        std::lock_guard<std::mutex> hold(gLock);
        for (int i = 0; i < kWatched; i++) {
            if (gWatched[i].dpy == dpy) {
                // Zero in lastError means no error, so an error code of zero is stored as 1.
                gWatched[i].lastError = e->error_code ? e->error_code : 1;
                ours = true;
                break;
            }
        }
    }
    if (!ours) return gPrevious ? gPrevious(dpy, e) : 0;
    char text[256];
    text[0] = 0;
    XGetErrorText(dpy, e->error_code, text, sizeof(text));
    err("X error %d (%s), request %d.%d, resource 0x%lx\n", e->error_code, text, e->request_code,
        e->minor_code, (unsigned long)e->resourceid);
    return 0;
}

}  // namespace

void fxglxWatchDisplay(Display* dpy)
{
    if (!dpy) return;
    std::lock_guard<std::mutex> hold(gLock);
    if (!gInstalled) {
        // Done once only: a second call would return localHandler itself as the previous handler,
        // and forwarding to it would recurse without end.
        gPrevious = XSetErrorHandler(localHandler);
        gInstalled = true;
    }
    for (int i = 0; i < kWatched; i++) {
        if (!gWatched[i].dpy) {
            gWatched[i].dpy = dpy;
            gWatched[i].lastError = 0;
            return;
        }
    }
    err("X error trapping: too many display connections\n");
}

void fxglxClearError(Display* dpy)
{
    if (!dpy) return;
    // Comes before the lock, here and in fxglxTakeError: XSync can run localHandler on this
    // thread, which takes the same non-recursive mutex.
    XSync(dpy, False);
    std::lock_guard<std::mutex> hold(gLock);
    for (int i = 0; i < kWatched; i++)
        if (gWatched[i].dpy == dpy) gWatched[i].lastError = 0;
}

bool fxglxTakeError(Display* dpy)
{
    if (!dpy) return false;
    XSync(dpy, False);
    std::lock_guard<std::mutex> hold(gLock);
    for (int i = 0; i < kWatched; i++) {
        if (gWatched[i].dpy == dpy) {
            bool had = gWatched[i].lastError != 0;
            gWatched[i].lastError = 0;
            return had;
        }
    }
    return false;
}
