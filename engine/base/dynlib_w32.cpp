// Run-time loading of DLLs with LoadLibraryA and GetProcAddress.
#include "base/dynlib.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

// Uses the module handle itself as the FXLIB; a failed load formats the system's message into this
// per-thread buffer, which the next load on the thread resets.
static thread_local char localError[512];

FXLIB fxLoadLibrary(const char* name)
{
    localError[0] = 0;
    if (!name || !*name) {
        std::snprintf(localError, sizeof localError, "no library name");
        return nullptr;
    }
    // No "insert a disk" or "entry point not found" boxes: a missing library fails quietly.
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE lib = LoadLibraryA(name);
    // Taken before SetErrorMode runs, since a later system call may overwrite the thread's last
    // error.
    DWORD code = lib ? 0 : GetLastError();
    SetErrorMode(old);
    if (!lib) {
        char text[400] = "";
        // Without IGNORE_INSERTS, a message containing %1 would look for arguments that aren't
        // passed. n is 0 on failure, which selects the fixed text below.
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                 sizeof text, nullptr);
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = 0;
        std::snprintf(localError, sizeof localError, "%s: %s (error %lu)", name, n ? text : "LoadLibrary failed",
                      code);
    }
    return reinterpret_cast<FXLIB>(lib);
}

const char* fxLibraryError()
{
    return localError;
}

void* fxGetProc(FXLIB lib, const char* name)
{
    if (!lib || !name) return nullptr;
    FARPROC p = GetProcAddress(reinterpret_cast<HMODULE>(lib), name);
    void* out = nullptr;
    // Copies the pointer's bits because standard C++ doesn't guarantee a cast from function to
    // object pointer.
    std::memcpy(&out, &p, sizeof out);
    return out;
}

void fxFreeLibrary(FXLIB lib)
{
    if (lib) FreeLibrary(reinterpret_cast<HMODULE>(lib));
}
