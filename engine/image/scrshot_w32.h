// The Windows side of the desktop capture that tests reach: rows of a DirectDraw surface or a
// DIB section, described by their channel masks, turned into canvas pixels.
#pragma once

class FXCanvas;

// Writes w x h pixels of 16, 24 or 32 bits (little-endian words, rows pitch bytes apart) into
// c's rows (c sized already): red, green, blue from the masks (1 to 16 bits each), alpha 255.
// False for any other depth, an empty or too wide mask, a pitch shorter than a row, or a
// canvas smaller than w x h.
bool fxScrShotConvertRows(const void* rows, long pitch, int bits, unsigned long redMask, unsigned long greenMask,
                          unsigned long blueMask, int w, int h, FXCanvas* c);
