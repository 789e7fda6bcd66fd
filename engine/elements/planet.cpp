// The planet: layers added from files or package entries, their settings, and the per-layer
// turning, stretch and opacity pulse of each frame.
#include "elements/planet.h"

#include <initializer_list>

#include "base/trace.h"
#include "geom/3dmath.h"
#include "geom/model.h"

FXPlanet::FXPlanet() : useMaterialColours(false), layerCount(0), currentLayer(-1)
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

void FXPlanet::OnRender(PEnv* env, double time)
{
    if (!env) return;
    FXMatrix base, m;
    base.Copy(&env->currentMatrix);
    float tint[4] = {colour[0], colour[1], colour[2], colour[3]};
    const int n = layerCount < layers.count ? layerCount : layers.count;
    for (int i = 0; i < n && i < FX_PLANET_MAX_LAYERS; i++) {
        FXModel* layer = static_cast<FXModel*>(layers.items[i]);
        env->ApplyMatrix(&base);
        // Neighbouring layers turn in opposite senses about X; the sense about Y changes every
        // two layers.
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f;
        switch (layerAxes.GetInt(i)) {
            case 1:
                firstTurn[i].OnRender(env, time);
                m.SetRotateX(firstTurn[i].phase * 360.0f * sx);
                env->MultiplyMatrix(&m);
                break;
            case 2:
                firstTurn[i].OnRender(env, time);
                m.SetRotateY(firstTurn[i].phase * 360.0f * sx);
                env->MultiplyMatrix(&m);
                break;
            case 3:
                firstTurn[i].OnRender(env, time);
                secondTurn[i].OnRender(env, time);
                m.SetRotateX(firstTurn[i].phase * 360.0f * sx);
                env->MultiplyMatrix(&m);
                m.SetRotateY(secondTurn[i].phase * 360.0f * sy);
                env->MultiplyMatrix(&m);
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
                    env->MultiplyMatrix(&m);
                    break;
                case 2:
                    m.SetScaleF(shrink, grow, shrink);
                    env->MultiplyMatrix(&m);
                    break;
                case 3:
                    m.SetScaleF(shrink, shrink, grow);
                    env->MultiplyMatrix(&m);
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
        env->EnableDepthWrite(layerFluid.GetInt(i) == 0);
        if (layer) layer->OnRender(env, time);
    }
}
