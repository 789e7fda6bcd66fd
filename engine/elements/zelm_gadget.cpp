// The logo gadget: loading, the corner placement from the window size, and the medallion and
// label passes of a frame.
#include "elements/zelm_gadget.h"

#include <cmath>

#include "geom/3dmath.h"
#include "geom/mesh.h"

static const float localPlacement = 0.18f;
static const float localCornerX = 0.9f, localCornerY = -0.85f;
static const float localLabelOffset = -0.25f, localLabelScaleX = 1.332f, localLabelScaleY = 0.333f;

FXZelmGadget::FXZelmGadget() : restartPending(false), hidden(false) {}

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

// The medallion's scale by the shorter side (sx, sy) and its centre in the corner (tx, ty).
static void localPlace(const PEnv* env, float* sx, float* sy, float* tx, float* ty)
{
    *sx = 1.0f;
    *sy = 1.0f;
    if (env->width > env->height)
        *sx = (float)env->height / (float)env->width;
    else
        *sy = (float)env->width / (float)env->height;
    *sx *= localPlacement;
    *sy *= localPlacement;
    *tx = localCornerX - *sx;
    *ty = localCornerY + *sy;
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

    float sx, sy, tx, ty;
    localPlace(env, &sx, &sy, &tx, &ty);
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
        if (!hidden) medallion.OnRender(env, time);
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
    if (!hidden) label.OnRender(env, time);
}

// The medallion turns about its vertical axis: its vertices stay within their largest distance
// from that axis across, and within their largest height up and down; the label spans
// tx -+ 1.332 sx and ty - 0.583 sy .. ty + 0.083 sy.
bool FXZelmGadget::ScreenBounds(PEnv* env, float* box)
{
    if (!env || env->width < 1 || env->height < 1) return false;
    const bool hasModel = medallion.meshes.count > 0, hasLabel = labelMaterial.hasTexture;
    if (!hasModel && !hasLabel) return false;
    float sx, sy, tx, ty;
    localPlace(env, &sx, &sy, &tx, &ty);
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    if (hasModel) {
        float across = 0.0f, up = 0.0f;
        for (int i = 0; i < medallion.meshes.count; i++) {
            const FXMesh* m = medallion.EnumMeshes(i);
            for (int k = 0; m && m->vertices && k < m->vertexCount; k++) {
                const float* p = m->vertices[k].pos;
                across = std::fmax(across, std::sqrt(p[0] * p[0] + p[2] * p[2]));
                up = std::fmax(up, std::fabs(p[1]));
            }
        }
        if (!std::isfinite(across) || !std::isfinite(up)) return false;
        x0 = tx - across * sx;
        x1 = tx + across * sx;
        y0 = ty - up * sy;
        y1 = ty + up * sy;
    }
    if (hasLabel) {
        const float lx = localLabelScaleX * sx;
        x0 = std::fmin(x0, tx - lx);
        x1 = std::fmax(x1, tx + lx);
        y0 = std::fmin(y0, ty + (localLabelOffset - localLabelScaleY) * sy);
        y1 = std::fmax(y1, ty + (localLabelOffset + localLabelScaleY) * sy);
    }
    box[0] = x0;
    box[1] = y0;
    box[2] = x1;
    box[3] = y1;
    return true;
}
