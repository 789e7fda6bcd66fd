// Small 2-D drawing on canvases for the recorder.
#include "raster.h"

#include <cmath>
#include <cstring>

#include "image/font_ft.h"

// Draws shapes, text and pictures into canvases pixel by pixel on the CPU. A pixel is one unsigned
// with red in the lowest byte and alpha in the highest, and its colour is not multiplied by alpha.
// The fills clip their rectangle first, paste tests each pixel instead, and all of them write
// through localBlend. Create, scale and the RGBA copy resize their target and overwrite it. Rows
// are width pixels apart in memory while imgWidth and imgHeight bound the picture, so the two
// widths must not be swapped.
static inline unsigned localPack(int r, int g, int b, int a)
{
    return (unsigned)r | ((unsigned)g << 8) | ((unsigned)b << 16) | ((unsigned)a << 24);
}

static inline int localByte(float v)
{
    // Written as a negation so that NaN also ends up as 0. Above that the value is rounded: 0.5
    // becomes 128.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return (int)(v * 255.0f + 0.5f);
}

// Blends a colour of the given coverage (0..1, times its alpha) over one pixel.
static inline void localBlend(unsigned* p, const float* rgba, float coverage)
{
    float a = rgba[3] * coverage;
    if (a <= 0.0f) return;
    unsigned d = *p;
    float dr = (d & 255) / 255.0f, dg = ((d >> 8) & 255) / 255.0f, db = ((d >> 16) & 255) / 255.0f;
    float da = (d >> 24) / 255.0f;
    // Standard "over" for colours not multiplied by alpha, hence the division by the new alpha
    // below. Red at alpha 0.5 over opaque blue gives (128, 0, 128, 255); over an empty pixel it
    // stays full red with alpha 128.
    float oa = a + da * (1.0f - a);
    float r = rgba[0] * a + dr * da * (1.0f - a);
    float g = rgba[1] * a + dg * da * (1.0f - a);
    float b = rgba[2] * a + db * da * (1.0f - a);
    if (oa > 0.0f) {
        r /= oa;
        g /= oa;
        b /= oa;
    }
    *p = localPack(localByte(r), localByte(g), localByte(b), localByte(oa));
}

// Cuts the rectangle to the picture in place and returns false if nothing is left to draw. The far
// edges are taken before the corner moves: x = -10 with w = 30 ends at 20, so it becomes x = 0, w
// = 20.
static bool localClip(const FXCanvas* c, int* x, int* y, int* w, int* h)
{
    int x2 = *x + *w, y2 = *y + *h;
    if (*x < 0) *x = 0;
    if (*y < 0) *y = 0;
    if (x2 > c->imgWidth) x2 = c->imgWidth;
    if (y2 > c->imgHeight) y2 = c->imgHeight;
    *w = x2 - *x;
    *h = y2 - *y;
    return c->data && *w > 0 && *h > 0;
}

bool fxRasterCreate(FXCanvas* c, int w, int h, const float* rgba)
{
    if (!c->Realloc(w, h)) return false;
    unsigned v = localPack(localByte(rgba[0]), localByte(rgba[1]), localByte(rgba[2]), localByte(rgba[3]));
    for (int i = 0; i < c->width * c->height; i++) c->data[i] = v;
    c->opaque = rgba[3] >= 1.0f;
    return true;
}

void fxRasterFill(FXCanvas* c, int x, int y, int w, int h, const float* rgba)
{
    if (!localClip(c, &x, &y, &w, &h)) return;
    for (int r = y; r < y + h; r++)
        for (int k = x; k < x + w; k++) localBlend(c->data + (size_t)r * c->width + k, rgba, 1.0f);
}

void fxRasterGradient(FXCanvas* c, int x, int y, int w, int h, const float* top, const float* bottom)
{
    // The ramp is measured on the rectangle as asked for, so clipping cuts the gradient instead of
    // squeezing it. With 5 rows the middle one has t = 0.5; a single row takes the top colour.
    int y0 = y, h0 = h;
    if (!localClip(c, &x, &y, &w, &h)) return;
    for (int r = y; r < y + h; r++) {
        float t = h0 > 1 ? (float)(r - y0) / (float)(h0 - 1) : 0.0f;
        float col[4];
        for (int i = 0; i < 4; i++) col[i] = top[i] + (bottom[i] - top[i]) * t;
        for (int k = x; k < x + w; k++) localBlend(c->data + (size_t)r * c->width + k, col, 1.0f);
    }
}

void fxRasterRoundRect(FXCanvas* c, int x, int y, int w, int h, int radius, const float* rgba)
{
    int cx = x, cy = y, cw = w, ch = h;
    if (!localClip(c, &cx, &cy, &cw, &ch)) return;
    float rad = (float)radius;
    for (int r = cy; r < cy + ch; r++) {
        for (int k = cx; k < cx + cw; k++) {
            // Distance outside the rounded corner, measured from the pixel centre.
            float px = k + 0.5f, py = r + 0.5f;
            float qx = px < x + rad ? x + rad - px : px > x + w - rad ? px - (x + w - rad) : 0.0f;
            float qy = py < y + rad ? y + rad - py : py > y + h - rad ? py - (y + h - rad) : 0.0f;
            float cover = 1.0f;
            // Only pixels inside a corner square have both distances above zero; the rest are
            // fully covered. At radius 8 the outermost pixel is 10.6 from the corner's centre and
            // gets nothing, while the one two in and two down is 7.78 away and gets about 0.72.
            if (qx > 0.0f && qy > 0.0f) {
                float d = std::sqrt(qx * qx + qy * qy) - rad;
                cover = d <= -0.5f ? 1.0f : d >= 0.5f ? 0.0f : 0.5f - d;
            }
            localBlend(c->data + (size_t)r * c->width + k, rgba, cover);
        }
    }
}

void fxRasterPaste(FXCanvas* dst, const FXCanvas* src, int x, int y, float opacity)
{
    if (!src->data || !dst->data) return;
    for (int r = 0; r < src->imgHeight; r++) {
        int dy = y + r;
        if (dy < 0 || dy >= dst->imgHeight) continue;
        for (int k = 0; k < src->imgWidth; k++) {
            int dx = x + k;
            if (dx < 0 || dx >= dst->imgWidth) continue;
            unsigned s = src->data[(size_t)r * src->width + k];
            float col[4] = {(s & 255) / 255.0f, ((s >> 8) & 255) / 255.0f, ((s >> 16) & 255) / 255.0f,
                            (s >> 24) / 255.0f};
            localBlend(dst->data + (size_t)dy * dst->width + dx, col, opacity);
        }
    }
}

int fxRasterText(FXCanvas* c, FXFontFT* font, const char* text, int x, int y, const float* rgba)
{
    if (!font || !font->IsCreated() || !text || !*text) return 0;
    FXCanvas glyphs;
    // The glyphs are made with alpha 1 and the colour's alpha is applied once, as the opacity of
    // the paste.
    float white[4] = {rgba[0], rgba[1], rgba[2], 1.0f};
    if (!glyphs.CreateFromText(text, font, white)) return 0;
    fxRasterPaste(c, &glyphs, x, y, rgba[3]);
    return glyphs.imgWidth;
}

int fxRasterTextCentred(FXCanvas* c, FXFontFT* font, const char* text, int cx, int y, const float* rgba)
{
    int w = 0, h = 0;
    if (!FXCanvas::GetTextSize(text, font, &w, &h)) return 0;
    return fxRasterText(c, font, text, cx - w / 2, y, rgba);
}

// Averages the block of source pixels behind each target pixel. The two canvases must be
// different, since the target is resized before the source is read.
bool fxRasterScale(const FXCanvas* src, FXCanvas* dst, int w, int h)
{
    if (!src->data || src->imgWidth < 1 || src->imgHeight < 1 || w < 1 || h < 1) return false;
    if (!dst->Realloc(w, h)) return false;
    const int sw = src->imgWidth, sh = src->imgHeight;
    for (int r = 0; r < h; r++) {
        // One row's end is the next row's start, so shrinking neither skips nor repeats source
        // rows: 1080 to 180 maps row 1 to rows 6 up to 12. When enlarging, an empty block is
        // widened to one pixel, which also keeps the divisor above zero. The product is taken in
        // 64 bits to avoid overflow.
        int y0 = (int)((long long)r * sh / h), y1 = (int)((long long)(r + 1) * sh / h);
        if (y1 <= y0) y1 = y0 + 1;
        for (int k = 0; k < w; k++) {
            int x0 = (int)((long long)k * sw / w), x1 = (int)((long long)(k + 1) * sw / w);
            if (x1 <= x0) x1 = x0 + 1;
            unsigned long long sum[4] = {0, 0, 0, 0};
            for (int yy = y0; yy < y1; yy++)
                for (int xx = x0; xx < x1; xx++) {
                    unsigned s = src->data[(size_t)yy * src->width + xx];
                    for (int i = 0; i < 4; i++) sum[i] += (s >> (8 * i)) & 255;
                }
            unsigned long long n = (unsigned long long)(y1 - y0) * (x1 - x0);
            dst->data[(size_t)r * dst->width + k] =
                localPack((int)(sum[0] / n), (int)(sum[1] / n), (int)(sum[2] / n), (int)(sum[3] / n));
        }
    }
    dst->opaque = src->opaque;
    return true;
}

// Copies row by row because the source is tightly packed while the canvas has its own row width.
// The canvas is marked opaque without looking at the alpha bytes.
bool fxRasterFromRGBA(FXCanvas* c, const unsigned char* rgba, int w, int h)
{
    if (!c->Realloc(w, h)) return false;
    for (int r = 0; r < h; r++)
        std::memcpy(c->data + (size_t)r * c->width, rgba + (size_t)r * w * 4, (size_t)w * 4);
    c->opaque = true;
    return true;
}
