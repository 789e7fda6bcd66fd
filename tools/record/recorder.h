// The recorder: plays the full-screen show headless on a simulated clock and writes frames.
#pragma once
#include <string>
#include <vector>

struct FXRecOptions {
    int width = 1920, height = 1080;
    std::string desktop;   // picture file; empty: the sample desktop
    bool capture = false;  // capture the X display instead
    std::string dataDir;   // directory holding ashfx.dat
    unsigned seed = 1;
    double fps = 30.0;          // simulated frames per second
    int cycles = 1;             // whole cycles to record
    double maxSeconds = 900.0;  // give up after this much simulated time
    std::vector<double> at;     // write full frames at these times (seconds from the start)
    double every = 0.0;         // and every so many seconds (0: none)
    std::string outDir = "ashfx-recording";
    std::string sheet;  // contact sheet path; empty: outDir/contact-sheet.png
    int thumbs = 20;    // thumbnails on the sheet
    bool preview = false;
    bool quiet = false;
    bool fullFrames = false;  // no frame-cost savings (fxSceneSetFrameSavings)
    bool bench = false;
    int benchCycles = 1;
    int samples = 0;  // edge smoothing: samples per pixel (0: off)
};

// Per-frame figures kept by a recording (wall-clock seconds).
struct FXRecFrame {
    double time;   // simulated time of the frame, seconds from the start
    int stage;     // stage the frame was drawn in
    double whole;  // the whole frame, up to the finished picture
    double own;    // our code: scene logic, element updates and mesh submission
};

struct FXRecResult {
    bool ok = false;
    int frames = 0;
    int cyclesDone = 0;
    double simulated = 0.0;
    double firstFrame = 0.0;      // wall seconds from the start of set-up to the first frame
    std::vector<FXRecFrame> log;  // one entry per frame
    std::vector<std::string> written;
    long peakKiB = 0;
    std::vector<long> peakAfterCycle;  // peak memory (KiB) after each whole cycle
};

// Records with the given options; progress goes to standard output unless quiet.
FXRecResult fxRecord(const FXRecOptions& o);
// Runs the --bench measurement and prints its report; the exit status.
int fxRecordBench(const FXRecOptions& o);
const char* fxStageName(int stage);
