// The artwork generators of the package builder: every picture the show uses, drawn from
// code, and the texture pictures its models refer to.
#pragma once
#include "raster.h"

class FXFontFT;

// Fonts the pictures use (DejaVu from fontconfig); a generator given none draws no text.
struct FXArtFonts {
    FXFontFT* title;    // bold, large
    FXFontFT* body;     // regular, banner text
    FXFontFT* label;    // bold, the medallion's label
    FXFontFT* desktop;  // small, window titles of the sample desktop
};

// Where the sun sits on the background and the lens overlay: the scene moves the sun's
// layers to (-0.6, -0.6) in normalised device coordinates.
#define FX_ART_SUN_U 0.2f  // fraction of the width from the left
#define FX_ART_SUN_V 0.8f  // fraction of the height from the top

void fxArtBackground(FXArtImage* img, int w, int h);         // 18: deep space
void fxArtCorona(FXArtImage* img, int size);                 // 19: soft corona around the sun
void fxArtRays(FXArtImage* img, int size);                   // 20: turning rays
void fxArtLens(FXArtImage* img, int w, int h);               // 21: lens rings and streaks
void fxArtEmbers(FXArtImage* img, int w, int h);             // 22: grain of the burning rim
void fxArtBanner(FXArtImage* img, const FXArtFonts& fonts);  // 0: graphics capability message
void fxArtLabel(FXArtImage* img, const FXArtFonts& fonts);   // 5: "ZelmCo"
// A desktop with windows, the picture the captured desktop stands in for in the preview,
// the contact sheet and the animation's own material.
void fxArtDesktop(FXArtImage* img, int w, int h, const FXArtFonts& fonts);
// 1: the show in one still: background, corona, sun and a burning desktop.
void fxArtPreview(FXArtImage* img, int w, int h, const FXArtFonts& fonts);
void fxArtCubeInner(FXArtImage* img, int size);  // 73: reflective environment (sphere map)
void fxArtCubeOuter(FXArtImage* img, int size);  // 74: panel with transparent openings

// Textures of the models, laid out in longitude (u, wrapping) and latitude (v, top = north).
void fxArtSunCore(FXArtImage* img, int w, int h);
void fxArtFlame(FXArtImage* img, int w, int h, int layer);  // layer 1..3, more ragged outwards
// The medallion: gold face with emblem, laid over the disc in front projection.
void fxArtMedalFace(FXArtImage* img, int size);
// Height of the medallion's emblem relief at (x, y) in -1..1 (0 flat, 1 fully raised).
float fxArtEmblemHeight(float x, float y);
