// Running the ashfx program in tests: start it with arguments and environment, wait for it
// with a limit, read its trace log; X helpers for pictures on the root window and finding the
// saver's windows.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Xlib last: its macros clash with names elsewhere.
#include <X11/Xlib.h>

namespace fxtest {

// The user the daemon tests run xscreensaver as.
constexpr const char* kDaemonUser = "ashfxsaver";

// A line of ~/.xscreensaver for the tests that run the daemon: its modes at the daemon's own
// priority. It runs them at nice 10 unless told otherwise, and a mode at nice 10 on two cores
// that the suite's other tests keep busy at nice 0 got about a hundredth of a core (its set-up,
// 0.6 s alone, took over 120 s).
constexpr const char* kModePriority = "nice:\t\t0\n";

class Saver {
public:
    ~Saver();
    // Starts the program; env entries "NAME=value" are added ("NAME=" alone removes NAME).
    // blockTerm: the program starts with SIGTERM blocked, so a SIGTERM sent at once is
    // delivered as soon as it unblocks it (a signal during set-up, reliably).
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               bool blockTerm = false);
    std::string program = ASHFX_APP_BIN;  // what Start runs
    // Any other program, by its path, with its output collected the same way.
    bool StartProgram(const std::vector<std::string>& argv);
    // The exit status once it has ended within seconds; -1 while it runs, -2 when it died
    // of a signal.
    int Wait(double seconds);
    bool Running();
    void Signal(int sig);
    // Whether the program has a handler for the signal in place (its SigCgt mask).
    bool Catches(int sig);
    void Kill();
    std::string Output();  // standard output and error so far
    pid_t pid = -1;
    std::string outFile;
    int status = 0;
    bool ended = false;
};

// A home for the saver in the calling test's scratch directory (*dir): a settings file that
// puts the saver's data directory, and with it its trace log, at *data, where the package is
// copied (the build's own: the saver shows the whole show). False when a step fails.
bool MakeSaverHome(const std::string& package, std::string* dir, std::string* data);
// The environment of a saver in that home: its settings file only, a state directory of its
// own, and no window handed over by a screen saver daemon.
std::vector<std::string> SaverHomeEnv(const std::string& dir);

// Whether the trace log text has an error line.
bool HasErrorLines(const std::string& log);
std::string ReadText(const std::string& path);

// The root window shows four coloured quadrants (red, green, blue, white) with a dark cross.
void PaintRootPicture(Display* dpy);
// The expected colour (0xRRGGBB) of that picture at a point.
unsigned RootPictureAt(Display* dpy, int x, int y);
// A pixel of the screen as it is now (0xRRGGBB).
unsigned ScreenPixel(Display* dpy, int x, int y);
// Saves the whole screen as PNG; true when written.
bool SaveScreen(Display* dpy, const std::string& path);

// The first mapped child of parent (all levels when deep) satisfying the test, waited for.
Window WaitForWindow(Display* dpy, Window parent, bool (*test)(Display*, Window, void*), void* arg,
                     double seconds);
bool IsFullScreenOverride(Display* dpy, Window w, void*);
bool IsNamed(Display* dpy, Window w, void* name);
bool AnyChild(Display* dpy, Window w, void*);

double Now();
void SleepFor(double seconds);

}  // namespace fxtest
