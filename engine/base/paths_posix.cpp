// Current directory, file existence and the fonts folder on POSIX.
#include "base/paths.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

static char localGetPath[FX_PATH_BUF];

// Where the line-ending rule of the type paths matters it is applied by fxSetTypePath.
static bool localIsDir(const char* p)
{
    struct stat st;
    return p && stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

// The first existing directory of fontconfig's font directory list; /usr/share/fonts
// when fontconfig names none.
static void localFontsDir(char* out, size_t size)
{
    out[0] = 0;
    if (FcInit()) {
        FcStrList* list = FcConfigGetFontDirs(nullptr);
        if (list) {
            while (FcChar8* d = FcStrListNext(list)) {
                const char* s = reinterpret_cast<const char*>(d);
                if (std::strlen(s) < size && localIsDir(s)) {
                    std::strcpy(out, s);
                    break;
                }
            }
            FcStrListDone(list);
        }
    }
    if (!out[0] && localIsDir("/usr/share/fonts")) std::strcpy(out, "/usr/share/fonts");
}

void fxInitPaths()
{
    char buf[FX_PATH_BUF];
    if (!getcwd(buf, FX_PATH_CHARS + 2)) buf[0] = 0;  // at most 260 characters
    fxSetTypePath(1, buf);
    localFontsDir(buf, sizeof(buf));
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
