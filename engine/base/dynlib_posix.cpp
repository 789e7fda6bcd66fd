// Run-time loading of shared libraries with dlopen.
#include "base/dynlib.h"

#include <dlfcn.h>

#include <cstdio>

// Uses the dlopen handle itself as the FXLIB; a failed load leaves its reason in this per-thread
// buffer, which the next load on the thread resets.
static thread_local char localError[512];

FXLIB fxLoadLibrary(const char* name)
{
    localError[0] = 0;
    if (!name || !*name) {
        std::snprintf(localError, sizeof localError, "no library name");
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
    // library's symbols from resolving later loads.
    void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        std::snprintf(localError, sizeof localError, "%s", why ? why : "dlopen failed");
    }
    return static_cast<FXLIB>(lib);
}

const char* fxLibraryError()
{
    return localError;
}

void* fxGetProc(FXLIB lib, const char* name)
{
    if (!lib || !name) return nullptr;
    return dlsym(static_cast<void*>(lib), name);
}

void fxFreeLibrary(FXLIB lib)
{
    if (lib) dlclose(static_cast<void*>(lib));
}
