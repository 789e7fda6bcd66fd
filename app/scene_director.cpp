// The show's director: one frame of the show and its stage machine.
//   0  the intact desktop fades out over the burning desktop (2 s)
//   1  the desktop burns away until the fire desk is done
//   2  pause: background and sun only (20 s)
//   3  the reassembly animation plays
//   4  the intact desktop fades in over the animation's last frame (2 s); then a fresh fire
#include <GL/gl.h>

#include <chrono>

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

static void localDrawAnimation(PEnv* env, double time)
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
    gr.Clrscr(false, true, false);
    reopen.OnRender(env, time);
    gr.EnableLights(false);
    gr.EnableLight(true, &light);
    gr.EnableLight(false, &light1);
    gr.EnableLight(false, &light2);
}

// The intact desktop over everything drawn so far: fading out (stage 0) or in (stage 4).
static void localDrawDesktop(PEnv* env, double time, bool fadeIn)
{
    localFlatState();
    scr_phaser.OnRender(env, time);
    float colour[4] = {1.0f, 1.0f, 1.0f, fadeIn ? scr_phaser.phase : 1.0f - scr_phaser.phase};
    scr_desk.UpdateColCol(colour);
    scr_desk.OnRender(env, time);
}

// Each change of stage leaves a trace line with the number of frames presented so far, so that
// a frame-cost benchmark can tell which stage each presented frame belongs to.
static void localEnterStage(int next)
{
    stage = next;
    trc("show: stage %d from frame %u\n", next, gr.framesPresented.load() + 1);
}

static void localStageMachine(PEnv* env, double time)
{
    switch (stage) {
        case 0:
            fire.OnRender(env, time);
            localDrawDesktop(env, time, false);
            if (scr_phaser.phase >= 1.0f) localEnterStage(1);
            break;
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
            localDrawAnimation(env, time);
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

void Scene::OnRender(PEnv* env, double time)
{
    const double start = localWall();
    // The very first full-screen frame draws over what the window shows (the desktop), so that
    // nothing flashes before the fade starts.
    if (!(first && !isPreview)) {
        if (!gr.RenderStart()) return;
        gr.EnableDepthTest(true);
        gr.EnableDepthWrite(true);
        gr.Clrscr(true, true, false);
        localFlatState();
        gr.ApplyMatrixIdentity();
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

    // The layout is the one of a 4:3 screen: on other shapes the sun and its layers are sized
    // by the shorter side (kx, ky), and the full-screen pictures cover the screen by cropping,
    // scaled about the sun so that what they paint around it stays there.
    float kx, ky, cx, cy;
    fxShorterSideScale(gr.width, gr.height, &kx, &ky);
    fxCoverScale(gr.width, gr.height, &cx, &cy);

    localFlatState();
    localCoverAboutSun(cx, cy);
    desk0.OnRender(env, time);

    localApply(localMove(-0.6f, -0.6f, 0.0f));
    localMultiply(localScale(1.5f * kx, 2.0f * ky, 2.0f));
    localMultiply(localRotZ(360.0f * phase_sun_rot.phase));
    desk2.OnRender(env, time);

    localApply(localMove(-0.6f, -0.6f, 0.0f));
    localMultiply(localScale(1.5f * kx, 2.0f * ky, 2.0f));
    desk1.OnRender(env, time);

    localCoverAboutSun(cx, cy);
    desk_lens.OnRender(env, time);

    localApply(localMove(-0.6f, -0.6f, 0.0f));
    localMultiply(localScale(0.6f * kx, 0.8f * ky, 0.6f));
    phase_sun_rot.OnRender(env, time);
    localMultiply(localRotY(2.0f * 360.0f * phase_sun_rot.phase));
    gr.EnableLights(false);
    gr.EnableDepthTest(true);
    gr.EnableDepthWrite(true);
    planet.OnRender(env, time);
    gad.OnRender(env, time);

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
