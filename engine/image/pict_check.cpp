// Structural checks run before DevIL sees a picture. DevIL's PNG reader ignores short reads
// (a PNG cut inside an early chunk makes it spin for minutes), its TGA reader accepts files
// whose pixel data is cut short and its GIF reader decodes cut lumps from memory, so these
// formats are walked here first: a PNG must hold whole chunks up to IEND, a TGA all the pixel
// data its header announces, a GIF whole blocks with at least one complete image.
#include <cstdio>
#include <cstring>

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

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool localPngComplete(localSource* src)
{
    unsigned char head[8];
    if (!src->Read(0, head, 8) || std::memcmp(head, kPngSignature, 8) != 0) return false;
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
    if (w == 0 || hgt == 0 || bytesPerPixel == 0 || bytesPerPixel > 4) return false;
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

// The reader DevIL's ilLoadImage picks from a file name's extension, for the two formats
// that need a check.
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
    // Other names: content that DevIL would recognise as PNG or GIF is held to their rules.
    unsigned char head[8];
    if (src->Read(0, head, 8) && std::memcmp(head, kPngSignature, 8) == 0)
        return localPngComplete(src);
    if (src->Read(0, head, 4) && std::memcmp(head, "GIF8", 4) == 0) return localGifComplete(src);
    return true;
}

}  // namespace

bool fxPictLooksComplete(int type, const void* bytes, int size)
{
    if (!bytes || size <= 0) return false;
    localSource src;
    src.mem = static_cast<const unsigned char*>(bytes);
    src.size = size;
    return localComplete(type, &src);
}

bool fxPictFileLooksComplete(const char* path)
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
