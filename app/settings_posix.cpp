// POSIX file-system services of the settings: bounded reads, writability, directories and
// the program's own location.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/arrays.h"
#include "base/fileio.h"
#include "settings_platform.h"

bool fxReadSmallFile(const char* path, size_t maxBytes, std::string* text)
{
    // Missing files are the usual case while searching; only files that exist reach the
    // checked reader (which refuses FIFOs, devices and directories, and oversized files).
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || (size_t)st.st_size > maxBytes) return false;
    FXMemory mem;
    if (!fxReadFileLimited(path, (long long)maxBytes, "settings", &mem)) return false;
    text->assign(static_cast<const char*>(mem.data ? mem.data : ""), (size_t)mem.count);
    return true;
}

bool fxDirWritable(const char* dir)
{
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return access(dir, W_OK | X_OK) == 0;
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
