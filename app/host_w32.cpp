// The Windows screen-saver host. The platform leaves it to the saver's program (mingw-w64's
// screen-saver library is an empty stub): the window of each mode, the message loop, and the
// close-on-input rules of full screen in DefScreenSaverProc. The window procedure hands the
// shell (ScreenSaverProc) the messages it answers and keeps the real ones for the rest.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/other.h"
#include "base/trace.h"
#include "host_w32.h"
#include "image/scrshot.h"
#include "register_w32.h"
#include "render/gl.h"
#include "render/gl_binding.h"
#include "scene.h"
#include "settings.h"
#include "shell.h"

// The dialog the platform's host shows in settings mode; the saver has none.
#define FX_DLG_SCRNSAVECONFIGURE 2003
#define FX_TIMER_WATCH 1  // preview: the parent's life and size; both: the first frame

static HINSTANCE localInstance = nullptr;
static HWND hMainWindow = nullptr;
static FXHostModeKind localKind = FX_HOST_SETTINGS;
static HWND localParent = nullptr;  // preview: the window we live in
static POINT localStart = {0, 0};   // full screen: the cursor when the window was created
static bool localCreating = false;  // inside CreateWindowEx (before it returned)
static double localProgramStart = 0.0;  // readings of fxGetTime(), compared through localSince
static bool localFirstFrameSeen = false;
static double localFirstFrameTime = 0.0;

// Seconds from a reading of fxGetTime() to now, as the unsigned difference of the tick counts
// (right also across the multimedia clock's wrap after 49.7 days).
static double localSince(double then)
{
    return (fxGetTicks() - (unsigned)std::llround(then * 1000.0)) / 1000.0;
}

void fxHostSetStartTime(double t)
{
    localProgramStart = t;
}

// ---- the scene's host side -----------------------------------------------------------------
static bool localAttach(FXGL* gr, void* window, void* context)
{
    bool ok = gr->CreateChild(window);
    gr->frameInterval = FX_W32_MAX_FPS > 0.0 ? 1.0 / FX_W32_MAX_FPS : 0.0;
    return ok;
}

static bool localDesktop(FXCanvas* picture, void* context)
{
    FXScrShot shot;
    bool ok = shot.Update();
    if (ok) picture->Copy(&shot);
    trc("host: desktop picture %s, %dx%d\n", ok ? "taken" : "missing", shot.GetWidth(), shot.GetHeight());
    return ok;
}

// Notes the first frame on screen and, at the end, how many followed (for the trace log).
static void localWatchFrames(bool ending)
{
    FXGL* gr = fxSceneDevice();
    unsigned n = gr ? gr->framesPresented.load() : 0;
    if (!localFirstFrameSeen && n > 0) {
        localFirstFrameSeen = true;
        localFirstFrameTime = fxGetTime();
        trc("host: first frame %.3f s after start\n", localSince(localProgramStart));
    }
    if (ending && localFirstFrameSeen) {
        double t = localSince(localFirstFrameTime);
        trc("host: %u frames in %.1f s after the first (%.1f per second)\n", n, t, t > 0 ? (n - 1) / t : 0.0);
    }
}

// The device follows the window's client size between two frames.
static void localResized(int w, int h)
{
    FXGL* gr = fxSceneDevice();
    if (!gr || !gr->binding || w < 1 || h < 1) return;
    gr->Lock(true);
    gr->width = w;
    gr->height = h;
    gr->Lock(false);
}

// ---- the close rules -----------------------------------------------------------------------
static bool localCursorAway()
{
    POINT p;
    if (!GetCursorPos(&p)) return false;
    return p.x != localStart.x || p.y != localStart.y;
}

static void localPostClose(HWND window)
{
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// The host's default handling. Full screen turns input into requests to close (the shell's
// WM_CLOSE decides on them), keeps the cursor hidden and refuses a second saver and task
// switching; closing destroys the window. There is no password to ask for: the platform locks
// the session itself when the user asked for that.
LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (localKind == FX_HOST_FULLSCREEN) {
        switch (message) {
            case WM_MOUSEMOVE:
                if (localCursorAway()) localPostClose(window);
                break;
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_XBUTTONDOWN:
            case WM_NCLBUTTONDOWN:
            case WM_NCRBUTTONDOWN:
            case WM_NCMBUTTONDOWN:
            case WM_NCXBUTTONDOWN:
                localPostClose(window);
                break;
            case WM_ACTIVATEAPP:
                if (!wParam && localCursorAway()) localPostClose(window);
                break;
            case WM_ACTIVATE:
                if (LOWORD(wParam) == WA_INACTIVE && localCursorAway()) localPostClose(window);
                break;
            case WM_NCACTIVATE:
                if (!wParam && localCursorAway()) localPostClose(window);
                break;
            case WM_SETCURSOR:
                SetCursor(nullptr);
                return TRUE;
            case WM_SYSCOMMAND:
                switch (wParam & 0xFFF0) {
                    case SC_SCREENSAVE:
                    case SC_NEXTWINDOW:
                    case SC_PREVWINDOW:
                    case SC_TASKLIST:
                    case SC_KEYMENU:
                        return 0;
                }
                break;
        }
    }
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// What the shell calls for a message it passes on: only an accepted close comes this way.
static long localShellDefault(void* window, unsigned message, unsigned long wParam, long lParam)
{
    if (message != FX_WM_CLOSE) return 0;
    return (long)DefScreenSaverProc((HWND)window, WM_CLOSE, 0, 0);
}

// ---- the window procedure ------------------------------------------------------------------
static LRESULT CALLBACK localWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_CREATE:
            hMainWindow = window;
            GetCursorPos(&localStart);
            return ScreenSaverProc(window, FX_WM_CREATE, 0, 0) == -1 ? -1 : 0;
        case WM_DESTROY:
            localWatchFrames(true);
            KillTimer(window, FX_TIMER_WATCH);
            ScreenSaverProc(window, FX_WM_DESTROY, 0, 0);
            return 0;
        case WM_NCDESTROY:
            // Destroying the window ends the message loop, and with it the program.
            hMainWindow = nullptr;
            PostQuitMessage(0);
            break;
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return ScreenSaverProc(window, FX_WM_PAINT, 0, 0);
        case WM_ERASEBKGND:
            return ScreenSaverProc(window, FX_WM_ERASEBKGND, 0, 0);
        case WM_CLOSE:
            return ScreenSaverProc(window, FX_WM_CLOSE, 0, 0);
        case WM_KEYDOWN:
            return ScreenSaverProc(window, FX_WM_KEYDOWN, (unsigned long)wParam, (long)lParam);
        case WM_KEYUP:
            return ScreenSaverProc(window, FX_WM_KEYUP, (unsigned long)wParam, (long)lParam);
        case WM_CHAR:
            return ScreenSaverProc(window, FX_WM_CHAR, (unsigned long)wParam, (long)lParam);
        case WM_SYSKEYDOWN:
            return ScreenSaverProc(window, FX_WM_SYSKEYDOWN, (unsigned long)wParam, (long)lParam);
        case WM_SYSKEYUP:
            return ScreenSaverProc(window, FX_WM_SYSKEYUP, (unsigned long)wParam, (long)lParam);
        case WM_SYSCHAR:
            return ScreenSaverProc(window, FX_WM_SYSCHAR, (unsigned long)wParam, (long)lParam);
        case WM_SIZE:
            if (!localCreating) localResized(LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_DISPLAYCHANGE:
            if (localKind == FX_HOST_FULLSCREEN)
                SetWindowPos(window, HWND_TOPMOST, GetSystemMetrics(SM_XVIRTUALSCREEN),
                             GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
                             GetSystemMetrics(SM_CYVIRTUALSCREEN), SWP_NOACTIVATE);
            break;
        case WM_TIMER:
            if (wParam != FX_TIMER_WATCH) break;
            localWatchFrames(false);
            if (localKind == FX_HOST_PREVIEW) {
                // A parent in another process may go without taking us along.
                if (!IsWindow(localParent)) {
                    trc("host: the preview's parent is gone\n");
                    DestroyWindow(window);
                    return 0;
                }
                RECT pr, r;
                if (GetClientRect(localParent, &pr) && GetClientRect(window, &r) &&
                    (pr.right != r.right || pr.bottom != r.bottom))
                    MoveWindow(window, 0, 0, pr.right, pr.bottom, FALSE);
            } else if (localFirstFrameSeen) {
                KillTimer(window, FX_TIMER_WATCH);
            }
            return 0;
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}

// ---- the modes -----------------------------------------------------------------------------
static INT_PTR CALLBACK localDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ScreenSaverConfigureDialog(dialog, message, (unsigned long)wParam, (long)lParam) ? TRUE : FALSE;
}

// Settings: the host's dialog, which the saver does not have; nothing shows and the run ends.
static int localSettings(const FXHostMode& mode)
{
    HWND parent = (HWND)(uintptr_t)mode.window;
    if (parent && !IsWindow(parent)) parent = nullptr;  // a parent that is no window is ignored
    if (!RegisterDialogClasses(localInstance)) return 0;
    DialogBoxParamW(localInstance, MAKEINTRESOURCEW(FX_DLG_SCRNSAVECONFIGURE), parent, localDialogProc, 0);
    return 0;
}

static bool localRegisterClass()
{
    WNDCLASSEXW wc;
    memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.style = CS_OWNDC | CS_DBLCLKS;
    wc.lpfnWndProc = localWndProc;
    wc.hInstance = localInstance;
    wc.hIcon = LoadIconW(localInstance, MAKEINTRESOURCEW(100));
    wc.hCursor = nullptr;          // full screen hides it; the preview never has the pointer's focus
    wc.hbrBackground = nullptr;    // the desktop stays visible until the first frame
    wc.lpszClassName = FX_W32_WINDOW_CLASS;
    return RegisterClassExW(&wc) != 0;
}

static int localRun(const FXHostMode& mode, const char* commandLine)
{
    localKind = mode.kind;
    if (mode.kind == FX_HOST_PREVIEW) {
        localParent = (HWND)(uintptr_t)mode.window;
        if (!localParent || !IsWindow(localParent)) return 1;  // a preview needs its window
    }
    if (!RegisterDialogClasses(localInstance) || !localRegisterClass()) return 1;

    fxShellSetHost(localShellDefault, mode.kind == FX_HOST_PREVIEW ? 1 : 0, commandLine);
    fxShellSetRegister(fxInstallScrSaver);
    FXSceneHost host;
    memset(&host, 0, sizeof(host));
    host.attach = localAttach;
    host.desktop = localDesktop;
    host.startLoop = true;
    static char logFile[1100];
    if (mode.kind == FX_HOST_FULLSCREEN && !mode.install)
        snprintf(logFile, sizeof(logFile), "%s", fxLogFile(fxDataDirectory()));
    host.logFile = mode.kind == FX_HOST_FULLSCREEN ? logFile : nullptr;
    fxSetSceneHost(&host);

    wchar_t title[128];
    if (LoadStringW(localInstance, 1, title, 128) <= 0) wcscpy(title, L"Pyrelume");
    HWND window = nullptr;
    localCreating = true;
    if (mode.kind == FX_HOST_FULLSCREEN) {
        // One top-most pop-up over the whole virtual screen; shown once set-up (in WM_CREATE,
        // the desktop's capture among it) is done.
        window = CreateWindowExW(WS_EX_TOPMOST, FX_W32_WINDOW_CLASS, title, WS_POPUP | WS_VISIBLE,
                                 GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                                 nullptr, nullptr, localInstance, nullptr);
    } else {
        RECT r;
        GetClientRect(localParent, &r);
        window = CreateWindowExW(0, FX_W32_WINDOW_CLASS, L"Preview",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, r.right,
                                 r.bottom, localParent, nullptr, localInstance, nullptr);
    }
    localCreating = false;
    if (!window) {
        // The installation fails the creation on purpose; the shell tore down what it had.
        if (!mode.install) trc("host: the saver's window could not be created (%lu)\n", GetLastError());
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        return mode.install ? 0 : 1;
    }
    // No graphics context, or no render thread: a saver that draws nothing must not run on
    // (a message box would wait for someone in front of a screen saver).
    if (const char* why = fxSceneFailure()) {
        trc("host: can't show the saver: %s\n", why);
        DestroyWindow(window);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        trc("host: ended (%s)\n", why);
        return 1;
    }
    if (mode.kind == FX_HOST_FULLSCREEN) {
        ShowCursor(FALSE);
        SetForegroundWindow(window);
        SetFocus(window);
    }
    SetTimer(window, FX_TIMER_WATCH, mode.kind == FX_HOST_PREVIEW ? 250 : 50, nullptr);
    trc("host: %s, window %p shown\n", mode.kind == FX_HOST_FULLSCREEN ? "full screen" : "preview",
        (void*)window);

    MSG msg;
    int status = 0;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            status = (int)msg.wParam;
            break;
        }
        if (got == -1) {
            status = 1;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    trc("host: ended\n");
    return status;
}

int fxHostRunW32(void* instance, const FXHostMode& mode, const char* commandLine)
{
    localInstance = (HINSTANCE)instance;
    switch (mode.kind) {
        case FX_HOST_SETTINGS:
            return localSettings(mode);
        case FX_HOST_PASSWORD:
            // The platform's own password change; a saver has nothing to add to it.
            return 0;
        default:
            return localRun(mode, commandLine);
    }
}
