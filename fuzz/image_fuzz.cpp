// Fuzzes picture decoding from package entries: the input becomes one entry of each of the
// five picture types, decoded into canvases (plain and with alphaFromRed) and applied as a
// mask, with DevIL bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/canvas.h"
#include "package/package.h"

namespace {

volatile unsigned sink;

const int kTypes[5] = {FX_TYPE_BMP, FX_TYPE_JPG, FX_TYPE_PNG, FX_TYPE_TGA, FX_TYPE_GIF};

void PutInt(std::vector<unsigned char>* b, int v)
{
    unsigned char p[4];
    std::memcpy(p, &v, 4);
    b->insert(b->end(), p, p + 4);
}

// A package file image whose entries 1..5 all hold the input, one per picture type.
std::vector<unsigned char> MakePackage(const uint8_t* bytes, size_t n)
{
    std::vector<unsigned char> f;
    PutInt(&f, 5);
    f.insert(f.end(), {'p', 'c', 'k', '0', '1'});
    PutInt(&f, 5);
    for (int i = 0; i < 5; i++) PutInt(&f, i + 1);  // ids
    PutInt(&f, 5);
    for (int i = 0; i < 5; i++) PutInt(&f, 0);  // offsets: the same bytes
    PutInt(&f, 5);
    for (int i = 0; i < 5; i++) PutInt(&f, (int)n);  // sizes
    PutInt(&f, 5);
    for (int i = 0; i < 5; i++) PutInt(&f, kTypes[i]);  // types
    f.insert(f.end(), bytes, bytes + n);
    return f;
}

// Invariants of a canvas after any decode, and every stored pixel read once.
void CheckCanvas(const FXCanvas& c)
{
    if (!c.data) return;
    if (c.imgWidth < 0 || c.imgHeight < 0 || c.imgWidth > c.width || c.imgHeight > c.height ||
        (long long)c.width * c.height > c.capacity || c.imgWidth > FX_MAX_IMAGE_SIDE ||
        c.imgHeight > FX_MAX_IMAGE_SIDE)
        __builtin_trap();
    unsigned s = 0;
    bool all = true;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            unsigned p = c.data[(size_t)y * c.width + x];
            s += p;
            if (x < c.imgWidth && y < c.imgHeight && (p >> 24) != 255) all = false;
        }
    sink = s;
    if (c.opaque != all && !c.alphaFromRed) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!fxLoadDevil()) __builtin_trap();  // without DevIL nothing would be fuzzed
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n)
{
    if (n > (1u << 20)) return 0;
    std::vector<unsigned char> file = MakePackage(bytes, n);
    FXPackage pkg;
    if (!pkg.LoadFromMemory(file.data(), file.size())) __builtin_trap();
    for (int id = 1; id <= 5; id++) {
        FXCanvas c;
        if (c.CreateFromPictCN(&pkg, id)) CheckCanvas(c);

        FXCanvas mask;  // white with alpha from red, into a canvas of its own
        mask.alphaFromRed = true;
        if (mask.CreateFromPictCN(&pkg, id)) {
            CheckCanvas(mask);
            if (mask.opaque) __builtin_trap();
        }

        FXCanvas base;  // the input as a mask over a 64 x 64 image
        if (!base.Realloc(64, 64)) __builtin_trap();
        base.FXPixmap::Clear(-1);
        if (base.LoadMaskCN(&pkg, id)) CheckCanvas(base);
    }
    return 0;
}
