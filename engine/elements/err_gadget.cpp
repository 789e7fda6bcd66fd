// The error banner: loading, placement at (10, 10) on the screen, drawing on top of everything.
#include "elements/err_gadget.h"

FXErrGadget::FXErrGadget() : visible(false) {}

FXErrGadget::~FXErrGadget()
{
    Destroy();
}

void FXErrGadget::Place()
{
    banner.Create(1, 1);
    banner.SetMaterial(&bannerMaterial);
    // A picture that failed to load has no size (a stale canvas from an earlier load is not it).
    const bool pic = bannerMaterial.hasTexture;
    placement.imageWidth = pic ? (float)bannerMaterial.canvas.imgWidth : 0.0f;
    placement.imageHeight = pic ? (float)bannerMaterial.canvas.imgHeight : 0.0f;
    placement.areaWidth = fxglobalEnv ? (float)fxglobalEnv->screenWidth : 0.0f;
    placement.areaHeight = fxglobalEnv ? (float)fxglobalEnv->screenHeight : 0.0f;
    placement.SetPos(10.0f, 10.0f);
    placement.Update();
}

bool FXErrGadget::CreateCN(FXPackage* pkg, int entry)
{
    bool ok = bannerMaterial.LoadTextureCN(pkg, entry);
    Place();
    return ok;
}

bool FXErrGadget::Create()
{
    bool ok = bannerMaterial.LoadTexture("error_message.png");
    Place();
    return ok;
}

void FXErrGadget::Destroy()
{
    banner.Destroy();
    bannerMaterial.Destroy();
}

void FXErrGadget::OnRender(PEnv* env, double time)
{
    // Without its picture the banner would be a blank quad over the whole window: nothing is
    // drawn then.
    if (!visible || !env || placement.imageWidth <= 0.0f || placement.imageHeight <= 0.0f) return;
    env->EnableDepthTest(false);
    env->EnableDepthWrite(false);
    env->EnableLights(false);
    placement.OnRender(env, time);
    banner.OnRender(env, time);
}
