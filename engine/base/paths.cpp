// Base directories and path helpers (platform-neutral part).
#include "base/paths.h"
#include "base/paths_internal.h"

#include <cstring>
#include <initializer_list>

static char localStartPath[FX_PATH_BUF];
static char localSysFontsPath[FX_PATH_BUF];
static char localTmpPath[FX_PATH_BUF];

static bool localIsSep(char c)
{
    return c == '\\' || c == '/';
}

static bool localHasDrive(const char* p)
{
    return p && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) && p[1] == ':';
}

// The separator a path uses: "\" when it holds one, "/" when it holds only "/". With no
// separator at all the second path decides, and then "/", since "\" is an ordinary
// file-name character here.
static char localPickSep(const char* a, const char* b)
{
    for (const char* p : {a, b}) {
        if (!p) continue;
        if (std::strchr(p, '\\')) return '\\';
        if (std::strchr(p, '/')) return '/';
    }
    return '/';
}

// Copies at most max characters (the buffer holds max + 1).
static void localCopy(char* dst, const char* src, size_t max)
{
    size_t n = src ? strnlen(src, max) : 0;
    std::memmove(dst, src ? src : "", n);
    dst[n] = 0;
}

void localAddPathEnding(char* path)
{
    if (!path) return;
    size_t n = std::strlen(path);
    if (n > 0 && localIsSep(path[n - 1])) return;
    path[n] = localPickSep(path, nullptr);
    path[n + 1] = 0;
}

void localRemovePathEnding(char* path)
{
    if (!path) return;
    size_t n = std::strlen(path);
    if (n > 0 && localIsSep(path[n - 1])) path[n - 1] = 0;
}

void localRemovePathLeading(char* path)
{
    if (path && localIsSep(path[0])) std::memmove(path, path + 1, std::strlen(path));
}

static char* localTypeBuf(int type)
{
    if (type == 1) return localStartPath;
    if (type == 2) return localSysFontsPath;
    return nullptr;
}

void fxSetTypePath(int type, const char* path)
{
    char* buf = localTypeBuf(type);
    if (!buf) return;
    char tmp[FX_PATH_BUF];
    localCopy(tmp, path, FX_PATH_CHARS);
    localAddPathEnding(tmp);
    std::memcpy(buf, tmp, sizeof(tmp));
}

const char* fxGetTypePath(int type)
{
    return localTypeBuf(type);
}

bool fxSetPath(int type)
{
    const char* p = fxGetTypePath(type);
    return p && fxSetActPath(p);
}

bool fxSetSubPath(int type, const char* sub)
{
    const char* base = fxGetTypePath(type);
    if (!base) return false;
    const char* p = fxCombinePaths(base, sub);
    return p && fxSetActPath(p);
}

// One separator between the two; a leading separator of name is dropped first, so the name
// counts as relative to dir. A name with a drive is taken as it stands. "." and ".." are
// kept as written (the file system resolves them). Null when the result exceeds 259 chars.
char* fxCombinePaths(const char* dir, const char* name)
{
    if (!dir) dir = "";
    if (!name) name = "";
    if (localIsSep(name[0])) name++;
    char out[FX_PATH_BUF];
    size_t dn = std::strlen(dir), nn = std::strlen(name);
    if (localHasDrive(name)) dn = 0;
    bool sep = dn > 0 && nn > 0 && !localIsSep(dir[dn - 1]);
    size_t total = dn + (sep ? 1 : 0) + nn;
    if (total > FX_PATH_CHARS) return nullptr;
    std::memcpy(out, dir, dn);
    if (sep) out[dn] = localPickSep(dir, name);
    std::memcpy(out + dn + (sep ? 1 : 0), name, nn);
    out[total] = 0;
    std::memcpy(localTmpPath, out, total + 1);
    return localTmpPath;
}

struct localPathParts {  // a path cut into root and components
    char drive;          // 0 when none (lower-cased letter otherwise)
    bool absolute;       // the rest starts with a separator
    int count;
    int start[FX_PATH_BUF];
    int len[FX_PATH_BUF];
};

static void localSplitParts(const char* p, localPathParts* parts)
{
    parts->drive = 0;
    parts->count = 0;
    int i = 0;
    if (localHasDrive(p)) {
        char d = p[0];
        parts->drive = (d >= 'A' && d <= 'Z') ? static_cast<char>(d - 'A' + 'a') : d;
        i = 2;
    }
    parts->absolute = localIsSep(p[i]);
    while (p[i]) {
        while (localIsSep(p[i])) i++;
        if (!p[i]) break;
        int s = i;
        while (p[i] && !localIsSep(p[i])) i++;
        if (i - s == 1 && p[s] == '.') continue;  // "." names the directory it is in
        parts->start[parts->count] = s;
        parts->len[parts->count] = i - s;
        parts->count++;
    }
}

// Components are compared exactly (file names are case-sensitive here); "." components are
// skipped. Climbing out of a ".." of from would need the real directory names: no relative
// path then. The result has no leading separator and no "./" in front; it is "." when both
// name the same directory.
const char* fxBuildRelativePath(const char* from, bool fromIsFile, const char* to, bool toIsFile)
{
    if (!to) return to;
    if (!from) return to;
    if (std::strlen(from) > FX_PATH_CHARS || std::strlen(to) > FX_PATH_CHARS) return to;
    static localPathParts f, t;  // large; the function is not re-entrant anyway
    localSplitParts(from, &f);
    localSplitParts(to, &t);
    if (f.drive != t.drive || f.absolute != t.absolute) return to;
    int fromDirs = f.count;
    if (fromIsFile && fromDirs > 0 && !localIsSep(from[std::strlen(from) - 1])) fromDirs--;
    int toDirs = t.count;
    if (toIsFile && toDirs > 0) toDirs--;
    int c = 0;
    while (c < fromDirs && c < toDirs && f.len[c] == t.len[c] &&
           std::memcmp(from + f.start[c], to + t.start[c], f.len[c]) == 0)
        c++;
    for (int k = c; k < fromDirs; k++)
        if (f.len[k] == 2 && from[f.start[k]] == '.' && from[f.start[k] + 1] == '.') return to;
    char sep = localPickSep(to, from);
    char out[FX_PATH_BUF];
    size_t n = 0;
    for (int k = c; k < fromDirs; k++) {
        if (n + 3 > FX_PATH_CHARS) return to;
        out[n++] = '.';
        out[n++] = '.';
        out[n++] = sep;
    }
    const char* rest = c < t.count ? to + t.start[c] : "";
    size_t rn = std::strlen(rest);
    if (rn == 0 && n > 0) n--;  // "../.." rather than "../../"
    if (n + rn > FX_PATH_CHARS) return to;
    std::memcpy(out + n, rest, rn);
    n += rn;
    if (n == 0) out[n++] = '.';
    out[n] = 0;
    std::memcpy(localTmpPath, out, n + 1);
    return localTmpPath;
}

const char* fxGetFilename(const char* path)
{
    if (!path) return path;
    const char* name = path;
    if (localHasDrive(path)) name = path + 2;
    for (const char* p = path; *p; p++)
        if (localIsSep(*p)) name = p + 1;
    return name;
}

// Offset of the extension (its dot) in path, or the path's length when it has none.
static size_t localExtPos(const char* path)
{
    const char* name = fxGetFilename(path);
    const char* dot = std::strrchr(name, '.');
    return dot ? static_cast<size_t>(dot - path) : std::strlen(path);
}

// Builds a + b + c into the shared buffer, cut to fit it.
static const char* localJoin3(const char* a, size_t an, const char* b, const char* c)
{
    char out[FX_PATH_BUF];
    size_t n = 0, max = FX_PATH_BUF - 1;
    auto put = [&](const char* s, size_t sn) {
        if (sn > max - n) sn = max - n;
        std::memcpy(out + n, s, sn);
        n += sn;
    };
    put(a, an);
    put(b, std::strlen(b));
    put(c, std::strlen(c));
    out[n] = 0;
    std::memcpy(localTmpPath, out, n + 1);
    return localTmpPath;
}

// A missing dot in front of the new extension is supplied; an empty one removes it.
const char* fxChangeExt(const char* path, const char* ext)
{
    if (!path) path = "";
    if (!ext) ext = "";
    size_t e = localExtPos(path);
    return localJoin3(path, e, (ext[0] && ext[0] != '.') ? "." : "", ext);
}

const char* fxAppenfFname(const char* path, const char* suffix)
{
    if (!path) path = "";
    if (!suffix) suffix = "";
    size_t e = localExtPos(path);
    return localJoin3(path, e, suffix, path + e);
}
