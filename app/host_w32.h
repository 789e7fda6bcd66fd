// The Windows screen-saver host: the window of each mode, the message loop and the close rules
// of full screen, handing the shell its messages.
#pragma once
#include "hostmode.h"

// Runs the saver in the mode the command line chose until it ends; the process's exit status
// (0, also for the settings and password modes; 1 when a preview has no parent window, or the
// show can't be started: no window, graphics context or render thread).
// commandLine: the arguments as one line for the shell (fxShellCommandLine).
int fxHostRunW32(void* instance, const FXHostMode& mode, const char* commandLine);

// The program's start (fxGetTime), for the time to the first frame in the trace log.
void fxHostSetStartTime(double t);

// Frames per second the show is held to (0: no cap).
#define FX_W32_MAX_FPS 30.0

// The class of the saver's windows (the name the platform's own host uses).
#define FX_W32_WINDOW_CLASS L"WindowsScreenSaverClass"
