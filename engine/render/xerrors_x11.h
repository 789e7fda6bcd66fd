// X error trapping for the display connections the device opens: errors on them are logged
// and remembered instead of ending the process; errors on other connections go to the
// handler that was installed before.
#pragma once
#include <X11/Xlib.h>

void fxglxWatchDisplay(Display* dpy);
// Flushes the requests so far and forgets earlier errors of dpy.
void fxglxClearError(Display* dpy);
// Flushes, then whether an error arrived on dpy since the last clear (and clears it).
bool fxglxTakeError(Display* dpy);
