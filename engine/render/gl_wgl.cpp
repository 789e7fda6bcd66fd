// WGL binding (in progress): attaching fails softly until the binding is written.
#include <cstdint>

#include "base/trace.h"
#include "render/gl_binding.h"

PGLBinding* fxglCreateWindowBinding(void* window)
{
    err("WGL: no binding yet for window 0x%llx\n", (unsigned long long)(uintptr_t)window);
    return nullptr;
}

PGLBinding* fxglCreateHeadlessBinding(int w, int h)
{
    err("WGL: no offscreen binding yet (%d x %d)\n", w, h);
    return nullptr;
}

void fxglSetHeadlessFbo(bool) {}
void fxglSetNativeDisplay(void*) {}
