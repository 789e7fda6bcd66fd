// POSIX file-system services of the settings: bounded reads, writability, directories and
// the program's own location.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/arrays.h"
#include "base/fileio.h"
#include "base/trace.h"
#include "settings_platform.h"

// "64 KiB", "16 MiB" or a number of bytes.
static std::string localSize(unsigned long long bytes)
{
    char b[48];
    if (bytes % (1024 * 1024) == 0)
        snprintf(b, sizeof(b), "%llu MiB", bytes >> 20);
    else if (bytes % 1024 == 0)
        snprintf(b, sizeof(b), "%llu KiB", bytes >> 10);
    else
        snprintf(b, sizeof(b), "%llu bytes", bytes);
    return b;
}

static const char* localKind(mode_t m)
{
    if (S_ISDIR(m)) return "a directory";
    if (S_ISFIFO(m)) return "a FIFO (named pipe)";
    if (S_ISCHR(m)) return "a character device";
    if (S_ISBLK(m)) return "a block device";
    if (S_ISSOCK(m)) return "a socket";
    return "not a regular file";
}

bool fxReadSmallFile(const char* path, size_t maxBytes, std::string* text, std::string* why)
{
    std::string reason;
    if (!why) why = &reason;
    why->clear();
    // Missing files are the usual case while searching; only files that exist reach the
    // checked reader (which refuses FIFOs, devices and directories, and oversized files).
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) *why = std::string("can't be read (") + strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = std::string("is ") + localKind(st.st_mode) + ", not a file";
        return false;
    }
    if ((size_t)st.st_size > maxBytes) {
        *why = "is " + std::to_string((long long)st.st_size) + " bytes, too large (at most " +
               localSize(maxBytes) + ")";
        return false;
    }
    FXMemory mem;
    if (!fxReadFileLimited(path, (long long)maxBytes, "settings", &mem)) {
        *why = std::string("can't be read (") + fxLastError() + ")";
        return false;
    }
    text->assign(static_cast<const char*>(mem.data ? mem.data : ""), (size_t)mem.count);
    return true;
}

bool fxDirWritable(const char* dir)
{
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return access(dir, W_OK | X_OK) == 0;
}

// A log needs a few KiB; below this the file system counts as full.
static const unsigned long long kLogRoom = 64 * 1024;

// Room for the log in dir, and an "ashfx.log" there that is absent or the user's own.
static bool localLogPlaceSound(const std::string& dir, std::string* why)
{
    struct statvfs vs;
    if (statvfs(dir.c_str(), &vs) == 0 && (unsigned long long)vs.f_bavail * vs.f_frsize < kLogRoom) {
        *why = "its file system is full (less than " + localSize(kLogRoom) + " free)";
        return false;
    }
    std::string log = dir + "/ashfx.log";
    struct stat st;
    if (lstat(log.c_str(), &st) != 0) return true;
    if (S_ISLNK(st.st_mode)) {
        *why = log + " is a symbolic link; a log is never written through one";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = log + " is " + localKind(st.st_mode);
        return false;
    }
    if (st.st_uid != geteuid()) {
        *why = log + " belongs to another user (uid " + std::to_string((long long)st.st_uid) + ")";
        return false;
    }
    if (st.st_nlink > 1) {
        *why = log + " has other hard links";
        return false;
    }
    return true;
}

bool fxDataDirTakesLog(const char* dir, std::string* why)
{
    why->clear();
    if (!fxDirWritable(dir)) return false;
    return localLogPlaceSound(dir, why);
}

// A directory that was there before: the user's own, a directory, writable by nobody else.
static bool localOwnDir(const std::string& dir, bool followLink, std::string* why)
{
    struct stat st;
    if ((followLink ? stat(dir.c_str(), &st) : lstat(dir.c_str(), &st)) != 0) {
        *why = std::string("can't be used (") + strerror(errno) + ")";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = S_ISLNK(st.st_mode) ? std::string("is a symbolic link") : std::string("is not a directory");
        return false;
    }
    if (st.st_uid != geteuid()) {
        *why = "belongs to another user (uid " + std::to_string((long long)st.st_uid) + ")";
        return false;
    }
    if (st.st_mode & 022) {
        char m[16];
        snprintf(m, sizeof(m), "%04o", (unsigned)(st.st_mode & 07777));
        *why = std::string("may be written by other users (mode ") + m + ")";
        return false;
    }
    return true;
}

bool fxPrivateLogDir(const std::string& base, std::string* dir, std::string* why)
{
    struct stat st;
    bool baseExisted = stat(base.c_str(), &st) == 0;
    if (!fxMakeDirs(base.c_str())) {
        *why = std::string("can't be created (") + strerror(errno) + ")";
        return false;
    }
    // The user's own state directory may be a symbolic link of theirs.
    if (baseExisted && !localOwnDir(base, true, why)) return false;
    *dir = base + "/ashfx";
    if (mkdir(dir->c_str(), 0700) != 0) {
        if (errno != EEXIST) {
            *why = *dir + " can't be created (" + strerror(errno) + ")";
            return false;
        }
        std::string w;
        if (!localOwnDir(*dir, false, &w)) {
            *why = *dir + " " + w;
            return false;
        }
    }
    return localLogPlaceSound(*dir, why);
}

bool fxMakeDirs(const char* dir)
{
    std::string path(dir);
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string fxExePath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    return buf;
}

const char* fxBuildTreeDataDir()
{
    static char dir[PATH_MAX];
    std::string exe = fxExePath();
    std::string build = ASHFX_BUILD_DIR;
    if (exe.empty() || exe.compare(0, build.size() + 1, build + "/") != 0) return nullptr;
    // The package builder writes the package into the build tree; the first place holding
    // it wins, else the program's own directory.
    std::string exeDir = exe.substr(0, exe.rfind('/'));
    const std::string candidates[] = {exeDir, build + "/tools", build + "/assets", build};
    for (const std::string& c : candidates) {
        struct stat st;
        if (stat((c + "/ashfx.dat").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            snprintf(dir, sizeof(dir), "%s", c.c_str());
            return dir;
        }
    }
    snprintf(dir, sizeof(dir), "%s", exeDir.c_str());
    return dir;
}

const char* fxInstalledDataDirBesideProgram()
{
    // Installed as <prefix>/libexec/xscreensaver/ashfx: the package is in <prefix>/share/ashfx,
    // also when the prefix was chosen at installation time.
    static char dir[PATH_MAX];
    std::string exe = fxExePath();
    size_t a = exe.rfind('/');
    if (a != std::string::npos) {
        std::string exeDir = exe.substr(0, a);
        const std::string tail = "/libexec/xscreensaver";
        if (exeDir.size() > tail.size() &&
            exeDir.compare(exeDir.size() - tail.size(), tail.size(), tail) == 0) {
            std::string d = exeDir.substr(0, exeDir.size() - tail.size()) + "/share/ashfx";
            struct stat st;
            if (stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                snprintf(dir, sizeof(dir), "%s", d.c_str());
                return dir;
            }
        }
    }
    return nullptr;
}
