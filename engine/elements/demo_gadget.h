// The demo cube: a textured cube with a sphere-mapped inner skin and a second picture outside,
// drifting along a random closed curve while it tumbles; it shows 15 s after its first frame,
// fading in over 2 s.
#pragma once
#include "elements/desk.h"
#include "elements/phaser.h"
#include "geom/3dmath.h"
#include "geom/bezierspline.h"
#include "geom/material.h"

class FXPackage;

#define FX_DEMO_POINTS 20  // points of the travel curve

class FXDemoGadget : public PRender {
public:
    FXDesk innerFaces[6];
    FXDesk outerFaces[6];
    FXMaterial innerMaterial;  // darkened, sphere-mapped
    FXMaterial outerMaterial;
    FXMatrix faceMatrices[6];  // face i on the cube of half-size 1
    FXPhaser tumbleX;
    FXPhaser tumbleY;
    FXBezierSpline path;
    FXPhaser travel;
    bool restartPending;
    bool waiting;
    bool fadingIn;
    FXPhaser wait;
    FXPhaser fade;
    float pathReachX, pathReachY;  // the curve's largest |x| and |y|

    FXDemoGadget();
    ~FXDemoGadget() override;

    // Both give false when a picture could not be loaded; the cube then draws nothing.
    bool CreateCN(FXPackage* pkg, int innerEntry, int outerEntry);
    bool Create(const char* innerPath, const char* outerPath);
    void Destroy();
    void OnRender(PEnv* env, double time) override;
    // The factor the curve is shrunk by so that a cube scaled by (sx, sy) stays on the screen.
    float PathFit(float sx, float sy) const;
    // Where the cube is now on a width x height screen (its centre, normalised device
    // coordinates) and its scale in x and y.
    void Place(int width, int height, float* pos, float* sx, float* sy);

private:
    bool hasPictures;
    void Build(bool innerLoaded, bool outerLoaded);
};
