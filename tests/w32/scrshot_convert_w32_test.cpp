// Turning the rows of a surface of every 16/24/32-bit layout DirectDraw or GDI can hand out
// into canvas pixels. The rows are packed here from random colours by their masks; the
// expected channel is the packed value widened back to 8 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/canvas.h"
#include "image/scrshot_w32.h"

namespace {

// One surface format: bits per pixel, the mask of each channel within the pixel value, and the
// extra bytes that make the pitch longer than the pixels need.
struct Layout {
    const char* name;
    int bits;
    unsigned long r, g, b;
    int padding;  // extra bytes at the end of each row
};

const Layout kLayouts[] = {
    {"32 XRGB", 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {"32 XRGB padded", 32, 0xFF0000, 0xFF00, 0xFF, 12},
    {"32 XBGR", 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {"32 10-bit", 32, 0x3FF00000, 0xFFC00, 0x3FF, 4},
    {"24 RGB", 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {"24 RGB padded", 24, 0xFF0000, 0xFF00, 0xFF, 3},
    {"16 565", 16, 0xF800, 0x7E0, 0x1F, 0},
    {"16 555 padded", 16, 0x7C00, 0x3E0, 0x1F, 2},
};

// Position of the lowest set bit: 0x7E0 gives 5. The mask must not be zero, or the loop finds no
// bit to stop at.
int Shift(unsigned long m)
{
    int s = 0;
    while (!((m >> s) & 1)) s++;
    return s;
}

// Number of set bits, which is the channel's width as long as the mask is contiguous: 0x7E0 gives
// 6.
int Bits(unsigned long m)
{
    int n = 0;
    for (; m; m >>= 1) n += m & 1;
    return n;
}

// Packs random channel values by each layout's masks and computes the expected RGBA bytes
// alongside. The fixed seed makes a failure repeatable.
TEST(W32CaptureConvert, EveryLayoutGivesTheSamePixels)
{
    const int w = 37, h = 5;
    std::mt19937 rng(7);
    for (const Layout& L : kLayouts) {
        SCOPED_TRACE(L.name);
        const int step = L.bits / 8;
        // For the padded 24-bit layout this is 37 * 3 + 3 = 114 bytes, so a converter that ignores
        // the pitch drifts from the second row on.
        const long pitch = (long)w * step + L.padding;
        std::vector<unsigned char> rows((size_t)pitch * h, 0xAB);  // padding holds junk
        std::vector<unsigned char> want((size_t)w * h * 4);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                unsigned long px = 0;
                const unsigned long masks[3] = {L.r, L.g, L.b};
                for (int k = 0; k < 3; k++) {
                    int bits = Bits(masks[k]);
                    unsigned long v = rng() & ((1ul << bits) - 1);
                    px |= v << Shift(masks[k]);
                    // Wide channels keep their top 8 bits: 1023 of 10 bits gives 1023 >> 2 = 255.
                    // Narrow ones are scaled and rounded down: 16 of 5 bits gives 16 * 255 / 31 =
                    // 131.
                    want[((size_t)y * w + x) * 4 + k] =
                        (unsigned char)(bits >= 8 ? v >> (bits - 8) : v * 255 / ((1ul << bits) - 1));
                }
                want[((size_t)y * w + x) * 4 + 3] = 255;
                // Low byte first, the order in which Windows surfaces store a pixel value.
                for (int i = 0; i < step; i++) rows[(size_t)y * pitch + (size_t)x * step + i] = (unsigned char)(px >> (8 * i));
            }
        FXCanvas c;
        ASSERT_TRUE(c.Realloc(w, h));
        ASSERT_TRUE(fxScrShotConvertRows(rows.data(), pitch, L.bits, L.r, L.g, L.b, w, h, &c));
        int bad = 0;
        // Compared row by row, since canvas rows are c.width apart and only the first w pixels
        // were converted.
        for (int y = 0; y < h; y++)
            bad += std::memcmp(c.data + (size_t)y * c.width, &want[(size_t)y * w * 4], (size_t)w * 4) != 0;
        EXPECT_EQ(bad, 0) << "rows differing";
    }
}

TEST(W32CaptureConvert, LayoutsItCannotReadAreRefused)
{
    // 1024 bytes, enough for four rows at the largest pitch below, 256. Each case breaks one
    // condition; the short pitch is 31 where 8 pixels of 4 bytes need 32.
    std::vector<unsigned char> rows(64 * 4 * 4);
    FXCanvas c;
    ASSERT_TRUE(c.Realloc(8, 4));
    struct Case {
        const char* what;
        int bits;
        long pitch;
        unsigned long r, g, b;
        int w, h;
    } cases[] = {
        {"8 bits", 8, 64, 0xE0, 0x1C, 0x3, 8, 4},
        {"no red mask", 32, 64, 0, 0xFF00, 0xFF, 8, 4},
        {"a 17-bit channel", 32, 64, 0x1FFFF, 0xFE0000, 0, 8, 4},
        {"a pitch shorter than a row", 32, 31, 0xFF0000, 0xFF00, 0xFF, 8, 4},
        {"wider than the canvas", 32, 256, 0xFF0000, 0xFF00, 0xFF, c.width + 1, 4},
        {"taller than the canvas", 32, 64, 0xFF0000, 0xFF00, 0xFF, 8, c.height + 1},
    };
    for (const Case& k : cases)
        EXPECT_FALSE(fxScrShotConvertRows(rows.data(), k.pitch, k.bits, k.r, k.g, k.b, k.w, k.h, &c)) << k.what;
    EXPECT_FALSE(fxScrShotConvertRows(nullptr, 64, 32, 0xFF0000, 0xFF00, 0xFF, 8, 4, &c));
    // A canvas that was never given a size has no room for any pixel and must be refused as well.
    FXCanvas empty;
    EXPECT_FALSE(fxScrShotConvertRows(rows.data(), 64, 32, 0xFF0000, 0xFF00, 0xFF, 8, 4, &empty));
}

}  // namespace
