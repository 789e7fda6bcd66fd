// Internal to the engine: the platform steps of FXSafeSave::Commit (fileio.cpp), in
// fileio_posix.cpp and fileio_w32.cpp.
#pragma once
#include <cstdio>

// Sends the open file's data to the disk; false when that fails.
bool localSyncSave(FILE* f);
// Puts the written temporary file in place of the resolved target, unless something other
// than a regular file stands there now; mode is FXSafeSave's (-1: none). False with an err
// line naming who, the temporary file left for the caller to remove.
bool localPutSaveInPlace(const char* temp, const char* target, int mode, const char* who);
