// The demo cube: the random closed travel curve, the two skins and their face placement, the
// initial wait and fade-in, and the tumbling draw with the sphere-mapped inner skin.
#include "elements/demo_gadget.h"

#include <cmath>

#include "base/other.h"
#include "base/trace.h"
#include "elements/aspect.h"
#include "render/env.h"

static const double localTimeScale = 2.0;  // base periods 28, 36 and 320 are multiplied by it

FXDemoGadget::FXDemoGadget()
    : restartPending(false), waiting(false), fadingIn(false), pathReachX(0.0f), pathReachY(0.0f), hasPictures(false)
{
    for (int i = 0; i < 6; i++) faceMatrices[i].SetIdentity();
}

FXDemoGadget::~FXDemoGadget()
{
    Destroy();
}

static void localConfigure(FXPhaser& p, double duration, bool loop)
{
    p.duration = duration;
    p.loop = loop;
    p.pingPong = false;
    p.smoothStep = false;
    p.halfSmoothStep = false;
}

void FXDemoGadget::Build(bool innerLoaded, bool outerLoaded)
{
    path.Destroy();
    fxResetRandom();
    path.points.Realloc(3 * FX_DEMO_POINTS);
    for (int i = 0; i < FX_DEMO_POINTS; i++) {
        float x = (2.0f * fxGetRandom() - 1.0f) * 0.7f;
        float y = (2.0f * fxGetRandom() - 1.0f) * 0.7f;
        path.points.Push(x);
        path.points.Push(y);
        path.points.Push(0.0f);
    }
    path.closed = true;
    path.Precompute();
    path.PrecomputePhasesLenght();
    // How far the curve reaches from the centre (between its points it may swing out a little).
    pathReachX = pathReachY = 0.0f;
    for (int i = 0; i <= 4096; i++) {
        float p[3] = {0.0f, 0.0f, 0.0f};
        path.GetAll(p, (float)i / 4096.0f);
        if (std::fabs(p[0]) > pathReachX) pathReachX = std::fabs(p[0]);
        if (std::fabs(p[1]) > pathReachY) pathReachY = std::fabs(p[1]);
    }

    localConfigure(travel, localTimeScale * 320.0 * path.meanSeg, true);
    localConfigure(tumbleX, localTimeScale * 28.0, true);
    localConfigure(tumbleY, localTimeScale * 36.0, true);

    outerMaterial.SetDefDiffuse(1.0f);
    outerMaterial.PreserveCols();
    innerMaterial.SetDefDiffuse(1.0f);
    innerMaterial.ChangeDarkDiffuse(0.5f);
    innerMaterial.PreserveCols();

    for (int i = 0; i < 6; i++) {
        innerFaces[i].Create(1, 1);
        innerFaces[i].SetMaterial(&innerMaterial);
        outerFaces[i].Create(1, 1);
        outerFaces[i].SetMaterial(&outerMaterial);
    }

    FXMatrix f0, r;
    f0.SetMoveF(0.0f, 0.0f, -1.0f);
    faceMatrices[0].Copy(&f0);
    r.SetRotateY(-90.0f);
    faceMatrices[1].Multiply(&r, &f0);
    r.SetRotateY(90.0f);
    faceMatrices[2].Multiply(&r, &f0);
    r.SetRotateX(-90.0f);
    faceMatrices[3].Multiply(&r, &f0);
    r.SetRotateX(90.0f);
    faceMatrices[4].Multiply(&r, &f0);
    r.SetRotateX(180.0f);
    faceMatrices[5].Multiply(&r, &f0);

    restartPending = waiting = fadingIn = true;
    localConfigure(wait, 15.0, false);
    localConfigure(fade, 2.0, false);

    hasPictures = innerLoaded && outerLoaded;
    if (!hasPictures)
        err("FXDemoGadget -> %s picture missing: the cube is not drawn\n", innerLoaded ? "outer" : "inner");
}

bool FXDemoGadget::CreateCN(FXPackage* pkg, int innerEntry, int outerEntry)
{
    bool outer = outerMaterial.LoadTextureCN(pkg, outerEntry);
    bool inner = innerMaterial.LoadTextureCN(pkg, innerEntry);
    Build(inner, outer);
    return hasPictures;
}

bool FXDemoGadget::Create(const char* innerPath, const char* outerPath)
{
    bool outer = outerMaterial.LoadTexture(outerPath);
    bool inner = innerMaterial.LoadTexture(innerPath);
    Build(inner, outer);
    return hasPictures;
}

void FXDemoGadget::Destroy()
{
    path.Destroy();
    innerMaterial.Destroy();
    outerMaterial.Destroy();
    for (int i = 0; i < 6; i++) {
        innerFaces[i].Destroy();
        outerFaces[i].Destroy();
    }
    hasPictures = false;
}

float FXDemoGadget::PathFit(float sx, float sy) const
{
    // The outer skin (1.001) of a cube of half-size 1 turned about Y, then X: a corner reaches at
    // most sqrt(2) from the centre in x and sqrt(3) in y before the scale.
    const float ex = 1.4143f * 1.001f * sx, ey = 1.7321f * 1.001f * sy;
    float fit = 1.0f;
    const float room = 0.99f;  // a hair from the edge, so that no pixel is cut
    if (pathReachX > 0.0f && pathReachX + ex > room) fit = std::fmin(fit, (room - ex) / pathReachX);
    if (pathReachY > 0.0f && pathReachY + ey > room) fit = std::fmin(fit, (room - ey) / pathReachY);
    return fit > 0.0f ? fit : 0.0f;
}

void FXDemoGadget::Place(int width, int height, float* pos, float* sx, float* sy)
{
    // The cube is sized by the screen's shorter side (as on a 4:3 screen), and the curve is
    // shrunk, the same in x and y so that it keeps its shape, until the cube in any
    // orientation stays on the screen.
    float kx, ky;
    fxShorterSideScale(width, height, &kx, &ky);
    *sx = 0.3f * kx;
    *sy = 0.366f * ky;
    const float fit = PathFit(*sx, *sy);
    path.GetAll(pos, travel.phase);
    pos[0] *= fit;
    pos[1] *= fit;
}

void FXDemoGadget::OnRender(PEnv* env, double time)
{
    // A broken clock skips the frame: a wait started at it would never end.
    if (!env || !hasPictures || !std::isfinite(time)) return;
    if (restartPending) {
        wait.Restart(time);
        restartPending = false;
    }
    if (waiting) {
        wait.OnRender(env, time);
        if (wait.phase >= 1.0f) {
            fade.Restart(time);
            waiting = false;
        }
        return;
    }
    if (fadingIn) {
        fade.OnRender(env, time);
        if (fade.phase >= 1.0f) fadingIn = false;
        const float f[4] = {1.0f, 1.0f, 1.0f, fade.phase};
        innerMaterial.MultiCols(f);
        outerMaterial.MultiCols(f);
    }

    env->EnableSphereMap(true);
    travel.OnRender(env, time);
    float pos[3] = {0.0f, 0.0f, 0.0f}, sx = 0.3f, sy = 0.366f;
    Place(env->width, env->height, pos, &sx, &sy);
    tumbleX.OnRender(env, time);
    tumbleY.OnRender(env, time);

    FXMatrix m;
    m.SetMove(pos);
    env->MultiplyMatrix(&m);
    m.SetScaleF(sx, sy, 0.3f);
    env->MultiplyMatrix(&m);
    m.SetRotateX(tumbleX.phase * 360.0f);
    env->MultiplyMatrix(&m);
    m.SetRotateY(tumbleY.phase * 360.0f);
    env->MultiplyMatrix(&m);

    FXMatrix base;
    base.Copy(&env->currentMatrix);
    for (int i = 0; i < 6; i++) {
        env->ApplyMatrix(&base);
        env->MultiplyMatrix(&faceMatrices[i]);
        innerFaces[i].OnRender(env, time);
    }
    env->EnableSphereMap(false);

    FXMatrix grow, base2;
    grow.SetScaleF(1.001f, 1.001f, 1.001f);
    base2.Multiply(&base, &grow);
    for (int i = 0; i < 6; i++) {
        env->ApplyMatrix(&base2);
        env->MultiplyMatrix(&faceMatrices[i]);
        outerFaces[i].OnRender(env, time);
    }
}
