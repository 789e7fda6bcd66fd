// The error banner: a fixed message picture shown pixel for pixel near the top-left corner.
#pragma once
#include "elements/desk.h"
#include "elements/scrpos01.h"
#include "geom/material.h"

class FXPackage;

class FXErrGadget : public PRender {
public:
    bool visible;  // set by the owner; drawn only while set
    FXDesk banner;
    FXMaterial bannerMaterial;
    FXScrPos01 placement;

    FXErrGadget();
    ~FXErrGadget() override;

    // Both give false when the picture could not be loaded; the banner then covers the window.
    bool CreateCN(FXPackage* pkg, int entry);
    bool Create();  // from "error_message.png"
    void Destroy();
    void OnRender(PEnv* env, double time) override;

private:
    void Place();
};
