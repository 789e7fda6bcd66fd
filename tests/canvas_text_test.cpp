// FreeType fonts and text images: extents, coverage placed left/top at (0, 0), alpha scaled
// by the colour, opacity, and narrow (UTF-8) and wide text alike.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "image/font_ft.h"
#include "image_testutil.h"

using namespace fximg;

namespace {

// Each test gets a fresh 32-pixel font. A fatal assertion in SetUp makes GoogleTest skip the test
// body, so the tests never run against a font that failed to load.
class TextImages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font.Create("DejaVu Sans", 32)) << "fonts-dejavu-core is needed"; }
    FXFontFT font;
};

// With colour alpha 1, a pixel's alpha equals the glyph coverage itself.
const float kWhite[4] = {1, 1, 1, 1};

TEST(FontFT, CreatedByFamilyOrFileAndDestroyedSafely)
{
    FXFontFT f;
    EXPECT_FALSE(f.IsCreated());
    f.Destroy();  // never set up: harmless
    ASSERT_TRUE(f.Create("DejaVu Sans", 24));
    EXPECT_TRUE(f.IsCreated());
    EXPECT_NE(std::strstr(f.file.str, "DejaVuSans"), nullptr) << f.file.str;
    EXPECT_EQ(f.pixelSize, 24);
    EXPECT_GT(f.ascent, 0);
    EXPECT_GT(f.descent, 0);
    // At 24 pixels the line height must lie between 24 and 36, which tolerates differing font
    // metrics but catches a wrong scale.
    EXPECT_GE(f.GetLineHeight(), 24);
    EXPECT_LE(f.GetLineHeight(), 24 * 3 / 2);

    // Reopening the path that the family lookup found must give the same metrics, so both ways of
    // creating a font have to agree on scaling.
    FXFontFT g;
    ASSERT_TRUE(g.CreateFromFile(f.file.str, 24));
    EXPECT_EQ(g.ascent, f.ascent);
    EXPECT_EQ(g.descent, f.descent);

    FXFontFT big;
    ASSERT_TRUE(big.CreateFromFile(f.file.str, 48));
    // Metrics are whole pixels, so doubling the size need not exactly double the height; two
    // pixels of slack absorb the rounding.
    EXPECT_GE(big.GetLineHeight(), 2 * f.GetLineHeight() - 2);

    FXFontFT fallback;  // an unknown family still gives an installed face, like any matcher
    EXPECT_TRUE(fallback.Create("No Such Family 12345", 20));
    FXFontFT byDefault;
    EXPECT_TRUE(byDefault.Create(nullptr, 20));

    FXFontFT bad;
    const std::string missing = fxtest::ScratchPath("missing.ttf");
    EXPECT_FALSE(bad.CreateFromFile(missing.c_str(), 20));
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves
    // FreeType's error number open.
    EXPECT_EQ(
        std::string(fxLastError()).rfind("font: cannot open " + missing + ", face 0 (FT_New_Face error ", 0),
        0u)
        << fxLastError();
    // This file does exist, so the failure has to come from its contents, unlike the missing path
    // above.
    std::string junk = fxtest::ScratchPath("junk.ttf");
    ASSERT_TRUE(fxtest::WriteFile(junk, "not a font at all", 17));
    EXPECT_FALSE(bad.CreateFromFile(junk.c_str(), 20));
    EXPECT_NE(std::string(fxLastError()).find(junk), std::string::npos) << fxLastError();
    // The file is known to load, which leaves the size as the only reason to fail.
    EXPECT_FALSE(bad.CreateFromFile(f.file.str, 0));
    EXPECT_FALSE(bad.CreateFromFile(f.file.str, -5));
    EXPECT_FALSE(bad.Create("DejaVu Sans", 0));
    // The same object went through every failed attempt above; none may leave it half created.
    EXPECT_FALSE(bad.IsCreated());
    f.Destroy();
    f.Destroy();
    EXPECT_FALSE(f.IsCreated());
}

TEST_F(TextImages, ExtentIsTheSumOfAdvancesByTheLineHeight)
{
    // Starting from -1 shows that the zero width is really written by the call.
    int w = -1, h = -1;
    ASSERT_TRUE(FXCanvas::GetTextSize("", &font, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, font.GetLineHeight());

    // Adding single-character widths matches the whole string only while no kerning is applied
    // between pairs.
    int sum = 0;
    for (const char* ch : {"H", "e", "l", "l", "o", ",", " ", "W"}) {
        ASSERT_TRUE(FXCanvas::GetTextSize(ch, &font, &w, &h));
        EXPECT_GT(w, 0) << ch;
        sum += w;
    }
    ASSERT_TRUE(FXCanvas::GetTextSize("Hello, W", &font, &w, &h));
    EXPECT_EQ(w, sum);
    EXPECT_EQ(h, font.GetLineHeight());

    int ww = -1, wh = -1;
    ASSERT_TRUE(FXCanvas::GetTextWSize(L"Hello, W", &font, &ww, &wh));
    EXPECT_EQ(ww, w);
    EXPECT_EQ(wh, h);

    // UTF-8, and a lone Latin-1 byte standing for itself, measure like their wide forms.
    struct Case {
        const char* narrow;
        const wchar_t* wide;
    } cases[] = {{"\xE2\x82\xAC", L"\u20AC"},
                 {"caf\xC3\xA9", L"caf\u00E9"},
                 {"caf\xE9", L"caf\u00E9"},
                 {"\xF0\x9F\x98\x80", L"\U0001F600"}};
    for (const Case& k : cases) {
        int nw, nh, kw, kh;
        ASSERT_TRUE(FXCanvas::GetTextSize(k.narrow, &font, &nw, &nh));
        ASSERT_TRUE(FXCanvas::GetTextWSize(k.wide, &font, &kw, &kh));
        EXPECT_EQ(nw, kw) << k.narrow;
        EXPECT_EQ(nh, kh);
    }
    // The lone lead byte E2 is measured as one Latin-1 character, so a euro sign decoded byte by
    // byte would not count as a single glyph.
    int euro, e3;
    FXCanvas::GetTextSize("\xE2\x82\xAC", &font, &euro, &h);
    FXCanvas::GetTextSize("\xE2", &font, &e3, &h);
    EXPECT_NE(euro, 3 * e3) << "a UTF-8 sequence is one character";

    FXFontFT none;
    EXPECT_FALSE(FXCanvas::GetTextSize("x", &none, &w, &h));
    EXPECT_FALSE(FXCanvas::GetTextSize("x", nullptr, &w, &h));
    EXPECT_FALSE(FXCanvas::GetTextWSize(L"x", nullptr, &w, &h));
}

TEST_F(TextImages, EmptyTextResizesThenFails)
{
    FXCanvas c;
    EXPECT_FALSE(c.CreateFromText("", &font, kWhite));
    EXPECT_EQ(c.imgWidth, 0);
    EXPECT_EQ(c.imgHeight, font.GetLineHeight());
    EXPECT_FALSE(c.CreateFromTextW(L"", &font, kWhite));
    EXPECT_EQ(c.imgWidth, 0);

    // A missing font is detected before any resizing, unlike empty text, which has already set the
    // new size when it fails.
    FXCanvas d;
    ASSERT_TRUE(d.Realloc(10, 10));
    FXFontFT none;
    EXPECT_FALSE(d.CreateFromText("x", &none, kWhite));
    EXPECT_FALSE(d.CreateFromText("x", nullptr, kWhite));
    EXPECT_EQ(d.imgWidth, 10) << "no font: nothing changes";
}

// The glyph as FreeType renders it on its own, placed with its baseline at the ascent.
std::vector<unsigned char> ReferenceGlyph(FXFontFT* font, unsigned long code, int w, int h)
{
    // Pixels the glyph doesn't touch stay at zero coverage.
    std::vector<unsigned char> cov((size_t)w * h, 0);
    // This is the font's own face, so the reference has the same pixel size. Its glyph slot is
    // overwritten by the next load, hence the copy into cov.
    FT_Face face = font->face;
    EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    // The copy below reads one coverage byte per pixel, which holds only for the grey mode.
    EXPECT_EQ(bm.pixel_mode, FT_PIXEL_MODE_GRAY);
    for (int r = 0; r < (int)bm.rows; r++)
        for (int col = 0; col < (int)bm.width; col++) {
            // bitmap_top counts upwards from the baseline while y grows downwards: with an ascent
            // of 30 and a top of 24, the first bitmap row lands on row 6.
            int x = face->glyph->bitmap_left + col, y = font->ascent - face->glyph->bitmap_top + r;
            // Rows are pitch bytes apart, which may exceed the width; parts of the glyph outside
            // the cell are clipped.
            if (x >= 0 && x < w && y >= 0 && y < h) cov[(size_t)y * w + x] = bm.buffer[r * bm.pitch + col];
        }
    return cov;
}

TEST_F(TextImages, CoverageBecomesAlphaOfTheColour)
{
    int w, h;
    ASSERT_TRUE(FXCanvas::GetTextSize("H", &font, &w, &h));
    std::vector<unsigned char> ref = ReferenceGlyph(&font, 'H', w, h);
    int full = 0, partial = 0;
    for (unsigned char v : ref) {
        full += v == 255;
        partial += v > 0 && v < 255;
    }
    // Without fully covered pixels the exact peak alpha expected at the end could not be reached.
    ASSERT_GT(full, 50) << "the reference has solid stems";

    struct Case {
        float colour[4];
    } cases[] = {{{1, 1, 1, 1}}, {{1, 0, 0, 0.5f}}, {{0.2f, 0.6f, 1.0f, 0.25f}}};
    for (const Case& k : cases) {
        FXCanvas c;
        ASSERT_TRUE(c.CreateFromText("H", &font, k.colour));
        ASSERT_EQ(c.imgWidth, w);
        ASSERT_EQ(c.imgHeight, h);
        EXPECT_FALSE(c.opaque);
        unsigned int rgb = fxColToInt1(k.colour) & 0x00FFFFFFu;
        int bad = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The cast truncates: full coverage gives 127 at alpha 0.5 (from 127.5) and 63 at
                // 0.25 (from 63.75). Uncovered pixels still carry the colour, with alpha 0.
                unsigned int want = rgb | ((unsigned)(int)(ref[(size_t)y * w + x] * k.colour[3]) << 24);
                bad += Px(c, x, y) != want;
            }
        EXPECT_EQ(bad, 0) << "colour alpha " << k.colour[3];
    }
    // Fully covered pixels of half-transparent red: alpha 127, red 255.
    FXCanvas red;
    const float halfRed[4] = {1, 0, 0, 0.5f};
    ASSERT_TRUE(red.CreateFromText("H", &font, halfRed));
    unsigned maxAlpha = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) maxAlpha = std::max(maxAlpha, A(Px(red, x, y)));
    EXPECT_EQ(maxAlpha, 127u);
}

TEST_F(TextImages, TextStartsAtTheTopLeftAndLeavesThePaddingAlone)
{
    const unsigned int marker = 0x01020304u;
    FXCanvas c;
    // The canvas is made much larger than the text so that the smaller image leaves padding in the
    // buffer, where the marker must survive.
    ASSERT_TRUE(c.Realloc(1000, 100));
    c.FXPixmap::Clear((int)marker);
    // A full block covers its whole cell: ink from the first column and the first row.
    ASSERT_TRUE(c.CreateFromText("\xE2\x96\x88\xE2\x96\x88", &font, kWhite));
    int w = c.imgWidth, h = c.imgHeight;
    EXPECT_EQ(h, font.GetLineHeight());
    // Edge pixels may be partly covered, so half coverage is enough; the vertical probes sit one
    // row inside the cell.
    EXPECT_GE(A(Px(c, 0, h / 2)), 128u);
    EXPECT_GE(A(Px(c, w - 1, h / 2)), 128u);
    EXPECT_GE(A(Px(c, w / 2, 1)), 128u);
    EXPECT_GE(A(Px(c, w / 2, h - 2)), 128u);
    EXPECT_EQ(CountMarginNot(c, marker), 0) << "the padding is not written";

    FXCanvas wide;
    ASSERT_TRUE(wide.CreateFromTextW(L"\u2588\u2588", &font, kWhite));
    ASSERT_EQ(wide.imgWidth, w);
    int diff = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) diff += Px(wide, x, y) != Px(c, x, y);
    EXPECT_EQ(diff, 0) << "narrow and wide text render alike";
}

TEST_F(TextImages, TextWiderThanAnyCanvasIsRefusedBeforeResizing)
{
    // An average advance above 8.2 pixels is enough for 2000 letters to pass the limit.
    std::string line(2000, 'W');  // far beyond 16384 pixels at 32 pixels per em
    int w = 0, h = 0;
    // Measuring has no such limit: it succeeds and reports the oversized width.
    ASSERT_TRUE(FXCanvas::GetTextSize(line.c_str(), &font, &w, &h));
    EXPECT_GT(w, FX_MAX_IMAGE_SIDE);
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromText("W", &font, kWhite));
    // An unchanged pointer and width show that the refusal came before the old image was touched.
    const unsigned int* buffer = c.data;
    const int iw = c.imgWidth;
    EXPECT_FALSE(c.CreateFromText(line.c_str(), &font, kWhite));
    EXPECT_EQ(c.data, buffer);
    EXPECT_EQ(c.imgWidth, iw);
}

TEST_F(TextImages, OutOfRangeColoursDoNotSpillIntoOtherChannels)
{
    FXCanvas c;
    // Unclamped, 2.0 would become 510, which needs nine bits and would reach the neighbouring
    // channel. Clamping gives 255, 0 and 127 for the colour, and 1 for alpha.
    const float hot[4] = {2.0f, -1.0f, 0.5f, 3.0f};
    ASSERT_TRUE(c.CreateFromText("H", &font, hot));
    unsigned maxAlpha = 0;
    for (int y = 0; y < c.imgHeight; y++)
        for (int x = 0; x < c.imgWidth; x++) {
            unsigned int p = Px(c, x, y);
            // The colour bits must be right in every pixel, whatever its coverage; only alpha
            // varies.
            ASSERT_EQ(p & 0x00FFFFFFu, Rgba(255, 0, 127, 0)) << x << "," << y;
            maxAlpha = std::max(maxAlpha, A(p));
        }
    EXPECT_EQ(maxAlpha, 255u);
}

}  // namespace
