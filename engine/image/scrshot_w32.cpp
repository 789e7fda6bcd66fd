// Desktop capture on Windows (in progress): fails softly until the capture is written.
#include "image/scrshot.h"

#include "base/trace.h"

FXScrShot::FXScrShot() : updateCount(0) {}
FXScrShot::~FXScrShot() {}

bool FXScrShot::Update()
{
    err("capture: not yet on this platform\n");
    return false;
}

void FXScrShot::SetTargetWindow(unsigned long) {}
