// The desktop host: runs the saver in the mode the command line chose, turning window-system
// events and signals into the shell's messages.
#pragma once
#include "cmdline.h"

// Exit statuses beside 0 (ended as asked) and 2 (a bad command line).
#define FX_EXIT_CANT_SHOW 1  // no display, window, graphics context or render thread
#define FX_EXIT_X_LOST 3     // the X server went away under the saver

// Runs the saver until it ends; the process's exit status.
int fxHostRun(const FXRunOptions& options, const char* commandLine);
// The program's start (fxGetTime), for the time to the first frame in the trace log.
void fxHostSetStartTime(double t);
