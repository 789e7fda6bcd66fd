// The screen-saver shell: the window procedure that the host hands its messages to, the close
// decision with its start-up guard, and the installation request. Knows no window system.
#pragma once
#include <string>

// The messages the host delivers, in the meaning the shell gives them.
enum FXShellMessage {
    FX_WM_CREATE = 1,  // the saver's window exists (not yet shown)
    FX_WM_DESTROY,     // the window is going away
    FX_WM_PAINT,       // the window needs drawing
    FX_WM_ERASEBKGND,  // the background would be erased
    FX_WM_CLOSE,       // a request to close (input in full screen, the platform, a signal)
    FX_WM_KEYDOWN,     // keyboard messages: each one closes at once
    FX_WM_KEYUP,
    FX_WM_CHAR,
    FX_WM_SYSKEYDOWN,
    FX_WM_SYSKEYUP,
    FX_WM_SYSCHAR,
};

// The shell's window procedure; every message it does not answer goes to DefScreenSaverProc.
long ScreenSaverProc(void* window, unsigned message, unsigned long wParam, long lParam);
// No settings dialog: false for every message.
bool ScreenSaverConfigureDialog(void* dialog, unsigned message, unsigned long wParam, long lParam);
// True: the host may create the window.
bool RegisterDialogClasses(void* instance);

// What the host provides: its default handling of a message (for FX_WM_CLOSE: destroy the
// window), whether it runs as a preview, and the whole command line as one text.
typedef long (*FXDefProc)(void* window, unsigned message, unsigned long wParam, long lParam);
void fxShellSetHost(FXDefProc defProc, int childPreview, const char* commandLine);
extern int fChildPreview;  // non-zero in preview mode (set through fxShellSetHost)

// What the shell calls on creation and destruction; InitScene/DestroyScene unless replaced
// (tests replace them). Null arguments restore the scene's own.
typedef void (*FXSceneInit)(void* window, bool preview);
typedef void (*FXSceneDestroy)();
void fxShellSetScene(FXSceneInit init, FXSceneDestroy destroy);

// Whether a command line (the program's word first) asks for the installation: the word
// "register_scrsaver" as one whole word after the first.
bool fxShellAsksRegister(const char* commandLine);
// argv as one command line for the shell: words with blanks, quotes or backslashes (or empty)
// in double quotes, with \" and \\ inside.
std::string fxShellCommandLine(int argc, const char* const* argv);

// The installation request of "register_scrsaver"; replaced by the host (null: nothing).
typedef void (*FXRegisterProc)(void* window);
void fxShellSetRegister(FXRegisterProc proc);

// The shell's state, for the host and tests.
bool fxShellStarted();    // set-up has finished
bool fxShellEscapeHit();  // a keyboard message arrived
double fxShellStartTime();
// Puts the state back as at program start (tests run several saver lives in one process).
void fxShellReset();

// Seconds after the end of set-up during which requests to close other than the keyboard's
// are dropped (full screen only).
#define FX_CLOSE_GUARD 4.0
