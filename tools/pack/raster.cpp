// Float RGBA pictures for the artwork generators: noise, soft shapes, compositing, text and
// writing through the engine's canvas.
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/canvas.h"
#include "image/font_ft.h"

// Paints pictures as premultiplied floats and converts them to and from the engine's 8-bit canvas.
// The noise functions all rest on one integer hash, so equal inputs give equal pictures. Shapes
// and text work out a coverage per pixel and hand it to BlendAt, which takes a straight colour and
// multiplies it by its alpha; whole pictures go through localOverPixel, which expects
// premultiplied sources. Nothing is clamped while painting, so values may pass 1 until ToCanvas
// divides by alpha, dithers and clamps. Create must size a picture before anything is painted or
// sampled.
unsigned int fxArtHash(unsigned int x, unsigned int y, unsigned int seed)
{
    // Unsigned arithmetic wraps by definition, which the hash relies on. Changing any constant
    // here changes every picture made from noise.
    unsigned int h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    // The shifts carry high bits down, which multiplication alone cannot do; input 0, 0, 0 still
    // hashes to 0.
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float fxArtRand(unsigned int x, unsigned int y, unsigned int seed)
{
    // Keeping the top 24 bits lets a float hold the number exactly, so the result reaches 0 but
    // stays below 1.
    return (float)(fxArtHash(x, y, seed) >> 8) / 16777216.0f;
}

// Eases from 0 at e0 to 1 at e1 with a flat slope at both ends: edges 2 and 4 with x = 2.5 give t
// = 0.25 and a result of 0.15625. Swapped edges give a falling ramp; the edges must differ.
float fxArtSmooth(float e0, float e1, float x)
{
    float t = fxArtClamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float fxArtClamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

float fxArtMix(float a, float b, float t)
{
    return a + (b - a) * t;
}

// C++ remainders keep the sign of the dividend, so negatives are lifted back into range: -1 with
// period 8 gives 7. A period of 0 or less means no wrapping.
static int localWrap(int v, int period)
{
    if (period <= 0) return v;
    int m = v % period;
    return m < 0 ? m + period : m;
}

// Blends the random values of the four lattice corners around the point, first along x and then
// along y.
float fxArtNoise(float x, float y, unsigned int seed, int px, int py)
{
    // floor, unlike a plain cast, rounds negatives down: x = -0.25 gives cell -1 and fraction
    // 0.75, so cells stay even across zero.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = (int)fx, iy = (int)fy;
    float tx = x - fx, ty = y - fy;
    // This quintic has zero slope and curvature at 0 and 1, which hides the lattice lines where
    // cells meet.
    tx = tx * tx * tx * (tx * (tx * 6.0f - 15.0f) + 10.0f);
    ty = ty * ty * ty * (ty * (ty * 6.0f - 15.0f) + 10.0f);
    // The right-hand neighbour is wrapped after adding 1, so with period 4 the cell at 3 blends
    // towards lattice point 0 and the seam closes.
    const unsigned int x0 = (unsigned int)localWrap(ix, px), x1 = (unsigned int)localWrap(ix + 1, px);
    const unsigned int y0 = (unsigned int)localWrap(iy, py), y1 = (unsigned int)localWrap(iy + 1, py);
    const float a = fxArtRand(x0, y0, seed), b = fxArtRand(x1, y0, seed);
    const float c = fxArtRand(x0, y1, seed), d = fxArtRand(x1, y1, seed);
    return fxArtMix(fxArtMix(a, b, tx), fxArtMix(c, d, tx), ty);
}

// Dividing by the summed weights keeps the result in the range of a single octave: three octaves
// at gain 0.5 are divided by 1.75. Zero octaves give 0.
float fxArtFbm(float x, float y, int octaves, float gain, unsigned int seed, int px, int py)
{
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; o++) {
        // Each octave has its own seed; with a shared one, all octaves would read the same lattice
        // value at the origin and reinforce each other there.
        sum += amp * fxArtNoise(x, y, seed + (unsigned int)o * 101u, px, py);
        norm += amp;
        amp *= gain;
        x *= 2.0f;
        y *= 2.0f;
        // The periods double along with the coordinates so that each octave still closes at the
        // same place; a period of 0 stays 0 and remains unwrapped.
        px *= 2;
        py *= 2;
    }
    return norm > 0.0f ? sum / norm : 0.0f;
}

static float localFade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// Makes two layers of plane noise, at iz and iz + 1, and blends them along z. There is no period
// here: a texture stays seamless by sampling points on a closed surface.
float fxArtNoise3(float x, float y, float z, unsigned int seed)
{
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = (int)fx, iy = (int)fy, iz = (int)fz;
    const float tx = localFade(x - fx), ty = localFade(y - fy), tz = localFade(z - fz);
    float c[2];
    for (int k = 0; k < 2; k++) {
        // The layer number is folded into the seed. The upper layer of one cell gets the same seed
        // as the lower layer of the next, which makes the noise continuous along z.
        const unsigned int s = seed ^ ((unsigned int)(iz + k) * 0x27d4eb2du);
        const float a = fxArtRand((unsigned)ix, (unsigned)iy, s),
                    b = fxArtRand((unsigned)ix + 1, (unsigned)iy, s);
        const float d = fxArtRand((unsigned)ix, (unsigned)iy + 1, s),
                    e = fxArtRand((unsigned)ix + 1, (unsigned)iy + 1, s);
        c[k] = fxArtMix(fxArtMix(a, b, tx), fxArtMix(d, e, tx), ty);
    }
    return fxArtMix(c[0], c[1], tz);
}

float fxArtFbm3(float x, float y, float z, int octaves, float gain, unsigned int seed)
{
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; o++) {
        sum += amp * fxArtNoise3(x, y, z, seed + (unsigned int)o * 131u);
        norm += amp;
        amp *= gain;
        x *= 2.0f;
        y *= 2.0f;
        z *= 2.0f;
    }
    return norm > 0.0f ? sum / norm : 0.0f;
}

// Also serves to clear: the old content is dropped and each pixel becomes transparent black.
void FXArtImage::Create(int width, int height)
{
    w = width;
    h = height;
    px.assign((size_t)w * h * 4, 0.0f);
}

// Takes a straight colour and stores it premultiplied: 1, 0.5, 0 at alpha 0.5 is kept as 0.5,
// 0.25, 0, 0.5.
void FXArtImage::Fill(float r, float g, float b, float a)
{
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r * a;
        px[i + 1] = g * a;
        px[i + 2] = b * a;
        px[i + 3] = a;
    }
}

// The colour is straight: it is multiplied here by its alpha times the coverage k. Pixels outside
// the picture are skipped, so callers need not clip.
void FXArtImage::BlendAt(int x, int y, const float* rgba, float k)
{
    if (x < 0 || y < 0 || x >= w || y >= h || k <= 0.0f) return;
    float* d = At(x, y);
    const float a = rgba[3] * k;
    const float inv = 1.0f - a;
    d[0] = rgba[0] * a + d[0] * inv;
    d[1] = rgba[1] * a + d[1] * inv;
    d[2] = rgba[2] * a + d[2] * inv;
    d[3] = a + d[3] * inv;
}

// Alpha is left alone, so colour may exceed alpha or 1 until export clamps it. Light added where
// alpha is still 0 does not survive ToCanvas.
void FXArtImage::AddAt(int x, int y, const float* rgb, float k)
{
    if (x < 0 || y < 0 || x >= w || y >= h || k <= 0.0f) return;
    float* d = At(x, y);
    d[0] += rgb[0] * k;
    d[1] += rgb[1] * k;
    d[2] += rgb[2] * k;
}

void FXArtImage::AddGlow(float cx, float cy, float radius, const float* rgb, float intensity)
{
    // At three radii the gaussian has dropped to about 0.00012 of its peak, so the box cuts it off
    // without a visible edge. The radius must not be 0.
    const float reach = radius * 3.0f;
    const int x0 = std::max(0, (int)(cx - reach)), x1 = std::min(w - 1, (int)(cx + reach) + 1);
    const int y0 = std::max(0, (int)(cy - reach)), y1 = std::min(h - 1, (int)(cy + reach) + 1);
    const float inv = 1.0f / (radius * radius);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float k = intensity * std::exp(-(dx * dx + dy * dy) * inv);
            if (k > 1e-4f) AddAt(x, y, rgb, k);
        }
}

void FXArtImage::Disc(float cx, float cy, float radius, const float* rgba)
{
    const int x0 = std::max(0, (int)(cx - radius - 1)), x1 = std::min(w - 1, (int)(cx + radius + 1));
    const int y0 = std::max(0, (int)(cy - radius - 1)), y1 = std::min(h - 1, (int)(cy + radius + 1));
    float c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const float d = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy));
            // Coverage falls from 1 to 0 over one pixel centred on the rim: with radius 10, a
            // pixel centre at distance 9.5 is full, at 10 half and at 10.5 empty.
            BlendAt(x, y, c, fxArtClamp(radius - d + 0.5f, 0.0f, 1.0f));
        }
}

void FXArtImage::Line(float ax, float ay, float bx, float by, float width, const float* rgba)
{
    const float r = width * 0.5f;
    const int x0 = std::max(0, (int)(std::min(ax, bx) - r - 1)),
              x1 = std::min(w - 1, (int)(std::max(ax, bx) + r + 1));
    const int y0 = std::max(0, (int)(std::min(ay, by) - r - 1)),
              y1 = std::min(h - 1, (int)(std::max(ay, by) + r + 1));
    const float vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const float qx = x + 0.5f - ax, qy = y + 0.5f - ay;
            // t is the nearest point along the segment, and clamping it to the ends makes the
            // round caps. When both ends coincide, t stays 0 and the line becomes a dot, without a
            // division by zero.
            const float t = len2 > 0.0f ? fxArtClamp((qx * vx + qy * vy) / len2, 0.0f, 1.0f) : 0.0f;
            const float dx = qx - vx * t, dy = qy - vy * t;
            BlendAt(x, y, rgba, fxArtClamp(r - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f));
        }
}

void FXArtImage::RoundRect(float ax, float ay, float bx, float by, float radius, const float* rgba)
{
    const int x0 = std::max(0, (int)ax - 1), x1 = std::min(w - 1, (int)bx + 1);
    const int y0 = std::max(0, (int)ay - 1), y1 = std::min(h - 1, (int)by + 1);
    const float cx = (ax + bx) * 0.5f, cy = (ay + by) * 0.5f;
    // Half extents of the inner rectangle that holds the corner centres; the shape is all points
    // within radius of it. The radius should be at most half the shorter side.
    const float hx = (bx - ax) * 0.5f - radius, hy = (by - ay) * 0.5f - radius;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const float qx = std::max(std::fabs(x + 0.5f - cx) - hx, 0.0f);
            const float qy = std::max(std::fabs(y + 0.5f - cy) - hy, 0.0f);
            const float d = std::sqrt(qx * qx + qy * qy) - radius;
            BlendAt(x, y, rgba, fxArtClamp(0.5f - d, 0.0f, 1.0f));
        }
}

// Source-over for a premultiplied source: opacity scales colour and alpha alike, and the colour is
// not multiplied by alpha again as it is in BlendAt.
static void localOverPixel(float* d, const float* s, float opacity)
{
    const float a = s[3] * opacity, inv = 1.0f - a;
    for (int k = 0; k < 3; k++) d[k] = s[k] * opacity + d[k] * inv;
    d[3] = a + d[3] * inv;
}

void FXArtImage::Over(const FXArtImage& src, int ox, int oy, float opacity)
{
    for (int y = 0; y < src.h; y++) {
        const int ty = oy + y;
        if (ty < 0 || ty >= h) continue;
        for (int x = 0; x < src.w; x++) {
            const int tx = ox + x;
            if (tx < 0 || tx >= w) continue;
            localOverPixel(At(tx, ty), src.At(x, y), opacity);
        }
    }
}

void FXArtImage::Sample(float x, float y, float* out) const
{
    // Pixel centres lie at half coordinates, so x = 0.5 returns column 0 exactly and x = 1 an even
    // mix of columns 0 and 1. The clamp repeats the border pixels outwards; the picture must not
    // be empty.
    x = fxArtClamp(x - 0.5f, 0.0f, (float)(w - 1));
    y = fxArtClamp(y - 0.5f, 0.0f, (float)(h - 1));
    const int x0 = (int)x, y0 = (int)y;
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float tx = x - x0, ty = y - y0;
    const float *a = At(x0, y0), *b = At(x1, y0), *c = At(x0, y1), *d = At(x1, y1);
    for (int k = 0; k < 4; k++) out[k] = fxArtMix(fxArtMix(a[k], b[k], tx), fxArtMix(c[k], d[k], tx), ty);
}

void FXArtImage::OverScaled(const FXArtImage& src, float x0, float y0, float x1, float y1, float opacity)
{
    if (src.w <= 0 || src.h <= 0 || x1 <= x0 || y1 <= y0) return;
    const int ax = std::max(0, (int)x0), bx = std::min(w, (int)std::ceil(x1));
    const int ay = std::max(0, (int)y0), by = std::min(h, (int)std::ceil(y1));
    const float sx = src.w / (x1 - x0), sy = src.h / (y1 - y0);
    // Shrinking by more than two samples an average over the covered source pixels.
    const int taps = std::max(1, std::min(8, (int)std::ceil(std::max(sx, sy) / 2.0f)));
    for (int y = ay; y < by; y++)
        for (int x = ax; x < bx; x++) {
            float acc[4] = {0, 0, 0, 0};
            for (int j = 0; j < taps; j++)
                for (int i = 0; i < taps; i++) {
                    float s[4];
                    src.Sample((x + (i + 0.5f) / taps - x0) * sx, (y + (j + 0.5f) / taps - y0) * sy, s);
                    for (int k = 0; k < 4; k++) acc[k] += s[k];
                }
            for (int k = 0; k < 4; k++) acc[k] /= (float)(taps * taps);
            localOverPixel(At(x, y), acc, opacity);
        }
}

// Each pass blurs the rows and then the columns with a running sum, so the cost per pixel does not
// grow with the radius. More passes bring the result closer to a gaussian.
void FXArtImage::BoxBlur(int radius, int passes)
{
    if (radius <= 0 || w <= 0 || h <= 0) return;
    std::vector<float> tmp(px.size());
    for (int p = 0; p < passes; p++) {
        for (int dir = 0; dir < 2; dir++) {
            const int n = dir == 0 ? w : h, lines = dir == 0 ? h : w;
            for (int l = 0; l < lines; l++) {
                for (int k = 0; k < 4; k++) {
                    float sum = 0.0f;
                    auto idx = [&](int i) {
                        // Indices beyond an end read the border pixel, so borders do not darken.
                        i = i < 0 ? 0 : i >= n ? n - 1 : i;
                        return dir == 0 ? ((size_t)l * w + i) * 4 + k : ((size_t)i * w + l) * 4 + k;
                    };
                    for (int i = -radius; i <= radius; i++) sum += px[idx(i)];
                    for (int i = 0; i < n; i++) {
                        tmp[idx(i)] = sum / (float)(2 * radius + 1);
                        // Slides the window one step: the entering value is added and the leaving
                        // one removed. Both come from px, which must stay unchanged until the line
                        // is done; hence the separate tmp.
                        sum += px[idx(i + radius + 1)] - px[idx(i - radius)];
                    }
                }
            }
            // After the swap px holds the newest result, so the column step reads what the row
            // step wrote.
            px.swap(tmp);
        }
    }
}

int fxArtTextWidth(FXFontFT* font, const char* text)
{
    int tw = 0, th = 0;
    if (!font || !FXCanvas::GetTextSize(text, font, &tw, &th)) return 0;
    return tw;
}

int FXArtImage::Text(FXFontFT* font, const char* text, float x, float baseline, const float* rgba)
{
    if (!font || !font->IsCreated()) return 0;
    FXCanvas c;
    static const float white[4] = {1, 1, 1, 1};
    if (!c.CreateFromText(text, font, white)) return 0;
    // The text image starts at the top of the line, so the ascent is subtracted: baseline 100 with
    // ascent 20 starts at row 80.
    const int ox = (int)std::lround(x), oy = (int)std::lround(baseline) - font->ascent;
    for (int y = 0; y < c.imgHeight; y++)
        for (int cx = 0; cx < c.imgWidth; cx++) {
            // Rows are c.width apart, though only imgWidth pixels of each belong to the text.
            const unsigned int v = c.data[(size_t)y * c.width + cx];
            // Only the alpha byte is used, as coverage; the colour comes from rgba.
            const float cover = (float)(v >> 24) / 255.0f;
            BlendAt(ox + cx, oy + y, rgba, cover);
        }
    return c.imgWidth;
}

bool FXArtImage::ToCanvas(FXCanvas* c, unsigned int ditherSeed) const
{
    if (!c || w <= 0 || h <= 0 || !c->Realloc(w, h)) return false;
    bool opaque = true;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float* s = At(x, y);
            const float a = fxArtClamp(s[3], 0.0f, 1.0f);
            // A fixed dither keeps smooth gradients free of 8-bit bands.
            const float d = (fxArtRand((unsigned)x, (unsigned)y, ditherSeed) - 0.5f) / 255.0f;
            float col[4];
            // Turns premultiplied colour back to straight: 0.25 at alpha 0.5 becomes 0.5. Alpha 0
            // is handled apart to avoid dividing by zero.
            for (int k = 0; k < 3; k++) col[k] = fxArtClamp((a > 0.0f ? s[k] / a : 0.0f) + d, 0.0f, 1.0f);
            col[3] = a;
            if (a < 1.0f) opaque = false;
            c->data[(size_t)y * c->width + x] = fxColToInt1(col);
        }
    c->opaque = opaque;
    return true;
}

// The reverse of ToCanvas without the dither: straight colours are premultiplied again. The old
// picture is replaced, but only once the canvas has passed the checks.
bool FXArtImage::FromCanvas(const FXCanvas* c)
{
    if (!c || !c->data || c->imgWidth <= 0 || c->imgHeight <= 0) return false;
    Create(c->imgWidth, c->imgHeight);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float col[4];
            fxColFromInt1(col, c->data[(size_t)y * c->width + x]);
            float* d = At(x, y);
            for (int k = 0; k < 3; k++) d[k] = col[k] * col[3];
            d[3] = col[3];
        }
    return true;
}

bool FXArtImage::Save(const char* path, unsigned int ditherSeed) const
{
    FXCanvas c;
    if (!ToCanvas(&c, ditherSeed)) return false;
    const size_t n = std::strlen(path);
    // The length test keeps path + n - 4 inside the string. The match is case-sensitive, and any
    // other ending takes the PNG route.
    const bool jpeg = n > 4 && (std::strcmp(path + n - 4, ".jpg") == 0);
    return jpeg ? c.SaveToPict(path) : c.SaveToPict2(path, 0, 0, w, h);
}
