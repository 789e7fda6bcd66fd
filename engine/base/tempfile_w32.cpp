// Temporary files on Windows: created exclusively in the user's temporary folder.
#include "base/tempfile.h"

#include <windows.h>

#include <cstring>

#include "base/trace.h"

// Tries up to 100 generated names and lets the exclusive create decide which is free, so no
// separate existence check can go stale. The path is set only once a file exists.
bool fxMakeTempFile(const char* prefix, FXStr* path)
{
    if (!path) return false;
    path->Clear();
    char dir[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof dir, dir);
    // A buffer that is too small makes the call return the size it needs, not 0.
    if (n == 0 || n >= sizeof dir) {
        err("temporary file: no temporary folder\n");
        return false;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        // The counter varies the name between calls that fall within the same tick.
        unsigned long long x = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ GetTickCount64() ^
                               (static_cast<unsigned long long>(InterlockedIncrement(&counter)) * 2654435761ull);
        char letters[7];
        // Base-36 digits, lowest first: x = 37 gives "bbaaaa".
        for (int i = 0; i < 6; i++, x /= 36) letters[i] = kLetters[x % 36];
        letters[6] = 0;
        FXStr name;
        // GetTempPathA ends the folder with a backslash, so no separator is added.
        name.Format("%s%s%s.tmp", dir, prefix ? prefix : "ashfx-", letters);
        if (name.len >= FXSTR_CAPACITY - 1) {
            err("temporary file: folder name too long: %s\n", dir);
            return false;
        }
        // CREATE_NEW: never a file someone else made; no sharing while it is being made.
        HANDLE h = CreateFileA(name.str, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            path->Set(name.str);
            return true;
        }
        // Only a taken name earns another try.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    err("temporary file: cannot create one in %s\n", dir);
    return false;
}
