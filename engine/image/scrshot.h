// Desktop capture: a canvas that fills itself with a copy of the whole screen.
#pragma once
#include "image/canvas.h"

class FXScrShot : public FXCanvas {
public:
    int updateCount;  // successful captures into this object

    FXScrShot();
    ~FXScrShot();  // releases the display connection shared by all captures

    // Image size = screen size (or the daemon's screenshot size), stored size rounded up,
    // RGB with alpha 255, the margin opaque black. False with an error line on failure.
    bool Update();

    // The window a screen-saver daemon gave us; its screenshot property is preferred over
    // reading the root window. 0 (the default) falls back to $XSCREENSAVER_WINDOW.
    static void SetTargetWindow(unsigned long window);
};
