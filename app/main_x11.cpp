// The ashfx program: reads the command line and runs the chosen mode.
#include <unistd.h>

#include <cstdio>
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
    std::string pkg = std::string(dir) + "/ashfx.dat";
    FILE* f = fopen(pkg.c_str(), "rb");
    printf("  package:        %s %s\n", pkg.c_str(), f ? "(present)" : "(missing: the show will be empty)");
    if (f) fclose(f);
    const char* user = fxSettingsFileUser();
    printf(
        "\nTo change the data directory, write the line\n    path=/the/directory\ninto %s\n"
        "(the value is at most 519 bytes; a longer one is ignored).\n",
        user[0] ? user : "$XDG_CONFIG_HOME/" FX_SETTINGS_SUBPATH);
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
    std::string line;
    for (int i = 0; i < argc; i++) line += (i ? " " : "") + std::string(argv[i]);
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
