// Run-time loading of shared libraries behind an opaque handle.
#pragma once

typedef struct fxLibRec* FXLIB;  // null: no library

FXLIB fxLoadLibrary(const char* name);         // null when it cannot be loaded
void* fxGetProc(FXLIB lib, const char* name);  // null when absent (or lib is null)
void fxFreeLibrary(FXLIB lib);                 // null is ignored
// Why the last fxLoadLibrary on the calling thread failed, as the system's loader says it
// ("" after a success).
const char* fxLibraryError();
