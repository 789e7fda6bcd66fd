// The X11 host's desktop picture: the daemon's screenshot, the screen, a picture from the image
// folder or a sample desktop, as xscreensaver's image settings and the window allow.
#pragma once
#include <X11/Xlib.h>

class FXCanvas;

// Fills the picture the show burns in the window. imageSettings: follow xscreensaver's image
// settings (display modes); otherwise (full screen of its own) the screen as it is. False when
// no picture could be made at all.
bool fxHostDesktopPicture(Display* dpy, Window window, bool imageSettings, FXCanvas* picture);
