// Fuzzes package loading and every record reader over the loaded entries.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/arrays.h"
#include "base/strings.h"
#include "geom/3dmath.h"
#include "package/package.h"

namespace {

// Writes to a volatile can't be dropped, which keeps the reads that feed it in an optimized build.
volatile unsigned sink;

// Reads each of the n bytes, so a block that reaches outside its memory shows up under a memory
// checker. Nothing is read when n is zero or negative.
void Touch(const void* p, int n)
{
    const unsigned char* c = static_cast<const unsigned char*>(p);
    unsigned s = 0;
    for (int i = 0; i < n; i++) s += c[i];
    sink = s;
}

// The cursor and the remaining count must describe the same position: with size 10 and 4 bytes
// remaining, cur must be start + 6.
void Check(const FXPackageData* d)
{
    if (d->remaining < 0 || d->remaining > d->size || d->cur != d->start + (d->size - d->remaining))
        __builtin_trap();
}

// Runs readers over a record, in an order chosen from the fuzz input.
void Exercise(FXPackage* pkg, FXPackageData* d, uint32_t seed)
{
    // The step limit ends the loop even when the chosen readers consume nothing or the cursor
    // moves back.
    for (int step = 0; step < 48 && d->remaining > 0; step++) {
        seed = seed * 1664525u + 1013904223u;
        // The choice comes from the top byte because the low bits of such a generator repeat after
        // short periods.
        switch ((seed >> 24) % 14) {
            case 0:
                sink = d->ReadBool();
                break;
            case 1:
                sink = static_cast<unsigned>(d->ReadInt());
                break;
            case 2: {
                float f = d->ReadFloat();
                Touch(&f, 4);
                break;
            }
            case 3: {
                double v = d->ReadDouble();
                Touch(&v, 8);
                break;
            }
            case 4: {
                float c[4] = {0, 0, 0, 0};
                d->ReadFloat4(c);
                Touch(c, 16);
                break;
            }
            case 5: {
                FXStr s;
                d->ReadString(&s);
                // The length must stay within the capacity and the terminator must sit exactly at
                // len, also after a failed read.
                if (s.len < 0 || s.len > FXSTR_CAPACITY || s.str[s.len] != 0) __builtin_trap();
                Touch(s.str, s.len);
                break;
            }
            case 6: {
                FXStrArray a;
                d->ReadStringArray(&a);
                for (int i = 0; i < a.count; i++)
                    if (a.items[i]) Touch(a.items[i], static_cast<int>(strlen(a.items[i])));
                break;
            }
            case 7: {
                FXArray a;
                d->ReadArray(&a);
                for (int i = 0; i < a.count; i++) sink = static_cast<unsigned>(a.GetInt(i));
                break;
            }
            case 8: {
                FXFloatArray a;
                d->ReadFloatArray(&a);
                Touch(a.items, a.count * 4);
                break;
            }
            case 9: {
                // Sizes run from -8 to 247, so negative and zero requests are tried too: a low
                // byte of 3 asks for -5.
                int n = static_cast<int>(seed & 0xFF) - 8;
                void* p = d->ReadBlc(n);
                if (p) Touch(p, n);
                break;
            }
            case 10: {
                unsigned char buf[300];
                // At most 255 bytes are asked for, which fits the buffer.
                int n = static_cast<int>(seed & 0xFF);
                if (d->ReadCopyBlc(buf, n)) Touch(buf, n);
                break;
            }
            case 11: {
                FXMatrix m;
                m.LoadC(pkg, d);
                Touch(m.m, 64);
                break;
            }
            case 12:
                d->Reseek();
                break;
            default: {
                // Sizes up to 69999 ask for far more than a small record holds. A null result
                // counts as a refusal.
                int n = static_cast<int>(seed % 70000);
                void* p = d->ReadBlc(n);
                if (p) Touch(p, n);
                break;
            }
        }
        // The position must hold after each reader, whether it succeeded or not.
        Check(d);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t seed = 0x9E3779B9u ^ static_cast<uint32_t>(size);
    // The last 8 bytes, or all of a shorter input, are mixed into the seed, so changing the tail
    // changes the order of the readers. The size test keeps the subtraction from wrapping below
    // zero.
    for (size_t i = size > 8 ? size - 8 : 0; i < size; i++) seed = seed * 31u + data[i];

    FXPackage pkg;
    if (!pkg.LoadFromMemory(data, size)) {
        // A refused load must leave the package empty.
        if (pkg.ids.count || pkg.records.count || pkg.data || pkg.dataSize) __builtin_trap();
        return 0;
    }
    // The tables run in parallel, one slot per entry, so their counts must agree.
    if (pkg.ids.count != pkg.offsets.count || pkg.ids.count != pkg.sizes.count ||
        pkg.ids.count != pkg.types.count || pkg.records.count != pkg.ids.count)
        __builtin_trap();
    for (int i = 0; i < pkg.ids.count; i++) {
        int id = pkg.ids.GetInt(i);
        sink = static_cast<unsigned>(pkg.GetDataType(id));
        FXPackageData* d = pkg.GetDataPtr(id);
        if (!d) continue;
        // The record must lie wholly inside the package's data area before its bytes are touched.
        if (d->start < pkg.data || d->size < 0 || d->start + d->size > pkg.data + pkg.dataSize)
            __builtin_trap();
        Touch(d->start, d->size);
        // Adding the index gives each entry its own sequence of readers.
        Exercise(&pkg, d, seed + static_cast<uint32_t>(i));
        // Asking for the same id again must return the same record with its cursor back at the
        // start, however far the readers had moved it.
        if (pkg.GetDataPtr(id) != d || d->cur != d->start) __builtin_trap();
    }
    // The whole data area as one record, too.
    FXPackageData all;
    // Here the readers can run across the borders between entries, with a seed that differs from
    // the one entry 0 got.
    all.InitData(pkg.data, pkg.dataSize);
    Exercise(&pkg, &all, seed ^ 0x5bd1e995u);
    // Names made after the load never collide with stored numbers.
    int fresh = pkg.BuildId("fuzz-new-name");
    if (pkg.baseId < 0 || (fresh >= 0 && pkg.ids.FindposInt(fresh) >= 0)) __builtin_trap();
    // A negative id is accepted only when baseId + count has passed the largest int.
    if (fresh < 0 && pkg.baseId + pkg.count <= 0x7FFFFFFF) __builtin_trap();
    return 0;
}
