// Window bindings in a build without a window system (ASHFX_X11=OFF): there are no windows to
// attach to, and attaching fails softly; the headless binding (gl_egl.cpp) is what draws.
#include <cstdint>

#include "base/trace.h"
#include "render/gl_binding.h"

PGLBinding* fxglCreateWindowBinding(void* window)
{
    err("no window 0x%lx: this build has no window system (headless only)\n",
        (unsigned long)(uintptr_t)window);
    return nullptr;
}

void fxglSetNativeDisplay(void*) {}
