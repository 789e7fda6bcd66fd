// The ashfx program: reads the command line and runs the chosen mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <new>
#include <string>

#include "base/other.h"
#include "base/trace.h"
#include "cmdline.h"
#include "host.h"
#include "register.h"
#include "settings.h"
#include "settings_platform.h"
#include "shell.h"

static bool localRegistered = false;

// The shell's installation request: registration with xscreensaver for the current user.
static void localRegister(void* window)
{
    std::string exe = fxExePath();
    localRegistered = fxRegisterSaver(exe.empty() ? std::string("ashfx") : exe);
}

static int localSettings()
{
    const char* dir = fxDataDirectory();
    const char* read = fxSettingsFileRead();
    printf("ashfx settings\n");
    if (read[0])
        printf("  settings file:  %s\n", read);
    else
        printf("  settings file:  none (looked in $XDG_CONFIG_HOME, ~/.config and $XDG_CONFIG_DIRS)\n");
    printf("  data directory: %s (from the %s)\n", dir, fxDataDirectorySource());
    // The show's own rule: the package is read in the data directory or not at all.
    std::string pkg = std::string(dir) + "/ashfx.dat";
    struct stat st;
    const char* state = "(present)";
    if (strlen(dir) > FX_DATA_DIR_CHARS)
        state = "(not used: the directory's name is too long for the show)";
    else if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        state = "(missing: the data directory does not exist; the show will be empty)";
    else if (stat(pkg.c_str(), &st) != 0)
        state = "(missing: the show will be empty)";
    else if (!S_ISREG(st.st_mode) || access(pkg.c_str(), R_OK) != 0)
        state = "(not readable: the show will be empty)";
    printf("  package:        %s %s\n", pkg.c_str(), state);
    std::string notes = fxSettingsNotes();
    for (size_t pos = 0; pos < notes.size();) {
        size_t end = notes.find('\n', pos);
        if (end == std::string::npos) end = notes.size();
        printf("  note:           %s\n", notes.substr(pos, end - pos).c_str());
        pos = end + 1;
    }
    const char* user = fxSettingsFileUser();
    printf(
        "\nTo change the data directory, write the line\n    path=/the/directory\ninto %s\n"
        "(a directory of at most %d bytes; a longer one is refused).\n",
        user[0] ? user : "$XDG_CONFIG_HOME/" FX_SETTINGS_SUBPATH, FX_DATA_DIR_CHARS);
    return 0;
}

static int localMain(int argc, char** argv);

// Out of memory (a low ulimit -v) anywhere on the window thread: the show is half built, and
// tearing it down is no safer than going at once, with a message instead of an abort.
int main(int argc, char** argv)
{
    try {
        return localMain(argc, argv);
    } catch (const std::bad_alloc&) {
        static const char text[] = "ashfx: out of memory (is the address space limited, ulimit -v?)\n";
        err("out of memory; ending\n");
        (void)!write(2, text, sizeof text - 1);
        _exit(FX_EXIT_CANT_SHOW);
    }
}

static int localMain(int argc, char** argv)
{
    fxHostSetStartTime(fxGetTime());
    FXRunOptions o;
    std::string error;
    if (!fxParseCommandLine(argc, argv, getenv("XSCREENSAVER_WINDOW"), &o, &error)) {
        fprintf(stderr, "ashfx: %s\n", error.c_str());
        return 2;
    }
    std::string line = fxShellCommandLine(argc, argv);
    switch (o.mode) {
        case FX_RUN_HELP:
            fputs(fxUsage(), stdout);
            return 0;
        case FX_RUN_SETTINGS:
            return localSettings();
        case FX_RUN_PASSWORD:
            printf(
                "ashfx: the saver has no password of its own; xscreensaver locks with your login "
                "password.\n");
            return 0;
        case FX_RUN_REGISTER:
            // The shell refuses the window and asks for the installation; no scene is built.
            fxShellSetHost(nullptr, 0, line.c_str());
            fxShellSetRegister(localRegister);
            ScreenSaverProc(nullptr, FX_WM_CREATE, 0, 0);
            ScreenSaverProc(nullptr, FX_WM_DESTROY, 0, 0);
            return localRegistered ? 0 : 1;
        default:
            return fxHostRun(o, line.c_str());
    }
}
