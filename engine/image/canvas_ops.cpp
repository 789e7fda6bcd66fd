// Canvas operations: alpha masks, colour layers, edge extension (writing pictures is the
// decoder binding's: canvas_save_il.cpp, canvas_save_w32.cpp).
#include "base/strings.h"
#include "image/canvas.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "image/devil_internal.h"
#include "package/package.h"

// ---- masks ----------------------------------------------------------------------------------

// The mask's blue byte (its grey level) becomes the alpha of the image; the rest of the image
// gets alpha 0. A mask larger than the image is refused with the canvas untouched.
static bool localApplyMask(FXCanvas* c, FXDevilPict* pict)
{
    const int mw = pict->width, mh = pict->height;
    if (!c->data || mw > c->imgWidth || mh > c->imgHeight) return false;
    if (!pict->Convert()) return false;
    bool all = true;
    for (int y = 0; y < c->imgHeight; y++) {
        unsigned char* d = reinterpret_cast<unsigned char*>(c->data + (size_t)y * c->width);
        const unsigned char* s = y < mh ? pict->Row(y) : nullptr;
        for (int x = 0; x < c->imgWidth; x++) {
            unsigned char a = (s && x < mw) ? s[x * 4 + 2] : 0;
            d[x * 4 + 3] = a;
            if (a != 255) all = false;
        }
    }
    c->opaque = all;
    return true;
}

bool FXCanvas::LoadMask(const char* fileName)
{
    if (!fileName || !*fileName) return false;
    FXDevilPict pict;
    if (!pict.OpenFile(fileName)) return false;
    return localApplyMask(this, &pict);
}

bool FXCanvas::LoadMaskCN(FXPackage* pkg, int id)
{
    FXDevilPict pict;
    if (!pict.OpenEntry(pkg, id)) return false;
    return localApplyMask(this, &pict);
}

bool FXCanvas::LoadMaskC(FXPackage* pkg, const char* idText)
{
    int id = 0;
    if (!fxParseInt(idText, &id)) return false;
    return LoadMaskCN(pkg, id);
}

// ---- colour layer and edges -------------------------------------------------------------------

void FXCanvas::MixColorLayer(float* colour)
{
    if (!colour) return;
    const float a = colour[3];
    colour[0] *= a;
    colour[1] *= a;
    colour[2] *= a;
    const float k = 1.0f - a;
    if (!data) return;
    for (int y = 0; y < imgHeight; y++) {
        unsigned int* p = data + (size_t)y * width;
        for (int x = 0; x < imgWidth; x++) {
            float c[4];
            fxColFromInt1(c, p[x]);
            c[0] = c[0] * k + colour[0];
            c[1] = c[1] * k + colour[1];
            c[2] = c[2] * k + colour[2];
            // Out-of-range colours would spill into the neighbouring channel when packed.
            fxColCutRange(c);
            p[x] = fxColToInt1(c);
        }
    }
}

void FXCanvas::ExtendEdges()
{
    if (!data || imgWidth <= 0 || imgHeight <= 0) return;
    if (imgWidth < width) {
        for (int y = 0; y < imgHeight; y++) {
            unsigned int* row = data + (size_t)y * width;
            const unsigned int edge = row[imgWidth - 1];
            for (int x = imgWidth; x < width; x++) row[x] = edge;
        }
    }
    if (imgHeight < height) {
        const unsigned int* last = data + (size_t)(imgHeight - 1) * width;
        const unsigned int edge = last[imgWidth - 1];
        for (int y = imgHeight; y < height; y++) {
            unsigned int* row = data + (size_t)y * width;
            std::memcpy(row, last, (size_t)imgWidth * 4);
            for (int x = imgWidth; x < width; x++) row[x] = edge;
        }
    }
}
