// Rewriting BMP V4/V5 info headers into the classic form (or 32-bit alpha pictures into TGA).
#include "image/bmp_newheader.h"

#include <cstring>

#include "base/arrays.h"
#include "base/fileio.h"
#include "image/canvas.h"
#include "package/package.h"

// Turns a BMP in memory whose info header is 108 or 124 bytes long into a BMP with a 40-byte
// header or into a TGA. fxBmpRewriteNewHeader checks the header and reads its little-endian
// fields, then either hands 32-bit pixels with an alpha mask to localToTga or puts a shorter
// header before the unchanged rest. The result goes into the caller's FXMemory, which localReserve
// sizes before anything is written to it. fxBmpFileHasNewHeader is a cheaper test that looks at a
// file's first 18 bytes alone.
static unsigned localLE32(const unsigned char* p)
{
    return p[0] | ((unsigned)p[1] << 8) | ((unsigned)p[2] << 16) | ((unsigned)p[3] << 24);
}

static void localPut32(unsigned char* p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

// The header length sits in bytes 14 to 17, hence the minimum of 18 before it is read. The last
// test also makes the caller's reads of the masks, up to byte 69, stay inside the data.
static bool localNewHeader(const unsigned char* d, long long size)
{
    if (size < 18 || d[0] != 'B' || d[1] != 'M') return false;
    const unsigned info = localLE32(d + 14);
    return (info == 108 || info == 124) && size >= 14 + (long long)info;
}

static bool localReserve(FXMemory* out, long long n)
{
    out->itemSize = 1;
    out->Realloc((int)n);
    // Compared with the full 64-bit n, because Realloc got it narrowed to int.
    if (out->capacity < n) return false;
    out->count = (int)n;
    return true;
}

// 32-bit rows as an uncompressed true-colour TGA with 8 alpha bits: BMP and TGA both store
// B, G, R, A bytes, rows bottom-up unless the BMP height is negative.
static int localToTga(const unsigned char* d, long long size, unsigned off, int w, int h, FXMemory* out)
{
    const bool topDown = h < 0;
    // Widened before negating: the smallest int has no positive counterpart in an int.
    const long long rows = topDown ? -(long long)h : h;
    // The side limit lets both sizes fit the TGA's 16-bit fields and keeps the byte count within
    // an int: 16384 x 16384 x 4 is 1073741824.
    if (w <= 0 || rows <= 0 || w > FX_MAX_IMAGE_SIDE || rows > FX_MAX_IMAGE_SIDE) return 0;
    const long long bytes = (long long)w * rows * 4;
    if ((long long)off > size || bytes > size - off) return 0;
    if (!localReserve(out, 18 + bytes)) return 0;
    unsigned char* t = static_cast<unsigned char*>(out->data);
    std::memset(t, 0, 18);
    t[2] = 2;  // uncompressed true colour
    t[12] = (unsigned char)w;
    t[13] = (unsigned char)(w >> 8);
    t[14] = (unsigned char)rows;
    t[15] = (unsigned char)(rows >> 8);
    t[16] = 32;
    t[17] = (unsigned char)(8 | (topDown ? 0x20 : 0));
    std::memcpy(t + 18, d + off, (size_t)bytes);
    return FX_TYPE_TGA;
}

int fxBmpRewriteNewHeader(const void* bytes, long long size, FXMemory* out)
{
    // Emptied before any check, so a refusal leaves no old content; bytes must therefore not point
    // into out's own buffer.
    out->DestroyBuf();
    const unsigned char* d = static_cast<const unsigned char*>(bytes);
    if (!d || !localNewHeader(d, size)) return 0;
    const unsigned info = localLE32(d + 14);
    const unsigned off = localLE32(d + 10);
    // Pixels may not start inside the headers; this also keeps the offset subtraction further down
    // from wrapping.
    if (off < 14 + info || off > size) return 0;
    const int w = (int)localLE32(d + 18), h = (int)localLE32(d + 22);
    const unsigned bits = d[28] | ((unsigned)d[29] << 8), compression = localLE32(d + 30);
    const unsigned red = localLE32(d + 54), green = localLE32(d + 58), blue = localLE32(d + 62);
    const unsigned alpha = localLE32(d + 66);
    unsigned char head[54 + 12];
    std::memcpy(head, d, 54);
    localPut32(head + 14, 40);
    int extra = 0;
    if (compression == 3) {  // bit fields
        const bool standard = red == 0x00FF0000u && green == 0x0000FF00u && blue == 0x000000FFu;
        if (bits == 32 && standard && alpha == 0xFF000000u) return localToTga(d, size, off, w, h, out);
        if (bits == 32 && standard) {
            localPut32(head + 30, 0);  // the same bytes as plain 32-bit pixels
        } else {
            localPut32(head + 54, red);  // the classic header takes its masks behind it
            localPut32(head + 58, green);
            localPut32(head + 62, blue);
            extra = 12;
        }
    }
    const long long rest = size - 14 - info;  // palette, gap and rows, unchanged
    const long long total = 54 + extra + rest;
    localPut32(head + 2, (unsigned)total);
    // The offset shrinks with the header: for a 124-byte header, 138 becomes 138 - 84 = 54, or 66
    // with the three masks added.
    localPut32(head + 10, off - (info - 40) + (unsigned)extra);
    if (!localReserve(out, total)) return 0;
    unsigned char* o = static_cast<unsigned char*>(out->data);
    std::memcpy(o, head, (size_t)(54 + extra));
    std::memcpy(o + 54 + extra, d + 14 + info, (size_t)rest);
    return FX_TYPE_BMP;
}

bool fxBmpFileHasNewHeader(const char* path)
{
    FILE* f = path ? fxOpenRegular(path, "picture") : nullptr;
    if (!f) return false;
    unsigned char d[18];
    size_t got = std::fread(d, 1, sizeof d, f);
    std::fclose(f);
    return got == sizeof d && d[0] == 'B' && d[1] == 'M' &&
           (localLE32(d + 14) == 108 || localLE32(d + 14) == 124);
}
