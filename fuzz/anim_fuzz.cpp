// Fuzzes FXAnim::LoadCN over a package entry (both forms of the record), then builds the morph,
// plays, edits and saves whatever was accepted.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_package.h"
#include "geom/anim.h"
#include "geom/mesh.h"

namespace {

// Loads one animation from the fuzz input and traps when the outcome breaks a rule. A refused
// record must leave the frame, name and time lists empty. An accepted one must have all three
// equally long and valid indices in its meshes before it is interpolated, played, edited and
// saved.
void CheckEmpty(const FXAnim& a)
{
    if (a.frames.count != 0 || a.frameNames.count != 0 || a.frameTimes.count != 0) __builtin_trap();
}

void Exercise(FXAnim& a)
{
    if (a.frameTimes.count != a.frameNames.count || a.frames.count != a.frameNames.count) __builtin_trap();
    for (int f = 0; f < a.frames.count; f++)
        if (FXModel* m = a.GetFrame(f))
            for (int i = 0; i < m->meshes.count; i++)
                if (FXMesh* me = m->EnumMeshes(i))
                    if (!me->IndicesValid()) __builtin_trap();
    // The parity of the frame count sets the flag, so inputs reach both settings: 4 frames give
    // true, 3 give false.
    a.linearSegments = a.frames.count % 2 == 0;
    a.UpdateInterpolation(true, true);
    a.StartAnim(0.0);
    for (int i = 0; i < 12; i++) a.OnRender(nullptr, i * 0.3);
    // With no frames this passes -1, so the call must cope with an index outside the list.
    a.SetActFrames(a.frames.count - 1, 0);
    a.SetActPhase(0.4f);
    (void)a.TestRedirect(0, 0, 0, 1);
    a.MoveFrame(0, -1);
    a.UnitizeStretch1(a.frames.count - 1);
    a.ComputeFrontTexCoords(0, -1);
    FILE* out = std::fopen("/dev/null", "wb");
    if (out) {
        a.Save_v03(out);
        std::fclose(out);
    }
    a.UpdateInterpolation(false, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FXPackage pkg;
    if (!fxfuzz::LoadOneEntry(pkg, data, size)) return 0;
    FXAnim a;
    if (a.LoadCN(&pkg, fxfuzz::kEntry))
        Exercise(a);
    else
        CheckEmpty(a);
    return 0;
}
