// Masks, image and mask writing (read back by ImageMagick), colour layers, edge extension.
#include <sys/stat.h>

#include <cstring>

#include "image_testutil.h"

using namespace fximg;

namespace {

// Exercises what a canvas can do with pixels it already holds: take a mask into its alpha, write a
// rectangle to a file, blend a colour over the image, fill the margin. A canvas has an image size
// (imgWidth, imgHeight) inside a stored size (width, height) that is rounded up to powers of two
// unless pow2 is off, and many checks are about which of the two a call respects. Saved files are
// read back by ImageMagick as four bytes per pixel, so a writer error cannot hide behind the
// matching reader error.
class CanvasOps : public DevilSuite {};

// The four channels all differ, so a swapped channel shows up in a comparison.
const unsigned int kBase = Rgba(51, 102, 153, 255);  // (0.2, 0.4, 0.6, 1)

// Fills the whole stored area, margin included, and sets opaque by hand, so a test can see whether
// LoadMask changes either. The ASSERT leaves only this helper: the calling test would go on after
// a failed Realloc.
void MakeFlat(FXCanvas* c, int w, int h, unsigned int v)
{
    ASSERT_TRUE(c->Realloc(w, h));
    c->FXPixmap::Clear((int)v);
    c->opaque = true;
}

TEST_F(CanvasOps, MaskGreyBecomesAlphaAndTheRestOfTheImageGetsNone)
{
    FXCanvas c;
    // Stored as 128 x 64, which leaves columns 100 to 127 and rows 50 to 63 as margin.
    MakeFlat(&c, 100, 50, kBase);
    ASSERT_TRUE(c.LoadMask(Fixture("mask64x32.png").c_str()));
    EXPECT_FALSE(c.opaque);
    std::string first;
    EXPECT_EQ(CountMismatches(
                  c, 100, 50,
                  [](int x, int y) {
                      // The expected grey is 3x + 2y, at most 3 * 63 + 2 * 31 = 251, so it fits
                      // the alpha byte. Image pixels right of or below the 64 x 32 mask get alpha
                      // 0.
                      unsigned a = (x < 64 && y < 32) ? 3 * x + 2 * y : 0;
                      return (kBase & 0x00FFFFFFu) | (a << 24);
                  },
                  &first),
              0)
        << first;
    EXPECT_EQ(CountMarginNot(c, kBase), 0) << "the padding is not touched";

    FXCanvas white;
    MakeFlat(&white, 100, 50, kBase);
    // Starts at false, so the true expected below has to come from LoadMask finding full alpha
    // over the whole image.
    white.opaque = false;
    ASSERT_TRUE(white.LoadMask(Fixture("mask100x50_white.png").c_str()));
    EXPECT_TRUE(white.opaque);
    EXPECT_EQ(CountMismatches(white, 100, 50, [](int, int) { return kBase; }), 0);

    FXCanvas small;
    MakeFlat(&small, 100, 50, kBase);
    // One column wider than the image: the mask is refused as a whole instead of being cropped,
    // and pixels and flag stay as they were.
    EXPECT_FALSE(small.LoadMask(Fixture("mask101x50_white.png").c_str()));
    EXPECT_TRUE(small.opaque);
    EXPECT_EQ(CountMismatches(small, 100, 50, [](int, int) { return kBase; }), 0);
    EXPECT_FALSE(small.LoadMask(""));
    EXPECT_FALSE(small.LoadMask(nullptr));
    EXPECT_FALSE(small.LoadMask(fxtest::ScratchPath("missing.png").c_str()));

    FXCanvas empty;
    EXPECT_FALSE(empty.LoadMask(Fixture("mask64x32.png").c_str()));
}

TEST_F(CanvasOps, MasksFromPackageEntries)
{
    std::string other = fxtest::ScratchPath("x.dat");
    ASSERT_TRUE(fxtest::WriteFile(other, "abc", 3));
    FXPackage pkg;
    ASSERT_TRUE(
        BuildPackage(&pkg, {{7, Fixture("mask64x32.png")}, {8, other}, {9, Fixture("mask101x50_white.png")}},
                     fxtest::ScratchPath("p.dat")));
    // Entry 8 is no picture, entry 9 is a column too wide, entry 10 does not exist and "x7" is no
    // number; just the plain "7" may succeed.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"7", true}, {"x7", false}, {"8", false}, {"9", false}, {"10", false}};
    for (const Case& k : cases) {
        FXCanvas c;
        MakeFlat(&c, 100, 50, kBase);
        EXPECT_EQ(c.LoadMaskC(&pkg, k.text), k.ok) << k.text;
        // At (10, 5) the mask's grey is 3 * 10 + 2 * 5 = 40. Column 80 lies outside the 64-column
        // mask and drops to 0, while a refused mask leaves 255 in both places.
        EXPECT_EQ(A(Px(c, 10, 5)), k.ok ? 40u : 255u) << k.text;
        EXPECT_EQ(A(Px(c, 80, 5)), k.ok ? 0u : 255u) << k.text;
    }
    FXCanvas c;
    MakeFlat(&c, 64, 32, kBase);
    ASSERT_TRUE(c.LoadMaskCN(&pkg, 7));
    EXPECT_EQ(A(Px(c, 63, 31)), 3u * 63 + 2 * 31);
    EXPECT_FALSE(c.LoadMaskCN(nullptr, 7));
    EXPECT_FALSE(c.LoadMaskC(&pkg, nullptr));
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A 2 x 2 image: first row red, second row blue, with pixel (1, 1) a transparent green.
void MakeRedOverBlue(FXCanvas* c)
{
    ASSERT_TRUE(c->Realloc(2, 2));
    // Two by two is already a power of two, so there is no margin and data[2] is the start of row
    // 1.
    c->data[0] = c->data[1] = Rgba(255, 0, 0, 255);
    c->data[2] = Rgba(0, 0, 255, 255);
    c->data[3] = Rgba(0, 255, 0, 0);
}

TEST_F(CanvasOps, SaveToPictWritesRowsTopFirstAndAlphaZeroAsBlack)
{
    // A missing convert fails the test here rather than skipping it.
    ASSERT_TRUE(HaveConvert());
    FXCanvas c;
    MakeRedOverBlue(&c);
    // The last pixel is the transparent green: it must be written as black, and it reads back with
    // alpha 255 because this save keeps no alpha.
    const unsigned char want[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255};
    for (const char* ext : {"png", "bmp", "tga"}) {
        std::string path = fxtest::ScratchPath(std::string("rb.") + ext);
        ASSERT_TRUE(c.SaveToPict(path.c_str())) << ext;
        std::vector<unsigned char> px;
        ASSERT_TRUE(ReadWithConvert(path, 2, 2, &px)) << ext;
        EXPECT_EQ(std::memcmp(px.data(), want, 16), 0) << ext;
        FXCanvas back;  // and the same picture through our own decoder, rows as stored
        // A path with "tran" in it, directories included, would otherwise be decoded as a mask.
        back.detectTrans = false;
        ASSERT_TRUE(back.CreateFromPict(path.c_str())) << ext;
        const bool flipped = StoredBottomUp(path);
        // A row is 2 * 4 = 8 bytes. In a bottom-up file the first decoded row is the picture's
        // last one, hence the offset of 8 into want.
        EXPECT_EQ(std::memcmp(back.data, want + (flipped ? 8 : 0), 8), 0) << ext;
        EXPECT_EQ(std::memcmp(back.data + 2, want + (flipped ? 0 : 8), 8), 0) << ext;
        EXPECT_TRUE(back.opaque) << ext;
    }
    // Saving over an existing file is allowed.
    EXPECT_TRUE(c.SaveToPict(fxtest::ScratchPath("rb.png").c_str()));
}

TEST_F(CanvasOps, RectangleSavesKeepTheirFormat)
{
    ASSERT_TRUE(HaveConvert());
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(Fixture("grad.png").c_str()));
    // Row 1 starts at index 256 as the picture is stored 256 wide. Its alpha becomes the column
    // number, so it runs through every value from 0 to 255.
    for (int x = 0; x < 256; x++) c.data[256 + x] = (c.data[256 + x] & 0x00FFFFFFu) | ((unsigned)x << 24);

    // Columns 10..13 of rows 0..1, four bytes per pixel, alpha as it is.
    std::string rgba = fxtest::ScratchPath("r.png");
    // The right and bottom limits are exclusive: 14 - 10 columns and 2 - 0 rows give a 4 x 2 file.
    ASSERT_TRUE(c.SaveToPict2(rgba.c_str(), 10, 0, 14, 2));
    std::vector<unsigned char> px;
    ASSERT_TRUE(ReadWithConvert(rgba, 4, 2, &px));
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) {
            unsigned int want = Px(c, 10 + x, y);
            const unsigned char* p = &px[(y * 4 + x) * 4];
            EXPECT_EQ(Rgba(p[0], p[1], p[2], p[3]), want) << x << "," << y;
        }

    // Rows 1..3 of column 0..255 as RGB: row 1 keeps colour where alpha > 0 only.
    std::string rgb = fxtest::ScratchPath("r1.png");
    ASSERT_TRUE(c.SaveToPict1(rgb.c_str(), 0, 1, 256, 4));
    ASSERT_TRUE(ReadWithConvert(rgb, 256, 3, &px));
    EXPECT_EQ(Rgba(px[0], px[1], px[2], px[3]), Rgba(0, 0, 0, 255)) << "alpha 0 is written black";
    const unsigned char* p = &px[5 * 4];
    EXPECT_EQ(Rgba(p[0], p[1], p[2], p[3]), Rgba(5, 250, 60, 255));
    // Saved row 2 is image row 3, since the rectangle starts at row 1.
    p = &px[(2 * 256 + 7) * 4];
    EXPECT_EQ(Rgba(p[0], p[1], p[2], p[3]), Rgba(7, 248, 180, 255));

    // The alpha byte as grey.
    std::string mask = fxtest::ScratchPath("m.png");
    ASSERT_TRUE(c.SaveToMask(mask.c_str()));
    ASSERT_TRUE(ReadWithConvert(mask, 256, 4, &px));
    for (int x : {0, 1, 100, 255}) {
        EXPECT_EQ(px[x * 4], 255) << "row 0 is opaque";
        EXPECT_EQ(px[(256 + x) * 4], x) << "row 1 alpha";
        EXPECT_EQ(px[(256 + x) * 4 + 1], x);
    }
    std::string mask1 = fxtest::ScratchPath("m1.png");
    // Columns 100 to 102 of row 1, whose alphas equal their column numbers; the reader's four-byte
    // pixels put them at px[0], px[4] and px[8].
    ASSERT_TRUE(c.SaveToMask1(mask1.c_str(), 100, 1, 103, 2));
    ASSERT_TRUE(ReadWithConvert(mask1, 3, 1, &px));
    EXPECT_EQ(px[0], 100);
    EXPECT_EQ(px[4], 101);
    EXPECT_EQ(px[8], 102);
}

TEST_F(CanvasOps, RectanglesOutsideTheStoredAreaAreRefused)
{
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(Fixture("quad.png").c_str()));  // 300 x 200 stored 512 x 256
    // The limit is the stored 512 x 256, not the 300 x 200 image: 290..310 by 190..210 reaches
    // into the margin and is allowed, while 513 or 257 is one too far. Empty and reversed
    // rectangles and negative corners are refused.
    struct Case {
        int x1, y1, x2, y2;
        bool ok;
    } cases[] = {
        {5, 5, 5, 10, false},     {5, 5, 10, 5, false},   {10, 10, 5, 20, false},
        {-1, 0, 10, 10, false},   {0, -1, 10, 10, false}, {500, 0, 513, 10, false},
        {0, 250, 10, 257, false}, {0, 0, 512, 256, true}, {290, 190, 310, 210, true},
    };
    int n = 0;
    for (const Case& k : cases) {
        std::string tag = std::to_string(k.x1) + "," + std::to_string(k.y1) + "," + std::to_string(k.x2) +
                          "," + std::to_string(k.y2);
        // A fresh name for each case, so the Exists check below cannot see a file left by an
        // earlier one.
        std::string base = fxtest::ScratchPath("r" + std::to_string(n++));
        EXPECT_EQ(c.SaveToPict1((base + "a.png").c_str(), k.x1, k.y1, k.x2, k.y2), k.ok) << tag;
        EXPECT_EQ(c.SaveToPict2((base + "b.png").c_str(), k.x1, k.y1, k.x2, k.y2), k.ok) << tag;
        EXPECT_EQ(c.SaveToMask1((base + "c.png").c_str(), k.x1, k.y1, k.x2, k.y2), k.ok) << tag;
        // A refused save must not leave even an empty file behind.
        for (const char* s : {"a.png", "b.png", "c.png"}) EXPECT_EQ(Exists(base + s), k.ok) << tag << s;
    }
    EXPECT_FALSE(c.SaveToPict(""));
    EXPECT_FALSE(c.SaveToPict(nullptr));
    FXCanvas empty;
    EXPECT_FALSE(empty.SaveToPict(fxtest::ScratchPath("e.png").c_str()));
    EXPECT_FALSE(empty.SaveToMask(fxtest::ScratchPath("e.png").c_str()));
    EXPECT_FALSE(Exists(fxtest::ScratchPath("e.png")));
}

TEST_F(CanvasOps, JpegQualityStaysForLaterSaves)
{
    FXCanvas c;
    ASSERT_TRUE(c.Realloc(128, 128));
    unsigned int seed = 12345;
    for (int i = 0; i < 128 * 128; i++) {
        // Noise compresses badly, so the quality setting shows clearly in the file size. The fixed
        // seed gives the same picture on every run, and the shift drops the generator's low bits,
        // which repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        c.data[i] = (seed >> 8) | 0xFF000000u;
    }
    long sizes[2];
    const int qualities[2] = {10, 95};
    for (int i = 0; i < 2; i++) {
        FXCanvas::SetJpegQuality(qualities[i]);
        std::string path = fxtest::ScratchPath("q" + std::to_string(qualities[i]) + ".jpg");
        ASSERT_TRUE(c.SaveToPict(path.c_str()));
        sizes[i] = (long)fxtest::ReadFile(path).size();
    }
    // The setting is shared by all canvases, so it is put back for the tests that run after this
    // one.
    FXCanvas::SetJpegQuality(99);  // DevIL's default
    EXPECT_GT(sizes[0], 0);
    EXPECT_GT(sizes[1], 2 * sizes[0]) << "quality 10: " << sizes[0] << " bytes, 95: " << sizes[1];
}

TEST_F(CanvasOps, MixColorLayerBlendsOverTheImageOnly)
{
    FXCanvas c;
    MakeFlat(&c, 3, 3, Rgba(255, 255, 255, 255));  // stored 4 x 4: the margin must stay
    c.data[4 * 1 + 1] = Rgba(255, 255, 255, 10);
    float colour[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    c.MixColorLayer(colour);
    // The call multiplies the caller's array by its alpha in place: blue 1.0 * 0.5 becomes 0.5. An
    // array used for a second call would be scaled again.
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[1], 0.0f);
    EXPECT_EQ(colour[2], 0.5f);
    EXPECT_EQ(colour[3], 0.5f);
    // Half of white is 127.5, cut to 127; blue gets its half back from the layer and stays at 255.
    EXPECT_EQ(Px(c, 0, 0), Rgba(127, 127, 255, 255));
    EXPECT_EQ(Px(c, 1, 1), Rgba(127, 127, 255, 10)) << "alpha is kept";
    EXPECT_EQ(CountMarginNot(c, Rgba(255, 255, 255, 255)), 0);

    float none[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    c.MixColorLayer(none);
    // A layer of alpha 0 changes nothing, so the result of the first blend is still there.
    EXPECT_EQ(Px(c, 2, 2), Rgba(127, 127, 255, 255));
    float paint[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    c.MixColorLayer(paint);
    EXPECT_EQ(Px(c, 2, 2), Rgba(0, 255, 0, 255));
    EXPECT_EQ(Px(c, 1, 1), Rgba(0, 255, 0, 10));
}

TEST_F(CanvasOps, ExtendEdgesFillsTheMarginFromTheLastColumnAndRow)
{
    FXCanvas d;
    d.pow2 = false;
    ASSERT_TRUE(d.Realloc(4, 4));
    // Zero is no expected pixel value, so a margin pixel that ExtendEdges misses is noticed.
    d.FXPixmap::Clear(0);
    d.imgWidth = 3;  // a 3 x 2 image stored 4 x 4
    d.imgHeight = 2;
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) d.data[y * 4 + x] = Rgba(10 * x, 10 * y, 7, 255);
    d.ExtendEdges();
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            // Column 3 repeats column 2, and rows 2 and 3 repeat row 1; the corner (3, 3)
            // therefore takes pixel (2, 1), which is (20, 10, 7).
            int sx = x < 3 ? x : 2, sy = y < 2 ? y : 1;
            EXPECT_EQ(Px(d, x, y), Rgba(10 * sx, 10 * sy, 7, 255)) << x << "," << y;
        }

    FXCanvas empty;
    empty.ExtendEdges();
    ASSERT_TRUE(empty.Realloc(0, 0));
    empty.ExtendEdges();  // no image: nothing to repeat
    EXPECT_EQ(empty.imgWidth, 0);
}

}  // namespace
