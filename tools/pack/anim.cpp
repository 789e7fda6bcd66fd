// The reassembly animation: the desktop's shards fly in from beyond the screen and lock into
// one flat grid. Frames are models over one library whose "Material001" (the captured desktop
// in the show) carries a sample desktop here, for the tools and the contact sheet.
#include <cstdio>
#include <string>

#include "art.h"
#include "geom/anim.h"
#include "geom/mesh.h"
#include "geom/model.h"
#include "geometry.h"
#include "pack.h"
#include "pack_build.h"

// Frames of the run; the last one repeats the one before it, so that the morph, which rests
// at its last computed phase of the final segment, rests exactly on the flat grid.
#define FX_ANIM_FRAMES 12
#define FX_ANIM_FRAME_MS 350
#define FX_ANIM_COLUMNS 16
#define FX_ANIM_ROWS 10

bool fxPackAnimation(FXPackBuilder* b)
{
    FXArtImage desk;
    fxArtDesktop(&desk, 1024, 640, b->fonts);
    if (!b->Texture("desktop.png", desk)) return false;
    FXAnim anim;
    for (int f = 0; f < FX_ANIM_FRAMES; f++) {
        FXArtModel art;
        FXArtPart part;
        fxArtShards(&part, f < FX_ANIM_FRAMES - 1 ? f : f - 1, FX_ANIM_FRAMES - 1, FX_ANIM_COLUMNS,
                    FX_ANIM_ROWS);
        art.parts.push_back(part);
        const FXArtMaterial mat = {"Material001", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 0, 1.0f, "desktop.png"};
        art.materials.push_back(mat);
        FXModel* model = new FXModel;
        anim.frames.Push(model);
        if (!fxArtBuildModel(b, "reassembly", art, model)) return false;
        anim.frameNames.Push(("frame" + std::to_string(f)).c_str());
        anim.frameTimes.PushInt(FX_ANIM_FRAME_MS);
    }
    if (!fxPackCompile(b, static_cast<FXModel*>(anim.frames.items[0]))) return false;
    anim.loop = false;
    anim.pingPong = false;
    const std::string file = "reassembly.za";
    b->work.Keep(file);
    if (!anim.Save(file.c_str())) {
        std::fprintf(stderr, "ashfx-pack: cannot save %s\n", file.c_str());
        return false;
    }
    b->pkg.AddDataFile(FX_ENTRY_REASSEMBLY, file.c_str());
    char what[64];
    std::snprintf(what, sizeof what, "animation, %d frames", FX_ANIM_FRAMES);
    b->Report(FX_ENTRY_REASSEMBLY, file.c_str(), what);
    return true;
}
