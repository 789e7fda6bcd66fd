// Current directory and file existence on POSIX; the fonts folder comes from paths_ft.cpp.
#include "base/paths.h"
#include "base/paths_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

static char localGetPath[FX_PATH_BUF];

// Where the line-ending rule of the type paths matters it is applied by fxSetTypePath.
void fxInitPaths()
{
    char buf[FX_PATH_BUF];
    if (!getcwd(buf, FX_PATH_CHARS + 2)) buf[0] = 0;  // at most 260 characters
    fxSetTypePath(1, buf);
    fxFindFontsDir(buf, sizeof(buf));
    fxSetTypePath(2, buf);
}

bool fxSetActPath(const char* path)
{
    return path && path[0] && chdir(path) == 0;
}

// The current directory with an ending separator; empty when it is longer than 259
// characters or can't be read.
const char* fxGetActPath()
{
    if (!getcwd(localGetPath, FX_PATH_CHARS + 1)) {
        localGetPath[0] = 0;
        return localGetPath;
    }
    localAddPathEnding(localGetPath);
    return localGetPath;
}

bool fxPathExists(const char* path)
{
    struct stat st;
    return path && path[0] && stat(path, &st) == 0;
}
