// Float RGBA pictures for the artwork generators: noise, soft shapes, compositing, text and
// writing through the engine's canvas. Pixels are premultiplied while painted.
#pragma once
#include <cstddef>
#include <vector>

class FXCanvas;
class FXFontFT;

// Deterministic hashes and noise: the same input gives the same value on every run.
unsigned int fxArtHash(unsigned int x, unsigned int y, unsigned int seed);
float fxArtRand(unsigned int x, unsigned int y, unsigned int seed);  // 0..1
// Value noise in 0..1 with smooth interpolation; a period above 0 wraps x (and y when py > 0)
// so that textures laid around a sphere or tiled meet without a seam.
float fxArtNoise(float x, float y, unsigned int seed, int px = 0, int py = 0);
// Sum of octaves, each twice the frequency and gain times the weight; result about 0..1.
float fxArtFbm(float x, float y, int octaves, float gain, unsigned int seed, int px = 0, int py = 0);
// Value noise and octave sums in three dimensions (for textures laid on spheres).
float fxArtNoise3(float x, float y, float z, unsigned int seed);
float fxArtFbm3(float x, float y, float z, int octaves, float gain, unsigned int seed);
float fxArtSmooth(float e0, float e1, float x);
float fxArtClamp(float v, float lo, float hi);
float fxArtMix(float a, float b, float t);

class FXArtImage {
public:
    int w, h;
    std::vector<float> px;  // premultiplied r, g, b, a per pixel, rows top first

    FXArtImage() : w(0), h(0) {}
    FXArtImage(int width, int height) { Create(width, height); }
    void Create(int width, int height);
    float* At(int x, int y) { return &px[((size_t)y * w + x) * 4]; }
    const float* At(int x, int y) const { return &px[((size_t)y * w + x) * 4]; }

    void Fill(float r, float g, float b, float a);
    // Source-over of a premultiplied colour with coverage k at one pixel.
    void BlendAt(int x, int y, const float* rgba, float k);
    // Adds light (premultiplied colour times k) without touching what is behind.
    void AddAt(int x, int y, const float* rgb, float k);
    // Radial gaussian glow added around (cx, cy): colour times intensity times exp(-(d/r)^2).
    void AddGlow(float cx, float cy, float radius, const float* rgb, float intensity);
    // An antialiased disc painted over.
    void Disc(float cx, float cy, float radius, const float* rgba);
    // An antialiased line of the given width painted over (round caps).
    void Line(float x0, float y0, float x1, float y1, float width, const float* rgba);
    // A filled rectangle with rounded corners painted over, antialiased.
    void RoundRect(float x0, float y0, float x1, float y1, float radius, const float* rgba);
    // Every pixel of src painted over this one with its top-left corner at (ox, oy).
    void Over(const FXArtImage& src, int ox, int oy, float opacity = 1.0f);
    // src scaled into the rectangle (bilinear), painted over.
    void OverScaled(const FXArtImage& src, float x0, float y0, float x1, float y1, float opacity = 1.0f);
    // Bilinear sample of the premultiplied colour at pixel coordinates (clamped).
    void Sample(float x, float y, float* out) const;
    void BoxBlur(int radius, int passes);
    // Text drawn with its left edge at x and baseline at y; returns the advance in pixels.
    // The text's coverage comes from the engine's text images.
    int Text(FXFontFT* font, const char* text, float x, float baseline, const float* rgba);

    // To the engine's canvas (straight alpha, dithered to 8 bits with a fixed pattern).
    bool ToCanvas(FXCanvas* c, unsigned int ditherSeed) const;
    bool FromCanvas(const FXCanvas* c);
    // Writes PNG (with alpha) or JPEG (without) by the name's extension, through the canvas.
    bool Save(const char* path, unsigned int ditherSeed) const;
};

// Text width in pixels of one line (0 when the font is not usable).
int fxArtTextWidth(FXFontFT* font, const char* text);
