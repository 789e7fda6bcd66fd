// ashfx-info's window part on X11: a small window of its own on $DISPLAY, mapped before the
// device attaches (the device opens a connection of its own to the same server).
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>

#include "ashfx-info.h"

static Display* localDisplay = nullptr;
static Window localWindow = 0;

bool infoOpenWindow(int w, int h, void** window, std::string* where, std::string* why)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        *why = "DISPLAY is not set";
        return false;
    }
    localDisplay = XOpenDisplay(nullptr);
    if (!localDisplay) {
        *why = std::string("the X display ") + name + " can't be opened";
        return false;
    }
    Window root = DefaultRootWindow(localDisplay);
    localWindow = XCreateSimpleWindow(localDisplay, root, 0, 0, (unsigned)w, (unsigned)h, 0, 0, 0);
    XStoreName(localDisplay, localWindow, "ashfx-info");
    XSelectInput(localDisplay, localWindow, StructureNotifyMask);
    XMapWindow(localDisplay, localWindow);
    XEvent ev;
    do XWindowEvent(localDisplay, localWindow, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    XSync(localDisplay, False);
    *window = (void*)(uintptr_t)localWindow;
    *where = std::string("an X window on ") + DisplayString(localDisplay);
    return true;
}

void infoCloseWindow()
{
    if (!localDisplay) return;
    if (localWindow) XDestroyWindow(localDisplay, localWindow);
    XCloseDisplay(localDisplay);
    localDisplay = nullptr;
    localWindow = 0;
}
