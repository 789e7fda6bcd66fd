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
// Notices at once when the server of dpy goes away, whatever the program is doing (a set-up
// step sends no request for a while, and only a request would show the loss): a thread waits for
// the connection's end and ends the process as above. One connection at a time; stopped before
// that connection is closed. False if the watch could not start (the loss is then noticed at the
// next request, as without it).
bool fxXWatchForLoss(Display* dpy);
void fxXStopWatchingForLoss();
