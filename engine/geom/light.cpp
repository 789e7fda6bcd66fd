// Light presets in fixed-function terms.
#include "geom/light.h"

// Fills a light's colours and scalar settings from fixed presets and scales the colours by a
// factor. Each preset sets the scalars through localPreset and the three colours through
// localSet4, overwriting earlier scaling. The position's x, y, z and the spot direction come from
// the constructor and survive a change of preset.
static void localSet4(float* d, float a, float b, float c, float e)
{
    d[0] = a;
    d[1] = b;
    d[2] = c;
    d[3] = e;
}

// Every preset writes w, the three colours, exponent, cut-off and attenuation.
static void localPreset(FXLight* l, float w, float spotExp, float c, float li, float q)
{
    l->position[3] = w;
    l->spotExponent = spotExp;
    l->spotCutoff = 180.0f;
    // Fixed-function lighting applies attenuation only to positional lights, so the directional
    // presets (w 0) can pass three zeros without a division by zero.
    l->attConstant = c;
    l->attLinear = li;
    l->attQuadratic = q;
}

FXLight::FXLight() : glLight(0), disabled(false)
{
    localSet4(position, 0.0f, 0.0f, -1.0f, 0.0f);
    localSet4(spotDir, 0.0f, 0.0f, 1.0f, 0.0f);
    SetDefDiffuse(1.0f);
}

void FXLight::SetDefDiffuse(float a)
{
    localPreset(this, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    localSet4(ambient, 0.2f, 0.2f, 0.2f, a);
    localSet4(diffuse, 1.0f, 1.0f, 1.0f, a);
    localSet4(specular, 0.0f, 0.0f, 0.0f, 0.0f);
}

void FXLight::SetDefault(float a)
{
    SetDefDiffuse(a);
}

void FXLight::SetDefAmbient(float a)
{
    localPreset(this, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    localSet4(ambient, 1.0f, 1.0f, 1.0f, a);
    localSet4(diffuse, 0.0f, 0.0f, 0.0f, 0.0f);
    localSet4(specular, 0.0f, 0.0f, 0.0f, 0.0f);
}

void FXLight::SetDefSpecular(float a)
{
    // The one positional preset: at distance 2 the attenuation is 1 / (0.4 + 0.4 * 2), about 0.83.
    localPreset(this, 1.0f, 12.0f, 0.4f, 0.4f, 0.0f);
    localSet4(ambient, 0.0f, 0.0f, 0.0f, a);
    localSet4(diffuse, 1.0f, 1.0f, 1.0f, a);
    localSet4(specular, 1.0f, 1.0f, 1.0f, a);
}

void FXLight::SetDiffuseDark(float d, float a)
{
    localPreset(this, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    localSet4(ambient, 0.0f, 0.0f, 0.0f, a);
    localSet4(diffuse, d, d, d, a);
    localSet4(specular, 0.0f, 0.0f, 0.0f, 0.0f);
}

void FXLight::MultiColor(const float* f)
{
    if (!f) return;
    // Scales in place, alpha included, so calls compound: 0.5 twice leaves a quarter.
    for (int k = 0; k < 4; k++) {
        ambient[k] *= f[k];
        diffuse[k] *= f[k];
        specular[k] *= f[k];
    }
}

void FXLight::MultiColorF(float r, float g, float b, float a)
{
    const float f[4] = {r, g, b, a};
    MultiColor(f);
}
