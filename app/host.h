// The desktop host: runs the saver in the mode the command line chose, turning window-system
// events and signals into the shell's messages.
#pragma once
#include "cmdline.h"

// Runs the saver until it ends; the process's exit status.
int fxHostRun(const FXRunOptions& options, const char* commandLine);
// The program's start (fxGetTime), for the time to the first frame in the trace log.
void fxHostSetStartTime(double t);
