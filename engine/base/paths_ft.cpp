// The fonts folder, as fontconfig knows it.
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstring>

#include "base/paths_ft.h"
#include "base/paths_internal.h"

static bool localIsDir(const char* p)
{
    struct stat st;
    return p && stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

void fxPreloadFontsDir()
{
    FcInit();  // safe on any thread; once started, later calls return at once
}

// The first existing directory of fontconfig's font directory list; /usr/share/fonts
// when fontconfig names none.
void fxFindFontsDir(char* out, size_t size)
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
