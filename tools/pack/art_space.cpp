// Space pictures: the deep-space background, the corona and ray layers around the sun and
// the lens overlay.
#include <cmath>
#include <vector>

#include "art.h"

static const float localPi = 3.14159265f;

// Faint nebula colour at (x, y) in picture fractions: two warped clouds, violet and teal.
static void localNebula(float x, float y, float aspect, float* rgb)
{
    const float sx = x * aspect * 2.2f, sy = y * 2.2f;
    const float wx = fxArtFbm(sx + 3.1f, sy, 4, 0.5f, 11) * 1.6f;
    const float wy = fxArtFbm(sx, sy + 7.7f, 4, 0.5f, 12) * 1.6f;
    float a = fxArtFbm(sx + wx, sy + wy, 6, 0.55f, 13);
    float b = fxArtFbm(sx * 1.3f - wy, sy * 1.3f + wx, 6, 0.55f, 14);
    a = fxArtSmooth(0.45f, 0.85f, a);
    b = fxArtSmooth(0.5f, 0.9f, b);
    // The clouds gather along a band from the upper right towards the sun.
    const float band = std::exp(-std::pow((y - (0.15f + (1.0f - x) * 0.55f)) / 0.32f, 2.0f));
    a *= 0.35f + 0.65f * band;
    b *= 0.25f + 0.75f * band;
    rgb[0] = 0.09f * a + 0.01f * b;
    rgb[1] = 0.02f * a + 0.08f * b;
    rgb[2] = 0.14f * a + 0.13f * b;
}

// The background's sky without stars at picture fractions (u, v).
static void localSky(float u, float v, float aspect, float* rgb)
{
    float neb[3];
    localNebula(u, v, aspect, neb);
    // Deep blue-black, a little lighter towards the sun's corner.
    const float du = (u - FX_ART_SUN_U) * aspect, dv = v - FX_ART_SUN_V;
    const float warm = std::exp(-(du * du + dv * dv) / 0.25f);
    // A faint large-scale swell keeps the black from looking flat.
    const float swell = fxArtFbm(u * aspect * 1.3f, v * 1.3f, 3, 0.5f, 15) - 0.5f;
    rgb[0] = 0.005f + neb[0] + warm * 0.03f;
    rgb[1] = 0.009f + neb[1] + warm * 0.012f + swell * 0.006f;
    rgb[2] = 0.03f + neb[2] + warm * 0.006f + swell * 0.012f;
}

void fxArtBackground(FXArtImage* img, int w, int h)
{
    img->Create(w, h);
    const float aspect = (float)w / (float)h;
    // The sky is smooth (its finest detail spans tens of pixels): on pictures for large screens
    // it is computed every fourth pixel and interpolated, which keeps the build quick.
    const int step = w > 2048 ? 4 : 1;
    const int gw = (w + step - 1) / step + 1, gh = (h + step - 1) / step + 1;
    std::vector<float> grid((size_t)gw * gh * 3);
    for (int gy = 0; gy < gh; gy++)
        for (int gx = 0; gx < gw; gx++)
            localSky((gx * step + 0.5f) / w, (gy * step + 0.5f) / h, aspect, &grid[((size_t)gy * gw + gx) * 3]);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int gx = x / step, gy = y / step;
            const float fx = (float)(x - gx * step) / step, fy = (float)(y - gy * step) / step;
            const float* a = &grid[((size_t)gy * gw + gx) * 3];
            const float* b = a + 3;
            const float* c = a + (size_t)gw * 3;
            const float* d = c + 3;
            float* p = img->At(x, y);
            for (int k = 0; k < 3; k++)
                p[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy;
            p[3] = 1.0f;
        }
    // Stars: many faint points, fewer bright ones with a halo, a handful with spikes.
    const int area = w * h;
    const int faint = area / 260, medium = area / 5200, bright = area / 90000 + 4;
    for (int i = 0; i < faint; i++) {
        const float x = fxArtRand(i, 1, 21) * w, y = fxArtRand(i, 2, 21) * h;
        const float t = fxArtRand(i, 3, 21);
        const float k = 0.12f + 0.5f * t * t;
        const float tint = fxArtRand(i, 4, 21);
        const float col[3] = {0.85f + 0.15f * tint, 0.88f, 1.0f - 0.15f * tint};
        img->AddGlow(x, y, 0.55f, col, k);
    }
    for (int i = 0; i < medium; i++) {
        const float x = fxArtRand(i, 1, 22) * w, y = fxArtRand(i, 2, 22) * h;
        const float t = fxArtRand(i, 3, 22);
        const float tint = fxArtRand(i, 4, 22);
        const float col[3] = {0.8f + 0.2f * tint, 0.85f + 0.05f * tint, 1.0f - 0.3f * tint};
        img->AddGlow(x, y, 0.8f + 0.4f * t, col, 0.8f + 0.6f * t);
        img->AddGlow(x, y, 3.0f + 2.0f * t, col, 0.05f);
    }
    for (int i = 0; i < bright; i++) {
        const float x = fxArtRand(i, 1, 23) * w, y = fxArtRand(i, 2, 23) * h;
        const float tint = fxArtRand(i, 4, 23);
        const float col[3] = {0.9f + 0.1f * tint, 0.92f, 1.0f - 0.2f * tint};
        img->AddGlow(x, y, 1.3f, col, 2.0f);
        img->AddGlow(x, y, 6.0f, col, 0.12f);
        for (int s = 1; s <= 24; s++) {  // thin diffraction spikes
            const float f = 0.5f * std::exp(-s / 7.0f);
            img->AddGlow(x + s, y, 0.7f, col, f);
            img->AddGlow(x - s, y, 0.7f, col, f);
            img->AddGlow(x, y + s, 0.7f, col, f);
            img->AddGlow(x, y - s, 0.7f, col, f);
        }
    }
}

// Colour of sunlight at a distance d (sun radii 0..): white-yellow inside, orange, deep red.
static void localSunColour(float d, float* rgb)
{
    const float t = fxArtClamp(d, 0.0f, 1.0f);
    rgb[0] = 1.0f;
    rgb[1] = fxArtMix(0.85f, 0.35f, t);
    rgb[2] = fxArtMix(0.45f, 0.05f, t);
}

// The layers around the sun are square pictures with the sun at the centre. Their radius in
// picture half-sizes is a quarter of the sun model's radius times the scene's stretch, so
// that the sun's disc measures about 0.16 of the half-size.
#define FX_ART_SUN_DISC 0.16f

void fxArtCorona(FXArtImage* img, int size)
{
    img->Create(size, size);
    const float c = size * 0.5f;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float ang = std::atan2(dy, dx);
            // Soft falloff from the disc outwards, ragged by a slow noise around the rim.
            const float rag = fxArtFbm(ang / localPi * 6.0f + 6.0f, r * 5.0f, 4, 0.5f, 31, 12, 0);
            const float s = (r - FX_ART_SUN_DISC * 0.9f) / (0.42f * (0.75f + 0.5f * rag));
            float a = s <= 0.0f ? 1.0f : std::exp(-s * 3.2f) * 0.95f;
            a *= 1.0f - fxArtSmooth(0.8f, 0.98f, r);  // nothing reaches the picture's edge
            float rgb[3];
            localSunColour(fxArtClamp(s, 0.0f, 1.2f), rgb);
            float* p = img->At(x, y);
            for (int k = 0; k < 3; k++) p[k] = rgb[k] * a;
            p[3] = a;
        }
}

void fxArtRays(FXArtImage* img, int size)
{
    img->Create(size, size);
    const float c = size * 0.5f;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float t = (std::atan2(dy, dx) / localPi + 1.0f) * 0.5f;  // 0..1 around
            // Rays of several widths: sharp narrow ones over broad soft ones, each with a
            // length of its own, so no regular star pattern shows.
            const float fine = fxArtNoise(t * 72.0f, 0.0f, 41, 72, 0);
            const float broad = fxArtNoise(t * 18.0f, 0.0f, 42, 18, 0);
            const float len = 0.35f + 0.5f * fxArtNoise(t * 36.0f, 0.0f, 43, 36, 0);
            float ray = std::pow(fine, 6.0f) * 0.9f + std::pow(broad, 3.0f) * 0.4f;
            const float along = fxArtNoise(t * 72.0f, r * 6.0f, 44, 72, 0);
            ray *= 0.6f + 0.4f * along;
            const float s = (r - FX_ART_SUN_DISC) / len;
            float a = ray * (s <= 0.0f ? 1.0f : std::exp(-s * 2.5f));
            a *= fxArtSmooth(FX_ART_SUN_DISC * 0.6f, FX_ART_SUN_DISC * 1.1f, r);  // hole for the disc
            a *= 1.0f - fxArtSmooth(0.75f, 0.97f, r);
            a = fxArtClamp(a * 0.8f, 0.0f, 1.0f);
            float rgb[3];
            localSunColour(fxArtClamp(s * 0.8f, 0.0f, 1.0f), rgb);
            float* p = img->At(x, y);
            for (int k = 0; k < 3; k++) p[k] = rgb[k] * a;
            p[3] = a;
        }
}

// One ghost of the lens: a soft ring (or a filled disc when fill is set) of the given tint.
static void localGhost(FXArtImage* img, float cx, float cy, float radius, float width, float fill,
                       const float* rgb, float alpha)
{
    const float reach = radius + width * 3.0f;
    for (int y = (int)(cy - reach); y <= (int)(cy + reach); y++)
        for (int x = (int)(cx - reach); x <= (int)(cx + reach); x++) {
            if (x < 0 || y < 0 || x >= img->w || y >= img->h) continue;
            const float d = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy));
            const float ring = std::exp(-std::pow((d - radius) / width, 2.0f));
            const float disc = fill * (1.0f - fxArtSmooth(radius * 0.7f, radius, d));
            const float a = alpha * fxArtClamp(ring + disc, 0.0f, 1.0f);
            const float c[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
            img->BlendAt(x, y, c, a);
        }
}

void fxArtLens(FXArtImage* img, int w, int h)
{
    img->Create(w, h);
    const float sx = FX_ART_SUN_U * w, sy = FX_ART_SUN_V * h;
    const float cx = w * 0.5f, cy = h * 0.5f;
    const float vx = cx - sx, vy = cy - sy;  // sun to centre
    const float unit = h / 768.0f * 100.0f;
    struct Ghost {
        float t, radius, width, fill, r, g, b, alpha;
    };
    static const Ghost ghosts[] = {
        {0.35f, 0.22f, 0.05f, 0.0f, 1.0f, 0.7f, 0.3f, 0.16f},
        {0.62f, 0.45f, 0.04f, 0.3f, 0.4f, 0.9f, 0.7f, 0.10f},
        {0.85f, 0.12f, 0.05f, 1.0f, 1.0f, 0.85f, 0.5f, 0.14f},
        {1.15f, 0.75f, 0.05f, 0.0f, 0.5f, 0.6f, 1.0f, 0.10f},
        {1.40f, 0.28f, 0.06f, 0.6f, 0.7f, 1.0f, 0.6f, 0.10f},
        {1.65f, 1.10f, 0.10f, 0.0f, 1.0f, 0.5f, 0.8f, 0.07f},
        {1.95f, 0.18f, 0.05f, 1.0f, 0.6f, 0.8f, 1.0f, 0.12f},
    };
    for (const Ghost& g : ghosts) {
        const float rgb[3] = {g.r, g.g, g.b};
        localGhost(img, sx + vx * g.t, sy + vy * g.t, g.radius * unit, g.width * unit * 1.6f, g.fill, rgb,
                   g.alpha * 0.6f);
    }
    // A soft streak along the line through the centre, brightest near the sun.
    const float len = std::sqrt(vx * vx + vy * vy);
    const float nx = vx / len, ny = vy / len;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float qx = x + 0.5f - sx, qy = y + 0.5f - sy;
            const float along = qx * nx + qy * ny, across = qx * -ny + qy * nx;
            if (along < 0.0f) continue;
            const float a =
                0.06f * std::exp(-along / (len * 1.4f)) * std::exp(-std::pow(across / (unit * 0.16f), 2.0f));
            const float c[4] = {1.0f, 0.9f, 0.75f, 1.0f};
            img->BlendAt(x, y, c, a);
        }
    // The horizontal flare of the sun itself, faint and long.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float dx = (x + 0.5f - sx) / (w * 0.45f), dy = (y + 0.5f - sy) / (unit * 0.14f);
            const float a = 0.07f * std::exp(-dx * dx) * std::exp(-dy * dy);
            const float c[4] = {1.0f, 0.75f, 0.45f, 1.0f};
            img->BlendAt(x, y, c, a);
        }
}

void fxArtEmbers(FXArtImage* img, int w, int h)
{
    img->Create(w, h);
    const float aspect = (float)w / (float)h;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float u = (x + 0.5f) / w * aspect, v = (y + 0.5f) / h;
            // Fibres of glowing char: a fine grain over slow patches, with a few hot sparks.
            const float grain = fxArtFbm(u * 90.0f, v * 90.0f, 3, 0.55f, 71);
            const float patch = fxArtFbm(u * 9.0f, v * 9.0f, 4, 0.5f, 72);
            const float spark = fxArtSmooth(0.80f, 0.95f, fxArtNoise(u * 160.0f, v * 160.0f, 73));
            float k = 0.5f + 0.7f * grain * (0.5f + patch) + 0.6f * spark;
            k = fxArtClamp(k, 0.0f, 1.0f);
            float* p = img->At(x, y);
            // Hot spots run towards yellow, dim ones stay red.
            p[0] = k;
            p[1] = k * (0.55f + 0.45f * k);
            p[2] = k * k * 0.6f;
            p[3] = 1.0f;
        }
}
