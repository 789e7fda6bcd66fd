// TEMPORARY stand-in for the show until the scene is assembled: it attaches the device through
// the host, takes the desktop picture (and only logs its size), and draws nothing but a black
// frame. It is not the show; delete this file when the real scene*.cpp files arrive.
#include <cstring>

#include "base/other.h"
#include "base/paths.h"
#include "base/trace.h"
#include "image/canvas.h"
#include "render/gl.h"
#include "scene.h"

static FXGL gr;
static FXSceneHost localHost;
static bool localHostSet = false;
static bool localBuilt = false;

static bool localDefaultAttach(FXGL* g, void* window, void* context)
{
    return g->CreateChild(window);
}

class FXPlaceholderFrame : public PRender {
public:
    void OnRender(PEnv* env, double time) override
    {
        static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        env->RenderStart();
        env->SetClrColor(black);
        env->Clrscr(true, true, true);
        env->RenderEnd();
    }
};
static FXPlaceholderFrame sc;

void fxSetSceneHost(const FXSceneHost* host)
{
    localHostSet = host != nullptr;
    if (host) localHost = *host;
}

void InitScene(void* window, bool preview)
{
    FXSceneHost host;
    memset(&host, 0, sizeof(host));
    host.attach = localDefaultAttach;
    host.startLoop = true;
    if (localHostSet) host = localHost;
    fxInitPaths();
    fxSetTypePath(1, zelmPath);
    fxSetPath(1);
    if (!preview) fxOpenTraces(host.logFile ? host.logFile : "ashfx.log");
    trc("placeholder scene: %s, data directory %s\n", preview ? "preview" : "full screen", zelmPath);
    if (!preview && host.desktop) {
        FXCanvas desktop;
        bool ok = host.desktop(&desktop, host.context);
        trc("placeholder scene: desktop picture %s, %dx%d\n", ok ? "taken" : "missing", desktop.GetWidth(),
            desktop.GetHeight());
    }
    if (host.attach) host.attach(&gr, window, host.context);
    fxSetEnv(&gr);
    localBuilt = true;
    if (host.startLoop) gr.StartLoop(&sc);
}

void DestroyScene()
{
    gr.StopLoop(FX_WAIT_FOREVER);
    gr.Destroy();
    if (fxglobalEnv == &gr) fxSetEnv(nullptr);
    localBuilt = false;
}

bool fxSceneFrame(double time)
{
    if (!localBuilt) return false;
    FXGRAutoAct act(&gr);
    sc.OnRender(&gr, time);
    return true;
}

FXGL* fxSceneDevice()
{
    return &gr;
}

int fxSceneStage()
{
    return 0;
}

bool fxSceneHasError()
{
    return false;
}
