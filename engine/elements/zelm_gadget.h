// The logo gadget: the lit medallion model turning in the bottom-right corner, sized by the
// window's shorter side so that it stays round, with a translucent label quad over its lower part.
#pragma once
#include "elements/desk.h"
#include "elements/phaser.h"
#include "geom/material.h"
#include "geom/model.h"

class FXPackage;

class FXZelmGadget : public PRender {
public:
    static constexpr double rotate_dur = 8.0;  // seconds per turn

    bool restartPending;  // the next frame restarts the spin
    FXModel medallion;
    FXDesk label;
    FXMaterial labelMaterial;
    FXPhaser spin;
    // Set by a caller whose scissor box leaves nothing of the gadget (see ScreenBounds): the
    // next frames keep its clock and device state as usual but draw no meshes. Off by default.
    bool hidden;

    FXZelmGadget();
    ~FXZelmGadget() override;

    // Both give false when the model or the label picture did not load; what did load is
    // drawn, what did not is left out.
    bool CreateCN(FXPackage* pkg, int labelEntry, int modelEntry);
    bool Create();  // "zelm_medallion.zm" and "label.png"
    void Destroy();
    void OnRender(PEnv* env, double time) override;
    // The box (x0, y0, x1, y1, normalised device coordinates) that holds the medallion in any
    // turn and the label, as drawn in env's window; false when nothing would be drawn.
    bool ScreenBounds(PEnv* env, float* box);

private:
    void SetUpLabel();
};
