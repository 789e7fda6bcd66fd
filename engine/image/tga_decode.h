// A TGA reader of the engine's own, for platforms whose picture decoder has none: colour-mapped,
// true-colour and grey pictures, plain or run-length encoded, 8 to 32 bits per pixel.
#pragma once

class FXMemory;

// Decodes the picture into out (w * h RGBA pixels, itemSize 1), rows in the order the file
// stores them (bottom row first for the usual lower-left origin), as DevIL delivers them. The
// data is untrusted: false (out empty) for anything cut short, inconsistent or larger than the
// image limits of canvas.h.
bool fxTgaDecode(const void* bytes, long long size, FXMemory* out, int* w, int* h);
