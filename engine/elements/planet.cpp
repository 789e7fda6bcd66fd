// The planet: layers added from files or package entries, their settings, and the per-layer
// turning, stretch and opacity pulse of each frame.
#include "elements/planet.h"

#include <cmath>
#include <initializer_list>

#include "base/trace.h"
#include "geom/3dmath.h"
#include "geom/mesh.h"
#include "geom/model.h"

FXPlanet::FXPlanet() : useMaterialColours(false), softCore(0.0f), dropClear(false), layerCount(0), currentLayer(-1)
{
    colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
    for (int i = 0; i < FX_PLANET_MAX_LAYERS; i++) {
        FXPhaser* all[3] = {&firstTurn[i], &secondTurn[i], &pulse[i]};
        const double durations[3] = {10.0, 12.0, 4.0};
        for (int k = 0; k < 3; k++) {
            all[k]->duration = durations[k];
            all[k]->running = true;
            all[k]->loop = true;
            all[k]->pingPong = false;
            all[k]->smoothStep = false;
            all[k]->halfSmoothStep = false;
        }
    }
}

FXPlanet::~FXPlanet()
{
    Destroy();
}

void FXPlanet::Destroy()
{
    for (int i = 0; i < layers.count; i++) delete static_cast<FXModel*>(layers.items[i]);
    layers.DestroyBuf();
    layerAxes.DestroyBuf();
    layerFlags.DestroyBuf();
    layerFluid.DestroyBuf();
    layerCount = 0;
    currentLayer = -1;
    // A planet built again starts its layers' clocks afresh, as a new one does.
    for (int i = 0; i < FX_PLANET_MAX_LAYERS; i++)
        for (FXPhaser* p : {&firstTurn[i], &secondTurn[i], &pulse[i]}) {
            const FXPhaser fresh;
            p->phase = fresh.phase;
            p->periodStart = fresh.periodStart;
            p->reverse = fresh.reverse;
        }
}

FXModel* FXPlanet::NewLayer()
{
    if (layerCount >= FX_PLANET_MAX_LAYERS) {
        err("FXPlanet::AddLayer -> a planet holds %d layers; no more added\n", FX_PLANET_MAX_LAYERS);
        currentLayer = -1;
        return nullptr;
    }
    return new FXModel();
}

void FXPlanet::Tint(FXModel* m, float* rgba)
{
    if (useMaterialColours)
        m->UpdateColMat(rgba);
    else
        m->UpdateColCol(rgba);
}

static float localSmooth(float e0, float e1, float x)
{
    float t = (x - e0) / (e1 - e0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

// The vertex colours of a shell: the tint, its opacity faded where the surface turns away
// from the viewer (its normal through the inverse transpose of the whole matrix) and where the
// shell, turned and stretched by its own matrix, comes within reach of the core.
void FXPlanet::SoftenShell(FXModel* model, const FXMatrix& local, const FXMatrix& whole, const float* rgba)
{
    const float* a = whole.m;  // column-major: a[col * 4 + row]
    // Cofactors of the 3 x 3 part: the inverse transpose up to a factor, enough for directions.
    float c[3][3];
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            c[r][k] = a[k1 * 4 + r1] * a[k2 * 4 + r2] - a[k2 * 4 + r1] * a[k1 * 4 + r2];
        }
    const float* l = local.m;
    for (int i = 0; i < model->meshes.count; i++) {
        FXMesh* mesh = static_cast<FXMesh*>(model->meshes.items[i]);
        if (!mesh || !mesh->vertices) continue;
        for (int v = 0; v < mesh->vertexCount; v++) {
            tagFXVertex& vx = mesh->vertices[v];
            const float* p = vx.pos;
            const float* n = vx.norm;
            float nz = c[2][0] * n[0] + c[2][1] * n[1] + c[2][2] * n[2];
            float nx = c[0][0] * n[0] + c[0][1] * n[1] + c[0][2] * n[2];
            float ny = c[1][0] * n[0] + c[1][1] * n[1] + c[1][2] * n[2];
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            const float facing = len > 0.0f ? std::fabs(nz) / len : 0.0f;
            const float qx = l[0] * p[0] + l[4] * p[1] + l[8] * p[2];
            const float qy = l[1] * p[0] + l[5] * p[1] + l[9] * p[2];
            const float qz = l[2] * p[0] + l[6] * p[1] + l[10] * p[2];
            const float reach = std::sqrt(qx * qx + qy * qy + qz * qz);
            const float fade = localSmooth(0.05f, 0.6f, facing) * localSmooth(softCore, softCore * 1.2f, reach);
            vx.col[0] = rgba[0];
            vx.col[1] = rgba[1];
            vx.col[2] = rgba[2];
            vx.col[3] = rgba[3] * fade;
        }
        mesh->colourMode = 1;
        DropClearTriangles(mesh, i < model->srcMeshes.count ? model->srcMeshes.items[i] : nullptr);
    }
}

// A triangle whose three corners have alpha below 1/255 gives fragments of alpha below 1/255
// (interpolated between them, then multiplied by the texture's alpha of at most 1), which the
// device's alpha test (greater than 2/255) discards whatever the texture holds; with depth
// writes off (fluid layers) such a triangle changes no pixel. This frame's index list is the
// loaded mesh's without them (a soft shell is mostly such triangles while it is stretched into
// the core, and along its silhouette). Indices outside the vertices are kept, so that the
// device refuses the mesh as it would have. With dropClear off the whole list is put back.
void FXPlanet::DropClearTriangles(FXMesh* mesh, void* source)
{
    const FXMesh* src = static_cast<const FXMesh*>(source);
    if (!src || !src->indices || src->vertexCount != mesh->vertexCount || src->indexCount > mesh->indexCapacity ||
        !mesh->indices)
        return;
    const unsigned int nv = (unsigned int)mesh->vertexCount;
    const float clear = 1.0f / 255.0f;
    int kept = 0;
    for (int t = 0; t + 2 < src->indexCount; t += 3) {
        const int* q = src->indices + t;
        bool shown = !dropClear;
        for (int k = 0; k < 3 && !shown; k++)
            shown = (unsigned int)q[k] >= nv || !(mesh->vertices[q[k]].col[3] < clear);
        if (!shown) continue;
        mesh->indices[kept++] = q[0];
        mesh->indices[kept++] = q[1];
        mesh->indices[kept++] = q[2];
    }
    mesh->indexCount = kept;
}

bool FXPlanet::AppendLayer(FXModel* m, bool loaded)
{
    m->UpdateMeshes();
    m->PreserveColMat();
    layers.Push(m);
    layerAxes.PushInt(0);
    layerFlags.PushInt(0);
    layerFluid.PushInt(0);
    // Kept in step: a list that could not grow leaves the layer out.
    const int n = layerCount + 1;
    if (layers.count != n || layerAxes.count != n || layerFlags.count != n || layerFluid.count != n) {
        err("FXPlanet::AddLayer -> no memory for layer %d\n", layerCount);
        for (FXArray* a : {&layers, &layerAxes, &layerFlags, &layerFluid})
            if (a->count > layerCount) a->count = layerCount;
        delete m;
        currentLayer = -1;
        return false;
    }
    currentLayer = layerCount;
    layerCount = n;
    Tint(m, colour);
    return loaded;
}

bool FXPlanet::AddLayer(const char* path)
{
    FXModel* m = NewLayer();
    if (!m) return false;
    bool loaded = m->Load(path);
    return AppendLayer(m, loaded);
}

bool FXPlanet::AddLayerCN(FXPackage* pkg, int entry)
{
    FXModel* m = NewLayer();
    if (!m) return false;
    bool loaded = m->LoadCN(pkg, entry);
    return AppendLayer(m, loaded);
}

void FXPlanet::SetLayerRot(int axes, double firstDuration, double secondDuration)
{
    if (currentLayer < 0) return;
    layerAxes.SetInt(currentLayer, axes);
    firstTurn[currentLayer].duration = firstDuration;
    secondTurn[currentLayer].duration = secondDuration;
}

void FXPlanet::SetLayerTransp(int flag, double duration)
{
    if (currentLayer < 0) return;
    layerFlags.SetInt(currentLayer, (layerFlags.GetInt(currentLayer) & ~FX_PLANET_PULSE) | flag);
    pulse[currentLayer].duration = duration;
}

void FXPlanet::SetLayerScale(int axis, double duration)
{
    if (currentLayer < 0) return;
    layerFlags.SetInt(currentLayer, (layerFlags.GetInt(currentLayer) & ~FX_PLANET_STRETCH) | axis);
    pulse[currentLayer].duration = duration;
}

void FXPlanet::SetLayerFluid(bool on)
{
    if (currentLayer < 0) return;
    layerFluid.SetInt(currentLayer, on ? 1 : 0);
}

// Multiplies the environment's matrix by m, and the layer's own matrix alike.
static void localMultiply(PEnv* env, FXMatrix* local, FXMatrix* m)
{
    env->MultiplyMatrix(m);
    FXMatrix product;
    product.Multiply(local, m);
    local->Copy(&product);
}

void FXPlanet::OnRender(PEnv* env, double time)
{
    if (!env) return;
    FXMatrix base, m, local;
    base.Copy(&env->currentMatrix);
    float tint[4] = {colour[0], colour[1], colour[2], colour[3]};
    const int n = layerCount < layers.count ? layerCount : layers.count;
    for (int i = 0; i < n && i < FX_PLANET_MAX_LAYERS; i++) {
        FXModel* layer = static_cast<FXModel*>(layers.items[i]);
        env->ApplyMatrix(&base);
        local.SetIdentity();
        // Neighbouring layers turn in opposite senses about X; the sense about Y changes every
        // two layers.
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f;
        switch (layerAxes.GetInt(i)) {
            case 1:
                firstTurn[i].OnRender(env, time);
                m.SetRotateX(firstTurn[i].phase * 360.0f * sx);
                localMultiply(env, &local, &m);
                break;
            case 2:
                firstTurn[i].OnRender(env, time);
                m.SetRotateY(firstTurn[i].phase * 360.0f * sx);
                localMultiply(env, &local, &m);
                break;
            case 3:
                firstTurn[i].OnRender(env, time);
                secondTurn[i].OnRender(env, time);
                m.SetRotateX(firstTurn[i].phase * 360.0f * sx);
                localMultiply(env, &local, &m);
                m.SetRotateY(secondTurn[i].phase * 360.0f * sy);
                localMultiply(env, &local, &m);
                break;
            default:
                break;
        }
        const int flags = layerFlags.GetInt(i);
        if (flags != 0) {
            pulse[i].OnRender(env, time);
            const float p = pulse[i].phase;
            const float grow = 1.0f + 0.7f * p, shrink = 1.0f - 0.9f * p;
            switch (flags & FX_PLANET_STRETCH) {
                case 1:
                    m.SetScaleF(grow, shrink, shrink);
                    localMultiply(env, &local, &m);
                    break;
                case 2:
                    m.SetScaleF(shrink, grow, shrink);
                    localMultiply(env, &local, &m);
                    break;
                case 3:
                    m.SetScaleF(shrink, shrink, grow);
                    localMultiply(env, &local, &m);
                    break;
                default:
                    break;
            }
            if (flags & FX_PLANET_PULSE) {
                const float a = p < 0.5f ? 2.0f * p : 2.0f * (1.0f - p);
                tint[3] = colour[3] * a;
                Tint(layer, tint);
            }
        }
        if (softCore > 0.0f && layer && !useMaterialColours && layerFluid.GetInt(i) != 0) {
            float rgba[4] = {colour[0], colour[1], colour[2], colour[3]};
            if (flags & FX_PLANET_PULSE) rgba[3] = tint[3];
            SoftenShell(layer, local, env->currentMatrix, rgba);
        }
        env->EnableDepthWrite(layerFluid.GetInt(i) == 0);
        if (layer) layer->OnRender(env, time);
    }
}
