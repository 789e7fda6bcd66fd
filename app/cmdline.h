// The command line: the host's mode letters, xscreensaver's options (one or two dashes) and
// the saver's own, turned into one run description or a clear error.
#pragma once
#include <string>

enum FXRunMode {
    FX_RUN_SETTINGS = 0,  // "c", or no mode: say where the settings are, then end
    FX_RUN_FULLSCREEN,    // "s": our own window covering the screen, closing on input
    FX_RUN_PREVIEW,       // "p <window>": a child window of that window, at its size
    FX_RUN_PASSWORD,      // "a": the password-change mode; nothing to do here
    FX_RUN_ADOPT,         // -root, -window-id <id>, $XSCREENSAVER_WINDOW: draw in a given window
    FX_RUN_WINDOW,        // -window: a plain resizable window to try the saver in
    FX_RUN_REGISTER,      // "register_scrsaver": install for the current user
    FX_RUN_HELP,          // --help
};

// Frames per second when no cap is given: enough for smooth fire, far below what a core can
// draw, so a saver left running for hours keeps the machine cool.
#define FX_DEFAULT_MAX_FPS 30.0

struct FXRunOptions {
    FXRunMode mode = FX_RUN_SETTINGS;
    unsigned long window = 0;  // preview parent or adopted window; 0 with root = the root window
    bool root = false;         // -root without a daemon window: the (virtual) root window
    bool windowFromEnv = false;
    double maxFps = FX_DEFAULT_MAX_FPS;  // 0: no cap
    bool showFps = false;
    int samples = 0;  // edge smoothing: samples per pixel (0: off)
    std::string display;  // -display <name>; empty: $DISPLAY
};

// Parses argv (argv[0] is the program). xscreensaverWindow is $XSCREENSAVER_WINDOW (may be
// null). False with a message in *error for anything it cannot take.
bool fxParseCommandLine(int argc, const char* const* argv, const char* xscreensaverWindow, FXRunOptions* out,
                        std::string* error);

// An X window id in decimal or 0x-hex, non-zero and within 32 bits; false otherwise.
bool fxParseWindowId(const char* text, unsigned long* id);

// The --help text.
const char* fxUsage();
