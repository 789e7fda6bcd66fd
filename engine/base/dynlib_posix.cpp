#include "base/dynlib.h"

#include <dlfcn.h>

FXLIB fxLoadLibrary(const char* name)
{
    if (!name || !*name) return nullptr;
    return static_cast<FXLIB>(dlopen(name, RTLD_NOW | RTLD_LOCAL));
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
