// Small 2-D drawing on canvases for the recorder: rectangles, gradients, text, pasting and
// scaling. Colours are R, G, B, A floats in 0..1; drawing blends with the colour's alpha.
#pragma once
#include "image/canvas.h"

class FXFontFT;

bool fxRasterCreate(FXCanvas* c, int w, int h, const float* rgba);
void fxRasterFill(FXCanvas* c, int x, int y, int w, int h, const float* rgba);
// Vertical gradient from top to bottom colour.
void fxRasterGradient(FXCanvas* c, int x, int y, int w, int h, const float* top, const float* bottom);
// A filled rectangle with rounded corners (radius in pixels), antialiased at the corners.
void fxRasterRoundRect(FXCanvas* c, int x, int y, int w, int h, int radius, const float* rgba);
// Blends src (its own alpha times opacity) onto dst with src's top-left corner at (x, y).
void fxRasterPaste(FXCanvas* dst, const FXCanvas* src, int x, int y, float opacity);
// Text with its top-left corner at (x, y); returns the advance width drawn (0 on failure).
int fxRasterText(FXCanvas* c, FXFontFT* font, const char* text, int x, int y, const float* rgba);
// Text centred horizontally on cx.
int fxRasterTextCentred(FXCanvas* c, FXFontFT* font, const char* text, int cx, int y, const float* rgba);
// Box-filtered copy of src at w x h (smaller or equal sizes; larger sizes repeat pixels).
bool fxRasterScale(const FXCanvas* src, FXCanvas* dst, int w, int h);
// Copies packed RGBA rows (top row first) into a canvas of that size.
bool fxRasterFromRGBA(FXCanvas* c, const unsigned char* rgba, int w, int h);
