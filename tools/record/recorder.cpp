// The recorder: plays the full-screen show headless on a simulated clock and writes frames and
// a contact sheet. Every reader of time (the frame's time, fxGetTime, the phasers) follows the
// simulated clock, and the random sequence starts from a fixed seed, so a recording repeats
// frame for frame.
#include "recorder.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/other.h"
#include "image/scrshot.h"
#include "raster.h"
#include "render/gl.h"
#include "sample_desktop.h"
#include "scene.h"
#include "sheet.h"

// Plays the scene frame by frame on a clock that the loop itself advances, timing each frame and
// saving the pictures asked for. The scene calls back through a host structure for its GL device
// and its desktop picture, and takes its time from localTicks, so the clock, the seed and the host
// must be in place before InitScene. In the loop a frame is drawn, finished and timed before it is
// read back, which keeps saving out of the measurements. Thumbnails collected in the first cycle
// become the contact sheet, and the scene's global hooks are reset before returning.
static unsigned localTicks = 0;
static unsigned localTick(void*)
{
    return localTicks;
}

// Simulated time starts here (milliseconds); any origin works, a non-zero one shows that nothing
// depends on it.
static const unsigned localStartTicks = 10000;

const char* fxStageName(int stage)
{
    static const char* names[] = {"desktop fades out", "burning", "pause", "reassembly", "desktop fades in"};
    return stage >= 0 && stage < 5 ? names[stage] : "?";
}

// Real time, used for measuring cost; the simulated clock has no part in it.
static double localWall()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Peak resident memory of the process so far, KiB (VmHWM).
static long localPeakKiB()
{
    // Gives 0 where this file cannot be opened, so a zero means unknown.
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    std::fclose(f);
    return kib;
}

// Handed to both callbacks as their context. The options are borrowed, and desktopOk carries the
// result of localDesktop back to fxRecord.
struct localHostData {
    const FXRecOptions* options;
    bool desktopOk;
};

static bool localAttach(FXGL* gr, void*, void* context)
{
    const FXRecOptions* o = static_cast<localHostData*>(context)->options;
    // Has to be set before the device is created on the next line.
    gr->samples = o->samples;
    return gr->CreateHeadless(o->width, o->height);
}

static bool localDesktop(FXCanvas* picture, void* context)
{
    localHostData* data = static_cast<localHostData*>(context);
    const FXRecOptions* o = data->options;
    if (o->capture) {
        FXScrShot shot;
        // The capture object ends with this block, so its picture is copied out. Success is judged
        // by the copied data, not by what Copy returns.
        data->desktopOk = shot.Update() && (picture->Copy(&shot), picture->data != nullptr);
    } else if (!o->desktop.empty()) {
        data->desktopOk = picture->CreateFromPict(o->desktop.c_str());
    } else {
        data->desktopOk = fxDrawSampleDesktop(picture, o->width, o->height);
    }
    return data->desktopOk;
}

// Both the canvas and the byte buffer are reused from frame to frame. The GL context is made
// active just for the read, as the conversion needs no GL.
static bool localGrab(FXCanvas* frame, std::vector<unsigned char>& buffer)
{
    FXGL* gr = fxSceneDevice();
    if (gr->width < 1 || gr->height < 1) return false;
    buffer.resize((size_t)gr->width * gr->height * 4);
    bool ok;
    {
        FXGRAutoAct act(gr);
        ok = gr->ReadPixels(buffer.data());
    }
    return ok && fxRasterFromRGBA(frame, buffer.data(), gr->width, gr->height);
}

// Waits until the driver has completed all drawing. Without it the timing would cover little more
// than handing over the commands.
static void localFinish()
{
    FXGRAutoAct act(fxSceneDevice());
    glFinish();
}

static bool localMakeDir(const std::string& dir)
{
    if (dir.empty()) return true;
    struct stat st;
    // An existing path passes only if it is a directory. Otherwise the parents are made first by
    // recursion: for /a/b/c that means /a, then /a/b, and the slash > 0 test ends the climb at the
    // root.
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !localMakeDir(dir.substr(0, slash))) return false;
    return mkdir(dir.c_str(), 0755) == 0;
}

// A candidate thumbnail for the sheet.
struct localShot {
    // Simulated seconds, shown as the caption.
    double time;
    int stage;
    int index;  // position among the candidates of its stage
};

// Picks up to n candidates: the first and last of each stage, the rest spread evenly over the
// stages in proportion to their length.
static std::vector<int> localPickShots(const std::vector<localShot>& shots, int n)
{
    std::vector<int> pick;
    if (shots.empty() || n <= 0) return pick;
    // Few enough candidates are all used, and the spreading below is not needed.
    if ((int)shots.size() <= n) {
        for (int i = 0; i < (int)shots.size(); i++) pick.push_back(i);
        return pick;
    }
    // Spreads the picks evenly over the positions: 41 candidates and n = 5 give 0, 10, 20, 30 and
    // 40. Equal neighbours are taken once.
    for (int i = 0; i < n; i++) {
        int k = (int)std::lround((double)i * (shots.size() - 1) / (n - 1));
        if (pick.empty() || pick.back() != k) pick.push_back(k);
    }
    // Make sure every stage's first candidate is on the sheet.
    for (int i = 0; i < (int)shots.size(); i++)
        if (shots[i].index == 0 && std::find(pick.begin(), pick.end(), i) == pick.end()) {
            // Replace the nearest picked neighbour that is not itself a stage's first shot.
            int best = -1;
            // Swapping instead of adding keeps the count within n. With picks 0, 10, 20, 30 and 40
            // and a stage starting at 12, the pick 10 gives way to 12. If all picks are stage
            // starts already, the candidate is left out.
            for (int j = 0; j < (int)pick.size(); j++)
                if (shots[pick[j]].index != 0 &&
                    (best < 0 || std::abs(pick[j] - i) < std::abs(pick[best] - i)))
                    best = j;
            if (best >= 0) pick[best] = i;
        }
    // The swaps can break the order, and unique needs sorted input; the sheet is filled in this
    // order too.
    std::sort(pick.begin(), pick.end());
    pick.erase(std::unique(pick.begin(), pick.end()), pick.end());
    return pick;
}

FXRecResult fxRecord(const FXRecOptions& o)
{
    FXRecResult result;
    const double wallStart = localWall();
    if (!localMakeDir(o.outDir)) {
        std::fprintf(stderr, "ashfx-record: cannot create the output directory %s\n", o.outDir.c_str());
        return result;
    }
    // The clock and the seed are set before InitScene, so that set-up already runs on simulated
    // time and the fixed random sequence.
    fxSetTickSource(localTick, nullptr);
    localTicks = localStartTicks;
    fxSeedRandom(o.seed);

    std::snprintf(zelmPath, sizeof(zelmPath), "%s", o.dataDir.c_str());
    // Both structures live on this stack frame and the scene gets pointers to them, so the host
    // must be cleared on each way out from here on.
    localHostData host{&o, false};
    FXSceneHost sceneHost{localAttach, localDesktop, false, nullptr, &host};
    fxSetSceneHost(&sceneHost);
    fxSceneSetFrameSavings(!o.fullFrames);
    InitScene(nullptr, o.preview);
    FXGL* gr = fxSceneDevice();
    // Without a device nothing can be drawn; the scene, host and clock are undone in the same
    // order as at the normal end.
    if (!gr->binding) {
        std::fprintf(stderr, "ashfx-record: no headless OpenGL device (see the trace log)\n");
        DestroyScene();
        fxSetSceneHost(nullptr);
        fxSetTickSource(nullptr, nullptr);
        return result;
    }
    if (!o.preview && !host.desktopOk)
        std::fprintf(stderr,
                     "ashfx-record: the desktop picture could not be made; burning a black desktop\n");

    FXRecSheet sheet;
    // A 1920-wide frame gives 320-pixel thumbnails, a 1024-wide one 256, and a frame below 640
    // keeps its own width.
    const int thumbW = o.width >= 1280 ? 320 : o.width >= 640 ? 256 : o.width;
    sheet.SetFrameSize(o.width, o.height, thumbW, 5);
    std::vector<FXCanvas*> thumbs;
    std::vector<localShot> shots;
    std::vector<unsigned char> buffer;
    FXCanvas frame;

    std::vector<double> at = o.at;
    std::sort(at.begin(), at.end());
    size_t nextAt = 0;
    double nextEvery = 0.0;
    double nextShot = 0.0, nextProgress = 10.0, shotSpacing = 0.5;
    int stageCount[5] = {0, 0, 0, 0, 0};
    int lastStage = -1;
    const double dt = 1.0 / (o.fps > 0.0 ? o.fps : 30.0);
    bool finished = false;

    for (long i = 0; !finished; i++) {
        // Computed from the frame number and not summed up, so rounding errors do not pile up. At
        // 30 frames/s the ticks run 10000, 10033, 10067, 10100.
        const double sim = i * dt;
        localTicks = localStartTicks + (unsigned)std::llround(sim * 1000.0);
        // Read before drawing, because the frame itself may move the scene to the next stage; the
        // time is charged to the stage the frame began in.
        const int stage = fxSceneStage();
        const double t0 = localWall();
        fxSceneFrame(fxGetTime());
        // Own time is what the scene reports up to submission, while whole also includes the wait
        // in localFinish.
        const double own = fxSceneSubmitSeconds();
        localFinish();
        const double whole = localWall() - t0;
        if (i == 0) result.firstFrame = localWall() - wallStart;
        result.log.push_back({sim, stage, whole, own});
        result.frames++;
        result.simulated = sim;

        // A time between two frames is served by the first frame at or after it: 0.05 at 30
        // frames/s is written at 0.067. The small tolerance accepts a frame that rounding left
        // just short of its time.
        bool needFile = nextAt < at.size() && sim + 1e-9 >= at[nextAt];
        if (o.every > 0.0 && sim + 1e-9 >= nextEvery) {
            needFile = true;
            nextEvery += o.every;
        }
        const bool stageChanged = stage != lastStage;
        bool needShot = result.cyclesDone == 0 && (stageChanged || sim + 1e-9 >= nextShot);
        // The stage is read again after drawing, and the step from 4 back to 0 marks the end of a
        // cycle.
        const int after = fxSceneStage();
        const bool cycleEnds = !o.preview && stage == 4 && after == 0;
        // Adds the last frame of the first cycle, which the regular spacing might miss.
        if (cycleEnds && result.cyclesDone == 0) needShot = true;
        if (o.preview) needShot = i == 0;

        // A file and a thumbnail wanted from the same frame share one read-back.
        if (needFile || needShot) {
            if (!localGrab(&frame, buffer)) {
                std::fprintf(stderr, "ashfx-record: reading the frame back failed\n");
                break;
            }
            // Requested times that this frame already covers are skipped together, so several
            // close ones give a single file.
            if (needFile) {
                while (nextAt < at.size() && sim + 1e-9 >= at[nextAt]) nextAt++;
                char name[64];
                // Padded to a fixed width so that names sort by time: 12.5 s becomes
                // frame-0012.500s.png.
                std::snprintf(name, sizeof(name), "/frame-%08.3fs.png", sim);
                std::string path = o.outDir + name;
                if (frame.SaveToPict(path.c_str()))
                    result.written.push_back(path);
                else
                    std::fprintf(stderr, "ashfx-record: could not write %s\n", path.c_str());
            }
            if (needShot) {
                // The vectors thumbs and shots run in parallel, with the same index for the same
                // picture, so they must grow and shrink together. The raw pointers are owned here
                // and deleted after the sheet is filled.
                FXCanvas* thumb = new FXCanvas;
                if (fxRasterScale(&frame, thumb, sheet.thumbWidth, sheet.thumbHeight)) {
                    thumbs.push_back(thumb);
                    shots.push_back({sim, stage, stageCount[stage]++});
                } else {
                    delete thumb;
                }
                nextShot = sim + shotSpacing;
                // A long cycle keeps the candidates bounded: drop every second one (never a
                // stage's first) and space the next ones twice as far apart.
                if (thumbs.size() >= 240) {
                    std::vector<FXCanvas*> keptThumbs;
                    std::vector<localShot> keptShots;
                    // At 240 candidates the even positions, the stage starts and the newest
                    // survive, roughly half; the pictures dropped are freed at once.
                    for (size_t k = 0; k < shots.size(); k++) {
                        if (shots[k].index == 0 || k % 2 == 0 || k + 1 == shots.size()) {
                            keptThumbs.push_back(thumbs[k]);
                            keptShots.push_back(shots[k]);
                        } else {
                            delete thumbs[k];
                        }
                    }
                    thumbs.swap(keptThumbs);
                    shots.swap(keptShots);
                    shotSpacing *= 2.0;
                }
            }
        }
        if (stageChanged && !o.quiet)
            std::printf("  %7.2f s  stage %d: %s  (frame %ld, %.1f s)\n", sim, stage, fxStageName(stage), i,
                        localWall() - wallStart);
        lastStage = stage;
        if (!o.quiet && sim >= nextProgress) {
            std::printf("  %7.2f s  ... %d frames\n", sim, result.frames);
            std::fflush(stdout);
            nextProgress += 10.0;
        }
        if (cycleEnds) {
            result.cyclesDone++;
            result.peakAfterCycle.push_back(localPeakKiB());
            if (!o.quiet) std::printf("  cycle %d done after %.2f s\n", result.cyclesDone, sim);
            if (result.cyclesDone >= o.cycles) finished = true;
        }
        // A preview has no cycles, so it ends at the last requested time, or after its first frame
        // if none was given.
        if (o.preview && sim >= (at.empty() ? 0.0 : at.back())) finished = true;
        // Ends a show that never completes its cycles; the result then counts as failed unless
        // this is a preview.
        if (sim > o.maxSeconds) {
            std::fprintf(stderr, "ashfx-record: stopped after %.0f simulated seconds in stage %d (%s)\n", sim,
                         fxSceneStage(), fxStageName(fxSceneStage()));
            break;
        }
    }
    result.ok = o.preview || result.cyclesDone >= o.cycles;
    // Sampled before the sheet is laid out and saved, so that work does not count towards the
    // peak.
    result.peakKiB = localPeakKiB();

    // The sheet: one cycle, each picture with its time and stage.
    std::vector<int> pick = localPickShots(shots, o.thumbs);
    for (int k : pick) {
        char caption[64], caption2[64];
        std::snprintf(caption, sizeof(caption), "%.2f s", shots[k].time);
        std::snprintf(caption2, sizeof(caption2), "stage %d: %s", shots[k].stage,
                      fxStageName(shots[k].stage));
        FXCanvas* t = thumbs[k];
        sheet.Add(t, caption, o.preview ? "preview" : caption2);
    }
    // The pictures go before Save runs, so Add must be finished with each one when it returns.
    for (FXCanvas* t : thumbs) delete t;
    // With no thumbnails requested the sheet stays empty and no file is written.
    if (sheet.Count() > 0) {
        std::string path = o.sheet.empty() ? o.outDir + "/contact-sheet.png" : o.sheet;
        char title[160];
        std::snprintf(title, sizeof(title), "ashfx %s at %dx%d, %.1f s simulated at %.0f frames/s, seed %u",
                      o.preview ? "preview" : "one cycle", o.width, o.height, result.simulated, o.fps,
                      o.seed);
        if (sheet.Save(path.c_str(), title))
            result.written.push_back(path);
        else
            std::fprintf(stderr, "ashfx-record: could not write the contact sheet %s\n", path.c_str());
    }

    // Puts the global state back for a later caller: the host pointer would otherwise outlive the
    // locals it refers to, frame savings are switched on again and the simulated clock is removed.
    DestroyScene();
    fxSetSceneHost(nullptr);
    fxSceneSetFrameSavings(true);
    fxSetTickSource(nullptr, nullptr);
    return result;
}
