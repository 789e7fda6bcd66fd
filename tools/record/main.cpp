// ashfx-record: plays the show headless and writes PNG frames and a contact sheet.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recorder.h"

#ifndef ASHFX_DEFAULT_DATA_DIR
// Turns the command line into recorder options and runs either one recording or the benchmark.
// Parsing comes first and stops at the first bad option, so an error after --help wins over the
// help text. Relative paths are then made absolute, which has to happen before the recorder starts
// because the scene works in its data directory. The exit code is 2 for a bad command line, 1 for
// a recording or benchmark that failed and 0 otherwise.
#define ASHFX_DEFAULT_DATA_DIR "."
#endif

// The text holds one %s, for the default data directory; a literal percent sign added here must be
// doubled.
static void localUsage(FILE* out)
{
    std::fprintf(
        out,
        "Usage: ashfx-record [options]\n"
        "Plays the ashfx show without a display, on a simulated clock with a fixed random seed, and\n"
        "writes PNG frames and one contact sheet of the cycle. With no options it records one whole\n"
        "cycle at 1920x1080 over a sample desktop.\n"
        "\n"
        "  --size WxH         frame size (default 1920x1080)\n"
        "  --desktop FILE     burn this picture (PNG, JPEG, BMP, TGA, GIF) instead of the sample desktop\n"
        "  --capture          burn a capture of the X display named by $DISPLAY\n"
        "  --data DIR         directory holding ashfx.dat (default %s)\n"
        "  --seed N           random seed (default 1)\n"
        "  --fps N            simulated frames per second (default 30)\n"
        "  --cycles N         whole cycles to play (default 1)\n"
        "  --max-seconds S    give up after S simulated seconds (default 900)\n"
        "  --at T[,T...]      write the frames at these times, in seconds from the start\n"
        "  --every S          write a frame every S seconds\n"
        "  --out DIR          output directory (default ashfx-recording)\n"
        "  --sheet FILE       contact sheet path (default DIR/contact-sheet.png)\n"
        "  --thumbs N         pictures on the contact sheet (default 20)\n"
        "  --preview          record the still picture of the preview window\n"
        "  --multisample N    smooth edges with N samples per pixel (0: off, the default)\n"
        "  --quiet            no progress lines\n"
        "  --full-frames      draw every layer of every frame, hidden or not (to compare pictures\n"
        "                     with the frame-cost savings)\n"
        "  --bench            time every stage at 1920x1080 and 1024x768 and print a report\n"
        "  --help             this text\n",
        ASHFX_DEFAULT_DATA_DIR);
}

// Accepts the text only if strtod consumes it to the end, so "5x" fails at the x and an empty
// string is refused up front. NaN is the one value unequal to itself, which the last test uses to
// refuse it. The output is written on success only.
static bool localNumber(const char* s, double* out)
{
    if (!s || !*s) return false;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (*end || !(v == v)) return false;
    *out = v;
    return true;
}

// Fills the options from left to right: a repeated option replaces the earlier value, except --at,
// which adds to its list. On failure the reason has been printed and the options may be half
// filled, so the caller must not use them.
static bool localParse(int argc, char** argv, FXRecOptions* o, bool* help)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a.rfind("--", 0) != 0 && a.rfind("-", 0) == 0) a = "-" + a;  // -size works like --size
        // Takes the next argument as the option's value and moves the loop's own index past it,
        // which is why the capture is by reference. The value is taken as it stands, even if it
        // begins with a dash.
        auto value = [&](const char** v) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ashfx-record: %s needs a value\n", argv[i]);
                return false;
            }
            *v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        double d = 0.0;
        if (a == "--help" || a == "-h") {
            *help = true;
        } else if (a == "--size") {
            if (!value(&v)) return false;
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // The fourth field catches trailing text: "1920x1080" converts three fields and
            // passes, "1920x1080p" converts four and is refused, and "1920" converts just one.
            if (std::sscanf(v, "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 16 ||
                h < 16 || w > 8192 || h > 8192) {
                std::fprintf(stderr, "ashfx-record: --size wants WxH between 16x16 and 8192x8192, not %s\n",
                             v);
                return false;
            }
            o->width = w;
            o->height = h;
        } else if (a == "--desktop") {
            if (!value(&v)) return false;
            o->desktop = v;
        } else if (a == "--capture") {
            o->capture = true;
        } else if (a == "--data") {
            if (!value(&v)) return false;
            o->dataDir = v;
        } else if (a == "--seed" || a == "--fps" || a == "--cycles" || a == "--max-seconds" ||
                   a == "--every" || a == "--thumbs" || a == "--multisample") {
            if (!value(&v)) return false;
            // The shared limit of 1e7 keeps the casts below within the range of int and unsigned.
            // They drop fractions, so --thumbs 7.9 means 7, while --fps, --max-seconds and --every
            // keep theirs.
            if (!localNumber(v, &d) || d < 0 || d > 1e7) {
                std::fprintf(stderr, "ashfx-record: %s wants a non-negative number, not %s\n", a.c_str(), v);
                return false;
            }
            if (a == "--seed") o->seed = (unsigned)d;
            if (a == "--fps") o->fps = d;
            if (a == "--cycles") o->cycles = (int)d;
            if (a == "--max-seconds") o->maxSeconds = d;
            if (a == "--every") o->every = d;
            if (a == "--thumbs") o->thumbs = (int)d;
            if (a == "--multisample") o->samples = (int)d;
            // These two have tighter limits: the frame step is one divided by the frame rate, and
            // at least one whole cycle has to be played. The value is already stored by now, but
            // returning false ends the run.
            if ((a == "--fps" && (d < 1 || d > 1000)) || (a == "--cycles" && d < 1)) {
                std::fprintf(stderr, "ashfx-record: %s %s is out of range\n", a.c_str(), v);
                return false;
            }
        } else if (a == "--at") {
            if (!value(&v)) return false;
            std::string list = v;
            size_t pos = 0;
            // For "1,2.5" the first pass takes "1" and moves to position 2, the second finds no
            // comma, takes "2.5" and stops. The loop also runs with pos at the very end, so a
            // trailing comma yields an empty item and an error. The times may come in any order,
            // as the recorder sorts them.
            while (pos <= list.size()) {
                size_t comma = list.find(',', pos);
                std::string item =
                    list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                if (!localNumber(item.c_str(), &d) || d < 0) {
                    std::fprintf(stderr, "ashfx-record: --at wants times in seconds, not \"%s\"\n",
                                 item.c_str());
                    return false;
                }
                o->at.push_back(d);
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        } else if (a == "--out") {
            if (!value(&v)) return false;
            o->outDir = v;
        } else if (a == "--sheet") {
            if (!value(&v)) return false;
            o->sheet = v;
        } else if (a == "--preview") {
            o->preview = true;
        } else if (a == "--quiet") {
            o->quiet = true;
        } else if (a == "--full-frames") {
            o->fullFrames = true;
        } else if (a == "--bench") {
            o->bench = true;
        } else {
            std::fprintf(stderr, "ashfx-record: unknown option %s (try --help)\n", argv[i]);
            return false;
        }
    }
    // Checked after the loop because the two options may appear in either order.
    if (o->capture && !o->desktop.empty()) {
        std::fprintf(stderr, "ashfx-record: --capture and --desktop exclude each other\n");
        return false;
    }
    if (o->capture && !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "ashfx-record: --capture needs an X display ($DISPLAY is not set)\n");
        return false;
    }
    // Tests the name as it was typed, while the working directory is still the one the user
    // started in.
    if (!o->desktop.empty() && access(o->desktop.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "ashfx-record: cannot read the desktop picture %s\n", o->desktop.c_str());
        return false;
    }
    return true;
}

// The scene works in its data directory: names given relative to where the recorder was started
// are made absolute first.
static void localAbsolute(std::string* path)
{
    // An empty path means the option was not given, and the recorder tests for that, so it must
    // stay empty.
    if (path->empty() || (*path)[0] == '/') return;
    char cwd[4096];
    // If the working directory cannot be read, the path is left relative.
    if (getcwd(cwd, sizeof(cwd))) *path = std::string(cwd) + "/" + *path;
}

int main(int argc, char** argv)
{
    FXRecOptions o;
    o.dataDir = ASHFX_DEFAULT_DATA_DIR;
    bool help = false;
    if (!localParse(argc, argv, &o, &help)) return 2;
    localAbsolute(&o.outDir);
    localAbsolute(&o.sheet);
    localAbsolute(&o.desktop);
    localAbsolute(&o.dataDir);
    if (help) {
        localUsage(stdout);
        return 0;
    }
    std::string package = o.dataDir + "/ashfx.dat";
    // A missing package is a warning and not an error, so the recording goes ahead.
    if (access(package.c_str(), R_OK) != 0)
        std::fprintf(stderr, "ashfx-record: no package at %s; the show runs with what there is\n",
                     package.c_str());
    // Comes after the paths are settled, since the benchmark passes the same options on to the
    // recorder.
    if (o.bench) return fxRecordBench(o);

    if (!o.quiet)
        std::printf("ashfx-record: %s at %dx%d, %.0f frames/s simulated, seed %u, over %s\n",
                    o.preview ? "preview" : "recording", o.width, o.height, o.fps, o.seed,
                    o.capture           ? "a capture of the display"
                    : o.desktop.empty() ? "the sample desktop"
                                        : o.desktop.c_str());
    FXRecResult r = fxRecord(o);
    for (const std::string& path : r.written)
        if (!o.quiet || path.find("contact-sheet") != std::string::npos)
            std::printf("wrote %s\n", path.c_str());
    if (!o.quiet)
        std::printf("%d frames, %.1f s simulated, %d cycle(s), peak memory %.1f MiB\n", r.frames, r.simulated,
                    r.cyclesDone, r.peakKiB / 1024.0);
    return r.ok ? 0 : 1;
}
