// The installation request on Windows.
#include "register_w32.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

// Joins the system folder and the saver's file name into one path and passes it to the shell's
// "install" verb, or asks nothing when that path can't be built.
int fxScrSystemFolderId()
{
#ifdef _WIN64
    return CSIDL_SYSTEM;
#else
    return CSIDL_SYSTEMX86;
#endif
}

bool fxScrInstalledPath(char* out, unsigned size)
{
    if (!out || size == 0) return false;
    out[0] = 0;
    char dir[MAX_PATH + 1] = "";
    if (FAILED(SHGetFolderPathA(nullptr, fxScrSystemFolderId(), nullptr, SHGFP_TYPE_CURRENT, dir)) || !dir[0])
        return false;
    size_t n = strlen(dir);
    // Counts the backslash and the terminator: a 19-character folder needs 19 + 1 + 9 + 1 = 30
    // bytes.
    if (n + 1 + strlen(FX_SCR_FILE) + 1 > size) return false;
    memcpy(out, dir, n);
    out[n] = '\\';
    strcpy(out + n + 1, FX_SCR_FILE);
    return true;
}

void fxInstallScrSaver(void* window)
{
    // The extra 32 bytes hold the backslash, file name and terminator after the longest folder.
    char path[MAX_PATH + 32];
    if (!fxScrInstalledPath(path, sizeof(path))) return;
    ShellExecuteA((HWND)window, "install", path, nullptr, nullptr, SW_SHOWNORMAL);
}
