// A font for text images: a FreeType face at one pixel size, found by family name through
// fontconfig or opened from a font file.
#pragma once
#include "base/strings.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

class FXFontFT {
public:
    FT_LibraryRec_* library;  // one FreeType instance per font
    FT_FaceRec_* face;
    int pixelSize;  // requested em size in pixels
    int ascent;     // pixels above the baseline (rounded up)
    int descent;    // pixels below the baseline (rounded up)
    FXStr file;     // the font file in use

    FXFontFT();
    ~FXFontFT();
    FXFontFT(const FXFontFT&) = delete;
    FXFontFT& operator=(const FXFontFT&) = delete;

    // The font fontconfig picks for the family (a pattern such as "DejaVu Sans:bold" works
    // too); like any font matcher it falls back to the closest installed font.
    bool Create(const char* family, int pixels);
    bool CreateFromFile(const char* path, int pixels, int faceIndex = 0);
    void Destroy();
    bool IsCreated() const { return face != nullptr; }
    int GetLineHeight() const { return ascent + descent; }
};
