// Fonts for text images on GDI: an installed family by name, or the faces of a font file added
// for this process alone.
#include "image/font_w32.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "base/arrays.h"
#include "base/fileio.h"
#include "base/trace.h"

// Sizes beyond this make no sense for a line of text in a texture.
static const int localMaxPixels = 4096;
// Font files are read whole; nothing sensible is larger.
static const long long localMaxFontFile = 64LL << 20;

FXFontGDI::FXFontGDI() : font(nullptr), pixelSize(0), ascent(0), descent(0), added(nullptr) {}

FXFontGDI::~FXFontGDI()
{
    Destroy();
}

void FXFontGDI::Destroy()
{
    // The GDI font may be built on the added faces, so it is deleted before they are removed.
    if (font) DeleteObject(static_cast<HFONT>(font));
    if (added) RemoveFontMemResourceEx(static_cast<HANDLE>(added));
    font = nullptr;
    added = nullptr;
    pixelSize = 0;
    ascent = descent = 0;
    file.Clear();
    family.Clear();
}

// Builds the GDI font, then selects it into a memory device context just long enough to read its
// metrics and the face name GDI really chose. Members are written only once everything has
// succeeded. An earlier font would be overwritten without being deleted, so callers run Destroy
// first.
bool FXFontGDI::Make(const wchar_t* face, int pixels, bool bold, bool italic)
{
    // A negative height asks for the em size (the character height), as FreeType's pixel size.
    HFONT f = CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, face);
    if (!f) {
        err("font: GDI gave no font at %d pixels\n", pixels);
        return false;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        DeleteObject(f);
        err("font: no device context\n");
        return false;
    }
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICW tm;
    wchar_t got[LF_FACESIZE] = L"";
    bool ok = GetTextMetricsW(dc, &tm) != 0;
    GetTextFaceW(dc, LF_FACESIZE, got);
    // GDI can't delete a font while it is selected into a device context, so the old object goes
    // back before any DeleteObject on f.
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!ok) {
        DeleteObject(f);
        err("font: no metrics for the font GDI gave\n");
        return false;
    }
    font = f;
    pixelSize = pixels;
    ascent = tm.tmAscent > 0 ? static_cast<int>(tm.tmAscent) : 0;
    descent = tm.tmDescent > 0 ? static_cast<int>(tm.tmDescent) : 0;
    if (ascent + descent <= 0) ascent = pixels;
    // Three bytes per UTF-16 unit are enough for UTF-8: at most 31 units and the terminator take
    // 94 of the 96 bytes.
    char narrow[LF_FACESIZE * 3] = "";
    WideCharToMultiByte(CP_UTF8, 0, got, -1, narrow, sizeof narrow, nullptr, nullptr);
    family.Set(narrow);
    return true;
}

bool FXFontGDI::Create(const char* name, int pixels)
{
    Destroy();
    if (pixels <= 0 || pixels > localMaxPixels) return false;
    // "Family:bold:italic": the family, then properties after colons.
    const char* spec = (name && *name) ? name : "Arial";
    const char* colon = std::strchr(spec, ':');
    size_t n = colon ? static_cast<size_t>(colon - spec) : std::strlen(spec);
    bool bold = false, italic = false;
    // Each pass looks at the text between one colon and the next. "Arial:bold:italic" has its
    // colon at 5, so n is 5; the first pass sees "bold", the second "italic", and the null q then
    // ends the loop.
    for (const char* p = colon; p && *p;) {
        const char* q = std::strchr(p + 1, ':');
        size_t len = q ? static_cast<size_t>(q - p - 1) : std::strlen(p + 1);
        // The length is compared too, since _strnicmp alone would accept a longer word such as
        // "bolder". Case doesn't matter.
        if ((len == 4 && _strnicmp(p + 1, "bold", 4) == 0) || (len == 11 && _strnicmp(p + 1, "weight=bold", 11) == 0))
            bold = true;
        if ((len == 6 && _strnicmp(p + 1, "italic", 6) == 0) || (len == 12 && _strnicmp(p + 1, "slant=italic", 12) == 0))
            italic = true;
        p = q;
    }
    wchar_t face[LF_FACESIZE];
    // A spec such as ":bold" has properties but no family.
    if (n == 0) {
        std::wcscpy(face, L"Arial");
    } else {
        // At most 31 bytes are converted. They can't give more than 31 UTF-16 units, which leaves
        // room for the terminator; given an explicit length, MultiByteToWideChar doesn't write one
        // itself.
        if (n >= LF_FACESIZE) n = LF_FACESIZE - 1;
        int m = MultiByteToWideChar(CP_UTF8, 0, spec, static_cast<int>(n), face, LF_FACESIZE - 1);
        if (m <= 0) return false;
        face[m] = 0;
    }
    return Make(face, pixels, bold, italic);
}

// ---- font files -------------------------------------------------------------------------------

static unsigned localU16(const unsigned char* p)
{
    return (unsigned)p[0] << 8 | p[1];
}

// Font files are big-endian. The casts come before the shifts because a byte promoted to int could
// be shifted into the sign bit.
static unsigned long localU32(const unsigned char* p)
{
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

// The family name of face faceIndex of a TrueType/OpenType file or collection, from its name
// table (the Windows-platform Unicode record; the typographic family when there is one, else
// the family). The file is untrusted: every offset is checked against its size.
static bool localFamilyOf(const unsigned char* d, size_t size, int faceIndex, wchar_t* out, size_t cap)
{
    size_t font = 0;
    if (size >= 12 && std::memcmp(d, "ttcf", 4) == 0) {
        unsigned long count = localU32(d + 8);
        // A collection lists its fonts' 4-byte offsets from byte 12 on: face 2 has its own at byte
        // 20, so the file must hold at least 24 bytes.
        if (faceIndex < 0 || (unsigned long)faceIndex >= count || 12 + 4 * (size_t)faceIndex + 4 > size) return false;
        font = localU32(d + 12 + 4 * (size_t)faceIndex);
    } else if (faceIndex != 0) {
        return false;
    }
    if (font > size || size - font < 12) return false;
    unsigned tables = localU16(d + font + 4);
    // A 12-byte header is followed by 16-byte table records. With 100 bytes left, (100 - 12) / 16
    // allows 5 tables.
    if ((size - font - 12) / 16 < tables) return false;
    size_t name = 0, nameLen = 0;
    for (unsigned i = 0; i < tables; i++) {
        const unsigned char* t = d + font + 12 + 16 * i;
        if (std::memcmp(t, "name", 4) == 0) {
            // Table offsets count from the start of the file, even inside a collection, so font is
            // not added to them.
            name = localU32(t + 8);
            nameLen = localU32(t + 12);
        }
    }
    if (!name || name > size || nameLen > size - name || nameLen < 6) return false;
    const unsigned char* nt = d + name;
    unsigned count = localU16(nt + 2);
    size_t strings = localU16(nt + 4);
    if ((nameLen - 6) / 12 < count || strings > nameLen) return false;
    int best = -1, bestRank = 0;
    for (unsigned i = 0; i < count; i++) {
        const unsigned char* r = nt + 6 + 12 * i;
        unsigned platform = localU16(r), encoding = localU16(r + 2), id = localU16(r + 6);
        if (platform != 3 || (encoding != 1 && encoding != 10)) continue;
        size_t len = localU16(r + 8), off = localU16(r + 10);
        // A record whose text lies outside the table is skipped, not fatal, as another may still
        // serve. The first test must come first: it keeps the subtraction in the second from
        // wrapping.
        if (strings + off > nameLen || len > nameLen - strings - off || len < 2) continue;
        unsigned lang = localU16(r + 4);
        // Name id 16 (typographic family) outranks id 1 (family), and US English (0x409) breaks
        // ties: 5 and 4 for id 16, 3 and 2 for id 1. Other names get at most 1, which the check
        // for 2 after the loop rejects.
        int rank = (id == 16 ? 4 : id == 1 ? 2 : 0) + (lang == 0x409 ? 1 : 0);
        if (rank > bestRank) {
            bestRank = rank;
            best = static_cast<int>(i);
        }
    }
    if (best < 0 || bestRank < 2) return false;
    const unsigned char* r = nt + 6 + 12 * best;
    size_t len = localU16(r + 8), off = localU16(r + 10);
    const unsigned char* s = nt + strings + off;
    size_t k = 0;
    // The text is big-endian UTF-16, so 10 bytes give 5 units. An odd last byte is dropped, and a
    // long name is cut to leave room for the terminator.
    for (size_t i = 0; i + 1 < len && k + 1 < cap; i += 2) out[k++] = static_cast<wchar_t>(localU16(s + i));
    out[k] = 0;
    return k > 0;
}

// GDI selects fonts by name, and adding a file returns only a handle and a count. The family name
// is therefore read from the file's own tables first and then passed to Make.
bool FXFontGDI::CreateFromFile(const char* path, int pixels, int faceIndex)
{
    Destroy();
    if (!path || !*path || pixels <= 0 || pixels > localMaxPixels || faceIndex < 0) return false;
    FXMemory bytes;
    if (!fxReadFileLimited(path, localMaxFontFile, "font", &bytes)) return false;
    const unsigned char* d = static_cast<const unsigned char*>(bytes.data);
    wchar_t face[LF_FACESIZE];
    if (!localFamilyOf(d, static_cast<size_t>(bytes.count), faceIndex, face, LF_FACESIZE)) {
        err("font: %s, face %d: no font with a family name\n", path, faceIndex);
        return false;
    }
    DWORD faces = 0;
    // GDI keeps its own copy of the data, so bytes may be freed on return.
    HANDLE h = AddFontMemResourceEx(bytes.data, static_cast<DWORD>(bytes.count), nullptr, &faces);
    if (!h || faces == 0) {
        if (h) RemoveFontMemResourceEx(h);
        err("font: GDI can't take %s\n", path);
        return false;
    }
    // Stored before Make runs, so that Destroy also removes the added faces if Make fails.
    added = h;
    if (!Make(face, pixels, false, false)) {
        Destroy();
        return false;
    }
    file.Set(path);
    return true;
}
