// Internal to the engine: the one X error trap for the engine's own display connections (the
// device's, the desktop capture's). An error on a watched connection is logged with the request
// that failed and remembered instead of ending the process; errors on other connections go to
// the handler that was installed before.
#pragma once
#include <X11/Xlib.h>

#include "base/xerrors_x11.h"

// Watches dpy (looks up its extensions once, to name their requests in messages).
void fxXWatchDisplay(Display* dpy);
// Stops watching dpy; call before closing it.
void fxXForgetDisplay(Display* dpy);
// Flushes the requests so far and forgets earlier errors of dpy.
void fxXClearError(Display* dpy);
// Flushes, then whether an error arrived on dpy since the last clear (and clears it).
bool fxXTakeError(Display* dpy);
