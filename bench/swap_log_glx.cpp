// Preloaded (LD_PRELOAD) into a GL program by the frame-cost benchmark: after every
// glXSwapBuffers or eglSwapBuffers (xscreensaver's hacks draw on X windows through EGL) it appends one record to the file named by ASHFX_SWAP_LOG, two 64-bit
// numbers: CLOCK_MONOTONIC and the process's CPU time (every thread, user + system), both in
// nanoseconds. The same counting for every program measured, ours and the reference.
#include <EGL/egl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

typedef void (*localSwapProc)(Display*, GLXDrawable);
typedef void (*(*localGetProc)(const GLubyte*))();

static int64_t localNs(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int localFile()
{
    static int fd = -2;
    if (fd == -2) {
        const char* name = getenv("ASHFX_SWAP_LOG");
        fd = name && *name ? open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    return fd;
}

static void localRecord()
{
    int64_t rec[2] = {localNs(CLOCK_MONOTONIC), localNs(CLOCK_PROCESS_CPUTIME_ID)};
    int fd = localFile();
    if (fd >= 0) (void)!write(fd, rec, sizeof rec);
}

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable)
{
    static localSwapProc next = (localSwapProc)dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (next) next(dpy, drawable);
    localRecord();
}

extern "C" EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface)
{
    typedef EGLBoolean (*SwapProc)(EGLDisplay, EGLSurface);
    static SwapProc next = (SwapProc)dlsym(RTLD_NEXT, "eglSwapBuffers");
    EGLBoolean ok = next ? next(dpy, surface) : EGL_FALSE;
    localRecord();
    return ok;
}

// A program that looks the entry point up finds this one too.
static void (*localLookUp(const char* which, const GLubyte* name))()
{
    if (name && std::strcmp((const char*)name, "glXSwapBuffers") == 0) return (void (*)())glXSwapBuffers;
    if (name && std::strcmp((const char*)name, "eglSwapBuffers") == 0) return (void (*)())eglSwapBuffers;
    localGetProc next = (localGetProc)dlsym(RTLD_NEXT, which);
    return next ? next(name) : nullptr;
}

extern "C" void (*glXGetProcAddressARB(const GLubyte* name))()
{
    return localLookUp("glXGetProcAddressARB", name);
}

extern "C" void (*glXGetProcAddress(const GLubyte* name))()
{
    return localLookUp("glXGetProcAddress", name);
}

extern "C" __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name)
{
    if (name && std::strcmp(name, "eglSwapBuffers") == 0)
        return (__eglMustCastToProperFunctionPointerType)eglSwapBuffers;
    typedef __eglMustCastToProperFunctionPointerType (*GetProc)(const char*);
    static GetProc next = (GetProc)dlsym(RTLD_NEXT, "eglGetProcAddress");
    return next ? next(name) : nullptr;
}
