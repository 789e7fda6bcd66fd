// TGA pictures decoded by the engine itself.
#include "image/tga_decode.h"

#include <cstring>

#include "base/arrays.h"
#include "image/canvas.h"

// Decodes a TGA file held in memory into RGBA bytes, four per pixel, in the order the file stores
// them. fxTgaDecode checks the header, turns a colour map into RGBA if the image uses one, then
// walks the raw or run-length data. Each stored pixel or index goes through one lambda, which
// calls localPixel or looks in the map. On failure the output buffer is empty and the size is 0 x
// 0.
static unsigned localLE16(const unsigned char* p)
{
    return (unsigned)p[0] | (unsigned)p[1] << 8;
}

// One pixel of the given byte size as RGBA: 1 grey, 2 A1R5G5B5 (5-bit channels widened by a
// shift, as DevIL does), 3 BGR, 4 BGRA.
static void localPixel(const unsigned char* s, unsigned bytes, bool grey, unsigned char* d)
{
    switch (bytes) {
        case 1:
            d[0] = d[1] = d[2] = s[0];
            d[3] = 255;
            break;
        // The top bit is ignored and alpha is 255. A full channel becomes 31 << 3 = 248, not 255.
        case 2: {
            unsigned v = localLE16(s);
            d[0] = (unsigned char)(((v >> 10) & 31) << 3);
            d[1] = (unsigned char)(((v >> 5) & 31) << 3);
            d[2] = (unsigned char)((v & 31) << 3);
            d[3] = 255;
            break;
        }
        case 3:
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = 255;
            break;
        default:
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
            break;
    }
    (void)grey;
}

bool fxTgaDecode(const void* bytes, long long size, FXMemory* out, int* w, int* h)
{
    out->DestroyBuf();
    *w = *h = 0;
    const unsigned char* d = static_cast<const unsigned char*>(bytes);
    // 18 bytes is the fixed TGA header, so the field reads below stay inside the input.
    if (!d || size < 18) return false;
    const unsigned idLen = d[0], cmapType = d[1], imgType = d[2];
    const unsigned cmapFirst = localLE16(d + 3), cmapLen = localLE16(d + 5), cmapBits = d[7];
    // Held as long long so that the products with pixel and byte counts below don't overflow an
    // int.
    const long long width = localLE16(d + 12), height = localLE16(d + 14);
    const unsigned bits = d[16];
    if (width < 1 || height < 1 || width > FX_MAX_IMAGE_SIDE || height > FX_MAX_IMAGE_SIDE) return false;
    if (width * height > FX_MAX_IMAGE_PIXELS) return false;
    const bool mapped = imgType == 1 || imgType == 9;
    const bool grey = imgType == 3 || imgType == 11;
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3; the next line refuses other
    // values.
    const bool rle = imgType >= 9;
    if (imgType != 1 && imgType != 2 && imgType != 3 && imgType != 9 && imgType != 10 && imgType != 11) return false;
    if (cmapType > 1 || (mapped && cmapType != 1)) return false;
    unsigned bpp = (bits + 7) / 8;  // bytes per stored pixel (or index)
    if (bits == 15) bpp = 2;
    // Indexed and grey images must be 8 bits; true colour may take 2 to 4 bytes per pixel.
    if (mapped ? bits != 8 : grey ? bits != 8 : (bpp < 2 || bpp > 4)) return false;
    long long pos = 18 + idLen;
    // The colour map, as RGBA.
    unsigned char map[256 * 4];
    unsigned mapEntries = 0;
    // A true-colour or grey file may carry a map too. It is not decoded, but pos must still move
    // past it to reach the pixels.
    if (cmapType == 1) {
        unsigned entryBytes = cmapBits == 15 ? 2 : (cmapBits + 7) / 8;
        if (entryBytes < 2 || entryBytes > 4) return false;
        if (pos + (long long)cmapLen * entryBytes > size) return false;
        if (mapped) {
            // Indices are used unshifted, so the map must start at entry 0, and it must fit the
            // 256 entries of the local array.
            if (cmapFirst != 0 || cmapLen == 0 || cmapLen > 256) return false;
            for (unsigned i = 0; i < cmapLen; i++) localPixel(d + pos + (size_t)i * entryBytes, entryBytes, false, map + i * 4);
            mapEntries = cmapLen;
        }
        pos += (long long)cmapLen * entryBytes;
    }
    const long long pixels = width * height;
    // With one-byte items, the buffer's size and count are in bytes.
    out->itemSize = 1;
    out->Realloc((int)(pixels * 4));
    if (!out->data || out->capacity < pixels * 4) {
        out->DestroyBuf();
        return false;
    }
    unsigned char* dst = static_cast<unsigned char*>(out->data);
    // One stored pixel (or index) into dst; false for an index outside the map.
    auto put = [&](const unsigned char* s, unsigned char* to) {
        if (!mapped) {
            localPixel(s, bpp, grey, to);
            return true;
        }
        // Entries from mapEntries up were never filled in, so such an index fails the decode.
        if (s[0] >= mapEntries) return false;
        std::memcpy(to, map + s[0] * 4, 4);
        return true;
    };
    long long done = 0;
    bool ok = true;
    if (!rle) {
        // One check covers all raw pixels: 100 x 50 at 3 bytes needs 15000 bytes from pos on.
        if (pos + pixels * bpp > size) ok = false;
        for (; ok && done < pixels; done++) ok = put(d + pos + done * bpp, dst + done * 4);
    } else {
        while (ok && done < pixels) {
            if (pos >= size) {
                ok = false;
                break;
            }
            // The low seven bits hold the count less one, the top bit marks a run. 0x83 repeats
            // one pixel 4 times; 0x03 is followed by 4 separate pixels.
            const unsigned packet = d[pos++];
            long long count = (packet & 0x7F) + 1;
            // Also keeps the writes inside dst.
            if (count > pixels - done) count = pixels - done;  // a run past the end is cut
            if (packet & 0x80) {
                if (pos + bpp > size) {
                    ok = false;
                    break;
                }
                unsigned char px[4];
                // The repeated pixel is converted once, then copied.
                ok = put(d + pos, px);
                for (long long i = 0; ok && i < count; i++) std::memcpy(dst + (done + i) * 4, px, 4);
                pos += bpp;
            } else {
                if (pos + count * bpp > size) {
                    ok = false;
                    break;
                }
                for (long long i = 0; ok && i < count; i++) ok = put(d + pos + i * bpp, dst + (done + i) * 4);
                pos += count * bpp;
            }
            // count is at least 1, so each packet brings the loop nearer its end.
            done += count;
        }
    }
    if (!ok) {
        out->DestroyBuf();
        return false;
    }
    // Set only now, so a filled count means a complete picture.
    out->count = (int)(pixels * 4);
    *w = (int)width;
    *h = (int)height;
    return true;
}
