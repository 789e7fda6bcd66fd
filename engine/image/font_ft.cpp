// Fonts for text images on FreeType, found by family through fontconfig or opened from a file.
#include "image/font_ft.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/trace.h"

// Sizes beyond this make no sense for a line of text in a texture.
static const int localMaxPixels = 4096;

FXFontFT::FXFontFT() : library(nullptr), face(nullptr), pixelSize(0), ascent(0), descent(0) {}

FXFontFT::~FXFontFT()
{
    Destroy();
}

// Both Create and CreateFromFile start here, so a call that then fails leaves no font at all, not
// the previous one.
void FXFontFT::Destroy()
{
    // The face goes before the library: FT_Done_FreeType also frees the faces opened from it, and
    // FT_Done_Face would then work on freed memory.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    face = nullptr;
    library = nullptr;
    pixelSize = 0;
    ascent = descent = 0;
    file.Clear();
}

// Scalable faces take the size as asked; bitmap-only faces use the strike nearest to it.
static bool localSetSize(FT_Face face, int pixels)
{
    if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels) == 0) return true;
    if (face->num_fixed_sizes <= 0 || !face->available_sizes) return false;
    int best = 0;
    // A negative bestDiff means no strike has been measured yet. With strikes of 10, 13 and 16 and
    // 14 pixels asked, the differences are 4, 1 and 2, so index 1 is taken; on a tie the earlier
    // strike stays.
    long bestDiff = -1;
    for (int i = 0; i < face->num_fixed_sizes; i++) {
        long d = (long)face->available_sizes[i].height - pixels;
        if (d < 0) d = -d;
        if (bestDiff < 0 || d < bestDiff) {
            bestDiff = d;
            best = i;
        }
    }
    return FT_Select_Size(face, best) == 0;
}

bool FXFontFT::CreateFromFile(const char* path, int pixels, int faceIndex)
{
    Destroy();
    if (!path || !*path || pixels <= 0 || pixels > localMaxPixels || faceIndex < 0) return false;
    FT_Error e = FT_Init_FreeType(&library);
    if (e != 0) {
        library = nullptr;
        err("font: FreeType did not start (FT_Init_FreeType error %d)\n", (int)e);
        return false;
    }
    e = FT_New_Face(library, path, faceIndex, &face);
    if (e != 0) {
        face = nullptr;
        err("font: cannot open %s, face %d (FT_New_Face error %d)\n", path, faceIndex, (int)e);
        // The library has already started here, so Destroy is what releases it; face was nulled
        // first so that it isn't passed to FT_Done_Face.
        Destroy();
        return false;
    }
    if (!localSetSize(face, pixels) || !face->size) {
        err("font: no size %d in %s\n", pixels, path);
        Destroy();
        return false;
    }
    pixelSize = pixels;
    // FreeType gives these in 1/64 pixel, the descender negative below the baseline. Adding 63
    // before the shift rounds up: 896 gives 14, 897 gives 15.
    long asc = face->size->metrics.ascender;
    long desc = -face->size->metrics.descender;
    ascent = asc > 0 ? (int)((asc + 63) >> 6) : 0;
    descent = desc > 0 ? (int)((desc + 63) >> 6) : 0;
    if (ascent + descent <= 0) ascent = pixels;  // a face without vertical metrics
    file.Set(path);
    return true;
}

bool FXFontFT::Create(const char* family, int pixels)
{
    Destroy();
    if (pixels <= 0 || pixels > localMaxPixels) return false;
    if (!FcInit()) {
        err("font: fontconfig did not start (FcInit)\n");
        return false;
    }
    // No family: the desktop's default sans-serif face.
    const char* name = (family && *family) ? family : "sans-serif";
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pat) return false;
    FcPatternAddDouble(pat, FC_PIXEL_SIZE, (double)pixels);
    // FcFontMatch expects a pattern that has been through both substitutions; the pixel size is
    // added before them so that it takes part in the match.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match) {
        err("font: no match for %s\n", name);
        return false;
    }
    FcChar8* path = nullptr;
    int index = 0;
    bool ok = false;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        ok = CreateFromFile(reinterpret_cast<const char*>(path), pixels, index);
    } else {
        err("font: no file for %s\n", name);
    }
    // The path string belongs to match, so the pattern may go only after CreateFromFile has used
    // it.
    FcPatternDestroy(match);
    return ok;
}
