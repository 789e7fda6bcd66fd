// Checks run before DevIL sees a picture. DevIL's PNG reader ignores short reads (a PNG cut
// inside an early chunk makes it spin for minutes), its TGA reader accepts files whose pixel
// data is cut short, its GIF reader decodes cut lumps from memory, and it allocates (and on
// some error paths leaks) whatever a header announces. So: a PNG must hold whole chunks up to
// IEND, a TGA all the pixel data its header announces, a GIF whole blocks with at least one
// complete image; and no header of the five formats may announce a side above the canvas
// limit.
#include <cstdio>
#include <cstring>

#include "image/canvas.h"
#include "image/devil.h"
#include "package/package.h"

namespace {

// Random access to the bytes of a picture in memory or in a file.
class localSource {
public:
    const unsigned char* mem = nullptr;
    FILE* file = nullptr;
    long long size = 0;

    bool Read(long long pos, void* dst, long long n)
    {
        if (pos < 0 || n < 0 || pos > size || n > size - pos) return false;
        if (mem) {
            std::memcpy(dst, mem + pos, (size_t)n);
            return true;
        }
        if (pos != at && std::fseek(file, (long)pos, SEEK_SET) != 0) return false;
        at = pos;
        if (std::fread(dst, 1, (size_t)n, file) != (size_t)n) return false;
        at += n;
        return true;
    }

private:
    long long at = 0;
};

unsigned localBE32(const unsigned char* p)
{
    return ((unsigned)p[0] << 24) | ((unsigned)p[1] << 16) | ((unsigned)p[2] << 8) | p[3];
}

unsigned localLE16(const unsigned char* p) { return p[0] | ((unsigned)p[1] << 8); }
unsigned localBE16(const unsigned char* p) { return ((unsigned)p[0] << 8) | p[1]; }
int localLE32(const unsigned char* p) { return (int)(localLE16(p) | (localLE16(p + 2) << 16)); }

bool localSideOk(long long v) { return v > 0 && v <= FX_MAX_IMAGE_SIDE; }

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool localPngComplete(localSource* src)
{
    unsigned char head[8];
    if (!src->Read(0, head, 8) || std::memcmp(head, kPngSignature, 8) != 0) return false;
    unsigned char ihdr[16];
    if (!src->Read(8, ihdr, 16) || localBE32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0 ||
        !localSideOk(localBE32(ihdr + 8)) || !localSideOk(localBE32(ihdr + 12)))
        return false;
    long long pos = 8;
    for (;;) {
        if (!src->Read(pos, head, 8)) return false;
        unsigned len = localBE32(head);
        if (len > 0x7FFFFFFFu) return false;
        if (pos + 12 + (long long)len > src->size) return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0) return true;
        pos += 12 + (long long)len;
    }
}

bool localTgaComplete(localSource* src)
{
    unsigned char h[18];
    if (!src->Read(0, h, 18)) return false;
    const unsigned idLen = h[0], cmapType = h[1], imgType = h[2];
    const unsigned cmapLen = localLE16(h + 5), cmapBits = h[7];
    const long long w = localLE16(h + 12), hgt = localLE16(h + 14);
    const unsigned bytesPerPixel = (h[16] + 7u) / 8u;
    if (!localSideOk(w) || !localSideOk(hgt) || bytesPerPixel == 0 || bytesPerPixel > 4) return false;
    long long pos = 18 + idLen;
    if (cmapType == 1) pos += (long long)cmapLen * ((cmapBits + 7) / 8);
    const long long pixels = w * hgt;
    switch (imgType) {
    case 1:
    case 2:
    case 3:
        return pos + pixels * bytesPerPixel <= src->size;
    case 9:
    case 10:
    case 11: {
        long long done = 0;
        while (done < pixels) {
            unsigned char packet;
            if (!src->Read(pos, &packet, 1)) return false;
            long long count = (packet & 0x7F) + 1;
            long long bytes = (packet & 0x80) ? bytesPerPixel : count * bytesPerPixel;
            pos += 1 + bytes;
            if (pos > src->size) return false;
            done += count;
        }
        return true;
    }
    default:
        return false;  // no image data, or a kind DevIL does not read
    }
}

// Sub-blocks (a size byte, then that many bytes) up to the empty one; pos ends behind it.
bool localGifSubBlocks(localSource* src, long long* pos)
{
    for (;;) {
        unsigned char n;
        if (!src->Read(*pos, &n, 1)) return false;
        *pos += 1 + n;
        if (*pos > src->size) return false;
        if (n == 0) return true;
    }
}

bool localGifComplete(localSource* src)
{
    unsigned char h[13];
    if (!src->Read(0, h, 13) || std::memcmp(h, "GIF8", 4) != 0) return false;
    if (!localSideOk(localLE16(h + 6)) || !localSideOk(localLE16(h + 8))) return false;
    long long pos = 13;
    if (h[10] & 0x80) pos += 3ll << ((h[10] & 7) + 1);  // global colour table
    int images = 0;
    for (;;) {
        unsigned char kind;
        if (pos == src->size) return images > 0;  // no trailer, but nothing cut either
        if (!src->Read(pos, &kind, 1)) return false;
        if (kind == 0x3B) return images > 0;
        if (kind == 0x21) {  // extension: label, then sub-blocks
            pos += 2;
            if (!localGifSubBlocks(src, &pos)) return false;
        } else if (kind == 0x2C) {  // image: descriptor, colour table, code size, sub-blocks
            unsigned char d[10];
            if (!src->Read(pos, d, 10)) return false;
            if (!localSideOk(localLE16(d + 5)) || !localSideOk(localLE16(d + 7))) return false;
            pos += 10;
            if (d[9] & 0x80) pos += 3ll << ((d[9] & 7) + 1);
            pos += 1;  // LZW minimum code size
            if (pos > src->size || !localGifSubBlocks(src, &pos)) return false;
            images++;
        } else {
            return false;
        }
    }
}

// The size in a BMP's info header (the OS/2 form has 16-bit sides; a negative height means
// rows top-down).
bool localBmpSane(localSource* src)
{
    unsigned char h[26];
    if (!src->Read(0, h, 26) || h[0] != 'B' || h[1] != 'M') return false;
    const int info = localLE32(h + 14);
    long long w, hgt;
    if (info == 12) {
        w = localLE16(h + 18);
        hgt = localLE16(h + 20);
    } else {
        w = localLE32(h + 18);
        hgt = localLE32(h + 22);
        if (hgt < 0) hgt = -hgt;
    }
    return localSideOk(w) && localSideOk(hgt);
}

// The size in a JPEG's first frame header, found by walking the marker segments.
bool localJpegSane(localSource* src)
{
    unsigned char m[4];
    if (!src->Read(0, m, 2) || m[0] != 0xFF || m[1] != 0xD8) return false;
    long long pos = 2;
    for (;;) {
        if (!src->Read(pos, m, 2) || m[0] != 0xFF) return false;
        const unsigned char kind = m[1];
        if (kind == 0xFF) {  // fill byte
            pos++;
            continue;
        }
        if (kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        if (kind == 0xD9 || kind == 0xDA) return false;  // image data or end before any frame
        if (!src->Read(pos + 2, m + 2, 2)) return false;
        const unsigned len = localBE16(m + 2);
        if (len < 2) return false;
        const bool frame = kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (frame) {
            unsigned char f[5];
            if (len < 7 || !src->Read(pos + 4, f, 5)) return false;
            return localSideOk(localBE16(f + 1)) && localSideOk(localBE16(f + 3));
        }
        pos += 2 + len;
    }
}

// The reader DevIL's ilLoadImage picks from a file name's extension, for the five formats.
int localTypeFromName(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash)) return FX_TYPE_NONE;
    char ext[8];
    size_t n = std::strlen(dot + 1);
    if (n == 0 || n >= sizeof ext) return FX_TYPE_NONE;
    for (size_t i = 0; i <= n; i++) {
        char c = dot[1 + i];
        ext[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    if (!std::strcmp(ext, "png")) return FX_TYPE_PNG;
    if (!std::strcmp(ext, "gif")) return FX_TYPE_GIF;
    if (!std::strcmp(ext, "bmp") || !std::strcmp(ext, "dib")) return FX_TYPE_BMP;
    if (!std::strcmp(ext, "jpg") || !std::strcmp(ext, "jpe") || !std::strcmp(ext, "jpeg")) return FX_TYPE_JPG;
    if (!std::strcmp(ext, "tga") || !std::strcmp(ext, "vda") || !std::strcmp(ext, "icb") ||
        !std::strcmp(ext, "vst"))
        return FX_TYPE_TGA;
    return FX_TYPE_NONE;
}

bool localComplete(int type, localSource* src)
{
    if (type == FX_TYPE_PNG) return localPngComplete(src);
    if (type == FX_TYPE_TGA) return localTgaComplete(src);
    if (type == FX_TYPE_GIF) return localGifComplete(src);
    if (type == FX_TYPE_BMP) return localBmpSane(src);
    if (type == FX_TYPE_JPG) return localJpegSane(src);
    // Other names: content that DevIL would recognise as one of the five is held to its rules.
    unsigned char head[8];
    if (src->Read(0, head, 8) && std::memcmp(head, kPngSignature, 8) == 0) return localPngComplete(src);
    if (src->Read(0, head, 4) && std::memcmp(head, "GIF8", 4) == 0) return localGifComplete(src);
    if (src->Read(0, head, 2) && head[0] == 'B' && head[1] == 'M') return localBmpSane(src);
    if (src->Read(0, head, 2) && head[0] == 0xFF && head[1] == 0xD8) return localJpegSane(src);
    return true;
}

}  // namespace

bool fxPictLooksSound(int type, const void* bytes, int size)
{
    if (!bytes || size <= 0) return false;
    localSource src;
    src.mem = static_cast<const unsigned char*>(bytes);
    src.size = size;
    return localComplete(type, &src);
}

bool fxPictFileLooksSound(const char* path)
{
    if (!path || !*path) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    localSource src;
    src.file = f;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long end = std::ftell(f);
        if (end > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
            src.size = end;
            ok = localComplete(localTypeFromName(path), &src);
        }
    }
    std::fclose(f);
    return ok;
}
