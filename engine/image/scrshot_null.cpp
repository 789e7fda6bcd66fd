// Desktop capture in a build without a window system (ASHFX_X11=OFF): there is no desktop to
// read, and every capture fails softly with an error line.
#include "base/trace.h"
#include "image/scrshot.h"

FXScrShot::FXScrShot() : updateCount(0) {}

FXScrShot::~FXScrShot() {}

void FXScrShot::SetTargetWindow(unsigned long) {}

bool FXScrShot::Update()
{
    err("no desktop capture: this build has no window system (headless only)\n");
    return false;
}
