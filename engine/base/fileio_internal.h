// Internal to the engine: the platform steps of FXSafeSave's Abort and Commit (fileio.cpp), in
// fileio_posix.cpp and fileio_w32.cpp.
#pragma once
#include <cstdio>

// Removes the temporary file of a save that is not committed.
void localRemoveSaveTemp(const char* path);

// Sends the open file's data to the disk; false when that fails.
bool localSyncSave(FILE* f);
// Puts the written temporary file in place of the resolved target, unless something other
// than a regular file stands there now; mode is FXSafeSave's (-1: none). False with an err
// line naming who, the temporary file left for the caller to remove.
bool localPutSaveInPlace(const char* temp, const char* target, int mode, const char* who);
