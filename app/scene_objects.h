// The program-wide objects of the show, shared by its assembly (scene.cpp) and its director
// (scene_director.cpp). Defined in scene.cpp in construction order.
#pragma once
#include "base/strings.h"
#include "elements/demo_gadget.h"
#include "elements/desk.h"
#include "elements/err_gadget.h"
#include "elements/firedesk.h"
#include "elements/phaser.h"
#include "elements/planet.h"
#include "elements/zelm_gadget.h"
#include "geom/anim.h"
#include "geom/light.h"
#include "geom/material.h"
#include "package/package.h"
#include "render/gl.h"

class Scene : public PRender {
public:
    void OnRender(PEnv* env, double time) override;
};

extern bool isPreview;
extern FXPackage pck;
extern Scene sc;
extern FXGL gr;
extern FXLight light, light1, light2;
extern FXDesk preview;
extern FXMaterial preview_mat;
extern FXMaterial scr_mat;
extern FXFireDesk fire;
extern FXMaterial embers_mat;
extern FXAnim reopen;
extern int stage;
extern FXPhaser delay_phaser;
extern FXPlanet planet;
extern FXDesk desk0;
extern FXMaterial desk0_mat;
extern FXDesk desk1;
extern FXMaterial desk1_mat;
extern FXDesk desk2;
extern FXMaterial desk2_mat;
extern FXDesk desk_lens;
extern FXMaterial desk_lens_mat;
extern FXDesk scr_desk;
extern FXPhaser scr_phaser;
extern FXZelmGadget gad;
extern bool hasError;
extern FXErrGadget err_gad;
extern FXPhaser phase_sun_rot;
extern FXDemoGadget demo;

// Whether the reassembly's last frame covers the target with the opaque desktop (checked once
// the animation is built; the director then draws nothing under it in stage 4).
extern bool animationCoversScreen;
extern bool frameSavings;  // fxSceneSetFrameSavings
bool fxAnimationCoversScreen();

extern bool first;
extern int fire_num;
extern const char* logsFile;
extern const char* packageFile;
