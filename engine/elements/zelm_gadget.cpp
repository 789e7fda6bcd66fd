// The logo gadget: loading, the corner placement from the window size, and the medallion and
// label passes of a frame.
#include "elements/zelm_gadget.h"

#include <cmath>

#include "geom/3dmath.h"

static const float localPlacement = 0.18f;
static const float localCornerX = 0.9f, localCornerY = -0.85f;
static const float localLabelOffset = -0.25f, localLabelScaleX = 1.332f, localLabelScaleY = 0.333f;

FXZelmGadget::FXZelmGadget() : restartPending(false) {}

FXZelmGadget::~FXZelmGadget()
{
    Destroy();
}

void FXZelmGadget::SetUpLabel()
{
    float tint[4] = {1.0f, 1.0f, 1.0f, 0.4f};
    label.Create(1, 1);
    label.UpdateColCol(tint);
    label.mesh.colourMode = 1;
    label.SetMaterial(&labelMaterial);
    spin.duration = rotate_dur;
    spin.loop = true;
    spin.pingPong = false;
    spin.smoothStep = false;
    spin.halfSmoothStep = false;
}

bool FXZelmGadget::CreateCN(FXPackage* pkg, int labelEntry, int modelEntry)
{
    restartPending = true;
    bool model = medallion.LoadCN(pkg, modelEntry);
    medallion.UpdateMeshes();
    bool picture = labelMaterial.LoadTextureCN(pkg, labelEntry);
    SetUpLabel();
    return model && picture;
}

bool FXZelmGadget::Create()
{
    restartPending = true;
    bool model = medallion.Load("zelm_medallion.zm");
    medallion.UpdateMeshes();
    float tint[4] = {1.0f, 1.0f, 1.0f, 0.4f};
    medallion.UpdateColCol(tint);
    bool picture = labelMaterial.LoadTexture("label.png");
    SetUpLabel();
    return model && picture;
}

void FXZelmGadget::Destroy()
{
    medallion.Destroy();
    label.Destroy();
    labelMaterial.Destroy();
}

void FXZelmGadget::OnRender(PEnv* env, double time)
{
    // A window without pixels has no shorter side to size by; a broken clock skips the frame.
    if (!env || env->width < 1 || env->height < 1 || !std::isfinite(time)) return;
    const bool hasModel = medallion.meshes.count > 0, hasLabel = labelMaterial.hasTexture;
    if (!hasModel && !hasLabel) return;  // nothing loaded: nothing drawn, no state touched
    if (restartPending) {
        spin.Restart(time);
        restartPending = false;
    }
    spin.OnRender(env, time);

    float sx = 1.0f, sy = 1.0f;
    if (env->width > env->height)
        sx = (float)env->height / (float)env->width;
    else
        sy = (float)env->width / (float)env->height;
    sx *= localPlacement;
    sy *= localPlacement;
    const float tx = localCornerX - sx, ty = localCornerY + sy;
    FXMatrix s, t, r;
    s.SetScaleF(sx, sy, 1.0f);
    t.SetMoveF(tx, ty, -1.0f);
    r.SetRotateY(spin.phase * 360.0f);

    if (hasModel) {
        env->ApplyMatrixIdentity();
        env->MultiplyMatrix(&t);
        env->MultiplyMatrix(&s);
        env->MultiplyMatrix(&r);
        env->EnableLights(true);
        env->EnableDepthTest(true);
        env->EnableDepthWrite(true);
        env->Clrscr(false, true, false);
        medallion.OnRender(env, time);
        env->EnableDepthTest(false);
        env->EnableDepthWrite(false);
    }
    env->EnableLights(false);

    // A label without its picture would be a blank quad: it is left out.
    if (!hasLabel) return;
    FXMatrix m, l;
    m.SetMoveF(0.0f, localLabelOffset, 0.0f);
    l.SetScaleF(localLabelScaleX, localLabelScaleY, 1.0f);
    // The offset is taken in the medallion's scaled space (T, S, M, L), which puts the label over
    // the medallion's lower part, from ty - 0.583 sy to ty + 0.083 sy; moved by an unscaled 0.25
    // it would hang below the medallion and leave the screen in portrait windows.
    env->ApplyMatrixIdentity();
    env->MultiplyMatrix(&t);
    env->MultiplyMatrix(&s);
    env->MultiplyMatrix(&m);
    env->MultiplyMatrix(&l);
    label.OnRender(env, time);
}
