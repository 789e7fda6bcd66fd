// Measuring streams, opening only regular files and safe saves on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/fileio.h"
#include "base/fileio_internal.h"
#include "base/trace.h"

long long fxFileRemaining(FILE* f)
{
    if (!f) return -1;
    int fd = fileno(f);
    if (fd >= 0) {
        // A regular file's size comes from the file itself: a stream position that can't be
        // told never makes it look unseekable. Anything else (pipes, devices) can't tell.
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        long pos = std::ftell(f);
        if (pos < 0) return -1;
        return st.st_size > pos ? static_cast<long long>(st.st_size) - pos : 0;
    }
    // A stream without a descriptor (memory streams) measures itself by seeking.
    long pos = std::ftell(f);
    if (pos < 0) return -1;
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    std::fseek(f, pos, SEEK_SET);
    if (end < pos) return -1;
    return static_cast<long long>(end) - pos;
}

static const char* localKind(mode_t m)
{
    if (S_ISDIR(m)) return "a directory";
    if (S_ISFIFO(m)) return "a FIFO";
    if (S_ISCHR(m)) return "a character device";
    if (S_ISBLK(m)) return "a block device";
    if (S_ISSOCK(m)) return "a socket";
    if (S_ISLNK(m)) return "a symbolic link";
    return "not a regular file";
}

FILE* fxOpenRegular(const char* path, const char* who)
{
    if (!who) who = "file";
    if (!path || !*path) {
        err("%s: no path\n", who);
        return nullptr;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        err("%s %s: cannot open (%s)\n", who, path, strerror(errno));
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        err("%s %s: %s, not a regular file\n", who, path, localKind(st.st_mode));
        return nullptr;
    }
    // The path may have been replaced since: a FIFO put there opens without blocking and is
    // caught by the second check on the descriptor itself.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        err("%s %s: cannot open (%s)\n", who, path, strerror(errno));
        return nullptr;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err("%s %s: %s, not a regular file\n", who, path, localKind(st.st_mode));
        close(fd);
        return nullptr;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        err("%s %s: cannot open (%s)\n", who, path, strerror(errno));
        close(fd);
    }
    return f;
}

FILE* fxOpenOwnFileForWriting(const char* path, const char* who)
{
    if (!who) who = "file";
    if (!path || !*path) {
        err("%s: no path\n", who);
        return nullptr;
    }
    // No O_TRUNC here: whatever the path names is checked before anything of it changes.
    // O_NONBLOCK keeps a FIFO put in its place from blocking the open.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        int e = errno;
        struct stat st;
        if (e == ELOOP)
            err("%s %s: a symbolic link; not followed\n", who, path);
        else if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode))
            err("%s %s: %s, not a regular file\n", who, path, localKind(st.st_mode));  // a FIFO: ENXIO
        else
            err("%s %s: cannot open (%s)\n", who, path, strerror(e));
        return nullptr;
    }
    struct stat st;
    const char* refused = nullptr;
    char because[96];
    if (fstat(fd, &st) != 0) {
        refused = strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        refused = localKind(st.st_mode);
    } else if (st.st_uid != geteuid()) {
        std::snprintf(because, sizeof(because), "belongs to another user (uid %u)", (unsigned)st.st_uid);
        refused = because;
    } else if (st.st_nlink > 1) {
        refused = "has other hard links";
    }
    if (refused) {
        err("%s %s: %s; not written\n", who, path, refused);
        close(fd);
        return nullptr;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    if (ftruncate(fd, 0) != 0) {
        err("%s %s: cannot empty it (%s)\n", who, path, strerror(errno));
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "w");
    if (!f) {
        err("%s %s: cannot open (%s)\n", who, path, strerror(errno));
        close(fd);
    }
    return f;
}

// ---- FXSafeSave ---------------------------------------------------------------------------

static std::atomic<unsigned> localSaveCount(0);  // tells apart temporary names within one process

static char* localDupStr(const char* s)
{
    size_t n = std::strlen(s);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p) std::memcpy(p, s, n + 1);
    return p;
}

// The directory part of path with a trailing "/", or "" when it has none.
static char* localDirOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    size_t n = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (!p) return nullptr;
    std::memcpy(p, path, n);
    p[n] = 0;
    return p;
}

// Follows symbolic links from path to the file they finally name, which need not exist yet
// (a dangling link names the file a save creates). Null on a loop or an unreadable link.
static char* localResolve(const char* path)
{
    char* cur = localDupStr(path);
    for (int hops = 0; cur && hops < 40; hops++) {
        struct stat st;
        if (lstat(cur, &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
        size_t cap = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;
        char* link = static_cast<char*>(std::malloc(cap));
        ssize_t n = link ? readlink(cur, link, cap) : -1;
        if (n < 0 || static_cast<size_t>(n) >= cap) {
            std::free(link);
            std::free(cur);
            return nullptr;
        }
        link[n] = 0;
        char* next = nullptr;
        if (link[0] == '/') {
            next = link;
            link = nullptr;
        } else {
            char* dir = localDirOf(cur);
            size_t dn = dir ? std::strlen(dir) : 0;
            next = dir ? static_cast<char*>(std::malloc(dn + static_cast<size_t>(n) + 1)) : nullptr;
            if (next) {
                std::memcpy(next, dir, dn);
                std::memcpy(next + dn, link, static_cast<size_t>(n) + 1);
            }
            std::free(dir);
        }
        std::free(link);
        std::free(cur);
        cur = next;
    }
    std::free(cur);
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
    target = localResolve(path);
    if (!target) {
        err("%s %s: cannot follow its symbolic links\n", w, path);
        Abort();
        return false;
    }
    struct stat st;
    if (lstat(target, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            err("%s %s: %s, not a regular file; not replaced\n", w, path, localKind(st.st_mode));
            Abort();
            return false;
        }
        mode = static_cast<int>(st.st_mode & 07777);
    } else if (errno != ENOENT) {
        err("%s %s: %s\n", w, path, strerror(errno));
        Abort();
        return false;
    }
    // "<target>.<6 random letters>.tmp" beside the target, created exclusively, then the
    // target's extension again for writers that go by it; a new file gets 0666 less the umask
    // like any other.
    size_t n = std::strlen(target);
    const char* slash = std::strrchr(target, '/');
    const char* ext = std::strrchr(slash ? slash : target, '.');
    if (!ext || ext == (slash ? slash + 1 : target) || std::strlen(ext) > 16) ext = "";
    temp = static_cast<char*>(std::malloc(n + 12 + std::strlen(ext)));
    int fd = -1;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; temp && fd < 0 && attempt < 100; attempt++) {
        std::memcpy(temp, target, n);
        temp[n] = '.';
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        unsigned long long x = (static_cast<unsigned long long>(getpid()) << 32) ^
                               static_cast<unsigned long long>(ts.tv_nsec) ^
                               (localSaveCount++ * 2654435761ull);
        for (int i = 0; i < 6; i++, x /= 36) temp[n + 1 + i] = kLetters[x % 36];
        std::memcpy(temp + n + 7, ".tmp", 5);
        std::strcat(temp + n + 7, ext);
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        err("%s %s: cannot create a temporary file beside %s (%s)\n", w, path, target, strerror(errno));
        std::free(temp);
        temp = nullptr;
        Abort();
        return false;
    }
    if (mode >= 0) {
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not the owner: the file becomes ours, with the same permission bits.
        }
        fchmod(fd, static_cast<mode_t>(mode));
    }
    file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        err("%s %s: cannot open %s\n", w, path, temp);
        Abort();
        return false;
    }
    return true;
}

void localRemoveSaveTemp(const char* path)
{
    unlink(path);
}

bool localSyncSave(FILE* f)
{
    return fsync(fileno(f)) == 0;
}

bool localPutSaveInPlace(const char* temp, const char* target, int, const char* w)
{
    // Something other than a regular file may have been put there meanwhile: never replace it.
    struct stat st;
    if (lstat(target, &st) == 0 && !S_ISREG(st.st_mode)) {
        err("%s %s: %s, not a regular file; not replaced\n", w, target, localKind(st.st_mode));
        return false;
    }
    if (rename(temp, target) != 0) {
        err("%s %s: cannot rename %s over it (%s)\n", w, target, temp, strerror(errno));
        return false;
    }
    // The rename itself reaches the disk with the directory.
    char* dir = localDirOf(target);
    int dfd = dir ? open(*dir ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    std::free(dir);
    return true;
}
