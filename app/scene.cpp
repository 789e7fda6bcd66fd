// The show's program-wide objects, their assembly (InitScene) and teardown (DestroyScene).
#include "scene.h"

#include <cerrno>
#include <cstring>

#include "base/other.h"
#include "base/paths.h"
#include "base/thread.h"
#include "base/trace.h"
#include "geom/matlib.h"
#include "image/canvas.h"
#include "render/gl_binding.h"
#include "scene_objects.h"

// Construction order of the program-wide objects; they are destroyed in the reverse order.
bool isPreview = false;
FXPackage pck;
Scene sc;
FXGL gr;
FXLight light, light1, light2;
FXDesk preview;
FXMaterial preview_mat;
FXMaterial scr_mat;
FXFireDesk fire;
FXMaterial embers_mat;
FXAnim reopen;
int stage = 0;
FXPhaser delay_phaser;
FXPlanet planet;
FXDesk desk0;
FXMaterial desk0_mat;
FXDesk desk1;
FXMaterial desk1_mat;
FXDesk desk2;
FXMaterial desk2_mat;
FXDesk desk_lens;
FXMaterial desk_lens_mat;
FXDesk scr_desk;
FXPhaser scr_phaser;
FXZelmGadget gad;
bool hasError = false;
FXErrGadget err_gad;
FXPhaser phase_sun_rot;
FXDemoGadget demo;

bool first = true;
int fire_num = 1024;
const char* logsFile = "ashfx.log";
const char* packageFile = "ashfx.dat";
char zelmPath[520] = "";  // filled by the shell (or the recorder) before InitScene

static bool localAttachChild(FXGL* device, void* window, void*)
{
    return device->CreateChild(window);
}

static FXSceneHost localDefaultHost()
{
    FXSceneHost h;
    h.attach = localAttachChild;
    h.desktop = nullptr;
    h.startLoop = true;
    h.logFile = nullptr;
    h.context = nullptr;
    return h;
}

static FXSceneHost localHost = localDefaultHost();
static bool localBuilt = false;
static const char* localFailure = nullptr;

const char* fxSceneFailure()
{
    return localFailure;
}

void fxSetSceneHost(const FXSceneHost* host)
{
    if (host)
        localHost = *host;
    else
        localHost = localDefaultHost();
    if (!localHost.attach) localHost.attach = localAttachChild;
}

static void localSetPhaser(FXPhaser* p, double duration, bool loop)
{
    p->duration = duration;
    p->loop = loop;
    p->pingPong = false;
    p->smoothStep = false;
    p->halfSmoothStep = false;
}

// The decoded pictures of every uploaded texture; nothing reads them after the upload (a
// texture is uploaded again only from a picture loaded again). Called after each step of the
// set-up, so that at most one element's pictures are held at a time: holding them all until
// the end made the set-up's peak about 40 MB higher than the show's steady state.
static void localReleasePictures()
{
    FXMaterial* own[] = {&preview_mat, &desk0_mat, &desk1_mat, &desk2_mat, &desk_lens_mat, &embers_mat};
    for (FXMaterial* m : own) m->ReleasePicture();
    gad.labelMaterial.ReleasePicture();
    demo.innerMaterial.ReleasePicture();
    demo.outerMaterial.ReleasePicture();
    for (int i = 0; i < gr.matlibs.count; i++) {
        FXMatlib* lib = static_cast<FXMatlib*>(gr.matlibs.items[i]);
        for (int k = 0; lib && k < lib->materials.count; k++)
            if (FXMaterial* m = static_cast<FXMaterial*>(lib->materials.items[k])) m->ReleasePicture();
    }
    // The package's records read for the step are done with too (an entry asked for later is
    // read again): set-up holds one step's payloads, not the whole package. Their memory goes
    // back to the system at once (freed blocks amid the heap stay resident otherwise).
    pck.DropRecords();
    fxTrimHeap();
}

static void localLoadDesk(FXDesk* desk, FXMaterial* mat, int entry, int cells = 1)
{
    // The background layers are drawn about 1:1 or magnified: no mipmaps (they would cost a
    // third more texture memory and make every pixel read two levels).
    mat->mipmap = false;
    mat->LoadTextureCN(&pck, entry);
    desk->Create(cells, cells);
    desk->SetMaterial(mat);
    // The translucent layers are mostly clear: a grid whose clear cells the director leaves out
    // (sorted from the picture before it is released).
    if (cells > 1 && mat->hasTexture) desk->SortClearCells(mat->texCanvas, mat->texScaleU, mat->texScaleV);
    localReleasePictures();
}

static void localAddShell(int entry, double firstTurn, double secondTurn, double pulse)
{
    planet.AddLayerCN(&pck, entry);
    planet.SetLayerRot(3, firstTurn, secondTurn);
    planet.SetLayerScale(1, pulse);
    planet.SetLayerTransp(0x200, pulse);
    planet.SetLayerFluid(true);
    localReleasePictures();
}

static void localBuildLights()
{
    light.SetDefDiffuse(1.0f);
    light.position[0] = -0.5f;
    light.position[1] = -0.2f;
    light.position[2] = 0.1f;
    light.spotDir[0] = 0.5f;
    light.spotDir[1] = 0.2f;
    light.spotDir[2] = -0.1f;
    for (float& a : light.ambient) a = 0.9f;
    gr.RegisterLight(&light);

    light1.SetDefDiffuse(1.0f);
    light1.disabled = true;
    gr.RegisterLight(&light1);

    light2.SetDefDiffuse(1.0f);
    light2.SetDiffuseDark(0.5f, 1.0f);
    light2.disabled = true;
    light2.position[2] = 1.0f;
    light2.spotDir[2] = -1.0f;
    gr.RegisterLight(&light2);
}

static void localBuildAnimation()
{
    reopen.LoadCN(&pck, 72);
    int last = reopen.frames.count - 1;
    if (last >= 0) {
        reopen.UnitizeStretch1(last);
        reopen.Normalize(-1, false);
        reopen.ComputeFrontTexCoords(last, -1);
        reopen.ResizeTextCoords1();
    }
    reopen.loop = false;
    reopen.pingPong = false;
    reopen.linearSegments = true;
    reopen.UpdateInterpolation(true, true);
    animationCoversScreen = fxAnimationCoversScreen();
    trc("show: the reassembly's last frame %s the screen\n", animationCoversScreen ? "covers" : "does not cover");
}

// The desktop's texture and the intact desktop drawn with it (the fire desk comes later).
static void localBuildDesktop(FXCanvas* capture)
{
    // The depth clears in the middle of a frame (medallion, reassembly, cube) become depth-range
    // slices where the depth buffer has the bits for it: no pass over every pixel.
    gr.depthSlices = frameSavings ? 4 : 0;
    // The desktop material comes first: models and the animation resolve "Material001" to it.
    // Without mipmaps until the shards need them (see the director).
    scr_mat.mipmap = false;
    scr_mat.SetTexture(capture);
    scr_mat.SetDefDiffuse(1.0f);
    scr_mat.name = "Material001";
    gr.AddMaterial(&scr_mat);

    scr_desk.Create(1, 1);
    scr_desk.SetMaterial(&scr_mat);
    scr_desk.mesh.colourMode = 1;  // vertex colours carry the fades' alpha
    localSetPhaser(&scr_phaser, 2.0, false);
}

// The burning desktop, built once the first frame is on the screen (its mesh is not drawn there).
static void localBuildFire()
{
    fire.Create(fire_num);
    fire.desk.SetMaterial(&scr_mat);
}

// The show's first frame is the intact desktop alone, opaque: the picture its first frame has
// anyway, for everything else lies under it. It is presented before the rest of the show is
// read and uploaded, and the fade starts with the render loop's first frame, so the screen
// shows the same from this frame on, only sooner.
static void localPresentDesktop()
{
    float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gr.EnableDepthTest(false);
    gr.EnableDepthWrite(false);
    gr.EnableLights(false);
    gr.ApplyMatrixIdentity();
    scr_desk.UpdateColCol(white);
    scr_desk.OnRender(&gr, 0.0);
    // Presented as it is, not counted among the frames the render loop presents (the host's
    // "first frame" is the show's, and a show whose loop can't start has drawn none).
    if (gr.binding) gr.binding->Swap();
}

// Everything the show draws besides the desktop.
static void localBuildShow()
{
    // The embers' grain: the rim adds light with it, so that it glows over any desktop.
    embers_mat.LoadTextureCN(&pck, 22);
    embers_mat.SetDefDiffuse(1.0f);
    if (embers_mat.hasTexture) fire.glow.SetMaterial(&embers_mat);
    localReleasePictures();

    // The shells fade towards their outline and where they dip into the core (radius 0.4).
    planet.softCore = 0.40f;
    planet.AddLayerCN(&pck, 11);
    localReleasePictures();
    localAddShell(13, 80.0, 90.0, 8.0);
    localAddShell(15, 90.0, 100.0, 9.0);
    localAddShell(17, 110.0, 120.0, 10.0);

    localSetPhaser(&phase_sun_rot, 90.0, true);
    localSetPhaser(&delay_phaser, 20.0, false);

    // On large screens the larger pictures (entries 23 and 25), where the package has them: the
    // background covers max(w, 4/3 h) pixels across, the rays twice the shorter side.
    const int across = gr.width > gr.height * 4 / 3 ? gr.width : gr.height * 4 / 3;
    const int shorter = gr.width < gr.height ? gr.width : gr.height;
    const bool largeBackground = across > 2400 && pck.GetDataPtr(23);
    const bool largeRays = shorter > 1200 && pck.GetDataPtr(25);
    localLoadDesk(&desk0, &desk0_mat, largeBackground ? 23 : 18);
    localLoadDesk(&desk1, &desk1_mat, 19, 32);
    localLoadDesk(&desk2, &desk2_mat, largeRays ? 25 : 20, 32);
    localLoadDesk(&desk_lens, &desk_lens_mat, 21, 32);

    localBuildLights();
    localBuildAnimation();
    localReleasePictures();

    gad.CreateCN(&pck, 5, 4);
    localReleasePictures();
    demo.CreateCN(&pck, 73, 74);
    localReleasePictures();

    fxSetAppPriority(1);
}

void InitScene(void* window, bool previewMode)
{
    // Set-up reads, decodes and frees many large blocks; the peak memory is lower when each goes
    // back to the system as it is freed.
    fxHoldLargeBlocksApart(true);
    isPreview = previewMode;
    stage = 0;
    first = true;
    hasError = false;
    animationCoversScreen = false;
    // A scene built again in the same process starts its clocks from scratch, as on the first run.
    delay_phaser = FXPhaser();
    scr_phaser = FXPhaser();
    phase_sun_rot = FXPhaser();

    fxInitPaths();
    fxSetTypePath(1, zelmPath);
    // The package is read from the data directory and from nowhere else: when it can't be
    // entered (missing, or a name longer than the paths hold) nothing is read at all, rather
    // than an "ashfx.dat" of whatever directory the program happened to start in.
    const bool nameFits = zelmPath[0] && std::strlen(zelmPath) <= FX_PATH_CHARS;
    const bool inDataDir = nameFits && fxSetPath(1);
    const int dirError = errno;
    if (!isPreview) fxOpenTraces(localHost.logFile ? localHost.logFile : logsFile);
    trc("InitScene -> data directory \"%s\"\n", zelmPath);
    if (!inDataDir)
        err("InitScene -> data directory \"%s\": %s; the show runs without its package. Name a directory "
            "holding %s in the settings (\"ashfx c\" says where they are)\n",
            zelmPath,
            !zelmPath[0] ? "none given" : !nameFits ? "name too long for the show's paths" : std::strerror(dirError),
            packageFile);
    fxLoadDevil();

    FXCanvas capture;
    capture.pow2 = false;  // stored at the screen's size; the device pads it only if it must
    if (!isPreview && localHost.desktop && !localHost.desktop(&capture, localHost.context))
        err("InitScene -> no desktop picture; the show burns a black desktop\n");
    // A material refuses an empty picture and would draw untextured (white): one black pixel.
    if (!isPreview && (!capture.data || capture.GetWidth() < 1) && capture.Realloc(1, 1)) {
        static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        capture.Clear(black);
        capture.opaque = true;
    }

    localFailure = nullptr;
    localHost.attach(&gr, window, localHost.context);
    if (!isPreview) hasError = !gr.TestGL(false);

    fxSetEnv(&gr);
    // Without a context nothing may touch GL: the show is not built, and the host ends.
    if (!gr.SetAct(true)) {
        localFailure =
            "no OpenGL context for the window: the X server offers no GLX, or none for its screen's "
            "visual (ashfx-info shows what is missing)";
        err("InitScene -> %s; nothing is built\n", localFailure);
        return;
    }
    if (hasError)
        err("InitScene -> the graphics banner is shown: the OpenGL driver offers no ARB_multitexture "
            "(ashfx-info shows what it offers)\n");
    if (!isPreview) {
        localBuildDesktop(&capture);
        scr_mat.ReleasePicture();
        capture.Destroy();  // the desktop lives on as scr_mat's texture
        if (localHost.startLoop) {
            localPresentDesktop();
            trc("InitScene -> the desktop is on the screen; building the rest of the show\n");
        }
        localBuildFire();
    }
    if (inDataDir && !pck.Open(packageFile))
        err("InitScene -> no usable package %s in the data directory \"%s\"; the show runs without its "
            "pictures and models\n",
            packageFile, zelmPath);

    // The banner's picture is read only when the banner is shown.
    if (hasError) err_gad.CreateCN(&pck, 0);
    err_gad.visible = hasError;

    if (isPreview) {
        preview_mat.LoadTextureCN(&pck, 1);
        preview.Create(1, 1);
        preview.SetMaterial(&preview_mat);
    } else {
        localBuildShow();
    }
    // The decoded pictures are on the device now, and everything the show reads from the
    // package has been read (no element keeps a record of it): their memory, and what set-up
    // freed, goes back to the system.
    localReleasePictures();
    pck.Destroy();
    fxTrimHeap();
    // The show's frames take and free large blocks again and again: from the heap from now on.
    fxHoldLargeBlocksApart(false);

    gr.SetAct(false);
    localBuilt = true;
    if (localHost.startLoop && !gr.StartLoop(&sc)) {
        localFailure = "the render thread could not be started (too little memory or too many threads: "
                       "see ulimit -v and ulimit -u)";
        err("InitScene -> %s\n", localFailure);
    }
}

void DestroyScene()
{
    gr.StopLoop(FX_WAIT_FOREVER);
    localBuilt = false;
    preview.Destroy();
    preview_mat.Destroy();
    planet.Destroy();
    scr_mat.Destroy();
    fire.Destroy();
    embers_mat.Destroy();
    desk0_mat.Destroy();
    desk0.Destroy();
    desk1_mat.Destroy();
    desk1.Destroy();
    desk2_mat.Destroy();
    desk2.Destroy();
    desk_lens.Destroy();
    desk_lens_mat.Destroy();
    reopen.Destroy();
    scr_desk.Destroy();
    demo.Destroy();
    gad.Destroy();
    err_gad.Destroy();
    pck.Destroy();
    gr.Destroy();
    fxUnloadDevil();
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
    return stage;
}
bool fxSceneHasError()
{
    return hasError;
}
