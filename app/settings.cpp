// The settings file: finding it in the XDG layout, reading the data directory from it, and
// the defaults when it names none.
#include "settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings_platform.h"

static char localReadFrom[1024];
static char localUserFile[1024];
static char localDataDir[FX_SETTINGS_VALUE_BYTES];
static const char* localDataSource = "installation";
static std::string localNotes;

// Settings files are a few lines; anything beyond this is not one and is not read further.
static const size_t kMaxSettingsBytes = 64 * 1024;

const char* fxHomeDirectory()
{
    const char* home = getenv("HOME");
    return home && home[0] == '/' ? home : nullptr;
}

const char* fxSettingsNotes()
{
    return localNotes.c_str();
}

// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or not absolute (as the XDG rules say).
static std::string localConfigHome()
{
    const char* x = getenv("XDG_CONFIG_HOME");
    if (x && x[0] == '/') return x;
    const char* home = fxHomeDirectory();
    if (home) return std::string(home) + "/.config";
    return "";
}

// Why a path value can't be the data directory; empty when it can. limit: the value's bytes
// with the terminating NUL.
static std::string localValueRefused(const std::string& value, size_t limit)
{
    char n[32];
    snprintf(n, sizeof(n), "%zu", value.size());
    if (value.empty()) return "the path= line has no value";
    if (value.find('\0') != std::string::npos) return "the value holds a NUL byte";
    if (value.size() + 1 > limit)
        return std::string("the value is ") + n + " bytes long; a value has at most " +
               std::to_string(limit - 1) + " bytes";
    if (value.size() > FX_DATA_DIR_CHARS)
        return std::string("the directory's name is ") + n +
               " bytes long; the show can use data directories of at most " +
               std::to_string(FX_DATA_DIR_CHARS) + " bytes";
    return "";
}

// The value of the first "path" line of text, with its length; false when none.
static bool localFindPath(const std::string& text, std::string* value)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t k = line.find_first_not_of(" \t");
        if (k == std::string::npos || line[k] == '#') continue;
        size_t eq = line.find('=', k);
        if (eq == std::string::npos) continue;
        size_t keyEnd = line.find_last_not_of(" \t", eq - 1);
        if (keyEnd == std::string::npos || keyEnd < k || line.compare(k, keyEnd + 1 - k, "path") != 0)
            continue;
        // Blanks around the value are not part of it.
        size_t a = line.find_first_not_of(" \t", eq + 1);
        size_t b = line.find_last_not_of(" \t");
        *value = a == std::string::npos ? std::string() : line.substr(a, b + 1 - a);
        return true;
    }
    return false;
}

const char* fxSettingsFileUser()
{
    std::string home = localConfigHome();
    snprintf(localUserFile, sizeof(localUserFile), "%s",
             home.empty() ? "" : (home + "/" FX_SETTINGS_SUBPATH).c_str());
    return localUserFile;
}

const char* fxSettingsFileRead()
{
    return localReadFrom;
}

bool fxReadSettings(char* out, size_t size)
{
    if (!out || size == 0) return false;
    out[0] = 0;
    localReadFrom[0] = 0;
    localNotes.clear();
    const char* h = getenv("HOME");
    if (h && h[0] && h[0] != '/')
        localNotes += std::string("HOME=") + h + " is not an absolute path and is ignored\n";
    std::vector<std::string> dirs;
    std::string home = localConfigHome();
    if (!home.empty()) dirs.push_back(home);
    const char* list = getenv("XDG_CONFIG_DIRS");
    std::string all = (list && list[0]) ? list : "/etc/xdg";
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t end = all.find(':', pos);
        if (end == std::string::npos) end = all.size();
        std::string d = all.substr(pos, end - pos);
        if (!d.empty() && d[0] == '/') dirs.push_back(d);  // relative entries are ignored
        pos = end + 1;
    }
    for (const std::string& d : dirs) {
        std::string file = d + "/" FX_SETTINGS_SUBPATH;
        std::string text, why;
        if (!fxReadSmallFile(file.c_str(), kMaxSettingsBytes, &text, &why)) {
            if (!why.empty()) localNotes += file + " " + why + "; not read as settings\n";
            continue;
        }
        // Editors of some systems start UTF-8 text with a byte-order mark; it is no part of
        // the first line.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            text.erase(0, 3);
            localNotes += file + " starts with a UTF-8 byte-order mark, which is skipped\n";
        }
        std::string value;
        if (!localFindPath(text, &value)) continue;
        snprintf(localReadFrom, sizeof(localReadFrom), "%s", file.c_str());
        // The value and its terminating NUL must fit in 520 bytes, and the directory in the
        // show's paths; otherwise it counts as missing. The first file with a "path" line
        // decides either way.
        size_t limit = size < FX_SETTINGS_VALUE_BYTES ? size : FX_SETTINGS_VALUE_BYTES;
        std::string refused = localValueRefused(value, limit);
        if (!refused.empty()) {
            localNotes += file + ": its path= value is refused: " + refused +
                          "; the default data directory is used instead. Write the line "
                          "path=/the/directory there, naming a directory of at most " +
                          std::to_string(FX_DATA_DIR_CHARS) + " bytes.\n";
            return false;
        }
        memcpy(out, value.c_str(), value.size() + 1);
        return true;
    }
    return false;
}

const char* fxDataDirectory()
{
    if (fxReadSettings(localDataDir, sizeof(localDataDir))) {
        localDataSource = "settings file";
        return localDataDir;
    }
    // An installed program finds its package beside it, also when it was installed below
    // the build tree; a program of the build tree uses the build's package.
    const char* installed = fxInstalledDataDirBesideProgram();
    const char* build = installed ? nullptr : fxBuildTreeDataDir();
    if (build) {
        localDataSource = "build tree";
        snprintf(localDataDir, sizeof(localDataDir), "%s", build);
    } else {
        localDataSource = "installation";
        snprintf(localDataDir, sizeof(localDataDir), "%s", installed ? installed : ASHFX_INSTALL_DATA_DIR);
    }
    return localDataDir;
}

const char* fxDataDirectorySource()
{
    return localDataSource;
}

const char* fxLogFile(const char* dataDir)
{
    static char file[1100];
    file[0] = 0;
    std::string why, refused;
    if (dataDir && dataDir[0]) {
        if (fxDataDirTakesLog(dataDir, &why)) {
            snprintf(file, sizeof(file), "%s/ashfx.log", dataDir);
            return file;
        }
        if (!why.empty()) refused += std::string("  ") + dataDir + ": " + why + "\n";
    }
    // A system-wide installation (the data directory belongs to root), or one that is not
    // safe for the log: a private directory of the user's own.
    std::vector<std::string> bases;
    const char* x = getenv("XDG_STATE_HOME");
    if (x && x[0] == '/') bases.push_back(x);
    if (const char* home = fxHomeDirectory()) bases.push_back(std::string(home) + "/.local/state");
    const char* run = getenv("XDG_RUNTIME_DIR");
    if (run && run[0] == '/') bases.push_back(run);
    for (const std::string& base : bases) {
        std::string dir;
        if (fxPrivateLogDir(base, &dir, &why)) {
            snprintf(file, sizeof(file), "%s/ashfx.log", dir.c_str());
            if (!refused.empty())
                fprintf(stderr, "ashfx: the trace log goes to %s instead of the data directory:\n%s", file,
                        refused.c_str());
            return file;
        }
        refused += "  " + base + ": " + why + "\n";
    }
    fprintf(stderr,
            "ashfx: no trace log this run: no safe place for it%s\n%s"
            "  Set XDG_STATE_HOME (or HOME) to a directory of your own to get one.\n",
            bases.empty() ? " (HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR are not set to absolute paths)" : ":",
            refused.c_str());
    return file;
}
