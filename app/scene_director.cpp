// The show's director: one frame of the show and its stage machine.
//   0  the intact desktop fades out over the burning desktop (2 s)
//   1  the desktop burns away until the fire desk is done
//   2  pause: background and sun only (20 s)
//   3  the reassembly animation plays
//   4  the intact desktop fades in over the animation's last frame (2 s); then a fresh fire
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/other.h"
#include "base/trace.h"
#include "elements/aspect.h"
#include "scene_objects.h"

static void localFlatState()
{
    gr.EnableDepthTest(false);
    gr.EnableDepthWrite(false);
    gr.EnableLights(false);
}

static void localApply(const FXMatrix& m)
{
    FXMatrix copy = m;
    gr.ApplyMatrix(&copy);
}

static void localMultiply(const FXMatrix& m)
{
    FXMatrix copy = m;
    gr.MultiplyMatrix(&copy);
}

static FXMatrix localMove(float x, float y, float z)
{
    FXMatrix m;
    m.SetMoveF(x, y, z);
    return m;
}

static FXMatrix localScale(float x, float y, float z)
{
    FXMatrix m;
    m.SetScaleF(x, y, z);
    return m;
}

static FXMatrix localRotZ(float degrees)
{
    FXMatrix m;
    m.SetRotateZ(degrees);
    return m;
}

static FXMatrix localRotY(float degrees)
{
    FXMatrix m;
    m.SetRotateY(degrees);
    return m;
}

// A full-screen picture scaled by (cx, cy) about the sun's place (-0.6, -0.6): it still covers
// the screen (both factors are at least 1) and is the identity on a 4:3 screen.
static void localCoverAboutSun(float cx, float cy)
{
    if (cx == 1.0f && cy == 1.0f) {
        gr.ApplyMatrixIdentity();
        return;
    }
    localApply(localMove(-0.6f, -0.6f, 0.0f));
    localMultiply(localScale(cx, cy, 1.0f));
    localMultiply(localMove(0.6f, 0.6f, 0.0f));
}

// The flying shards' depth laid before the layers under them (localDrawShardDepth): the slice
// both passes draw in, nearer than the layers' (the sun's shells, then the medallion's).
static const int localShardSlice = 2;
static bool localShardDepthFirst = false;

bool fxSceneShardDepthFirst()
{
    return localShardDepthFirst;
}

// With slice >= 0 the animation is drawn in that depth slice instead of after a depth clear.
static void localDrawAnimation(PEnv* env, double time, int slice = -1)
{
    gr.EnableLights(true);
    gr.EnableLight(false, &light);
    gr.EnableLight(true, &light1);
    gr.EnableLight(true, &light2);
    gr.UpdateLights();
    FXMatrix flip;
    flip.SetFlipZ();
    localApply(flip);
    gr.EnableDepthTest(true);
    gr.EnableDepthWrite(true);
    if (slice >= 0)
        gr.UseDepthSlice(slice);
    else
        gr.Clrscr(false, true, false);
    reopen.OnRender(env, time);
    gr.EnableLights(false);
    gr.EnableLight(true, &light);
    gr.EnableLight(false, &light1);
    gr.EnableLight(false, &light2);
}

// The intact desktop over everything drawn so far: fading out (stage 0) or in (stage 4).
// With inner (a box of pixels: x, y, w, h, see localDesktopSplit) it fades only inside it;
// outside it the fire desk was not drawn and the desktop is drawn opaque, without blending
// or the alpha test: the very pixels the fade gave over the fire desk's untinted desktop.
static void localDrawDesktop(PEnv* env, double time, bool fadeIn, const int* inner = nullptr)
{
    localFlatState();
    scr_phaser.OnRender(env, time);
    float colour[4] = {1.0f, 1.0f, 1.0f, fadeIn ? scr_phaser.phase : 1.0f - scr_phaser.phase};
    if (inner) {
        float opaque[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const int x0 = inner[0], y0 = inner[1], x1 = inner[0] + inner[2], y1 = inner[1] + inner[3];
        // Below, above, left of and right of the box: the rest of the target, each pixel once.
        const int around[4][4] = {{0, 0, gr.width, y0},
                                  {0, y1, gr.width, gr.height - y1},
                                  {0, y0, x0, y1 - y0},
                                  {x1, y0, gr.width - x1, y1 - y0}};
        scr_desk.UpdateColCol(opaque);
        gr.EnableBlend(false);
        glDisable(GL_ALPHA_TEST);
        for (const int* r : around)
            if (r[2] > 0 && r[3] > 0) {
                gr.Scissor(true, r[0], r[1], r[2], r[3]);
                scr_desk.OnRender(env, time);
            }
        glEnable(GL_ALPHA_TEST);
        gr.EnableBlend(true);
        gr.Scissor(true, inner[0], inner[1], inner[2], inner[3]);
    }
    scr_desk.UpdateColCol(colour);
    if (!inner || (inner[2] > 0 && inner[3] > 0)) scr_desk.OnRender(env, time);
    if (inner) gr.Scissor(false);
}

// The pixels (x, y, w, h from the lower left, clipped to the target) of a box in -1..1
// coordinates (x0, y0, x1, y1), with two pixels of margin round the rasterised edges; false
// when they are the whole target.
static bool localPixelBox(const float* b, int* box)
{
    const float w = (float)gr.width, h = (float)gr.height;
    int x0 = (int)std::floor((b[0] + 1.0f) * 0.5f * w) - 2, x1 = (int)std::ceil((b[2] + 1.0f) * 0.5f * w) + 2;
    int y0 = (int)std::floor((b[1] + 1.0f) * 0.5f * h) - 2, y1 = (int)std::ceil((b[3] + 1.0f) * 0.5f * h) + 2;
    x0 = std::max(0, std::min(gr.width, x0));
    x1 = std::max(x0, std::min(gr.width, x1));
    y0 = std::max(0, std::min(gr.height, y0));
    y1 = std::max(y0, std::min(gr.height, y1));
    if (x0 == 0 && y0 == 0 && x1 == gr.width && y1 == gr.height) return false;
    box[0] = x0;
    box[1] = y0;
    box[2] = x1 - x0;
    box[3] = y1 - y0;
    return true;
}

// Stage 0 draws the desktop twice: the fire desk (the desktop on its rings) and over it the
// intact desktop fading out. Outside the box round rings 0..8 and the embers
// (FXFireDesk::TintedBounds) the fire desk is the desktop untinted, white and opaque, and the
// fade blends the desktop over the same desktop: there the fire desk is not drawn (it is held
// to the box) and the desktop is drawn once, opaque. The fire starts in the middle, so that
// box is a small part of the target for the whole stage. Both desks must lay the same opaque
// picture the same way (the same material, vertex colours, a target-wide grid).
static bool desktopSplit = false;

bool fxSceneDesktopSplit()
{
    return desktopSplit;
}

static bool localDesktopSplit(double time, int* box)
{
    if (!frameSavings || isPreview) return false;
    const FXMesh& desk = fire.desk.mesh;
    if (desk.disabled || desk.colourMode != 1 || desk.material != &scr_mat || scr_desk.mesh.disabled ||
        scr_desk.mesh.material != &scr_mat || scr_desk.mesh.colourMode != 1 || scr_desk.columns != 1 ||
        scr_desk.rows != 1 || !scr_mat.hasTexture || scr_mat.texId == 0 || !scr_mat.IsSolid() ||
        !fire.desk.mesh.vertices)
        return false;
    if (!(fire.prepared && fire.preparedTime == time)) fire.Prepare(time);
    float b[4];
    if (!fire.TintedBounds(b)) return false;
    return localPixelBox(b, box);
}

// In stages 0 and 1 the desktop is drawn 1:1 by both desks (the texture as large as the
// target, laid over -1..1, texel centres on pixel centres): it is sampled nearest there, which
// reads the very texel linear filtering weighs by 1, once instead of four times (as the
// background, localBackgroundFilter). The pause sets linear filtering back before the desktop's
// chain is made for the shards.
static bool localDesktopNearest = false;

bool fxSceneDesktopNearest()
{
    return localDesktopNearest;
}

// The size of a texture's level 0 as the driver holds it (the picture may be padded there).
static void localLevelZeroSize(GLuint texture, GLint* w, GLint* h)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, h);
    glBindTexture(GL_TEXTURE_2D, 0);
}

static bool localDesktopOneToOne()
{
    if (!frameSavings || isPreview || scr_mat.texId == 0 || scr_mat.texScaleU != 1.0f ||
        scr_mat.texScaleV != 1.0f || scr_desk.columns != 1 || scr_desk.rows != 1)
        return false;
    GLint tw = 0, th = 0;
    localLevelZeroSize(scr_mat.texId, &tw, &th);
    return tw == gr.width && th == gr.height;
}

static void localDesktopFilter(bool nearest)
{
    localDesktopNearest = nearest;
    if (scr_mat.texId == 0) return;
    glBindTexture(GL_TEXTURE_2D, scr_mat.texId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The flying shards shrink the desktop and sample its chain. They sample one level of it,
// bilinearly (GL_LINEAR_MIPMAP_NEAREST), instead of blending two levels (trilinear): on a
// software renderer the second level cost about 45 ms a frame on one core at 1920x1080. The
// picture differs where a shard's scale lies between two levels (a little sharper or softer,
// and a step in sharpness across a shard that is tilted); the shards move and turn fast and
// lock at 1:1, where both read level 0. fxSceneSetShardTrilinear(true) blends two levels.
static bool localShardTrilinear = false;

void fxSceneSetShardTrilinear(bool on)
{
    localShardTrilinear = on;
}

static void localShardFilter()
{
    if (scr_mat.texId == 0 || !scr_mat.mipmap) return;
    glBindTexture(GL_TEXTURE_2D, scr_mat.texId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    localShardTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Each change of stage leaves a trace line with the number of frames presented so far, so that
// a frame-cost benchmark can tell which stage each presented frame belongs to.
static void localEnterStage(int next)
{
    stage = next;
    trc("show: stage %d from frame %u\n", next, gr.framesPresented.load() + 1);
    // The desktop is drawn 1:1 (no mipmaps: level 0 alone) except by the flying shards, which
    // shrink it; its chain is made when the pause begins, where the desktop is not drawn, and
    // sampled until the shards have locked.
    if (next == 2) {
        localDesktopFilter(false);
        gr.BuildMipmaps(&scr_mat, true);
        localShardFilter();
    }
    if (next == 4) gr.BuildMipmaps(&scr_mat, false);
}

static void localStageMachine(PEnv* env, double time)
{
    switch (stage) {
        case 0: {
            // Held to the box where the fire desk tints the desktop (localDesktopSplit).
            int inner[4];
            desktopSplit = localDesktopSplit(time, inner);
            if (desktopSplit) gr.Scissor(true, inner[0], inner[1], inner[2], inner[3]);
            fire.OnRender(env, time);
            if (desktopSplit) gr.Scissor(false);
            localDrawDesktop(env, time, false, desktopSplit ? inner : nullptr);
            if (scr_phaser.phase >= 1.0f) localEnterStage(1);
            break;
        }
        case 1:
            fire.OnRender(env, time);
            if (fire.done) {
                localEnterStage(2);
                delay_phaser.Restart(time);
            }
            break;
        case 2:
            delay_phaser.OnRender(env, time);
            if (delay_phaser.phase >= 1.0f) {
                localEnterStage(3);
                reopen.backward = false;
                reopen.StartAnim(fxGetTime());  // a fresh clock reading, not the frame's time
            }
            break;
        case 3:
            localDrawAnimation(env, time, localShardDepthFirst ? localShardSlice : -1);
            // Without an animation (a missing or broken entry) nothing would ever end the
            // reassembly; the desktop then fades in at once.
            if (!reopen.playing || reopen.frames.count < 1) {
                localEnterStage(4);
                scr_phaser.Restart(time);
            }
            break;
        case 4:
            localDrawAnimation(env, time);
            localDrawDesktop(env, time, true);
            if (scr_phaser.phase >= 1.0f) {
                localEnterStage(0);
                fire.ReCreate();
                fire.desk.SetMaterial(&scr_mat);
                scr_phaser.Restart(time);
            }
            break;
        default:
            break;
    }
}

static double localSubmitSeconds = 0.0;

double fxSceneSubmitSeconds()
{
    return localSubmitSeconds;
}

static double localWall()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

static void localPresent(double start)
{
    localSubmitSeconds = localWall() - start;
    gr.RenderEnd();
}

// How much of the layers under the stage's own (background, sun, medallion) can be seen.
enum { localAllShown, localBoxShown, localNoneShown };

bool frameSavings = true;
static int localLastUnder = localAllShown;

void fxSceneSetFrameSavings(bool on)
{
    frameSavings = on;
}

int fxSceneUnderLayers()
{
    return localLastUnder;
}

// The background picture is opaque and spans the target.
static bool localOpaqueBackground()
{
    return frameSavings && !isPreview && !desk0.mesh.disabled && desk0.mesh.material == &desk0_mat &&
           desk0_mat.hasTexture && desk0_mat.texId != 0 && desk0_mat.IsSolid() && desk0.mesh.colourMode == 0;
}

bool animationCoversScreen = false;

// Whether the animation's last frame, where it rests after playing, covers the whole target
// with the opaque desktop: every mesh carries the desktop's material, every vertex lies in the
// square the target shows (and inside the depth range), and the triangles' areas add up to
// the square's, so that they leave no gap (the shards lock into a grid without overlaps).
bool fxAnimationCoversScreen()
{
    const int last = reopen.frames.count - 1;
    FXModel* m = last >= 0 ? reopen.GetFrame(last) : nullptr;
    if (!m || m->meshes.count < 1 || !scr_mat.IsSolid() || !scr_mat.hasTexture) return false;
    double area = 0.0;
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (int k = 0; k < m->meshes.count; k++) {
        FXMesh* mesh = m->EnumMeshes(k);
        FXMesh* shown = reopen.iModel.EnumMeshes(k);
        if (!mesh || !shown || shown->material != &scr_mat || mesh->disabled || shown->disabled) return false;
        if (shown->colourMode != 0 || !mesh->vertices || !mesh->indices) return false;
        for (int i = 0; i < mesh->vertexCount; i++) {
            const float* p = mesh->vertices[i].pos;
            if (!(p[0] >= -1.0001f && p[0] <= 1.0001f && p[1] >= -1.0001f && p[1] <= 1.0001f && p[2] > -1.9f &&
                  p[2] < 1.9f))
                return false;
        }
        for (int i = 0; i + 2 < mesh->indexCount; i += 3) {
            const int a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
            if (a < 0 || b < 0 || c < 0 || a >= mesh->vertexCount || b >= mesh->vertexCount || c >= mesh->vertexCount)
                return false;
            const float* pa = mesh->vertices[a].pos;
            const float* pb = mesh->vertices[b].pos;
            const float* pc = mesh->vertices[c].pos;
            area += 0.5 * std::fabs((double)(pb[0] - pa[0]) * (pc[1] - pa[1]) - (double)(pc[0] - pa[0]) * (pb[1] - pa[1]));
            for (const float* p : {pa, pb, pc})
                for (int d = 0; d < 2; d++) {
                    if (p[d] < lo[d]) lo[d] = p[d];
                    if (p[d] > hi[d]) hi[d] = p[d];
                }
        }
    }
    for (int d = 0; d < 2; d++)
        if (lo[d] > -0.9999f || hi[d] < 0.9999f) return false;
    return std::fabs(area - 4.0) < 1e-3;
}

// Stage 3: the flying shards cover much of the screen late in the stage, opaquely (the desktop's
// opaque picture, lit with alpha 1, alpha test passed everywhere), over the layers under them.
// Their depth is laid first, colour writes off, in the slice they are drawn in later
// (localShardSlice), and the layers from the rays on test against it: the rasteriser drops their
// fragments under a shard before texturing them. (The background, an opaque copy 1:1, stays a
// plain copy without the test.) The shards are then drawn as before, in the same order, over the
// same depth values with GL_LEQUAL: each pixel gets the nearest shard's colour as before, and
// every pixel outside the shards the layers' colours as before. Drawing the animation twice with
// the same time moves its clock once.
static bool localShardsOpaque()
{
    if (!frameSavings || isPreview || stage != 3 || gr.depthSlices != 4 || gr.depthBits < 24) return false;
    if (!scr_mat.hasTexture || scr_mat.texId == 0 || !scr_mat.IsSolid() || !reopen.playing) return false;
    if (!reopen.interpolate || !reopen.MorphReady() || reopen.iModel.meshes.count < 1) return false;
    for (int k = 0; k < reopen.iModel.meshes.count; k++) {
        FXMesh* m = reopen.iModel.EnumMeshes(k);
        if (!m || m->disabled || m->colourMode != 0 || m->material != &scr_mat || m->renderPass == 2) return false;
    }
    return true;
}

static void localDrawShardDepth(PEnv* env, double time)
{
    // The lights are set back as the frame began (the medallion is lit by the ones on then).
    FXLight* lights[3] = {&light, &light1, &light2};
    bool off[3];
    for (int i = 0; i < 3; i++) off[i] = lights[i]->disabled;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_ALPHA_TEST);  // every shard pixel passes it
    gr.ApplyMatrixIdentity();  // as in the stage machine (the lights are placed under it)
    localDrawAnimation(env, time, localShardSlice);
    glEnable(GL_ALPHA_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gr.UseDepthSlice(0);
    localFlatState();
    gr.ApplyMatrixIdentity();
    for (int i = 0; i < 3; i++) lights[i]->disabled = off[i];
    gr.UpdateLights();
}

// Which part of the layers under the stage's own shows this frame; box (pixels from the lower
// left: x, y, w, h) for localBoxShown.
//   stages 0 and 1: the fire desk is opaque from its ring 1 outward and is drawn over the
//     layers; only the box round the hole shows them (everything drawn before the desk is
//     held to it, clears included).
//   stage 4: the animation rests on its last frame, the whole desktop in one opaque grid drawn
//     over the layers with its own depth clear: nothing of them shows.
// The rested animation is drawn as it was checked (no mesh switched off or recoloured since).
static bool localAnimationDrawnWhole()
{
    if (!animationCoversScreen || reopen.playing || reopen.iModel.meshes.count < 1) return false;
    for (int k = 0; k < reopen.iModel.meshes.count; k++) {
        FXMesh* m = reopen.iModel.EnumMeshes(k);
        if (!m || m->disabled || m->colourMode != 0 || m->material != &scr_mat) return false;
    }
    return scr_mat.hasTexture && scr_mat.texId != 0 && scr_mat.IsSolid();
}

static int localUnderLayers(double time, int* box)
{
    if (!frameSavings) return localAllShown;
    if (stage == 4 && localAnimationDrawnWhole()) return localNoneShown;
    if (stage != 0 && stage != 1) return localAllShown;
    fire.Prepare(time);
    float b[4];
    const FXMesh& desk = fire.desk.mesh;
    if (desk.disabled || desk.colourMode != 1 || desk.material != &scr_mat || !scr_mat.hasTexture ||
        scr_mat.texId == 0 || !scr_mat.IsSolid() || !fire.HoleBounds(b))
        return localAllShown;
    return localPixelBox(b, box) ? localBoxShown : localAllShown;
}

// A translucent layer's grid without the cells that the device's alpha test would discard
// whole (FXDesk::SortClearCells): they change no pixel.
static int localLeftOut = 0;

int fxSceneTrianglesLeftOut()
{
    return localLeftOut;
}

static void localDrawShownCells(FXDesk& desk, PEnv* env, double time)
{
    const int all = 6 * desk.columns * desk.rows;
    if (desk.shownIndexCount >= 0 && desk.mesh.indices) desk.mesh.indexCount = frameSavings ? desk.shownIndexCount : all;
    if (desk.shownIndexCount >= 0) localLeftOut += (all - desk.mesh.indexCount) / 3;
    desk.OnRender(env, time);
}

static void localCountShellsLeftOut()
{
    for (int i = 0; i < planet.layers.count; i++) {
        FXModel* layer = static_cast<FXModel*>(planet.layers.items[i]);
        for (int k = 0; layer && k < layer->meshes.count && k < layer->srcMeshes.count; k++) {
            const FXMesh* shown = static_cast<const FXMesh*>(layer->meshes.items[k]);
            const FXMesh* loaded = static_cast<const FXMesh*>(layer->srcMeshes.items[k]);
            if (shown && loaded && loaded->indexCount > shown->indexCount)
                localLeftOut += (loaded->indexCount - shown->indexCount) / 3;
        }
    }
}

// Whether the background picture, scaled by (cx, cy) about the sun, lands 1:1 on the pixels:
// the texture as large as the picture drawn, its corner on a pixel corner, so that every pixel
// centre falls on a texel centre.
static bool localBackgroundOneToOne(float cx, float cy)
{
    if (desk0_mat.texScaleU != 1.0f || desk0_mat.texScaleV != 1.0f || desk0.columns != 1 || desk0.rows != 1)
        return false;
    GLint tw = 0, th = 0;
    localLevelZeroSize(desk0_mat.texId, &tw, &th);
    const double w = gr.width, h = gr.height;
    auto whole = [](double v) { return std::fabs(v - std::floor(v + 0.5)) < 1e-3; };
    const double x0 = (-0.6 + (-1.0 + 0.6) * cx + 1.0) * 0.5 * w, y0 = (-0.6 + (-1.0 + 0.6) * cy + 1.0) * 0.5 * h;
    return tw > 0 && th > 0 && std::fabs(cx * w - tw) < 1e-3 && std::fabs(cy * h - th) < 1e-3 && whole(x0) &&
           whole(y0);
}

// Nearest sampling for the background while it is drawn 1:1 (localBackgroundOneToOne): at a
// texel centre, linear filtering weighs that texel by 1 and its neighbours by 0, so nearest
// reads the same texel, once instead of four times. (Setting a filter to the value it has is
// free for the driver.)
static bool localBackgroundNearest = false;
static bool localGadgetHidden = false;

bool fxSceneMedallionCut()
{
    return localGadgetHidden;
}

static void localBackgroundFilter(bool nearest)
{
    localBackgroundNearest = nearest;
    glBindTexture(GL_TEXTURE_2D, desk0_mat.texId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool fxSceneBackgroundNearest()
{
    return localBackgroundNearest;
}

// Everything under the stage's own layers: the background picture, the turning rays, the
// corona, the lens, the sun and the logo medallion, in that order.
static void localDrawLayers(PEnv* env, double time, int under, const int* box)
{
    // The layout is the one of a 4:3 screen: on other shapes the sun and its layers are sized
    // by the shorter side (kx, ky), and the full-screen pictures cover the screen by cropping,
    // scaled about the sun so that what they paint around it stays there.
    float kx, ky, cx, cy;
    fxShorterSideScale(gr.width, gr.height, &kx, &ky);
    fxCoverScale(gr.width, gr.height, &cx, &cy);

    localFlatState();
    localCoverAboutSun(cx, cy);
    // The first layer is opaque and covers the target (scaled about a point inside it, by at
    // least 1): blending it would give the same pixels at the cost of reading every one.
    const bool opaque = localOpaqueBackground();
    // Nor does it need the alpha test, which every one of its pixels passes (alpha 1).
    if (opaque) {
        gr.EnableBlend(false);
        glDisable(GL_ALPHA_TEST);
    }
    if (desk0_mat.texId != 0 && !desk0_mat.mipmap) localBackgroundFilter(opaque && localBackgroundOneToOne(cx, cy));
    desk0.OnRender(env, time);
    if (opaque) {
        glEnable(GL_ALPHA_TEST);
        gr.EnableBlend(true);
    }
    // Nothing is drawn under the shards' depth laid first (localShardsOpaque); no depth writes.
    if (localShardDepthFirst) gr.EnableDepthTest(true);

    localApply(localMove(-0.6f, -0.6f, 0.0f));
    localMultiply(localScale(1.5f * kx, 2.0f * ky, 2.0f));
    localMultiply(localRotZ(360.0f * phase_sun_rot.phase));
    localDrawShownCells(desk2, env, time);

    localApply(localMove(-0.6f, -0.6f, 0.0f));
    localMultiply(localScale(1.5f * kx, 2.0f * ky, 2.0f));
    localDrawShownCells(desk1, env, time);

    localCoverAboutSun(cx, cy);
    localDrawShownCells(desk_lens, env, time);

    localApply(localMove(-0.6f, -0.6f, 0.0f));
    localMultiply(localScale(0.6f * kx, 0.8f * ky, 0.6f));
    phase_sun_rot.OnRender(env, time);
    localMultiply(localRotY(2.0f * 360.0f * phase_sun_rot.phase));
    gr.EnableLights(false);
    gr.EnableDepthTest(true);
    gr.EnableDepthWrite(true);
    // The device's alpha test is on: the shells' triangles it would discard whole are left out.
    planet.dropClear = frameSavings;
    planet.OnRender(env, time);
    localCountShellsLeftOut();
    // Held to the box round the fire's hole, the medallion and its label are all cut away
    // while they lie outside it (two pixels of margin): their meshes are not sent.
    float g[4];
    gad.hidden = false;
    if (under == localBoxShown && gad.ScreenBounds(env, g)) {
        const float w = (float)gr.width, h = (float)gr.height;
        const float gx0 = (g[0] + 1.0f) * 0.5f * w - 2.0f, gx1 = (g[2] + 1.0f) * 0.5f * w + 2.0f;
        const float gy0 = (g[1] + 1.0f) * 0.5f * h - 2.0f, gy1 = (g[3] + 1.0f) * 0.5f * h + 2.0f;
        gad.hidden = gx1 <= box[0] || gx0 >= box[0] + box[2] || gy1 <= box[1] || gy0 >= box[1] + box[3];
    }
    gad.OnRender(env, time);
    localGadgetHidden = gad.hidden;
    gad.hidden = false;
}

void Scene::OnRender(PEnv* env, double time)
{
    const double start = localWall();
    // What the layers on top hide is not drawn (localUnderLayers).
    int box[4] = {0, 0, gr.width, gr.height};
    const int under = isPreview ? localAllShown : localUnderLayers(time, box);
    localLastUnder = under;
    localLeftOut = 0;
    localBackgroundNearest = false;
    localDesktopNearest = false;
    localGadgetHidden = false;
    desktopSplit = false;
    // The very first full-screen frame draws over what the window shows (the desktop), so that
    // nothing flashes before the fade starts.
    if (!(first && !isPreview)) {
        if (!gr.RenderStart()) return;
        gr.EnableDepthTest(true);
        gr.EnableDepthWrite(true);
        // The background picture covers the whole target opaquely: the colour clear is
        // needed only without it.
        const bool clearColour = !(under == localAllShown && localOpaqueBackground());
        if (under == localBoxShown) {
            gr.ClearFrame(false);
            gr.Scissor(true, box[0], box[1], box[2], box[3]);
            if (clearColour) gr.Clrscr(true, false, false);
        } else {
            gr.ClearFrame(clearColour && under != localNoneShown);
        }
        localFlatState();
        gr.ApplyMatrixIdentity();
    } else if (under == localBoxShown) {
        gr.Scissor(true, box[0], box[1], box[2], box[3]);
    }
    gr.UpdateLights();

    if (isPreview) {
        if (!gr.RenderStart()) return;
        localFlatState();
        gr.ApplyMatrixIdentity();
        preview.OnRender(env, time);
        localPresent(start);
        return;
    }
    if (first) {
        scr_phaser.Restart(time);
        first = false;
    }
    glEnable(GL_NORMALIZE);

    if (stage == 0 || stage == 1) localDesktopFilter(localDesktopOneToOne());
    localShardDepthFirst = under == localAllShown && localShardsOpaque();
    if (localShardDepthFirst) localDrawShardDepth(env, time);
    if (under != localNoneShown) localDrawLayers(env, time, under, box);
    gr.Scissor(false);

    gr.EnableDepthTest(false);
    gr.EnableDepthWrite(false);
    gr.ApplyMatrixIdentity();

    localStageMachine(env, time);

    gr.ApplyMatrixIdentity();
    gr.EnableLights(true);
    gr.EnableLight(false, &light);
    gr.EnableLight(true, &light1);
    gr.EnableLight(false, &light2);
    gr.EnableDepthTest(true);
    gr.EnableDepthWrite(true);
    gr.Clrscr(false, true, false);
    demo.OnRender(env, time);
    gr.ApplyMatrixIdentity();
    err_gad.OnRender(env, time);

    localPresent(start);
}
