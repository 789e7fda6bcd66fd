// Measuring streams, opening only regular files and safe saves on Windows. Paths are in the
// process's ANSI code page, as fopen takes them; they are widened for the file calls.
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/fileio.h"
#include "base/fileio_internal.h"
#include "base/trace.h"

// ---- paths and handles ------------------------------------------------------------------------

// The path widened from the ANSI code page; null when it can't be.
static wchar_t* localWiden(const char* path)
{
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    wchar_t* w = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<size_t>(n)));
    if (w && MultiByteToWideChar(CP_ACP, 0, path, -1, w, n) != n) {
        std::free(w);
        w = nullptr;
    }
    return w;
}

static char* localNarrow(const wchar_t* w)
{
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return nullptr;
    char* s = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
    if (s && WideCharToMultiByte(CP_ACP, 0, w, -1, s, n, nullptr, nullptr) != n) {
        std::free(s);
        s = nullptr;
    }
    return s;
}

static void localSystemText(DWORD code, char* out, size_t size)
{
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, out,
                             static_cast<DWORD>(size), nullptr);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' ' || out[n - 1] == '.'))
        out[--n] = 0;
    if (n == 0) std::snprintf(out, size, "error %lu", code);
}

// What a handle is when it is not a regular file; null for a regular file on disk.
static const char* localHandleKind(HANDLE h)
{
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_PIPE) return "a pipe";
    if (type == FILE_TYPE_CHAR) return "a character device";
    if (type != FILE_TYPE_DISK) return "not a regular file";
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return "not a regular file";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "a directory";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return "a device";
    return nullptr;
}

long long fxFileRemaining(FILE* f)
{
    if (!f) return -1;
    int fd = _fileno(f);
    intptr_t osf = fd >= 0 ? _get_osfhandle(fd) : -1;
    if (osf != -1 && osf != -2) {
        HANDLE h = reinterpret_cast<HANDLE>(osf);
        LARGE_INTEGER size;
        if (localHandleKind(h) || !GetFileSizeEx(h, &size)) return -1;
        long long pos = _ftelli64(f);
        if (pos < 0) return -1;
        return size.QuadPart > pos ? size.QuadPart - pos : 0;
    }
    long long pos = _ftelli64(f);
    if (pos < 0) return -1;
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    long long end = _ftelli64(f);
    _fseeki64(f, pos, SEEK_SET);
    if (end < pos) return -1;
    return end - pos;
}

// Opens the file for reading with the sharing every reader allows (others may read, write,
// rename or delete it meanwhile). Links are followed, as reading does on POSIX. A pipe, a
// console, a device or a directory is refused on the handle itself, which names what was
// really opened, whatever the path was before.
FILE* fxOpenRegular(const char* path, const char* who)
{
    if (!who) who = "file";
    if (!path || !*path) {
        err("%s: no path\n", who);
        return nullptr;
    }
    wchar_t* wpath = localWiden(path);
    if (!wpath) {
        err("%s %s: cannot open (a name this system can't take)\n", who, path);
        return nullptr;
    }
    DWORD attrs = GetFileAttributesW(wpath);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        err("%s %s: a directory, not a regular file\n", who, path);
        std::free(wpath);
        return nullptr;
    }
    // The open itself can't block: a named pipe connects at once or fails (busy).
    HANDLE h = CreateFileW(wpath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    DWORD code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    std::free(wpath);
    if (h == INVALID_HANDLE_VALUE) {
        char why[256];
        localSystemText(code, why, sizeof why);
        err("%s %s: cannot open (%s)\n", who, path, why);
        return nullptr;
    }
    if (const char* kind = localHandleKind(h)) {
        err("%s %s: %s, not a regular file\n", who, path, kind);
        CloseHandle(h);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        err("%s %s: cannot open\n", who, path);
        CloseHandle(h);
        return nullptr;
    }
    FILE* f = _fdopen(fd, "rb");
    if (!f) {
        err("%s %s: cannot open\n", who, path);
        _close(fd);
    }
    return f;
}

// Whether the file's owner is the calling user (or the owner the user's token gives new files,
// the Administrators group for an elevated administrator). A file system without owners (FAT)
// answers nothing: true.
static bool localOwnedByUser(HANDLE h, char* why, size_t size)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
            ERROR_SUCCESS ||
        !owner) {
        if (sd) LocalFree(sd);
        return true;
    }
    bool mine = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        unsigned char user[256], tokenOwner[256];
        DWORD n = 0;
        if (GetTokenInformation(token, TokenUser, user, sizeof user, &n))
            mine = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) != 0;
        if (!mine && GetTokenInformation(token, TokenOwner, tokenOwner, sizeof tokenOwner, &n))
            mine = EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(tokenOwner)->Owner) != 0;
        CloseHandle(token);
    }
    if (!mine) std::snprintf(why, size, "belongs to another user");
    LocalFree(sd);
    return mine;
}

// Opens the file without following a link (a reparse point is refused), checks what it is,
// and only then drops its old content.
FILE* fxOpenOwnFileForWriting(const char* path, const char* who)
{
    if (!who) who = "file";
    if (!path || !*path) {
        err("%s: no path\n", who);
        return nullptr;
    }
    wchar_t* wpath = localWiden(path);
    if (!wpath) {
        err("%s %s: cannot open (a name this system can't take)\n", who, path);
        return nullptr;
    }
    DWORD attrs = GetFileAttributesW(wpath);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        err("%s %s: %s\n", who, path,
            (attrs & FILE_ATTRIBUTE_REPARSE_POINT) ? "a link; not followed" : "a directory, not a regular file");
        std::free(wpath);
        return nullptr;
    }
    HANDLE h = CreateFileW(wpath, GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    std::free(wpath);
    if (h == INVALID_HANDLE_VALUE) {
        char why[256];
        localSystemText(code, why, sizeof why);
        err("%s %s: cannot open (%s)\n", who, path, why);
        return nullptr;
    }
    char because[96] = "";
    const char* refused = localHandleKind(h);
    BY_HANDLE_FILE_INFORMATION info;
    if (!refused) {
        if (!GetFileInformationByHandle(h, &info))
            refused = "can't be examined";
        else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            refused = "a link; not followed";
        else if (info.nNumberOfLinks > 1)
            refused = "has other hard links";
        else if (!localOwnedByUser(h, because, sizeof because))
            refused = because;
    }
    if (refused) {
        err("%s %s: %s; not written\n", who, path, refused);
        CloseHandle(h);
        return nullptr;
    }
    if (!SetEndOfFile(h)) {
        char why[256];
        localSystemText(GetLastError(), why, sizeof why);
        err("%s %s: cannot empty it (%s)\n", who, path, why);
        CloseHandle(h);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_TEXT);
    FILE* f = fd >= 0 ? _fdopen(fd, "w") : nullptr;
    if (!f) {
        err("%s %s: cannot open\n", who, path);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
    }
    return f;
}

// ---- FXSafeSave ---------------------------------------------------------------------------

static std::atomic<unsigned> localSaveCount(0);

static char* localDupStr(const char* s)
{
    size_t n = std::strlen(s);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p) std::memcpy(p, s, n + 1);
    return p;
}

// The final file that path names, links and junctions followed, as a normal path ("C:\...",
// or "\\server\share\..." for UNC), in *out; null *out when the file does not exist. False
// when it exists but can't be resolved (a dangling link, no access).
static bool localResolve(const char* path, char** out)
{
    *out = nullptr;
    wchar_t* wpath = localWiden(path);
    if (!wpath) return false;
    // A handle on the file itself (a directory opens too, and is refused by the caller).
    HANDLE h = CreateFileW(wpath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // Nothing of that name at all (not even a link): a new file, created where it was named.
        DWORD attrs = GetFileAttributesW(wpath);
        std::free(wpath);
        if ((code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) && attrs == INVALID_FILE_ATTRIBUTES) {
            *out = localDupStr(path);
            return *out != nullptr;
        }
        return false;
    }
    std::free(wpath);
    wchar_t buf[32768];
    DWORD n = GetFinalPathNameByHandleW(h, buf, 32767, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= 32767) return false;
    const wchar_t* p = buf;
    wchar_t unc[32768];
    if (std::wcsncmp(p, L"\\\\?\\UNC\\", 8) == 0) {
        unc[0] = unc[1] = L'\\';
        std::wcscpy(unc + 2, p + 8);
        p = unc;
    } else if (std::wcsncmp(p, L"\\\\?\\", 4) == 0) {
        p += 4;
    }
    *out = localNarrow(p);
    return *out != nullptr;
}

// The directory part of path with its separator, or "" when it has none.
static size_t localDirLength(const char* path)
{
    const char* a = std::strrchr(path, '\\');
    const char* b = std::strrchr(path, '/');
    const char* s = !a ? b : !b ? a : (a > b ? a : b);
    if (!s && path[0] && path[1] == ':') return 2;
    return s ? static_cast<size_t>(s - path) + 1 : 0;
}

// Why the target can't be replaced (it is a directory, a device or a link put there since it
// was resolved); null for a regular file or no file at all.
static const char* localTargetKind(const wchar_t* wtarget)
{
    DWORD attrs = GetFileAttributesW(wtarget);
    if (attrs == INVALID_FILE_ATTRIBUTES) return nullptr;
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return "a directory";
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return "a link";
    if (attrs & FILE_ATTRIBUTE_DEVICE) return "a device";
    return nullptr;
}

bool FXSafeSave::Begin(const char* path, const char* whoName)
{
    Abort();
    who = localDupStr(whoName ? whoName : "save");
    const char* w = who ? who : "save";
    if (!path || !*path) {
        err("%s: no path\n", w);
        Abort();
        return false;
    }
    if (!localResolve(path, &target) || !target) {
        err("%s %s: cannot follow its links\n", w, path);
        Abort();
        return false;
    }
    wchar_t* wtarget = localWiden(target);
    const char* kind = wtarget ? localTargetKind(wtarget) : "a name this system can't take";
    if (!kind && wtarget) {
        HANDLE h = CreateFileW(wtarget, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            kind = localHandleKind(h);
            CloseHandle(h);
        }
    }
    // The attributes the file keeps (hidden, system, archive, not indexed): ReplaceFileW keeps
    // them on Windows, Wine's does not; Commit gives them back either way.
    DWORD attrs = wtarget ? GetFileAttributesW(wtarget) : INVALID_FILE_ATTRIBUTES;
    if (attrs != INVALID_FILE_ATTRIBUTES)
        mode = static_cast<int>(attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    std::free(wtarget);
    if (kind) {
        err("%s %s: %s, not a regular file; not replaced\n", w, path, kind);
        Abort();
        return false;
    }
    // "<target>.<6 random letters>.tmp" beside the target, created exclusively, then the
    // target's extension again for writers that go by it.
    size_t n = std::strlen(target);
    const char* name = target + localDirLength(target);
    const char* ext = std::strrchr(name, '.');
    if (!ext || ext == name || std::strlen(ext) > 16) ext = "";
    temp = static_cast<char*>(std::malloc(n + 12 + std::strlen(ext)));
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD code = 0;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; temp && h == INVALID_HANDLE_VALUE && attempt < 100; attempt++) {
        std::memcpy(temp, target, n);
        temp[n] = '.';
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        unsigned long long x = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                               static_cast<unsigned long long>(now.QuadPart) ^ (localSaveCount++ * 2654435761ull);
        for (int i = 0; i < 6; i++, x /= 36) temp[n + 1 + i] = kLetters[x % 36];
        std::memcpy(temp + n + 7, ".tmp", 5);
        std::strcat(temp + n + 7, ext);
        wchar_t* wtemp = localWiden(temp);
        if (!wtemp) break;
        h = CreateFileW(wtemp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                        nullptr);
        code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        std::free(wtemp);
        if (h == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        char why[256];
        localSystemText(code, why, sizeof why);
        err("%s %s: cannot create a temporary file beside %s (%s)\n", w, path, target, why);
        std::free(temp);
        temp = nullptr;
        Abort();
        return false;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
        err("%s %s: cannot open %s\n", w, path, temp);
        Abort();
        return false;
    }
    return true;
}

void localRemoveSaveTemp(const char* path)
{
    wchar_t* w = localWiden(path);
    if (w) DeleteFileW(w);
    std::free(w);
}

bool localSyncSave(FILE* f)
{
    intptr_t osf = _get_osfhandle(_fileno(f));
    return osf != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(osf));
}

bool localPutSaveInPlace(const char* temp, const char* target, int mode, const char* w)
{
    wchar_t* wtarget = localWiden(target);
    wchar_t* wtemp = localWiden(temp);
    bool done = false;
    char why[256] = "";
    // Something other than a regular file may have been put there meanwhile: never replace it.
    const char* kind = wtarget ? localTargetKind(wtarget) : "a name this system can't take";
    if (kind) {
        err("%s %s: %s, not a regular file; not replaced\n", w, target, kind);
    } else if (wtemp) {
        // An existing file is replaced keeping its attributes and security (its permissions);
        // a new one is moved into place, never over a file that appeared meanwhile.
        if (GetFileAttributesW(wtarget) != INVALID_FILE_ATTRIBUTES)
            done = ReplaceFileW(wtarget, wtemp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
        else
            done = MoveFileExW(wtemp, wtarget, MOVEFILE_WRITE_THROUGH) != 0;
        if (!done) localSystemText(GetLastError(), why, sizeof why);
        if (!done) err("%s %s: cannot put %s in its place (%s)\n", w, target, temp, why);
        if (done && mode > 0) SetFileAttributesW(wtarget, static_cast<DWORD>(mode));
    }
    std::free(wtarget);
    std::free(wtemp);
    return done;
}
