// Two numbered base directories, the current directory, and path helpers that return
// their results in shared static buffers (the next call overwrites them).
#pragma once

#define FX_PATH_CHARS 259  // longest path kept
#define FX_PATH_BUF 288    // size of every path buffer

void fxInitPaths();
void fxSetTypePath(int type, const char* path);  // 1: start path, 2: fonts path
const char* fxGetTypePath(int type);             // null for other types
bool fxSetActPath(const char* path);
bool fxSetPath(int type);
bool fxSetSubPath(int type, const char* sub);
const char* fxGetActPath();
char* fxCombinePaths(const char* dir, const char* name);
const char* fxBuildRelativePath(const char* from, bool fromIsFile, const char* to, bool toIsFile);
const char* fxGetFilename(const char* path);
bool fxPathExists(const char* path);
const char* fxChangeExt(const char* path, const char* ext);
const char* fxAppenfFname(const char* path, const char* suffix);
