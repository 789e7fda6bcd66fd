// The settings on Windows: the data directory is the registry value "path" under the current
// user's key "Software\zelmco\Screensavers\Pyrelume", which the installer writes. Without it
// the data directory is empty, and the search paths start at the root of the current drive.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "settings.h"

#define FX_SETTINGS_KEY "Software\\zelmco\\Screensavers\\Pyrelume"
#define FX_SETTINGS_KEY_SHOWN "HKEY_CURRENT_USER\\" FX_SETTINGS_KEY

static char localReadFrom[128];
static char localDataDir[FX_SETTINGS_VALUE_BYTES];
static const char* localDataSource = "registry";
static std::string localNotes;

// The value "path" with its terminating NUL in at most 520 bytes; its type is not examined.
// A value that does not fit, or that fills all 520 bytes without a NUL, counts as missing, and
// so does one longer than the show's paths can hold (cut, it would name another directory).
static LONG localReadConfig(char* out, size_t size)
{
    out[0] = 0;
    HKEY key = nullptr;
    LONG r = RegOpenKeyExA(HKEY_CURRENT_USER, FX_SETTINGS_KEY, 0, KEY_QUERY_VALUE, &key);
    if (r != ERROR_SUCCESS) return r;
    char value[FX_SETTINGS_VALUE_BYTES];
    DWORD bytes = sizeof(value);
    LONG q = RegQueryValueExA(key, "path", nullptr, nullptr, (BYTE*)value, &bytes);
    char why[200] = "";
    if (q == ERROR_MORE_DATA) {
        snprintf(why, sizeof(why), "the value \"path\" has %lu bytes; it may have at most %u with its NUL",
                 (unsigned long)bytes, (unsigned)size);
    } else if (q == ERROR_SUCCESS && bytes <= sizeof(value)) {
        size_t n = 0;
        while (n < bytes && value[n]) n++;
        if (n == bytes && n == sizeof(value))
            snprintf(why, sizeof(why), "the value \"path\" fills %u bytes without a NUL", (unsigned)n);
        else if (n + 1 > size)
            snprintf(why, sizeof(why), "the value \"path\" has %u bytes; it may have at most %u with its NUL",
                     (unsigned)(n + 1), (unsigned)size);
        else if (n > FX_DATA_DIR_CHARS)
            snprintf(why, sizeof(why),
                     "the directory's name is %u bytes long; the show can use data directories of at most "
                     "%d bytes",
                     (unsigned)n, FX_DATA_DIR_CHARS);
        else {
            memcpy(out, value, n);
            out[n] = 0;
        }
    }
    if (why[0]) localNotes += std::string(FX_SETTINGS_KEY_SHOWN ": ") + why + "; it is not used\n";
    return RegCloseKey(key);
}

bool fxReadSettings(char* out, size_t size)
{
    localNotes.clear();
    if (!out || size == 0) return false;
    localReadFrom[0] = 0;
    size_t limit = size < FX_SETTINGS_VALUE_BYTES ? size : FX_SETTINGS_VALUE_BYTES;
    if (localReadConfig(out, limit) != ERROR_SUCCESS) {
        out[0] = 0;
        return false;
    }
    if (!out[0]) return false;
    snprintf(localReadFrom, sizeof(localReadFrom), "%s", FX_SETTINGS_KEY_SHOWN "\\path");
    return true;
}

const char* fxSettingsNotes()
{
    return localNotes.c_str();
}

const char* fxSettingsFileRead()
{
    return localReadFrom;
}

const char* fxSettingsFileUser()
{
    return FX_SETTINGS_KEY_SHOWN;
}

const char* fxDataDirectory()
{
    localDataSource = fxReadSettings(localDataDir, sizeof(localDataDir)) ? "registry" : "nowhere";
    return localDataDir;
}

const char* fxDataDirectorySource()
{
    return localDataSource;
}

// Whether the process may create files in the directory: a file made and removed at once.
static bool localDirWritable(const char* dir)
{
    DWORD a = GetFileAttributesA(dir);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    char probe[MAX_PATH + 64];
    if (snprintf(probe, sizeof(probe), "%s\\ashfx-%lu-%lu.tmp", dir, GetCurrentProcessId(), GetTickCount()) >=
        (int)sizeof(probe))
        return false;
    HANDLE h = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Whether the log may be written at path: nothing there yet, or a plain file (not a directory,
// not a link or junction that would lead the writing elsewhere).
static bool localLogPlaceSafe(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    return !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

// The log in the data directory when that is writable (an installation under Program Files is
// not) and its ashfx.log is a plain file or missing, else in the user's local application
// data, "zelmco\Pyrelume\ashfx.log"; empty when there is no such folder.
const char* fxLogFile(const char* dataDir)
{
    static char file[1100];
    if (dataDir && dataDir[0] && localDirWritable(dataDir)) {
        size_t n = strlen(dataDir);
        bool sep = n > 0 && (dataDir[n - 1] == '\\' || dataDir[n - 1] == '/');
        snprintf(file, sizeof(file), "%s%sashfx.log", dataDir, sep ? "" : "\\");
        if (localLogPlaceSafe(file)) return file;
    }
    char local[MAX_PATH + 1] = "";
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                local)) ||
        !local[0]) {
        file[0] = 0;
        return file;
    }
    char dir[MAX_PATH + 64];
    snprintf(dir, sizeof(dir), "%s\\zelmco", local);
    CreateDirectoryA(dir, nullptr);
    snprintf(dir, sizeof(dir), "%s\\zelmco\\Pyrelume", local);
    CreateDirectoryA(dir, nullptr);
    snprintf(file, sizeof(file), "%s\\ashfx.log", dir);
    if (!localLogPlaceSafe(file)) file[0] = 0;
    return file;
}
