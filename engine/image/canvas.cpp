// FXCanvas basics: construction, clearing, copying, decoding through DevIL, sampling.
#include "image/canvas.h"

#include <cstdio>
#include <cstring>

#include "base/strings.h"
#include "image/devil_internal.h"
#include "package/package.h"

// Manages a canvas's pixels together with their opacity flag: emptying, filling, copying, handing
// over, decoding and sampling. The file and package loaders open a picture in a local FXDevilPict
// and pass it to localDecode, which sizes the canvas, converts the picture and copies it row by
// row. The stored area can be larger than the image, so rows are stepped by width while pixel
// loops stop at imgWidth. Copy, Take and localDecode set opaque along with the pixels; Clear
// leaves it alone.
FXCanvas::FXCanvas() : opaque(true), detectTrans(true), alphaFromRed(false), clearOnLoad(true), bottomUp(false)
{
    fxColSetBlackT(clearColor);
}

FXCanvas::~FXCanvas()
{
    FXPixmap::Destroy();
}

// Besides the pixels, only opaque and alphaFromRed return to their starting values; detectTrans,
// clearOnLoad and clearColor stay as set for the next load.
void FXCanvas::Destroy()
{
    FXPixmap::Destroy();
    opaque = true;
    alphaFromRed = false;
}

void FXCanvas::Clear(const float* colour)
{
    FXPixmap::Clear((int)fxColToInt1(colour));
}

void FXCanvas::Copy(const FXCanvas* src)
{
    if (!src) return;
    if (src == this) {  // nothing moves; only the opacity is worked out again
        bool all = true;
        for (int y = 0; y < imgHeight && all; y++)
            for (int x = 0; x < imgWidth; x++)
                if ((data[(size_t)y * width + x] >> 24) != 255) {
                    all = false;
                    break;
                }
        opaque = all;
        return;
    }
    // An empty source counts as 0 x 0, so the loops below do not run and opaque ends up true.
    int w = src->data ? src->imgWidth : 0;
    int h = src->data ? src->imgHeight : 0;
    if (!Realloc(w, h)) return;
    bool all = true;
    // Copied row by row because the two canvases may have different stored widths; the margin is
    // not copied.
    for (int y = 0; y < h; y++) {
        const unsigned int* s = src->data + (size_t)y * src->width;
        unsigned int* d = data + (size_t)y * width;
        std::memcpy(d, s, (size_t)w * 4);
        if (all)
            for (int x = 0; x < w; x++)
                if ((s[x] >> 24) != 255) {
                    all = false;
                    break;
                }
    }
    opaque = all;
}

void FXCanvas::Take(FXCanvas* src)
{
    if (!src || src == this) return;
    // Own pixels go first, before data is overwritten and their address lost.
    Destroy();
    data = src->data;
    capacity = src->capacity;
    width = src->width;
    height = src->height;
    imgWidth = src->imgWidth;
    imgHeight = src->imgHeight;
    pow2 = src->pow2;
    bottomUp = src->bottomUp;
    opaque = src->opaque;  // kept by every writer of the pixels: no scan
    // src must let go of the buffer, or both destructors would release the same pixels.
    src->data = nullptr;
    src->capacity = src->width = src->height = src->imgWidth = src->imgHeight = 0;
    src->opaque = true;  // as an empty canvas
}

// True when the lower-cased name holds "tran" anywhere, directories included.
static bool localDetectTransFilename(const char* name)
{
    FXStr s(name);
    s.ToLower();
    return std::strstr(s.str, "tran") != nullptr;
}

// The steps shared by file and package decodes once DevIL has the picture open.
static bool localDecode(FXCanvas* c, FXDevilPict* pict)
{
    if (!c->Realloc(pict->width, pict->height)) return false;
    if (!pict->Convert()) return false;
    // Has to come before the copy: it leaves clearColor in the margin, and the image rows then
    // overwrite their part.
    if (c->clearOnLoad) c->Clear(c->clearColor);
    c->opaque = true;
    c->bottomUp = pict->bottomUp;
    const int w = pict->width, h = pict->height;
    if (c->alphaFromRed) {
        for (int y = 0; y < h; y++) {
            const unsigned char* s = pict->Row(y);
            unsigned int* d = c->data + (size_t)y * c->width;
            // White with the source's red as alpha: a red of 128 gives 0x80FFFFFF.
            for (int x = 0; x < w; x++) d[x] = 0x00FFFFFFu | ((unsigned int)s[x * 4] << 24);
        }
        c->opaque = false;
    } else {
        bool all = true;
        for (int y = 0; y < h; y++) {
            const unsigned char* s = pict->Row(y);
            unsigned char* d = reinterpret_cast<unsigned char*>(c->data + (size_t)y * c->width);
            std::memcpy(d, s, (size_t)w * 4);
            if (all)
                for (int x = 0; x < w; x++)
                    if (s[x * 4 + 3] != 255) {
                        all = false;
                        break;
                    }
        }
        c->opaque = all;
    }
    return true;
}

bool FXCanvas::CreateFromPict(const char* fileName)
{
    if (!fileName || !*fileName) return false;
    // Replaces whatever the caller had set: with detectTrans on, "Transport/road.png" turns it on
    // through its directory name.
    alphaFromRed = detectTrans ? localDetectTransFilename(fileName) : false;
    FXDevilPict pict;
    if (!pict.OpenFile(fileName)) return false;
    return localDecode(this, &pict);
}

// There is no file name to test here, so alphaFromRed applies as it stands, even if an earlier
// file load set it.
bool FXCanvas::CreateFromPictCN(FXPackage* pkg, int id)
{
    FXDevilPict pict;
    if (!pict.OpenEntry(pkg, id)) return false;
    return localDecode(this, &pict);
}

bool FXCanvas::CreateFromPictC(FXPackage* pkg, const char* idText)
{
    int id = 0;
    if (!fxParseInt(idText, &id)) return false;
    return CreateFromPictCN(pkg, id);
}

// The stored pixel that texture position (u, v) picks: the image spans 0..1, positions past
// it read the margin, and everything is clamped into the stored area.
static int localPick(float t, int imgSize, int storedSize)
{
    // With 100 image pixels in 128 stored ones, 0.5 picks 50, 1.0 picks 100 (the first margin
    // pixel), and 2.0 is held at 127.
    float f = (float)imgSize * t;
    if (!(f >= 1.0f)) return 0;  // negative, NaN, or truncating to 0
    // Tested before the cast, since converting a float too large for an int is undefined.
    if (f >= (float)storedSize) return storedSize - 1;
    return (int)f;
}

void FXCanvas::GetColor(float u, float v, float* out) const
{
    // Without an image, out keeps its previous content.
    if (!data || imgWidth <= 0 || imgHeight <= 0 || !out) return;
    int x = localPick(u, imgWidth, width);
    int y = localPick(v, imgHeight, height);
    fxColFromInt1(out, data[(size_t)y * width + x]);
}

float FXCanvas::GetBump(float u, float v) const
{
    // Repeats GetColor's test, which would otherwise return with c unset.
    if (!data || imgWidth <= 0 || imgHeight <= 0) return 0.0f;
    float c[4];
    // v runs the other way here: in a 64-row image, v = 0.25 reads row 48.
    GetColor(u, 1.0f - v, c);
    return c[0];
}
