// Text images: one line of text rasterised by FreeType, white-on-black coverage turned into
// the alpha of a flat colour.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "image/canvas.h"
#include "image/font_ft.h"

// Code points of the text. Narrow text is read as UTF-8; a byte that does not start a valid
// sequence stands for itself (Latin-1), so legacy 8-bit text still shows.
class localCodes {
public:
    unsigned int* items;
    int count;

    localCodes() : items(nullptr), count(0) {}
    ~localCodes() { std::free(items); }
    localCodes(const localCodes&) = delete;
    localCodes& operator=(const localCodes&) = delete;

    // Fills one fresh object: Alloc neither frees an earlier array nor resets count. A null or
    // empty string gives a valid empty list. One slot per byte suffices, since each pass of the
    // loop consumes at least one byte and stores one code point.
    bool FromUtf8(const char* s)
    {
        size_t n = s ? std::strlen(s) : 0;
        if (!Alloc(n)) return false;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
        size_t i = 0;
        while (i < n) {
            const unsigned int c = p[i];
            const int extra = (c >= 0xC2 && c <= 0xDF)   ? 1
                              : (c >= 0xE0 && c <= 0xEF) ? 2
                              : (c >= 0xF0 && c <= 0xF4) ? 3
                                                         : 0;
            unsigned int cp = c;
            if (extra > 0 && i + extra < n) {
                // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
                // followers. E2 82 AC runs 0x2, 0x82, 0x20AC.
                unsigned int v = c & (0x3Fu >> extra);
                bool ok = true;
                for (int k = 1; k <= extra && ok; k++) {
                    if ((p[i + k] & 0xC0) != 0x80)
                        ok = false;
                    else
                        v = (v << 6) | (p[i + k] & 0x3Fu);
                }
                // Rejects overlong forms by sequence length: E0 80 AF would give 0x2F, below
                // 0x800, so E0 is stored alone and the loop goes on at 80.
                static const unsigned int minimum[4] = {0, 0x80, 0x800, 0x10000};
                if (ok && v >= minimum[extra] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                    cp = v;
                    i += extra;
                }
            }
            items[count++] = cp;
            i++;
        }
        return true;
    }

    bool FromWide(const wchar_t* s)
    {
        size_t n = s ? std::wcslen(s) : 0;
        if (!Alloc(n)) return false;
        // One wchar_t makes one code point; surrogate pairs are not joined.
        for (size_t i = 0; i < n; i++) items[count++] = (unsigned int)s[i];
        return true;
    }

private:
    bool Alloc(size_t n)
    {
        if (n > (size_t)0x7FFFFFF) return false;
        items = static_cast<unsigned int*>(std::malloc((n ? n : 1) * sizeof(unsigned int)));
        return items != nullptr;
    }
};

// The line's extent: the sum of the glyph advances by the font's line height.
static bool localMeasure(const localCodes& codes, FXFontFT* font, int* w, int* h)
{
    // Also the only font check on the way to localRender, which uses font->face unconditionally.
    if (!font || !font->IsCreated()) return false;
    FT_Face face = font->face;
    long long pen = 0;  // 26.6 pixels
    for (int i = 0; i < codes.count; i++) {
        FT_UInt g = FT_Get_Char_Index(face, codes.items[i]);
        // A glyph that fails to load adds no advance; localRender skips it the same way, so both
        // passes place the rest alike.
        if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) != 0) continue;
        pen += face->glyph->advance.x;
        // The width is then cut short but still above FX_MAX_IMAGE_SIDE, so localCreateFromText
        // refuses it.
        if (pen > ((long long)FX_MAX_IMAGE_SIDE + 1) * 64) break;  // too wide for any image
    }
    // Rounds up to whole pixels: a pen of 1290 is 20.2 pixels and gives (1290 + 63) >> 6 = 21.
    long long pixels = (pen + 63) >> 6;
    *w = pixels > 0 ? (int)pixels : 0;
    *h = font->GetLineHeight();
    return true;
}

// Row r (top first) of a FreeType bitmap, whatever the sign of its pitch.
static const unsigned char* localBitmapRow(const FT_Bitmap& bm, int r)
{
    int pitch = bm.pitch;
    if (pitch >= 0) return bm.buffer + (size_t)r * pitch;
    // With a negative pitch the bottom row comes first in memory: for 3 rows of pitch -4, row 0
    // starts at byte 8 and row 2 at byte 0.
    return bm.buffer + (size_t)(bm.rows - 1 - r) * (size_t)(-pitch);
}

// Renders the glyphs left/top aligned at (0, 0) into a w x h coverage buffer, 0..255.
static void localRender(const localCodes& codes, FXFontFT* font, unsigned char* cov, int w, int h)
{
    FT_Face face = font->face;
    long long pen = 0;
    for (int i = 0; i < codes.count; i++) {
        FT_UInt g = FT_Get_Char_Index(face, codes.items[i]);
        if (FT_Load_Glyph(face, g, FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        const long long ox = (pen >> 6) + slot->bitmap_left;
        // bitmap_top counts upwards from the baseline, which lies ascent rows below the top:
        // ascent 12 and bitmap_top 9 start the glyph in row 3.
        const long long oy = (long long)font->ascent - slot->bitmap_top;
        // Advances before the skips below, so that a space, which has no bitmap, still takes its
        // width.
        pen += slot->advance.x;
        if (!bm.buffer) continue;
        const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
        if (!mono && bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        // Stretches other grey scales to 0..255: with 17 levels a sample of 8 becomes 8 * 255 / 16
        // = 127.
        const int grays = bm.num_grays > 1 ? bm.num_grays : 256;
        for (int r = 0; r < (int)bm.rows; r++) {
            long long y = oy + r;
            if (y < 0 || y >= h) continue;
            const unsigned char* src = localBitmapRow(bm, r);
            unsigned char* dst = cov + (size_t)y * w;
            for (int c = 0; c < (int)bm.width; c++) {
                long long x = ox + c;
                // Bearings can push ink left of 0 or past the last advance; the measured width
                // does not include that, so it is cut off rather than written outside the row.
                if (x < 0 || x >= w) continue;
                unsigned int v;
                if (mono)
                    v = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
                else
                    v = grays == 256 ? src[c] : (unsigned int)src[c] * 255 / (grays - 1);
                if (v > 255) v = 255;
                if (v > dst[x]) dst[x] = (unsigned char)v;  // overlapping glyphs keep the most ink
            }
        }
    }
}

static bool localCreateFromText(FXCanvas* c, const localCodes& codes, FXFontFT* font, const float* colour)
{
    int w = 0, h = 0;
    if (!colour || !localMeasure(codes, font, &w, &h)) return false;
    if (w > FX_MAX_IMAGE_SIDE || h > FX_MAX_IMAGE_SIDE) return false;
    if (!c->Realloc(w, h)) return false;
    // Tested after Realloc, so empty text returns false with the canvas already asked for a zero
    // width.
    if (w == 0 || h == 0) return false;

    // Has to start at zero, because localRender only ever raises a value.
    unsigned char* cov = static_cast<unsigned char*>(std::calloc((size_t)w * h, 1));
    if (!cov) return false;
    localRender(codes, font, cov, w, h);

    // Channels outside 0..1 would spill into their neighbours when packed.
    float col[4] = {colour[0], colour[1], colour[2], colour[3]};
    fxColCutRange(col);
    const unsigned int rgb = fxColToInt1(col) & 0x00FFFFFFu;
    c->opaque = true;
    for (int y = 0; y < h; y++) {
        const unsigned char* s = cov + (size_t)y * w;
        unsigned int* d = c->data + (size_t)y * c->width;
        for (int x = 0; x < w; x++) {
            float af = (float)s[x] * col[3];
            // The fraction is dropped: coverage 255 at colour alpha 0.5 is 127.5 and becomes 127.
            // One pixel below 255 clears opaque for the whole canvas.
            int a = af >= 255.0f ? 255 : af > 0.0f ? (int)af : 0;
            if (a < 255) c->opaque = false;
            d[x] = rgb | ((unsigned int)a << 24);
        }
    }
    std::free(cov);
    return true;
}

bool FXCanvas::CreateFromText(const char* text, FXFontFT* font, const float* colour)
{
    localCodes codes;
    return codes.FromUtf8(text) && localCreateFromText(this, codes, font, colour);
}

bool FXCanvas::CreateFromTextW(const wchar_t* text, FXFontFT* font, const float* colour)
{
    localCodes codes;
    return codes.FromWide(text) && localCreateFromText(this, codes, font, colour);
}

// w and h are written only on success, and either may be null. FX_MAX_IMAGE_SIDE is not applied,
// so a true result does not promise that CreateFromText takes the text.
bool FXCanvas::GetTextSize(const char* text, FXFontFT* font, int* w, int* h)
{
    localCodes codes;
    int tw = 0, th = 0;
    if (!codes.FromUtf8(text) || !localMeasure(codes, font, &tw, &th)) return false;
    if (w) *w = tw;
    if (h) *h = th;
    return true;
}

bool FXCanvas::GetTextWSize(const wchar_t* text, FXFontFT* font, int* w, int* h)
{
    localCodes codes;
    int tw = 0, th = 0;
    if (!codes.FromWide(text) || !localMeasure(codes, font, &tw, &th)) return false;
    if (w) *w = tw;
    if (h) *h = th;
    return true;
}
