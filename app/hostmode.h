// The Windows screen-saver host's command line: its mode switches and the installation word,
// read the way the platform's own host reads them. Pure text handling, tested on every platform.
#pragma once

enum FXHostModeKind {
    FX_HOST_SETTINGS = 0,  // "/c", "/c:<parent>", or no switch at all
    FX_HOST_FULLSCREEN,    // "/s" (and "register_scrsaver")
    FX_HOST_PREVIEW,       // "/p <parent>" or "/p:<parent>"
    FX_HOST_PASSWORD,      // "/a", "/a <parent>"
};

struct FXHostMode {
    FXHostModeKind kind = FX_HOST_SETTINGS;
    unsigned long long window = 0;  // the parent named with the switch; 0 when none was given
    bool install = false;           // "register_scrsaver" is one of the arguments
};

// Reads argv (argv[0], the program, is skipped). A switch is one of the letters a, c, p, s in
// either case, alone or after "/" or "-", with an optional window handle glued on (after ":"
// or directly) or, for a, c and p, in the next argument. The first switch decides; later ones
// are ignored, and so is every argument that is no switch. The word "register_scrsaver" as a
// whole argument (case-sensitive) asks for installation and counts as "/s" when it comes first.
FXHostMode fxParseHostMode(int argc, const char* const* argv);

// A window handle in decimal (as the platform writes it) or 0x-hex; false for anything else,
// for 0 and for values beyond 64 bits.
bool fxParseHostWindow(const char* text, unsigned long long* out);
