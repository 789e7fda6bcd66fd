// Current directory, file existence and the fonts folder on Windows.
#include "base/paths.h"
#include "base/paths_internal.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

static char localGetPath[FX_PATH_BUF];

void fxFindFontsDir(char* out, size_t size)
{
    out[0] = 0;
    char buf[MAX_PATH + 1] = "";
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, buf)) && std::strlen(buf) < size)
        std::strcpy(out, buf);
}

void fxInitPaths()
{
    char buf[FX_PATH_BUF];
    DWORD n = GetCurrentDirectoryA(FX_PATH_CHARS + 2, buf);  // at most 260 characters
    if (n == 0 || n > FX_PATH_CHARS + 1) buf[0] = 0;
    fxSetTypePath(1, buf);
    fxFindFontsDir(buf, sizeof(buf));
    fxSetTypePath(2, buf);
}

bool fxSetActPath(const char* path)
{
    return path && path[0] && SetCurrentDirectoryA(path) != 0;
}

// The current directory with an ending separator; empty when it is longer than 259
// characters or can't be read.
const char* fxGetActPath()
{
    DWORD n = GetCurrentDirectoryA(FX_PATH_CHARS + 1, localGetPath);
    if (n == 0 || n > FX_PATH_CHARS) {
        localGetPath[0] = 0;
        return localGetPath;
    }
    localAddPathEnding(localGetPath);
    return localGetPath;
}

bool fxPathExists(const char* path)
{
    return path && path[0] && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
