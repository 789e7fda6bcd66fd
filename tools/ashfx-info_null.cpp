// ashfx-info's window part in a build without a window system: there is never a window.
#include "ashfx-info.h"

bool infoOpenWindow(int, int, void**, std::string*, std::string* why)
{
    *why = "this build has no window system (headless only)";
    return false;
}

void infoCloseWindow() {}
