// Text images on GDI: one line drawn white on black into a 32-bit top-down DIB section, its blue
// byte (the coverage) turned into the alpha of a flat colour.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "image/canvas.h"
#include "image/font_w32.h"

// The text as UTF-16 for the wide GDI calls. Narrow text is read as UTF-8, as everywhere in the
// engine; a byte that does not start a valid sequence stands for itself (Latin-1).
class localText16 {
public:
    // Not null-terminated, so the GDI calls are passed count, which is in UTF-16 units: a
    // character above U+FFFF takes two.
    wchar_t* items;
    int count;

    localText16() : items(nullptr), count(0) {}
    ~localText16() { std::free(items); }
    localText16(const localText16&) = delete;
    localText16& operator=(const localText16&) = delete;

    bool FromUtf8(const char* s)
    {
        size_t n = s ? std::strlen(s) : 0;
        // More than enough for Put, which does not check for room: a four-byte sequence gives two
        // units and every other byte at most one.
        if (!Alloc(n * 2)) return false;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
        size_t i = 0;
        while (i < n) {
            const unsigned int c = p[i];
            const int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
            unsigned int cp = c;
            if (extra > 0 && i + extra < n) {
                unsigned int v = c & (0x3Fu >> extra);
                bool ok = true;
                for (int k = 1; k <= extra && ok; k++) {
                    if ((p[i + k] & 0xC0) != 0x80)
                        ok = false;
                    else
                        v = (v << 6) | (p[i + k] & 0x3Fu);
                }
                static const unsigned int minimum[4] = {0, 0x80, 0x800, 0x10000};
                // A rejected sequence leaves i alone, so only its first byte is stored as Latin-1
                // and the next byte is tried as a new start. The upper bound also keeps Put's high
                // surrogate within D800..DBFF.
                if (ok && v >= minimum[extra] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                    cp = v;
                    i += extra;
                }
            }
            Put(cp);
            i++;
        }
        return true;
    }

    bool FromWide(const wchar_t* s)
    {
        size_t n = s ? std::wcslen(s) : 0;
        if (!Alloc(n)) return false;
        for (size_t i = 0; i < n; i++) items[count++] = s[i];
        return true;
    }

private:
    bool Alloc(size_t n)
    {
        // Keeps count within int; the one-element minimum below keeps malloc(0) from returning
        // null, which would make empty text look like a failure.
        if (n > (size_t)0x7FFFFFF) return false;
        items = static_cast<wchar_t*>(std::malloc((n ? n : 1) * sizeof(wchar_t)));
        return items != nullptr;
    }
    void Put(unsigned int cp)
    {
        // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
        // lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            items[count++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
            items[count++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            items[count++] = static_cast<wchar_t>(cp);
        }
    }
};

// A memory context with the font selected; the destructor restores and deletes.
class localTextDC {
public:
    HDC dc;
    HGDIOBJ oldFont;

    // A missing font leaves dc null, and callers test dc as the sign of success.
    explicit localTextDC(FXFontGDI* font) : dc(nullptr), oldFont(nullptr)
    {
        if (!font || !font->font) return;
        dc = CreateCompatibleDC(nullptr);
        if (dc) oldFont = SelectObject(dc, static_cast<HFONT>(font->font));
    }
    ~localTextDC()
    {
        if (!dc) return;
        // A font should not be deleted while selected, so it is taken out of the context first; it
        // stays the property of the FXFontGDI and is not deleted here.
        if (oldFont) SelectObject(dc, oldFont);
        DeleteDC(dc);
    }
    localTextDC(const localTextDC&) = delete;
    localTextDC& operator=(const localTextDC&) = delete;
};

// The line's extent in the font; its height is the font's line height.
static bool localMeasure(HDC dc, const localText16& t, int* w, int* h)
{
    SIZE sz = {0, 0};
    // Empty text skips the call and keeps width 0, but still gets its height from the font
    // metrics.
    if (t.count > 0 && !GetTextExtentPoint32W(dc, t.items, t.count, &sz)) return false;
    TEXTMETRICW tm;
    if (!GetTextMetricsW(dc, &tm)) return false;
    *w = sz.cx > 0 ? static_cast<int>(sz.cx) : 0;
    *h = tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 0;
    return true;
}

static bool localCreateFromText(FXCanvas* c, const localText16& t, FXFontGDI* font, const float* colour)
{
    if (!colour) return false;
    // Declared ahead of the bitmap work, so that every return below releases the context.
    localTextDC ctx(font);
    if (!ctx.dc) return false;
    int w = 0, h = 0;
    if (!localMeasure(ctx.dc, t, &w, &h)) return false;
    if (w > FX_MAX_IMAGE_SIDE || h > FX_MAX_IMAGE_SIDE) return false;
    if (!c->Realloc(w, h)) return false;
    if (w == 0 || h == 0) return false;

    BITMAPINFO bi;
    std::memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits a row is exactly w * 4 bytes with no padding, which the copy loop relies on for
    // its row step.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(ctx.dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bm || !bits) {
        if (bm) DeleteObject(bm);
        return false;
    }
    HGDIOBJ oldBitmap = SelectObject(ctx.dc, bm);
    SetTextColor(ctx.dc, RGB(255, 255, 255));
    SetBkColor(ctx.dc, RGB(0, 0, 0));
    // Background drawing plus ETO_OPAQUE over the whole rectangle paints every pixel without ink
    // black, that is, coverage 0.
    SetBkMode(ctx.dc, OPAQUE);
    SetTextAlign(ctx.dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    RECT all = {0, 0, w, h};
    ExtTextOutW(ctx.dc, 0, 0, ETO_OPAQUE, &all, t.items, static_cast<UINT>(t.count), nullptr);
    // GDI may batch drawing calls; the flush completes them before the bits are read straight from
    // memory.
    GdiFlush();

    // Channels outside 0..1 would spill into their neighbours when packed.
    float col[4] = {colour[0], colour[1], colour[2], colour[3]};
    fxColCutRange(col);
    const unsigned int rgb = fxColToInt1(col) & 0x00FFFFFFu;
    c->opaque = true;
    const unsigned char* src = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < h; y++) {
        const unsigned char* s = src + (size_t)y * w * 4;
        unsigned int* d = c->data + (size_t)y * c->width;
        for (int x = 0; x < w; x++) {
            float af = (float)s[x * 4] * col[3];  // the blue byte
            // Truncates: a blue byte of 128 at colour alpha 0.5 gives 64, and a product of 127.5
            // gives 127. opaque survives only if no pixel falls under 255.
            int a = af >= 255.0f ? 255 : af > 0.0f ? (int)af : 0;
            if (a < 255) c->opaque = false;
            d[x] = rgb | ((unsigned int)a << 24);
        }
    }
    // The bitmap has to leave the context before DeleteObject can free it; ctx deletes the context
    // itself only after this.
    SelectObject(ctx.dc, oldBitmap);
    DeleteObject(bm);
    return true;
}

bool FXCanvas::CreateFromText(const char* text, FXFont* font, const float* colour)
{
    localText16 t;
    return t.FromUtf8(text) && localCreateFromText(this, t, font, colour);
}

bool FXCanvas::CreateFromTextW(const wchar_t* text, FXFont* font, const float* colour)
{
    localText16 t;
    return t.FromWide(text) && localCreateFromText(this, t, font, colour);
}

// Serves both size queries with a context made just for the measurement. It measures into locals,
// so a failure leaves the caller's w and h untouched; either may be null.
static bool localSize(const localText16& t, FXFontGDI* font, int* w, int* h)
{
    localTextDC ctx(font);
    int tw = 0, th = 0;
    if (!ctx.dc || !localMeasure(ctx.dc, t, &tw, &th)) return false;
    if (w) *w = tw;
    if (h) *h = th;
    return true;
}

bool FXCanvas::GetTextSize(const char* text, FXFont* font, int* w, int* h)
{
    localText16 t;
    return t.FromUtf8(text) && localSize(t, font, w, h);
}

bool FXCanvas::GetTextWSize(const wchar_t* text, FXFont* font, int* w, int* h)
{
    localText16 t;
    return t.FromWide(text) && localSize(t, font, w, h);
}
