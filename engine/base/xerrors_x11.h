// How the program ends when its X server goes away; for every program with X connections.
#pragma once
#include <X11/Xlib.h>

// A lost connection (the X server ended, or the link to it broke) ends the process: the first
// thread to notice writes "<program>: the connection to the X server <name> was lost" to
// standard error and an error line to the trace log, then _exit(status); any other thread that
// notices waits for that. Installed process-wide by the first call (or the first watched
// display); later calls change the program name and status. Xlib's default handler would call
// exit() in every thread that noticed, running the exit handlers concurrently with a render
// thread still inside the dead connection.
void fxXEndOnLostConnection(const char* program, int status);
// The same for one connection opened outside the engine (libX11 1.8 and later: also when some
// library replaced the process-wide handler).
void fxXGuardConnection(Display* dpy);
