// Fuzzes the scene elements' own inputs: a phaser record and the phaser file form read from
// the data, then phasers (plain and auto-restarting) and a fire desk of a size taken from the
// data driven by frame times read from it (any double: jumps, backwards, huge, not a number).
// Checks that phases stay in 0..1 and nothing reads or writes out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/other.h"
#include "elements/firedesk.h"
#include "elements/phaser.h"
#include "package/package.h"

namespace {

void CheckPhase(const FXPhaser& p)
{
    if (!(p.phase >= 0.0f && p.phase <= 1.0f)) __builtin_trap();
}

double NextTime(const uint8_t*& data, size_t& size)
{
    double t = 0.0;
    if (size >= 8) {
        std::memcpy(&t, data, 8);
        data += 8;
        size -= 8;
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fxSeedRandom(1);
    FXPackageData rec;
    rec.InitData(const_cast<uint8_t*>(data), (int)(size < 0x7fffffff ? size : 0x7fffffff));
    FXPhaser1 p;
    p.LoadC(nullptr, &rec);
    CheckPhase(p);

    FXPhaser q;
    if (FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
        q.Load(f);
        fclose(f);
    }
    CheckPhase(q);

    // The rest of the data: a configuration byte, a division count, then frame times.
    const uint8_t* cur = data + (size < 18 ? size : 18);
    size_t left = size < 18 ? 0 : size - 18;
    uint8_t config = 0;
    int divisions = 0;
    if (left >= 3) {
        config = cur[0];
        divisions = cur[1] | (cur[2] << 8);
        cur += 3;
        left -= 3;
    }
    p.autoRestart = config & 1;
    p.restartDelay = (config >> 1) & 7;
    if (config & 0x10) p.Restart(NextTime(cur, left));
    FXFireDesk fire;
    const int n = divisions % 2048;  // larger grids only cost time
    fire.Create(n);
    if (n >= 2 && fire.radii.count != 9 * n) __builtin_trap();  // every sound size gets its grid
    for (int frame = 0; frame < 64 && left >= 8; frame++) {
        const double t = NextTime(cur, left);
        p.OnRender(nullptr, t);
        q.OnRender(nullptr, t);
        CheckPhase(p);
        CheckPhase(q);
        fire.OnRender(nullptr, t);
    }
    return 0;
}
