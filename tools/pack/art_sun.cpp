// Sun textures: the glowing core and the translucent flame shells, laid out in longitude and
// latitude and computed from noise on the sphere itself, so nothing pinches at the poles and
// the seam at longitude 0 does not show.
#include <cmath>

#include "art.h"

static const float localPi = 3.14159265f;

// The point on the unit sphere for texel (x, y) of a w x h longitude-latitude picture.
static void localSpherePoint(int x, int y, int w, int h, float* p)
{
    const float lon = (x + 0.5f) / w * 2.0f * localPi;
    const float lat = localPi * 0.5f - (y + 0.5f) / h * localPi;
    p[0] = std::cos(lat) * std::cos(lon);
    p[1] = std::sin(lat);
    p[2] = std::cos(lat) * std::sin(lon);
}

// Fire colour ramp: 0 deep red through orange to yellow-white at 1.
static void localFire(float t, float* rgb)
{
    t = fxArtClamp(t, 0.0f, 1.0f);
    rgb[0] = fxArtClamp(0.55f + t * 1.2f, 0.0f, 1.0f);
    rgb[1] = fxArtClamp(-0.15f + t * 1.15f, 0.0f, 1.0f);
    rgb[2] = fxArtClamp(-0.6f + t * 1.0f, 0.0f, 1.0f);
}

void fxArtSunCore(FXArtImage* img, int w, int h)
{
    img->Create(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float p[3];
            localSpherePoint(x, y, w, h, p);
            // Granulation: cells of bright plasma with darker lanes, and slow large spots.
            const float g = fxArtFbm3(p[0] * 16.0f, p[1] * 16.0f, p[2] * 16.0f, 3, 0.5f, 51);
            const float cells = 1.0f - std::fabs(g - 0.5f) * 2.0f;
            const float big = fxArtFbm3(p[0] * 2.0f + 5.0f, p[1] * 2.0f, p[2] * 2.0f, 3, 0.5f, 52);
            const float t = 0.62f + 0.22f * cells + 0.25f * (big - 0.5f);
            float rgb[3];
            localFire(t, rgb);
            float* d = img->At(x, y);
            for (int k = 0; k < 3; k++) d[k] = rgb[k];
            d[3] = 1.0f;
        }
}

void fxArtFlame(FXArtImage* img, int w, int h, int layer)
{
    img->Create(w, h);
    const float freq = 2.5f + layer * 1.2f;
    const unsigned int seed = 60 + (unsigned)layer * 7;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float p[3];
            localSpherePoint(x, y, w, h, p);
            // Warped turbulence: tongues of flame with dark gaps, finer on the outer shells.
            const float wx = fxArtFbm3(p[0] * 1.5f, p[1] * 1.5f, p[2] * 1.5f + 3.0f, 3, 0.5f, seed) - 0.5f;
            const float wy =
                fxArtFbm3(p[0] * 1.5f + 7.0f, p[1] * 1.5f, p[2] * 1.5f, 3, 0.5f, seed + 1) - 0.5f;
            const float q0 = (p[0] + wx * 0.9f) * freq, q1 = (p[1] + wy * 0.9f) * freq, q2 = p[2] * freq;
            float turb = 0.0f, amp = 1.0f, norm = 0.0f;
            for (int o = 0; o < 5; o++) {  // billows: soft clouds of flame, finer octaves weaker
                const float s = (float)(1 << o);
                const float n = fxArtNoise3(q0 * s, q1 * s, q2 * s, seed + 2 + (unsigned)o);
                turb += amp * n;
                norm += amp;
                amp *= 0.5f;
            }
            turb /= norm;
            // Mostly clear, so the shells read as loose tongues of fire rather than as balls;
            // the opacity rises slowly from the clear parts, so tongues have no hard rims.
            const float lo = 0.36f + layer * 0.03f;
            const float a = std::pow(fxArtSmooth(lo, lo + 0.30f, turb), 1.5f) * (0.9f - layer * 0.1f);
            float rgb[3];
            localFire(fxArtSmooth(lo, lo + 0.35f, turb) * (1.0f - layer * 0.1f) + 0.25f, rgb);
            float* d = img->At(x, y);
            for (int k = 0; k < 3; k++) d[k] = rgb[k] * a;
            d[3] = a;
        }
}
