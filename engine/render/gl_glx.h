// GLX only: what an X11 host may do before it asks for a window binding.
#pragma once

// Opens the device's display connection (the server fxglSetNativeDisplay named, else $DISPLAY)
// and has GLX load and start the driver for it, on a thread of its own, so that this overlaps
// the host's own start; the next fxglCreateWindowBinding waits for it. Xlib must be thread-safe
// (XInitThreads) before this is called. Harmless to call more than once.
void fxglStartDriverLoad();
