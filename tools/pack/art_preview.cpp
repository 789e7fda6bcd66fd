// The preview still: the show in one picture, painted from the other generators: the
// background with its corona and rays, the sun, and the desktop burning from the centre.
#include <cmath>

#include "art.h"

static const float localPi = 3.14159265f;

// The sun's disc: the core texture's colours with a bright limb and flames around it.
static void localPaintSun(FXArtImage* img, float cx, float cy, float radius)
{
    const int x0 = (int)(cx - radius * 1.8f), x1 = (int)(cx + radius * 1.8f);
    const int y0 = (int)(cy - radius * 1.8f), y1 = (int)(cy + radius * 1.8f);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            if (x < 0 || y < 0 || x >= img->w || y >= img->h) continue;
            const float dx = (x + 0.5f - cx) / radius, dy = (y + 0.5f - cy) / radius;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float ang = std::atan2(dy, dx);
            const float g = fxArtFbm(dx * 6.0f + 9.0f, dy * 6.0f, 4, 0.5f, 101);
            if (r < 1.0f) {
                const float limb = std::sqrt(1.0f - r * r);
                const float t = 0.55f + 0.35f * limb + 0.25f * (g - 0.5f);
                const float c[4] = {1.0f, fxArtClamp(t * 0.95f, 0.0f, 1.0f),
                                    fxArtClamp(t * 0.55f - 0.1f, 0.0f, 1.0f), 1.0f};
                img->BlendAt(x, y, c, fxArtClamp((1.0f - r) * radius, 0.0f, 1.0f));
            }
            // Flame tongues beyond the limb.
            const float tongue = fxArtFbm(ang / localPi * 8.0f + 8.0f, r * 3.0f - 0.0f, 4, 0.55f, 102, 16, 0);
            const float reach = 1.0f + 0.55f * tongue * tongue;
            if (r >= 0.95f && r < reach) {
                const float k = (1.0f - (r - 0.95f) / (reach - 0.95f));
                const float c[4] = {1.0f, 0.35f + 0.45f * k, 0.05f + 0.1f * k, 1.0f};
                img->BlendAt(x, y, c, k * 0.85f);
            }
        }
}

void fxArtPreview(FXArtImage* img, int w, int h, const FXArtFonts& fonts)
{
    FXArtImage bg, corona, rays, desk;
    fxArtBackground(&bg, w, h);
    img->Create(w, h);
    img->Over(bg, 0, 0);
    // The layers around the sun as the scene places them: centred on the sun, stretched by
    // 1.5 x 2.0 of the half-screen.
    fxArtRays(&rays, 256);
    fxArtCorona(&corona, 256);
    const float sx = FX_ART_SUN_U * w, sy = FX_ART_SUN_V * h;
    const float hw = 1.5f * w * 0.5f, hh = 2.0f * h * 0.5f;
    img->OverScaled(rays, sx - hw, sy - hh, sx + hw, sy + hh);
    img->OverScaled(corona, sx - hw, sy - hh, sx + hw, sy + hh);
    localPaintSun(img, sx, sy, 0.16f * 1.5f * w * 0.5f);
    // The desktop, with the burnt hole eaten from the centre as the show draws it about
    // eleven seconds in: a soft edge into the hole, a narrow band of char, the glowing embers
    // that add light and fade out over the ash and the scorch, then the intact picture.
    fxArtDesktop(&desk, w, h, fonts);
    const float cx = w * 0.5f, cy = h * 0.5f;
    const float sunAngle = std::atan2((sy - cy) / (h * 0.5f), (sx - cx) / (w * 0.5f));
    const float ring = h * 0.005f;  // the show's ring gap in pixels
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float dx = (x + 0.5f - cx) / (w * 0.5f), dy = (y + 0.5f - cy) / (h * 0.5f);
            const float r = std::sqrt(dx * dx + dy * dy);
            const float ang = std::atan2(dy, dx);
            // Ragged, and a little wider towards the sun so that part of it shows.
            const float towardsSun = std::fmax(0.0f, std::cos(ang - sunAngle));
            const float edge = 0.56f +
                               0.22f * fxArtFbm(ang / localPi * 5.0f + 5.0f, 0.0f, 5, 0.55f, 111, 10, 0) +
                               0.18f * towardsSun * towardsSun;
            const float d = (r - edge) * w * 0.5f / ring;  // ring gaps outside the hole's edge
            if (d < 0.0f) continue;
            const float* s = desk.At(x, y);
            float c[4] = {s[0], s[1], s[2], 1.0f};
            static const float ash[3] = {128.0f / 255.0f, 99.0f / 255.0f, 68.0f / 255.0f};
            // The rings' own colours darken: char up to 3 gaps, ash to 4, scorch to 10.
            const float charK = 1.0f - fxArtSmooth(2.5f, 3.2f, d);
            const float ashK = 1.0f - fxArtSmooth(4.0f, 10.0f, d);
            for (int k = 0; k < 3; k++) c[k] *= fxArtMix(1.0f, ash[k], ashK) * (1.0f - charK);
            // The embers' light: dim in the char, brightest at the glow rings, fading outward.
            const float grain = 0.6f + 0.5f * fxArtNoise(x * 0.7f, y * 0.7f, 113);
            const float band = std::exp(-std::pow((d - 3.0f) / 1.1f, 2.0f));
            const float halo = d > 3.0f ? std::exp(-(d - 3.0f) / 2.5f) : fxArtSmooth(1.0f, 3.0f, d);
            c[0] += grain * (0.95f * band + 0.75f * halo);
            c[1] += grain * (0.6f * band + 0.2f * halo);
            c[2] += grain * (0.15f * band + 0.02f * halo);
            for (int k = 0; k < 3; k++) c[k] = fxArtClamp(c[k], 0.0f, 1.0f);
            img->BlendAt(x, y, c, fxArtClamp(d / 1.5f, 0.0f, 1.0f));
        }
}
