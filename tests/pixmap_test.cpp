// Pixmaps: stored sizes, reallocation, clearing, and colour packing and unpacking.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "image/pixmap.h"

namespace {

// w and h are what is asked for; width and height are the stored size, imgWidth and imgHeight the
// size of the picture within it.
struct ReallocCase {
    bool pow2;
    int w, h;
    int width, height, imgWidth, imgHeight;
};

TEST(Pixmap, ReallocStoredSizes)
{
    // With pow2 each side is rounded up on its own: 300 x 200 is stored as 512 x 256, and 257 x 3
    // as 512 x 4. A side of 0 is stored as 1, while the picture size stays 0.
    const ReallocCase cases[] = {
        {true, 300, 200, 512, 256, 300, 200},
        {true, 256, 256, 256, 256, 256, 256},
        {true, 0, 0, 1, 1, 0, 0},
        {false, 0, 0, 0, 0, 0, 0},
        {true, 1, 1, 1, 1, 1, 1},
        {true, 257, 3, 512, 4, 257, 3},
        {false, 300, 200, 300, 200, 300, 200},
        {true, 16384, 1, 16384, 1, 16384, 1},
    };
    for (const auto& c : cases) {
        FXPixmap p;
        // Has to be set before Realloc, which picks the stored size by it.
        p.pow2 = c.pow2;
        ASSERT_TRUE(p.Realloc(c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_EQ(p.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(p.imgWidth, c.imgWidth);
        EXPECT_EQ(p.imgHeight, c.imgHeight);
        EXPECT_EQ(p.capacity, c.width * c.height);
        // Holds for the 0 x 0 pixmap too, whose capacity is 0.
        EXPECT_NE(p.data, nullptr);
        EXPECT_TRUE(p.pow2 == c.pow2);
    }
}

TEST(Pixmap, ReallocSmallerKeepsBufferAndPixels)
{
    FXPixmap p;
    ASSERT_TRUE(p.Realloc(300, 200));
    // Gives each pixel its own value, so that a moved or cleared one is noticed.
    for (int i = 0; i < p.capacity; i++) p.data[i] = static_cast<unsigned>(i) * 2654435761u;
    unsigned int* before = p.data;
    ASSERT_TRUE(p.Realloc(10, 10));
    EXPECT_EQ(p.data, before);
    // Capacity keeps the 512 * 256 of the first size although 16 * 16 pixels are now in use; it
    // must not be taken for width * height.
    EXPECT_EQ(p.capacity, 131072);
    EXPECT_EQ(p.width, 16);
    EXPECT_EQ(p.height, 16);
    for (int i = 0; i < 131072; i++) ASSERT_EQ(p.data[i], static_cast<unsigned>(i) * 2654435761u);
    // Growing takes a new buffer of the new size.
    ASSERT_TRUE(p.Realloc(600, 300));
    EXPECT_EQ(p.capacity, 1024 * 512);
    p.Clear(7);
    EXPECT_EQ(p.data[1024 * 512 - 1], 7u);
}

TEST(Pixmap, ReallocRefusesBadSizes)
{
    // {w, h, refused without pow2 too}
    const int bad[][3] = {{-1, 10, 1},           {10, -1, 1},       {INT_MAX, 2, 1},      {65536, 65536, 1},
                          {(1 << 30) + 1, 1, 0}, {46341, 46341, 1}, {INT_MAX, INT_MAX, 1}};
    for (const auto& b : bad) {
        for (bool pow2 : {true, false}) {
            // (1 << 30) + 1 is too large only once rounded up, to 2^31. Without pow2 it is a legal
            // width, and trying it would ask for about 4 GiB.
            if (!pow2 && !b[2]) continue;
            FXPixmap p;
            p.pow2 = pow2;
            // Starts from a valid pixmap, so that the refusal must also give up the old buffer and
            // sizes. 46341 x 46341 is the near miss: 2147488281 pixels, just above INT_MAX.
            ASSERT_TRUE(p.Realloc(4, 4));
            EXPECT_FALSE(p.Realloc(b[0], b[1])) << b[0] << "x" << b[1] << " pow2 " << pow2;
            EXPECT_EQ(p.data, nullptr);
            EXPECT_EQ(p.capacity, 0);
            EXPECT_EQ(p.width, 0);
            EXPECT_EQ(p.height, 0);
            EXPECT_EQ(p.imgWidth, 0);
            EXPECT_EQ(p.imgHeight, 0);
            EXPECT_TRUE(p.pow2 == pow2);
            p.Clear(1);  // on an empty pixmap: nothing to write
        }
    }
}

TEST(Pixmap, ClearWritesMarginAndDestroyIsRepeatable)
{
    FXPixmap p;
    p.Destroy();  // never set up
    ASSERT_TRUE(p.Realloc(300, 200));
    p.Clear(0x12345678);
    int n = 0;
    for (int i = 0; i < p.capacity; i++) n += p.data[i] == 0x12345678u;
    // All 512 * 256 stored pixels, not just the 300 * 200 of the picture.
    EXPECT_EQ(n, 131072);
    p.Clear(-1);
    EXPECT_EQ(p.data[0], 0xFFFFFFFFu);
    EXPECT_EQ(p.data[131071], 0xFFFFFFFFu);
    // Set to the value a new pixmap does not have, to show that Destroy leaves the setting alone.
    p.pow2 = false;
    p.Destroy();
    p.Destroy();
    EXPECT_EQ(p.data, nullptr);
    EXPECT_FALSE(p.pow2);
}

TEST(Colour, Packing)
{
    float c[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    unsigned int v1 = fxColToInt1(c);
    // c[0] goes into the lowest byte and c[3] into the highest. 0.5 * 255 is 127.5 and is cut to
    // 127, or 0x7F.
    EXPECT_EQ(v1, 0xFF007FFFu);
    unsigned char bytes[4];
    memcpy(bytes, &v1, 4);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x7F);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0xFF);
    // The same colour with c[0] and c[2] changing places.
    EXPECT_EQ(fxColToInt(c), 0xFFFF7F00u);

    // Truncation toward zero, never rounding to nearest.
    float t[4] = {0.999f, 0.004f, 0.0039f, 0.5f};
    // 0.999 * 255 = 254.7 gives 254, 0.004 * 255 = 1.02 gives 1, and 0.0039 * 255 = 0.99 gives 0.
    EXPECT_EQ(fxColToInt(t), (127u << 24) | (254u << 16) | (1u << 8) | 0u);
    EXPECT_EQ(fxColToInt1(t), (127u << 24) | (0u << 16) | (1u << 8) | 254u);

    float w[4], b[4], bt[4];
    fxColSetWhite(w);
    fxColSetBlack(b);
    fxColSetBlackT(bt);
    EXPECT_EQ(fxColToInt(w), 0xFFFFFFFFu);
    EXPECT_EQ(fxColToInt(b), 0xFF000000u);
    // The T variant has alpha 0 as well, where plain black is opaque.
    EXPECT_EQ(fxColToInt1(bt), 0u);
}

TEST(Colour, Unpacking)
{
    float c[4];
    fxColFromInt1(c, 0x80402010u);
    EXPECT_FLOAT_EQ(c[0], 16 / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 32 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 64 / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 128 / 255.0f);
    // The same word in the other packing: c[0] now comes from 0x40 and c[2] from 0x10, while c[3]
    // stays at 0x80.
    fxColFromInt(c, 0x80402010u);
    EXPECT_FLOAT_EQ(c[0], 64 / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 32 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 16 / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 128 / 255.0f);
    fxColFromInt(c, 0xFF00FF00u);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_EQ(c[3], 1.0f);
    // Every packed word survives unpacking and packing again, in both packings.
    for (unsigned int v : {0u, 0xFFFFFFFFu, 0x01020304u, 0x80402010u, 0xDEADBEEFu, 0x7F807F80u}) {
        // Since packing truncates, a channel that came back slightly below its whole number would
        // drop by one; these words check that it does not.
        fxColFromInt(c, v);
        EXPECT_EQ(fxColToInt(c), v);
        fxColFromInt1(c, v);
        EXPECT_EQ(fxColToInt1(c), v);
    }
}

TEST(Colour, CutRangeAndIsZero)
{
    float c[4] = {-0.5f, 1.5f, 0.3f, 2.0f};
    fxColCutRange(c);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_FLOAT_EQ(c[2], 0.3f);
    EXPECT_EQ(c[3], 1.0f);
    float n[4] = {__builtin_nanf(""), -0.0f, 1.0f, 0.0f};
    fxColCutRange(n);
    // Only NaN differs from itself, so cutting the range must let a NaN through unchanged.
    EXPECT_TRUE(n[0] != n[0]);

    const float zero[4] = {0, 0, 0, 0};
    const float negZero[4] = {-0.0f, 0, -0.0f, 0};
    const float alpha[4] = {0, 0, 0, 1};
    const float nan[4] = {0, __builtin_nanf(""), 0, 0};
    EXPECT_TRUE(fxColIsZero(zero));
    // Negative zero compares equal to zero, so a test on the raw bits would be wrong here.
    EXPECT_TRUE(fxColIsZero(negZero));
    // Alpha counts too: opaque black is not zero.
    EXPECT_FALSE(fxColIsZero(alpha));
    EXPECT_FALSE(fxColIsZero(nan));
}

}  // namespace
