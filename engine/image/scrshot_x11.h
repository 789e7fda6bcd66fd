// The X11 side of the desktop capture that tests reach: turning an XImage of a TrueColor
// drawable into canvas pixels.
#pragma once
#include <X11/Xlib.h>

class FXCanvas;

// Writes the top-left w x h pixels of img into c's rows (c sized already): red, green, blue
// from the channel masks (the image's own, or the given ones where the image has none),
// alpha 255. 24- and 32-bit pixels in either byte order; false for anything else.
bool fxScrShotConvert(const XImage* img, unsigned long redMask, unsigned long greenMask,
                      unsigned long blueMask, int w, int h, FXCanvas* c);
