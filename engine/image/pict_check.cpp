// Checks run before DevIL sees a picture. DevIL's PNG reader ignores short reads (a PNG cut
// inside an early chunk makes it spin for minutes), its TGA reader accepts files whose pixel
// data is cut short, its GIF reader decodes cut lumps from memory, and it allocates (and on
// some error paths leaks) whatever a header announces. So: a PNG must hold whole chunks up to
// IEND, a TGA all the pixel data its header announces (and, colour-mapped, a map DevIL sizes
// correctly with every index inside it), a GIF whole blocks with at least one
// complete image and every frame inside its screen with LZW data that decodes soundly (see
// localGifFrameSound); and no header of the five formats may announce a side above the canvas
// limit. A PNG must also inflate soundly (CRCs, IHDR fields, a zlib stream that ends and holds
// every row with a valid filter byte), since DevIL leaks its row table whenever libpng fails
// inside the pixels; a GIF frame of a single pixel is refused (DevIL fails on it and leaks its
// palette); a JPEG must end with its end-of-image marker and carry at least one bit of entropy-
// coded data per MCU (DevIL takes a cut JPEG as a whole grey picture). Before any of the
// pixel data is looked at, the header's size is held to the decode budget (canvas.h). Each
// check is a WORKAROUND(devil 1.7.8), marked with the fault it keeps away.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/fileio.h"
#include "base/trace.h"
#include "image/canvas.h"
#include "image/devil_internal.h"
#include "package/package.h"

// Random access to the bytes of a picture in memory or in a file.
class localSource {
public:
    const unsigned char* mem = nullptr;
    FILE* file = nullptr;
    long long size = 0;
    const char* name = "picture";  // for err lines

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

static unsigned localBE32(const unsigned char* p)
{
    return ((unsigned)p[0] << 24) | ((unsigned)p[1] << 16) | ((unsigned)p[2] << 8) | p[3];
}

static unsigned localLE16(const unsigned char* p)
{
    return p[0] | ((unsigned)p[1] << 8);
}
static unsigned localBE16(const unsigned char* p)
{
    return ((unsigned)p[0] << 8) | p[1];
}
static int localLE32(const unsigned char* p)
{
    return (int)(localLE16(p) | (localLE16(p + 2) << 16));
}

static bool localSideOk(long long v)
{
    return v > 0 && v <= FX_MAX_IMAGE_SIDE;
}

// What a decode takes, from the header: DevIL's image (frames of the picture's size, native
// bytes per pixel), the decoder's own working memory while loading (extra bytes per pixel),
// then during conversion a clone of the image, the RGBA copy and the canvas.
static bool localAfford(const localSource* src, long long w, long long h, long long native,
                        long long frames = 1, long long extra = 0)
{
    const long long pixels = w * h;
    const long long image = frames * pixels * native;
    const long long load = image + pixels * extra;
    const long long convert = image + pixels * (native + 8);
    const long long peak = load > convert ? load : convert;
    if (pixels <= FX_MAX_IMAGE_PIXELS && peak <= FX_MAX_DECODE_BYTES) return true;
    err("%s: %lldx%lld%s needs about %lld MiB to decode; a picture may have %lld pixels and take "
        "%lld MiB\n",
        src->name, w, h, frames > 1 ? " (several frames)" : "", peak >> 20, (long long)FX_MAX_IMAGE_PIXELS,
        (long long)FX_MAX_DECODE_BYTES >> 20);
    return false;
}

static const unsigned char localPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Walks the rows of a PNG's inflated image data (Adam7 passes one after another): every row
// is one filter byte (0..4) and its pixel bytes.
class localPngRows {
public:
    localPngRows(long long w, long long h, long long bitsPerPixel, bool interlaced)
    {
        static const int localPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (int p = 0; p < (interlaced ? 7 : 1); p++) {
            const long long x0 = interlaced ? localPass[p][0] : 0, y0 = interlaced ? localPass[p][1] : 0;
            const long long dx = interlaced ? localPass[p][2] : 1, dy = interlaced ? localPass[p][3] : 1;
            const long long pw = w > x0 ? (w - x0 + dx - 1) / dx : 0,
                            ph = h > y0 ? (h - y0 + dy - 1) / dy : 0;
            if (pw == 0 || ph == 0) continue;
            rowBytes[passes] = (pw * bitsPerPixel + 7) / 8;
            rows[passes++] = ph;
        }
    }

    // False at a bad filter byte.
    bool Feed(const unsigned char* p, long long n)
    {
        while (n > 0) {
            if (left == 0) {
                while (pass < passes && row >= rows[pass]) {
                    pass++;
                    row = 0;
                }
                if (pass >= passes) {  // data behind the last row
                    extra += n;
                    return true;
                }
                if (*p > 4) return false;
                left = rowBytes[pass] + 1;
                row++;
            }
            const long long k = n < left ? n : left;
            p += k;
            n -= k;
            left -= k;
        }
        return true;
    }

    bool Complete()
    {
        if (left != 0) return false;
        while (pass < passes && row >= rows[pass]) {
            pass++;
            row = 0;
        }
        return pass >= passes;
    }

    long long extra = 0;  // inflated bytes behind the last row

private:
    long long rowBytes[7] = {}, rows[7] = {};
    int passes = 0, pass = 0;
    long long row = 0, left = 0;
};

// IHDR's bit depth for its colour type, as the PNG format allows them; channels per pixel.
static bool localPngFormat(unsigned depth, unsigned colour, long long* channels)
{
    switch (colour) {
        case 0:
            *channels = 1;
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            *channels = 1;
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            *channels = colour == 2 ? 3 : colour == 4 ? 2 : 4;
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// WORKAROUND(devil 1.7.8): PNG reads ignore short reads (a cut early chunk spins), and the
// row table leaks when libpng fails inside the pixels.
static bool localPngComplete(localSource* src)
{
    unsigned char head[8];
    if (!src->Read(0, head, 8) || std::memcmp(head, localPngSignature, 8) != 0) return false;
    unsigned char ihdr[25];
    if (!src->Read(8, ihdr, 25) || localBE32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0 ||
        !localSideOk(localBE32(ihdr + 8)) || !localSideOk(localBE32(ihdr + 12)))
        return false;
    const long long w = localBE32(ihdr + 8), h = localBE32(ihdr + 12);
    const unsigned depth = ihdr[16], colour = ihdr[17];
    long long channels = 0;
    if (!localPngFormat(depth, colour, &channels) || ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] > 1)
        return false;
    // DevIL keeps 16-bit samples and expands palettes.
    const long long native = colour == 3 ? 4 : channels * (depth == 16 ? 2 : 1);
    if (!localAfford(src, w, h, native)) return false;

    localPngRows rows(w, h, channels * depth, ihdr[20] == 1);
    z_stream z;
    std::memset(&z, 0, sizeof z);
    static const long long kBlock = 65536;
    // Out of memory the picture is refused like any other it can't afford.
    unsigned char* in = new (std::nothrow) unsigned char[kBlock];
    unsigned char* out = new (std::nothrow) unsigned char[kBlock];
    if (!in || !out || inflateInit(&z) != Z_OK) {
        delete[] in;
        delete[] out;
        return false;
    }
    bool ok = false, ended = false, idat = false, broken = false, palette = false;
    long long pos = 8;
    for (;;) {
        if (!src->Read(pos, head, 8)) break;
        const unsigned len = localBE32(head);
        if (len > 0x7FFFFFFFu || pos + 12 + (long long)len > src->size) break;
        const bool isIdat = std::memcmp(head + 4, "IDAT", 4) == 0;
        if (std::memcmp(head + 4, "PLTE", 4) == 0) {
            if (len == 0 || len % 3 != 0 || len > 768) break;
            palette = true;
        }
        if (isIdat && colour == 3 && !palette) break;
        // The CRC covers type and data; the data are read once, in blocks.
        uLong crc = crc32(0L, head + 4, 4);
        long long at = pos + 8, rest = len;
        while (rest > 0 && !broken) {
            const long long k = rest < kBlock ? rest : kBlock;
            if (!src->Read(at, in, k)) {
                broken = true;
                break;
            }
            crc = crc32(crc, in, (uInt)k);
            if (isIdat && !ended) {
                z.next_in = in;
                z.avail_in = (uInt)k;
                // Until the block is used up and everything it gave is out of the inflater.
                while (!ended && !broken) {
                    z.next_out = out;
                    z.avail_out = (uInt)kBlock;
                    const int r = inflate(&z, Z_NO_FLUSH);
                    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) broken = true;
                    if (!rows.Feed(out, kBlock - (long long)z.avail_out)) broken = true;
                    if (rows.extra > kBlock) broken = true;  // far more data than rows: no picture
                    if (r == Z_STREAM_END) ended = true;
                    if (z.avail_out != 0) break;
                }
            }
            at += k;
            rest -= k;
        }
        unsigned char stored[4];
        if (broken || !src->Read(pos + 8 + len, stored, 4) || localBE32(stored) != (unsigned)crc) break;
        if (isIdat) idat = true;
        if (std::memcmp(head + 4, "IEND", 4) == 0) {
            ok = idat && ended && rows.Complete();
            break;
        }
        pos += 12 + (long long)len;
    }
    inflateEnd(&z);
    delete[] in;
    delete[] out;
    return ok;
}

// WORKAROUND(devil 1.7.8): TGA colour indices are not checked against the map.
// Colour indices of a colour-mapped TGA, n bytes from pos, all inside a map of the given size.
static bool localTgaIndicesOk(localSource* src, long long pos, long long n, unsigned mapLen)
{
    unsigned char buf[4096];
    while (n > 0) {
        const long long k = n < (long long)sizeof buf ? n : (long long)sizeof buf;
        if (!src->Read(pos, buf, k)) return false;
        for (long long i = 0; i < k; i++)
            if (buf[i] >= mapLen) return false;
        pos += k;
        n -= k;
    }
    return true;
}

// WORKAROUND(devil 1.7.8): TGA pixel data cut short is accepted.
static bool localTgaComplete(localSource* src)
{
    unsigned char h[18];
    if (!src->Read(0, h, 18)) return false;
    const unsigned idLen = h[0], cmapType = h[1], imgType = h[2];
    const unsigned cmapLen = localLE16(h + 5), cmapBits = h[7];
    const long long w = localLE16(h + 12), hgt = localLE16(h + 14);
    const unsigned bytesPerPixel = (h[16] + 7u) / 8u;
    if (!localSideOk(w) || !localSideOk(hgt) || bytesPerPixel == 0 || bytesPerPixel > 4) return false;
    if (cmapType > 1) return false;
    if (!localAfford(src, w, hgt, 4)) return false;
    // Colour-mapped pictures: DevIL reads a map whatever the map type says, sizes its palette
    // wrongly for maps above 256 entries (gigabytes, then heap corruption), and looks up
    // indices past the end of a shorter map. So: a map of at most 256 entries, 8-bit indices,
    // every one of them inside the map.
    const bool mapped = imgType == 1 || imgType == 9;
    if (mapped && (cmapType != 1 || cmapLen == 0 || cmapLen > 256 || h[16] != 8)) return false;
    long long pos = 18 + idLen;
    if (cmapType == 1) pos += (long long)cmapLen * ((cmapBits + 7) / 8);
    const long long pixels = w * hgt;
    switch (imgType) {
        case 1:
        case 2:
        case 3:
            if (pos + pixels * bytesPerPixel > src->size) return false;
            return !mapped || localTgaIndicesOk(src, pos, pixels, cmapLen);
        case 9:
        case 10:
        case 11: {
            long long done = 0;
            while (done < pixels) {
                unsigned char packet;
                if (!src->Read(pos, &packet, 1)) return false;
                long long count = (packet & 0x7F) + 1;
                long long bytes = (packet & 0x80) ? bytesPerPixel : count * bytesPerPixel;
                if (pos + 1 + bytes > src->size) return false;
                if (mapped && !localTgaIndicesOk(src, pos + 1, bytes, cmapLen)) return false;
                pos += 1 + bytes;
                done += count;
            }
            return true;
        }
        default:
            return false;  // no image data, or a kind DevIL does not read
    }
}

// Sub-blocks (a size byte, then that many bytes) up to the empty one; pos ends behind it.
static bool localGifSubBlocks(localSource* src, long long* pos)
{
    for (;;) {
        unsigned char n;
        if (!src->Read(*pos, &n, 1)) return false;
        *pos += 1 + n;
        if (*pos > src->size) return false;
        if (n == 0) return true;
    }
}

// Bits of an image's LZW data, read across its sub-blocks, lowest bit first.
class localGifBits {
public:
    localGifBits(localSource* s, long long p) : src(s), pos(p) {}

    // The next code of the given width; false at the end of the data (or a cut block).
    bool Next(int width, unsigned* code)
    {
        while (count < width) {
            if (at == len) {
                if (done || !src->Read(pos, &len, 1) || len == 0 || !src->Read(pos + 1, block, len)) {
                    done = true;
                    return false;
                }
                pos += 1 + len;
                at = 0;
            }
            bits |= (unsigned)block[at++] << count;
            count += 8;
        }
        *code = bits & ((1u << width) - 1);
        bits >>= width;
        count -= width;
        return true;
    }

    // Only the padding of the last byte is left: fewer than 8 bits and no further data.
    bool OnlyPadding()
    {
        if (count >= 8 || at < len) return false;
        unsigned char n = 0;
        return done || !src->Read(pos, &n, 1) || n == 0;
    }

private:
    localSource* src;
    long long pos;
    unsigned char block[255];
    unsigned char len = 0, at = 0;
    unsigned bits = 0;
    int count = 0;
    bool done = false;
};

// WORKAROUND(devil 1.7.8): the GIF decoder trusts the LZW stream and the frame.
// Decodes one image's LZW data without keeping pixels. DevIL's decoder trusts the stream: codes
// beyond its table read past it, a frame outside the logical screen is written past the
// picture, pixels the data leaves out stay uninitialised, and colour indices beyond the colour
// table are looked up past its end. So every code must be defined, every index inside the
// table, and the data must give exactly the frame's pixels, followed by nothing but the end.
static bool localGifFrameSound(localSource* src, long long pos, int minCode, long long pixels,
                               unsigned colours)
{
    if (minCode < 2 || minCode > 8) return false;
    static const int kMax = 4096;
    unsigned short length[kMax];  // pixels a code stands for (capped: the count is checked anyway)
    unsigned char first[kMax], most[kMax];
    const unsigned clear = 1u << minCode, end = clear + 1;
    for (unsigned i = 0; i < clear; i++) {
        length[i] = 1;
        first[i] = most[i] = (unsigned char)i;
    }
    localGifBits in(src, pos);
    int width = minCode + 1;
    unsigned next = clear + 2;
    int prev = -1;
    long long got = 0;
    unsigned code;
    while (got < pixels && in.Next(width, &code)) {
        if (code == clear) {
            width = minCode + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end) break;
        unsigned n, top;
        unsigned char head;
        if (code < clear) {
            n = 1;
            head = (unsigned char)code;
            top = code;
        } else if (prev < 0 || code > next || (code == next && next >= (unsigned)kMax)) {
            return false;  // undefined code
        } else if (code < next) {
            n = length[code];
            head = first[code];
            top = most[code];
        } else {  // the code being defined: the previous string and its own first index
            n = length[prev] + 1u;
            head = first[prev];
            top = most[prev];
        }
        if (top >= colours) return false;
        got += n;
        if (prev >= 0 && next < (unsigned)kMax) {
            length[next] = (unsigned short)(length[prev] < 0xFFFF ? length[prev] + 1 : 0xFFFF);
            first[next] = first[prev];
            most[next] = most[prev] > head ? most[prev] : head;
            next++;
            if (next == (1u << width) && width < 12) width++;
        }
        prev = (int)code;
    }
    if (got != pixels) return false;
    // Nothing but the end (or a clear) may follow the last pixel.
    return in.OnlyPadding() || !in.Next(width, &code) || code == end || code == clear;
}

// WORKAROUND(devil 1.7.8): a one-pixel GIF frame fails and leaks the palette.
static bool localGifComplete(localSource* src)
{
    unsigned char h[13];
    if (!src->Read(0, h, 13) || std::memcmp(h, "GIF8", 4) != 0) return false;
    const unsigned screenW = localLE16(h + 6), screenH = localLE16(h + 8);
    if (!localSideOk(screenW) || !localSideOk(screenH)) return false;
    if (!localAfford(src, screenW, screenH, 1)) return false;
    long long pos = 13;
    const unsigned globalColours = (h[10] & 0x80) ? 2u << (h[10] & 7) : 0;
    pos += 3ll * globalColours;  // global colour table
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
            const unsigned left = localLE16(d + 1), top = localLE16(d + 3);
            const unsigned w = localLE16(d + 5), hgt = localLE16(d + 7);
            if (!localSideOk(w) || !localSideOk(hgt)) return false;
            if (left + w > screenW || top + hgt > screenH) return false;  // DevIL writes past the picture
            if (w == 1 && hgt == 1) return false;  // DevIL fails on a one-pixel frame and leaks its palette
            // DevIL keeps every frame as a colour-indexed picture of the screen's size.
            if (!localAfford(src, screenW, screenH, 1, images + 1)) return false;
            pos += 10;
            const unsigned colours = (d[9] & 0x80) ? 2u << (d[9] & 7) : globalColours;
            if (d[9] & 0x80) pos += 3ll * colours;
            unsigned char minCode;
            if (colours == 0 || !src->Read(pos, &minCode, 1)) return false;
            pos += 1;
            if (!localGifFrameSound(src, pos, minCode, (long long)w * hgt, colours)) return false;
            if (!localGifSubBlocks(src, &pos)) return false;
            images++;
        } else {
            return false;
        }
    }
}

// WORKAROUND(devil 1.7.8): BMP indices beyond a short palette are looked up.
// Colour indices of an 8-bit BMP whose palette is shorter than 256 entries (DevIL looks them
// up without a check): every index of the uncompressed rows inside the palette.
static bool localBmpRowsOk(localSource* src, long long pos, long long w, long long hgt, unsigned colours)
{
    const long long stride = (w + 3) / 4 * 4;
    unsigned char row[FX_MAX_IMAGE_SIDE];
    for (long long y = 0; y < hgt; y++, pos += stride) {
        if (!src->Read(pos, row, w)) return false;
        for (long long x = 0; x < w; x++)
            if (row[x] >= colours) return false;
    }
    return true;
}

// The same for run-length rows (RLE8). Pixels the stream skips (deltas, rows ended early, an
// early end) stay uninitialised in DevIL and are looked up too, so with a short palette the
// runs must cover every pixel, each inside its row.
static bool localBmpRunsOk(localSource* src, long long pos, long long w, long long hgt, unsigned colours)
{
    long long x = 0, y = 0;
    unsigned char b[2], lit[255];
    for (;;) {
        if (y >= hgt) return true;  // every row done; DevIL reads no further
        if (!src->Read(pos, b, 2)) return false;
        pos += 2;
        if (b[0] > 0) {  // a run of b[0] pixels
            if (x + b[0] > w || b[1] >= colours) return false;
            x += b[0];
        } else if (b[1] == 0) {  // end of row
            if (x != w) return false;
            x = 0;
            y++;
        } else if (b[1] == 1 || b[1] == 2) {  // end of picture, or a delta: pixels left out
            return false;
        } else {  // b[1] pixels as they are, padded to 16 bits
            const unsigned n = b[1];
            if (x + n > w || !src->Read(pos, lit, n)) return false;
            for (unsigned i = 0; i < n; i++)
                if (lit[i] >= colours) return false;
            pos += (n + 1) & ~1u;
            x += n;
        }
        if (x == w && y == hgt - 1) {  // the last row may end without its end-of-row code
            x = 0;
            y++;
        }
    }
}

// WORKAROUND(devil 1.7.8): BMP headers are believed; pixels outside the data are read.
// The size in a BMP's info header (the OS/2 form has 16-bit sides; a negative height means
// rows top-down), and for 8-bit pictures with a short palette every index inside it.
static bool localBmpSane(localSource* src)
{
    unsigned char h[54];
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
    if (!localSideOk(w) || !localSideOk(hgt)) return false;
    if (!localAfford(src, w, hgt, 4)) return false;
    if (info >= 40 && !src->Read(0, h, 54)) return false;
    const unsigned bits = info == 12 ? localLE16(h + 24) : localLE16(h + 28);
    const unsigned compression = info >= 40 ? (unsigned)localLE32(h + 30) : 0;
    // DevIL reads the pixels from where the header puts them without a check: they must lie in
    // the file, uncompressed ones with every row.
    const long long data = (unsigned)localLE32(h + 10);
    if (data >= src->size) return false;
    if (compression == 0 || compression == 3) {
        const long long stride = (w * bits + 31) / 32 * 4;
        if (bits == 0 || data + stride * hgt > src->size) return false;
    }
    if (info < 40) return true;  // the OS/2 form always carries a full palette
    // DevIL itself refuses 4-bit pictures with a short palette and always gives 1-bit ones two
    // entries; 8-bit ones take the palette as long as it says.
    const unsigned used = (unsigned)localLE32(h + 46);
    if (bits != 8 || used == 0 || used >= 256) return true;  // every index has a colour
    if (compression == 0) return localBmpRowsOk(src, data, w, hgt, used);
    if (compression == 1) return localBmpRunsOk(src, data, w, hgt, used);
    return false;
}

// Bytes of entropy-coded data from pos up to the next marker (a 0xFF not followed by 0x00, a
// restart marker or a fill byte); pos ends on that marker. False when the data run to the end.
static bool localJpegScan(localSource* src, long long* pos, long long* bytes)
{
    unsigned char buf[4096];
    long long at = *pos;
    bool ff = false;
    while (at < src->size) {
        const long long k = src->size - at < (long long)sizeof buf ? src->size - at : (long long)sizeof buf;
        if (!src->Read(at, buf, k)) return false;
        for (long long i = 0; i < k; i++) {
            const unsigned char b = buf[i];
            if (ff && b != 0x00 && b != 0xFF && !(b >= 0xD0 && b <= 0xD7)) {
                *pos = at + i - 1;
                return true;
            }
            ff = b == 0xFF;
            if (!ff) *bytes += 1;
        }
        at += k;
    }
    return false;
}

// WORKAROUND(devil 1.7.8): a JPEG frame header's sides are allocated as announced, and a
// JPEG cut short decodes as a whole grey picture.
// Walks the marker segments: one frame header with sides inside the limits and a decode the
// budget allows, scans of entropy-coded data, and the end-of-image marker. A Huffman-coded
// frame needs at least one bit per MCU (each block's DC difference is coded); arithmetic
// coding can go below that and is held to the marker alone.
static bool localJpegSane(localSource* src)
{
    unsigned char m[4];
    if (!src->Read(0, m, 2) || m[0] != 0xFF || m[1] != 0xD8) return false;
    long long pos = 2, mcus = 0, coded = 0;
    bool frame = false, arithmetic = false;
    for (;;) {
        if (!src->Read(pos, m, 2) || m[0] != 0xFF) return false;
        const unsigned char kind = m[1];
        if (kind == 0xFF) {  // fill byte
            pos++;
            continue;
        }
        if (kind == 0xD9) return frame && coded > 0 && (arithmetic || coded * 8 >= mcus);
        if (kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        if (kind == 0xD8) return false;  // a second start of image
        if (!src->Read(pos + 2, m + 2, 2)) return false;
        const unsigned len = localBE16(m + 2);
        if (len < 2) return false;
        const bool isFrame = kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (isFrame) {
            unsigned char f[6 + 3 * 4];
            if (frame || len < 8 || !src->Read(pos + 4, f, 6)) return false;  // one frame per picture
            const long long h = localBE16(f + 1), w = localBE16(f + 3), comps = f[5];
            if (!localSideOk(w) || !localSideOk(h) || comps < 1 || comps > 4 || len < 8 + 3 * comps ||
                !src->Read(pos + 4, f, 6 + 3 * comps))
                return false;
            unsigned hMax = 1, vMax = 1;
            for (int c = 0; c < comps; c++) {
                const unsigned hv = f[6 + 3 * c + 1], hs = hv >> 4, vs = hv & 15;
                if (hs < 1 || hs > 4 || vs < 1 || vs > 4) return false;
                if (hs > hMax) hMax = hs;
                if (vs > vMax) vMax = vs;
            }
            mcus = ((w + 8 * hMax - 1) / (8 * hMax)) * ((h + 8 * vMax - 1) / (8 * vMax));
            arithmetic = kind >= 0xC9;
            // Files of several scans keep every coefficient (2 bytes each) while loading.
            if (!localAfford(src, w, h, comps, 1, 2 * comps)) return false;
            frame = true;
        }
        pos += 2 + len;
        if (kind == 0xDA) {
            if (!frame || !localJpegScan(src, &pos, &coded)) return false;
        }
    }
}

// The last separator of the path ("/" or "\\", both count), or null.
static const char* localLastSeparator(const char* path)
{
    const char* a = std::strrchr(path, '/');
    const char* b = std::strrchr(path, '\\');
    if (!a || !b) return a ? a : b;
    return a > b ? a : b;
}

// The reader DevIL's ilLoadImage picks from a file name's extension, for the five formats.
static int localTypeFromName(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = localLastSeparator(path);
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

static bool localComplete(int type, localSource* src)
{
    if (type == FX_TYPE_PNG) return localPngComplete(src);
    if (type == FX_TYPE_TGA) return localTgaComplete(src);
    if (type == FX_TYPE_GIF) return localGifComplete(src);
    if (type == FX_TYPE_BMP) return localBmpSane(src);
    if (type == FX_TYPE_JPG) return localJpegSane(src);
    // A name without a picture extension: DevIL goes by the content, which must then be one of
    // the five formats that can be told by their first bytes, held to that format's rules.
    // Anything else would reach readers of other formats that nothing here checks.
    unsigned char head[8];
    if (src->Read(0, head, 8) && std::memcmp(head, localPngSignature, 8) == 0) return localPngComplete(src);
    if (src->Read(0, head, 4) && std::memcmp(head, "GIF8", 4) == 0) return localGifComplete(src);
    if (src->Read(0, head, 2) && head[0] == 'B' && head[1] == 'M') return localBmpSane(src);
    if (src->Read(0, head, 2) && head[0] == 0xFF && head[1] == 0xD8) return localJpegSane(src);
    return false;
}

// DevIL picks its reader from the extension first: a name whose extension is not one of the
// five picture formats is refused whatever it holds.
static bool localOtherExtension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = localLastSeparator(path);
    if (!dot || (slash && dot < slash) || dot[1] == 0) return false;
    return localTypeFromName(path) == FX_TYPE_NONE;
}

int fxPictTypeFromName(const char* path)
{
    return path ? localTypeFromName(path) : FX_TYPE_NONE;
}

bool fxPictLooksSound(int type, const void* bytes, int size)
{
    if (!bytes || size <= 0) return false;
    localSource src;
    src.name = "picture data";
    src.mem = static_cast<const unsigned char*>(bytes);
    src.size = size;
    return localComplete(type, &src);
}

int fxPictTypeOf(const char* path, const void* bytes, int size)
{
    if (!path) return FX_TYPE_NONE;
    int type = localTypeFromName(path);
    if (type != FX_TYPE_NONE || localOtherExtension(path) || !bytes) return type;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    if (size >= 8 && std::memcmp(b, localPngSignature, 8) == 0) return FX_TYPE_PNG;
    if (size >= 4 && std::memcmp(b, "GIF8", 4) == 0) return FX_TYPE_GIF;
    if (size >= 2 && b[0] == 'B' && b[1] == 'M') return FX_TYPE_BMP;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xD8) return FX_TYPE_JPG;
    return FX_TYPE_NONE;
}

bool fxPictFileLooksSound(const char* path)
{
    if (!path || !*path || localOtherExtension(path)) return false;
    FILE* f = fxOpenRegular(path, "picture");
    if (!f) return false;
    localSource src;
    src.file = f;
    src.name = path;
    bool ok = false;
    long long end = fxFileRemaining(f);
    if (end > 0) {
        src.size = end;
        ok = localComplete(localTypeFromName(path), &src);
    }
    std::fclose(f);
    return ok;
}
