// The command line: mode letters, xscreensaver's options and the saver's own.
#include "cmdline.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// The digits are checked before strtoull sees them, because strtoull itself would take leading
// blanks and a sign ("-1" wraps to a huge number). *id is written only on success, so a caller may
// pass a field that already holds a value.
bool fxParseWindowId(const char* text, unsigned long* id)
{
    if (!text || !text[0]) return false;
    const char* s = text;
    // A leading zero alone does not change the base: "010" is ten, not octal eight. Only 0x or 0X
    // switches to hex, so "0x1a" gives 26.
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // A bare "0x" ends here; the digit loop would let it through, having no character to reject.
    if (!s[0]) return false;
    for (const char* c = s; *c; c++)
        if (base == 10 ? !isdigit((unsigned char)*c) : !isxdigit((unsigned char)*c)) return false;
    // strtoull sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good id fail.
    errno = 0;
    unsigned long long v = strtoull(s, nullptr, base);
    // X resource ids are 29 bits wide; anything beyond 32 bits is surely not one.
    if (errno != 0 || v == 0 || v > 0xffffffffull) return false;
    *id = (unsigned long)v;
    return true;
}

// An option name without its one or two leading dashes; null when arg is not an option.
static const char* localOption(const char* arg)
{
    // A lone "-" gives null just as a plain word does, while "--" gives an empty name, which the
    // parser reports as an unknown option.
    if (arg[0] != '-' || !arg[1]) return nullptr;
    return arg[1] == '-' ? arg + 2 : arg + 1;
}

// A mode word: the letter alone or after "/" or "-", optionally followed by ":<window>" or
// "<window>" glued on (as the Windows host is called, "/p:1234" or "/c:1234").
static bool localModeWord(const char* arg, char* letter, const char** glued)
{
    const char* s = arg;
    if (*s == '/')
        s++;
    else if (s[0] == '-')
        s += s[1] == '-' ? 2 : 1;
    char c = (char)tolower((unsigned char)*s);
    if (c != 'a' && c != 'c' && c != 'p' && c != 's') return false;
    s++;
    // "p:1234" and "p1234" both leave *glued at "1234"; "p:" leaves it null, so the id is looked
    // for in the next argument. A letter followed by other text, as in "pause", is no mode word,
    // which leaves long option names free to begin with a mode letter.
    if (*s == ':' || *s == '=')
        s++;
    else if (*s && !isdigit((unsigned char)*s))
        return false;
    *letter = c;
    *glued = *s ? s : nullptr;
    return true;
}

// Returns false so that a failing branch can set the message and leave in one statement.
static bool localFail(std::string* error, const std::string& text)
{
    *error = text;
    return false;
}

// One pass over the arguments fills a local FXRunOptions; whether to adopt a window is settled
// after it, when all options are known. *out is written only where true is returned, so after a
// failure the caller has just the message.
bool fxParseCommandLine(int argc, const char* const* argv, const char* xscreensaverWindow, FXRunOptions* out,
                        std::string* error)
{
    FXRunOptions o;
    // haveMode is set by a mode letter, register_scrsaver or --window, modeAdopt by --root and
    // --window-id. The last two leave o.mode alone, since the window to draw in also depends on
    // xscreensaverWindow, looked at after the loop.
    bool haveMode = false;
    bool modeAdopt = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // The word as a whole argument only: a file name or option value that merely contains
        // it is not a request to register.
        if (strcmp(arg, "register_scrsaver") == 0) {
            // Unlike a second mode letter, this replaces a mode chosen earlier: "s
            // register_scrsaver" registers. Letters that follow are then skipped.
            o.mode = FX_RUN_REGISTER;
            haveMode = true;
            continue;
        }
        // Null for a plain word or a slash form such as "/s"; that becomes an error only once
        // localModeWord has turned the word down too.
        const char* opt = localOption(arg);
        char letter = 0;
        const char* glued = nullptr;
        // "-s", "-p 123", "-c" are the host's letters, not options.
        if (localModeWord(arg, &letter, &glued)) {
            if (haveMode) {
                // The first mode letter decides, as the host does; a later "p" takes its id along.
                unsigned long ignored = 0;
                // In "s p 77" the 77 is skipped together with its letter; left in place, it would
                // end as an unknown argument. In "s p --fps" the next word is no id and is parsed
                // as usual. The scratch variable keeps o.window untouched.
                if (letter == 'p' && !glued && i + 1 < argc && fxParseWindowId(argv[i + 1], &ignored)) i++;
                continue;
            }
            haveMode = true;
            switch (letter) {
                case 's':
                    o.mode = FX_RUN_FULLSCREEN;
                    break;
                case 'c':
                    o.mode = FX_RUN_SETTINGS;
                    break;
                case 'a':
                    o.mode = FX_RUN_PASSWORD;
                    break;
                case 'p': {
                    const char* id = glued;
                    // For "p 1234" the id is consumed with ++i, so the loop does not meet it
                    // again. Whatever follows is taken as the id: "p --fps" fails as a bad window
                    // id.
                    if (!id) {
                        if (i + 1 >= argc)
                            return localFail(error, "\"p\" needs the id of the preview's parent window");
                        id = argv[++i];
                    }
                    if (!fxParseWindowId(id, &o.window))
                        return localFail(error, std::string("\"") + id +
                                                    "\" is not a window id (decimal or 0x-hex, not 0)");
                    o.mode = FX_RUN_PREVIEW;
                    break;
                }
            }
            continue;
        }
        if (!opt) return localFail(error, std::string("unknown argument \"") + arg + "\" (see --help)");
        std::string name(opt), value;
        bool hasValue = false;
        // Only the first "=" splits, so a value may contain more of them. Without one, hasValue
        // stays false and takeValue turns to the next argument.
        size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Captures by reference, so taking the next argument advances the loop's own i. It fails
        // only when the arguments run out. "--delay=" counts as having a value, an empty one,
        // which the numeric options catch with v.empty().
        auto takeValue = [&](std::string* v) {
            if (hasValue) {
                *v = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        // Help ends the parsing at once: arguments after it are not looked at, though a bad one
        // before it has already failed. The step after the loop is skipped too, so a daemon window
        // can't change the mode.
        if (name == "help" || name == "h") {
            o.mode = FX_RUN_HELP;
            *out = o;
            return true;
        } else if (name == "root") {
            modeAdopt = true;
            o.root = true;
        } else if (name == "window-id") {
            std::string v;
            if (!takeValue(&v)) return localFail(error, "--window-id needs a window id");
            if (!fxParseWindowId(v.c_str(), &o.window))
                return localFail(error, "\"" + v + "\" is not a window id (decimal or 0x-hex, not 0)");
            modeAdopt = true;
        } else if (name == "window") {
            // Overrides an earlier mode letter, and the step after the loop leaves this mode alone
            // even when a daemon window is set.
            o.mode = FX_RUN_WINDOW;
            haveMode = true;
        } else if (name == "fps") {
            o.showFps = true;
        } else if (name == "no-fps") {
            o.showFps = false;
        } else if (name == "max-fps" || name == "maxfps") {
            std::string v;
            if (!takeValue(&v))
                return localFail(error, "--max-fps needs a number of frames per second (0: no cap)");
            char* end = nullptr;
            errno = 0;
            double f = strtod(v.c_str(), &end);
            // Written as !(f >= 0.0) so that "nan", which strtod accepts, is refused: any
            // comparison with it is false. *end catches trailing text as in "30fps", and "inf"
            // fails the upper limit.
            if (v.empty() || *end || errno != 0 || !(f >= 0.0) || f > 1000.0)
                return localFail(error,
                                 "--max-fps takes 0 (no cap) to 1000 frames per second, not \"" + v + "\"");
            o.maxFps = f;
        } else if (name == "multisample") {
            std::string v;
            if (!takeValue(&v)) return localFail(error, "--multisample needs a number of samples (0: off)");
            char* end = nullptr;
            errno = 0;
            long n = strtol(v.c_str(), &end, 10);
            // The range is checked while the number is still a long, so the cast to int below
            // loses nothing.
            if (v.empty() || *end || errno != 0 || n < 0 || n > 16)
                return localFail(error, "--multisample takes 0 (off) to 16 samples per pixel, not \"" + v + "\"");
            o.samples = (int)n;
        } else if (name == "delay") {
            // xscreensaver's frame-rate setting: microseconds from one frame to the next.
            std::string v;
            if (!takeValue(&v)) return localFail(error, "--delay needs microseconds per frame (0: no cap)");
            char* end = nullptr;
            errno = 0;
            long us = strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || errno != 0 || us < 0 || us > 10000000)
                return localFail(error, "--delay takes 0 to 10000000 microseconds, not \"" + v + "\"");
            // 20000 microseconds become 1e6 / 20000 = 50 frames per second. Zero is kept apart to
            // avoid the division and maps to 0.0, meaning no cap. --max-fps writes the same field,
            // so the later of the two options counts.
            o.maxFps = us > 0 ? 1e6 / (double)us : 0.0;
        } else if (name == "display") {
            if (!takeValue(&o.display)) return localFail(error, "--display needs a display name");
        } else if (name == "install" || name == "noinstall" || name == "mono") {
            // xscreensaver's colormap and colour options: nothing to do for a TrueColor GL mode.
        } else if (name == "visual") {
            std::string v;
            // The name is dropped but must still be consumed: in "--visual default" the word
            // "default" would otherwise be an unknown argument.
            if (!takeValue(&v)) return localFail(error, "--visual needs a visual name");
        } else {
            return localFail(error, "unknown option \"" + std::string(arg) + "\" (see --help)");
        }
    }
    // Registration, the plain window and a preview keep their mode. Otherwise a daemon window is
    // adopted when no mode was given or when --root or --window-id asked for it; "s" alone stays
    // full screen even with the variable set.
    if (o.mode != FX_RUN_REGISTER && o.mode != FX_RUN_WINDOW && !(haveMode && o.mode == FX_RUN_PREVIEW)) {
        // Under the daemon its window wins over -root, as its display modes do it.
        if (xscreensaverWindow && xscreensaverWindow[0] && (modeAdopt || !haveMode)) {
            unsigned long id = 0;
            if (!fxParseWindowId(xscreensaverWindow, &id))
                return localFail(error, std::string("XSCREENSAVER_WINDOW=\"") + xscreensaverWindow +
                                            "\" is not a window id");
            // Replaces an id from --window-id; windowFromEnv records where the id came from.
            o.window = id;
            o.windowFromEnv = true;
            o.mode = FX_RUN_ADOPT;
        } else if (modeAdopt) {
            // Here o.window holds the --window-id value, or is still 0 after --root alone.
            o.mode = FX_RUN_ADOPT;
        }
    }
    *out = o;
    return true;
}

// Returns a string literal, so the caller must not free it. The defaults quoted in it (30 frames,
// 0 samples) are typed by hand and have to follow FX_DEFAULT_MAX_FPS and FXRunOptions.
const char* fxUsage()
{
    return "Usage: ashfx [mode] [options]\n"
           "\n"
           "Modes (one or two dashes, or a slash, before a letter are all accepted):\n"
           "  s                  full screen: the desktop burns away; a key ends it at once, the\n"
           "                     mouse once 4 seconds have passed\n"
           "  p <window>         preview inside that window (id in decimal or 0x-hex)\n"
           "  c                  settings (also with no mode): where the settings file is, which\n"
           "                     data directory it names and how to change it\n"
           "  a                  password change: nothing to do on Linux\n"
           "  register_scrsaver  add the saver to xscreensaver's list in ~/.xscreensaver (a backup\n"
           "                     is kept) and open xscreensaver's settings\n"
           "\n"
           "As an xscreensaver display mode:\n"
           "  --root             draw on the root window, or on $XSCREENSAVER_WINDOW when set\n"
           "  --window-id <id>   draw on the given window\n"
           "  --window           a plain resizable window to try the saver in\n"
           "  --fps              draw the frame rate in the lower left corner\n"
           "  --max-fps <n>      at most n frames per second (default 30; 0: no cap)\n"
           "  --multisample <n>  smooth edges with n samples per pixel where the driver can\n"
           "                     (default 0: off, the cheaper choice on a software renderer)\n"
           "  --delay <us>       the same as xscreensaver's modes take it: microseconds per frame\n"
           "  --display <name>   the X display (default: $DISPLAY)\n"
           "  --help             this text\n"
           "\n"
           "As a display mode it burns what xscreensaver's image settings in ~/.xscreensaver choose:\n"
           "a random picture from imageDirectory (chooseRandomImages), else the desktop\n"
           "(grabDesktopImages, on unless set off), else a sample desktop.\n"
           "\n"
           "Files: the settings file $XDG_CONFIG_HOME/zelmco/Screensavers/Pyrelume (default\n"
           "~/.config/..., then $XDG_CONFIG_DIRS) holds one line path=<data directory>; that\n"
           "directory holds ashfx.dat and the log ashfx.log (else ashfx/ashfx.log below\n"
           "$XDG_STATE_HOME, ~/.local/state or $XDG_RUNTIME_DIR).\n"
           "Signals: SIGTERM, SIGINT and SIGHUP end it cleanly.\n"
           "Exit status: 0 ended as asked; 1 nothing could be shown (no X display, window, OpenGL\n"
           "context or render thread; out of memory) or the registration failed; 2 a command line it\n"
           "can't use; 3 the X server went away.\n"
           "A problem? Run ashfx-info; the manual page ashfx(6) says more.\n";
}
