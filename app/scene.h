// The show: the program-wide scene objects, their assembly and teardown, and the frame that
// the render loop draws. The window system and the desktop picture come from the host.
#pragma once

class FXCanvas;
class FXGL;

// The data directory (at most 519 characters); the shell fills it before InitScene.
extern char zelmPath[520];

// What the scene takes from whoever runs it: the desktop host (a window and the capture) or
// the recorder (a headless surface and a picture from a file).
struct FXSceneHost {
    // Attaches the device to the window handed to InitScene (CreateChild, CreateHeadless...).
    bool (*attach)(FXGL* gr, void* window, void* context);
    // Full screen only: fills the desktop picture; false leaves it empty (black).
    bool (*desktop)(FXCanvas* picture, void* context);
    // Whether InitScene starts the render loop as its last step; the recorder draws each frame
    // itself with fxSceneFrame instead.
    bool startLoop;
    // Full screen only: the trace log's file (the data directory's "ashfx.log", or a
    // per-user fallback when that directory is not writable); null: "ashfx.log" in the data
    // directory.
    const char* logFile;
    void* context;
};

// Installs the host (copied) for the next InitScene; null restores the default, which attaches
// to the window with CreateChild and has no desktop picture.
void fxSetSceneHost(const FXSceneHost* host);

// Builds the show for the window and, unless the host says otherwise, starts the render loop.
// Returns nothing: the show runs with whatever could be built.
void InitScene(void* window, bool preview);
// Why the last InitScene could not start the show (no graphics context for the window, or no
// render thread), for the user; null when it runs.
const char* fxSceneFailure();
// Stops the render loop (waiting without limit) and tears the show down; harmless without
// InitScene and safe to repeat.
void DestroyScene();

// One frame at the given time, under the environment's lock with the context current; for
// hosts that drive the frames themselves. False when there is no scene.
bool fxSceneFrame(double time);
// The environment the scene draws with (the program-wide device).
FXGL* fxSceneDevice();
// The stage of the show (0..4) and whether the error banner is up; for recorders and tests.
int fxSceneStage();
bool fxSceneHasError();
// Wall-clock seconds the last frame spent before presenting: scene logic, element updates and
// mesh submission (the part of a frame that is our own code).
double fxSceneSubmitSeconds();

// The frame-cost savings (layers the opaque desktop hides are not drawn, the background without
// blending or a colour clear under it, depth-range slices for the depth clears in the middle
// of a frame): on by default; off draws every frame in full, for tests that compare the two.
// Takes effect at the next InitScene.
void fxSceneSetFrameSavings(bool on);
// How much of the layers under the stage's own (background, sun, medallion) the last frame
// drew: 0 all of them, 1 the box round the fire's hole, 2 none.
int fxSceneUnderLayers();
// Triangles of the translucent layers (rays, corona, lens, the sun's shells) that the last frame
// left out because the device's alpha test would have discarded every fragment of them.
int fxSceneTrianglesLeftOut();
// Whether the last frame drew the background picture with nearest sampling (it lands 1:1 on
// the pixels, where nearest and linear sampling read the same texel).
bool fxSceneBackgroundNearest();
// Whether the last frame left out the medallion and its label, all outside the box round the
// fire's hole that the layers are held to.
bool fxSceneMedallionCut();
// Whether the last frame (stage 0) held the fire desk to the box where it tints the desktop
// and drew the desktop opaque outside it, where the fade blends the desktop over itself.
bool fxSceneDesktopSplit();
// The flying shards sample the desktop's chain trilinearly (on) or from one level, bilinearly
// (off, the default); takes effect when the pause before them begins.
void fxSceneSetShardTrilinear(bool on);
// Whether the last frame (stages 0 and 1) sampled the desktop nearest: both desks lay it 1:1
// on the pixels, where nearest and linear sampling read the same texel.
bool fxSceneDesktopNearest();
// Whether the last frame (stage 3) laid the flying shards' depth before the layers under them,
// so that the layers were not shaded where an opaque shard covers them.
bool fxSceneShardDepthFirst();
