// The screen-saver shell: window procedure, close decision and installation request.
#include "shell.h"

#include <cstring>
#include <string>

#include "base/other.h"
#include "base/trace.h"
#include "scene.h"
#include "settings.h"

int fChildPreview = 0;
// zelmPath, the data directory read from the settings file on creation, lives with the scene
// (scene.cpp), so that the recorder and the tests link without the shell.

static bool escapeHit = false;
static bool started = false;
static double startTime = 0.0;
static unsigned startTicks = 0;  // the guard is timed in ticks: their wrap must not stop it
static bool localDropNoted = false;  // the trace log names the first request the guard drops

static FXDefProc localDefProc = nullptr;
static const char* localCommandLine = "";
static FXSceneInit localInit = InitScene;
static FXSceneDestroy localDestroy = DestroyScene;
static FXRegisterProc localRegister = nullptr;

void fxShellSetHost(FXDefProc defProc, int childPreview, const char* commandLine)
{
    localDefProc = defProc;
    fChildPreview = childPreview;
    localCommandLine = commandLine ? commandLine : "";
}

void fxShellSetScene(FXSceneInit init, FXSceneDestroy destroy)
{
    localInit = init ? init : InitScene;
    localDestroy = destroy ? destroy : DestroyScene;
}

void fxShellSetRegister(FXRegisterProc proc)
{
    localRegister = proc;
}

bool fxShellStarted()
{
    return started;
}

bool fxShellEscapeHit()
{
    return escapeHit;
}

double fxShellStartTime()
{
    return startTime;
}

void fxShellReset()
{
    escapeHit = false;
    started = false;
    startTime = 0.0;
    localDropNoted = false;
}

// The data directory from the settings file; without one, the package's own directory
// (installed or in the build tree) rather than the root of the file system.
static void localReadConfig()
{
    const char* dir = fxDataDirectory();
    strncpy(zelmPath, dir, sizeof(zelmPath) - 1);
    zelmPath[sizeof(zelmPath) - 1] = 0;
}

// Whether the command line asks for the installation: "register_scrsaver" as a whole word
// after the program's own (first) word. Words are separated by blanks; a word in double
// quotes keeps its blanks, and \" inside one is a quote (fxShellCommandLine writes them so).
bool fxShellAsksRegister(const char* commandLine)
{
    const char* p = commandLine ? commandLine : "";
    for (int index = 0;; index++) {
        while (*p == ' ' || *p == '\t') p++;
        if (!*p) return false;
        std::string word;
        bool quoted = false;
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); p++) {
            if (*p == '"') {
                quoted = !quoted;
            } else if (*p == '\\' && quoted && (p[1] == '"' || p[1] == '\\')) {
                word += *++p;
            } else {
                word += *p;
            }
        }
        if (index > 0 && word == "register_scrsaver") return true;
    }
}

std::string fxShellCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i] ? argv[i] : "";
        if (i) line += ' ';
        if (!a.empty() && a.find_first_of(" \t\"\\") == std::string::npos) {
            line += a;
            continue;
        }
        line += '"';
        for (char c : a) {
            if (c == '"' || c == '\\') line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

// What the settings reader skipped or refused, as error lines of the log (open now).
static void localLogSettingsNotes()
{
    std::string notes = fxSettingsNotes();
    size_t pos = 0;
    while (pos < notes.size()) {
        size_t end = notes.find('\n', pos);
        if (end == std::string::npos) end = notes.size();
        err("settings: %s\n", notes.substr(pos, end - pos).c_str());
        pos = end + 1;
    }
}

static long localDefault(void* window, unsigned message, unsigned long wParam, long lParam)
{
    return localDefProc ? localDefProc(window, message, wParam, lParam) : 0;
}

// Seconds since set-up, for the trace log's close lines.
static double localSinceSetUp()
{
    return (fxGetTicks() - startTicks) / 1000.0;
}

// In this order: preview, keyboard, set-up unfinished (drop), guard elapsed.
static bool localCloseAccepted()
{
    if (fChildPreview != 0) return true;
    if (escapeHit) return true;
    if (!started) return false;
    return (fxGetTicks() - startTicks) / 1000.0 > FX_CLOSE_GUARD;
}

long ScreenSaverProc(void* window, unsigned message, unsigned long wParam, long lParam)
{
    switch (message) {
        case FX_WM_CREATE:
            if (fxShellAsksRegister(localCommandLine)) {
                if (localRegister) localRegister(window);
                return -1;
            }
            localReadConfig();
            localInit(window, fChildPreview == 1);
            localLogSettingsNotes();
            startTicks = fxGetTicks();
            startTime = startTicks / 1000.0;
            started = true;
            return 0;
        case FX_WM_DESTROY:
            localDestroy();
            return 0;
        case FX_WM_PAINT:
            return 0;  // the host validates the area; the render thread draws
        case FX_WM_ERASEBKGND:
            return 1;
        case FX_WM_CLOSE:
            if (!localCloseAccepted()) {
                if (started && !localDropNoted) {
                    trc("shell: close request %.1f s after set-up: ignored\n", localSinceSetUp());
                    localDropNoted = true;
                }
                return 0;
            }
            trc("shell: close request %.1f s after set-up: closing\n", localSinceSetUp());
            return localDefault(window, message, wParam, lParam);
        case FX_WM_KEYDOWN:
        case FX_WM_KEYUP:
        case FX_WM_CHAR:
        case FX_WM_SYSKEYDOWN:
        case FX_WM_SYSKEYUP:
        case FX_WM_SYSCHAR:
            if (!escapeHit) trc("shell: key %.1f s after set-up: closing\n", localSinceSetUp());
            escapeHit = true;
            return localDefault(window, FX_WM_CLOSE, 0, 0);
        default:
            return localDefault(window, message, wParam, lParam);
    }
}

bool ScreenSaverConfigureDialog(void* dialog, unsigned message, unsigned long wParam, long lParam)
{
    return false;
}

bool RegisterDialogClasses(void* instance)
{
    return true;
}
