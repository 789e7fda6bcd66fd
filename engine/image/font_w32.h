// A font for text images on Windows: a GDI font at one pixel size, found by family name (as GDI
// matches names: the closest installed face) or opened from a font file, private to the process.
#pragma once
#include "base/strings.h"

class FXFontGDI {
public:
    void* font;     // HFONT: the handle text rendering selects; null when none
    int pixelSize;  // requested em size in pixels
    int ascent;     // pixels above the baseline
    int descent;    // pixels below the baseline
    FXStr file;     // the font file added for this font ("" for an installed family)
    FXStr family;   // the face GDI gave
    void* added;    // the font file's faces, added for this process (AddFontMemResourceEx)

    FXFontGDI();
    ~FXFontGDI();
    FXFontGDI(const FXFontGDI&) = delete;
    FXFontGDI& operator=(const FXFontGDI&) = delete;

    // family as "Name" or "Name:bold" (the pattern form the FreeType font takes; "italic" and
    // "bold" after a colon are honoured, other properties ignored); null or "" is a sans-serif.
    bool Create(const char* family, int pixels);
    // The first face of a TrueType or OpenType file (a collection's face faceIndex), added for
    // this process only.
    bool CreateFromFile(const char* path, int pixels, int faceIndex = 0);
    void Destroy();
    bool IsCreated() const { return font != nullptr; }
    int GetLineHeight() const { return ascent + descent; }

private:
    bool Make(const wchar_t* face, int pixels, bool bold, bool italic);
};
