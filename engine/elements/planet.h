// The planet: a body of stacked model layers, each turning about X and Y, stretching along one
// axis and pulsing in opacity on its own clocks; fluid layers are drawn without depth writes.
#pragma once
#include "base/arrays.h"
#include "elements/phaser.h"
#include "render/env.h"

class FXMesh;
class FXModel;
class FXPackage;

#define FX_PLANET_MAX_LAYERS 10
#define FX_PLANET_PULSE 0x200  // layer flag: pulse the opacity
#define FX_PLANET_STRETCH 0x3  // layer flags: stretch axis, 0 none, 1 X, 2 Y, 3 Z

class FXPlanet : public PRender {
public:
    bool useMaterialColours;  // tint through the materials instead of vertex colours
    float colour[4];          // base tint
    // Soft shells: the fluid layers fade out towards their silhouette and where they dip into
    // a core of this radius (layer 0, in the planet's own units), so that no hard edge shows
    // where a shell leaves the picture or meets the core. 0 (the default): off.
    float softCore;
    // Soft shells leave out, frame by frame, the triangles too clear for the device's alpha
    // test (see DropClearTriangles): for a caller that draws with that test on. Off by default.
    bool dropClear;
    int layerCount;
    int currentLayer;    // the layer the setters configure: the one added last; -1 none
    FXArray layers;      // owned FXModel*
    FXArray layerAxes;   // 0 none, 1 about X, 2 about Y, 3 about X then Y
    FXArray layerFlags;  // stretch axis in bits 0-1, FX_PLANET_PULSE
    FXArray layerFluid;  // non-zero: no depth writes
    FXPhaser firstTurn[FX_PLANET_MAX_LAYERS];
    FXPhaser secondTurn[FX_PLANET_MAX_LAYERS];
    FXPhaser pulse[FX_PLANET_MAX_LAYERS];

    FXPlanet();
    ~FXPlanet() override;
    FXPlanet(const FXPlanet&) = delete;
    FXPlanet& operator=(const FXPlanet&) = delete;

    // A layer whose model does not load is added empty (it draws nothing) and gives false.
    // Beyond FX_PLANET_MAX_LAYERS nothing is added: false, and the setters do nothing until
    // the next layer that is added.
    bool AddLayer(const char* path);
    bool AddLayerCN(FXPackage* pkg, int entry);
    void SetLayerRot(int axes, double firstDuration, double secondDuration);
    void SetLayerTransp(int flag, double duration);
    void SetLayerScale(int axis, double duration);
    void SetLayerFluid(bool on);
    void Destroy();
    void OnRender(PEnv* env, double time) override;

private:
    FXModel* NewLayer();
    bool AppendLayer(FXModel* m, bool loaded);
    void Tint(FXModel* m, float* rgba);
    void DropClearTriangles(FXMesh* mesh, void* source);
    void SoftenShell(FXModel* m, const FXMatrix& local, const FXMatrix& whole, const float* rgba);
};
