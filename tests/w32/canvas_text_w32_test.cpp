// Text images on GDI under Wine: fonts by family and from files (added for the process alone),
// the measured size, coverage turned into the colour's alpha, UTF-8 and wide text alike, and
// font files that are not what they claim.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/canvas.h"
#include "image/font.h"
#include "testutil.h"

namespace {

const char* kDejaVu = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

unsigned Alpha(const FXCanvas& c, int x, int y)
{
    return c.data[(size_t)y * c.width + x] >> 24;
}

int CountAlpha(const FXCanvas& c, unsigned a)
{
    int n = 0;
    for (int y = 0; y < c.imgHeight; y++)
        for (int x = 0; x < c.imgWidth; x++) n += Alpha(c, x, y) == a;
    return n;
}

TEST(W32Text, FontsByFamilyAndTheirMetrics)
{
    FXFont font;
    EXPECT_FALSE(font.IsCreated());
    ASSERT_TRUE(font.Create("DejaVu Sans", 32));
    EXPECT_TRUE(font.IsCreated());
    EXPECT_EQ(font.pixelSize, 32);
    EXPECT_GT(font.ascent, 20);
    EXPECT_GT(font.descent, 3);
    EXPECT_GE(font.GetLineHeight(), 32);
    EXPECT_LT(font.GetLineHeight(), 48);
    EXPECT_STRNE(font.family.str, "");
    FXFont bold, fallback, byDefault, bad;
    ASSERT_TRUE(bold.Create("DejaVu Sans:bold", 32));
    EXPECT_TRUE(fallback.Create("No Such Family Anywhere", 20));  // the closest installed face
    EXPECT_TRUE(byDefault.Create(nullptr, 20));
    EXPECT_FALSE(bad.Create("DejaVu Sans", 0));
    EXPECT_FALSE(bad.Create("DejaVu Sans", 5000));
    EXPECT_FALSE(bad.IsCreated());
    // Bold ink covers more than regular ink for the same text.
    FXCanvas a, b;
    const float white[4] = {1, 1, 1, 1};
    ASSERT_TRUE(a.CreateFromText("Mm", &font, white));
    ASSERT_TRUE(b.CreateFromText("Mm", &bold, white));
    EXPECT_GT(CountAlpha(b, 255), CountAlpha(a, 255));
    font.Destroy();
    EXPECT_FALSE(font.IsCreated());
    EXPECT_FALSE(a.CreateFromText("Mm", &font, white));
}

TEST(W32Text, TheImageIsTheMeasuredLineWithCoverageAsAlpha)
{
    FXFont font;
    ASSERT_TRUE(font.Create("DejaVu Sans:bold", 40));
    int w = 0, h = 0;
    ASSERT_TRUE(FXCanvas::GetTextSize("Hello", &font, &w, &h));
    EXPECT_GT(w, 80);
    EXPECT_EQ(h, font.GetLineHeight());
    const float red[4] = {1, 0, 0, 0.5f};
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromText("Hello", &font, red));
    EXPECT_EQ(c.imgWidth, w);
    EXPECT_EQ(c.imgHeight, h);
    EXPECT_FALSE(c.opaque);
    // Fully covered pixels: 255 x 0.5 truncated, in the colour; uncovered ones: alpha 0.
    int full = 0, none = 0, partial = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned px = c.data[(size_t)y * c.width + x];
            EXPECT_EQ(px & 0x00FFFFFFu, 0x000000FFu) << x << "," << y;  // red
            unsigned a = px >> 24;
            full += a == 127;
            none += a == 0;
            partial += a > 0 && a < 127;
            EXPECT_LE(a, 127u);
        }
    EXPECT_GT(full, 100);
    EXPECT_GT(none, w * h / 3);
    EXPECT_GT(partial, 10) << "antialiased edges";
    // The left edge of the "H" stem is at the left, not cut: the first columns hold ink.
    int inkLeft = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < 8; x++) inkLeft += Alpha(c, x, y) > 0;
    EXPECT_GT(inkLeft, 0);
    // The whole height above the baseline is used by the "H", below it nothing of "Hello".
    int below = 0;
    for (int y = font.ascent + 1; y < h; y++)
        for (int x = 0; x < w; x++) below += Alpha(c, x, y) > 0;
    EXPECT_EQ(below, 0);
    // Kept for a look.
    const float black[4] = {0, 0, 0, 1};
    FXCanvas look;
    ASSERT_TRUE(look.CreateFromText("Hello, ashfx", &font, black));
    ASSERT_TRUE(fxLoadDevil());
    EXPECT_TRUE(look.SaveToPict2(fxtest::ScratchPath("hello.png").c_str(), 0, 0, look.imgWidth, look.imgHeight));

    FXCanvas e;
    EXPECT_FALSE(e.CreateFromText("", &font, red));
    EXPECT_EQ(e.imgWidth, 0);
    EXPECT_FALSE(c.CreateFromText("x", nullptr, red));
    EXPECT_FALSE(c.CreateFromText("x", &font, nullptr));
}

TEST(W32Text, Utf8AndWideTextDrawTheSame)
{
    FXFont font;
    ASSERT_TRUE(font.Create("DejaVu Sans", 24));
    const float white[4] = {1, 1, 1, 1};
    FXCanvas n, w;
    ASSERT_TRUE(n.CreateFromText("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", &font, white));  // UTF-8
    ASSERT_TRUE(w.CreateFromTextW(L"Gr\u00FC\u00DFe \u20AC", &font, white));
    ASSERT_EQ(n.imgWidth, w.imgWidth);
    ASSERT_EQ(n.imgHeight, w.imgHeight);
    for (int y = 0; y < n.imgHeight; y++)
        EXPECT_EQ(std::memcmp(n.data + (size_t)y * n.width, w.data + (size_t)y * w.width, (size_t)n.imgWidth * 4), 0)
            << "row " << y;
    // A byte that starts no UTF-8 sequence stands for itself (Latin-1).
    FXCanvas latin, wide;
    ASSERT_TRUE(latin.CreateFromText("\xFC", &font, white));
    ASSERT_TRUE(wide.CreateFromTextW(L"\u00FC", &font, white));
    EXPECT_EQ(latin.imgWidth, wide.imgWidth);
    // Characters beyond the first plane go as surrogate pairs.
    int sw = 0, sh = 0;
    EXPECT_TRUE(FXCanvas::GetTextSize("a\xF0\x9F\x94\xA5z", &font, &sw, &sh));
    EXPECT_GT(sw, 0);
}

TEST(W32Text, FontFilesAddedForTheProcessAlone)
{
    FXFont font;
    ASSERT_TRUE(font.CreateFromFile(kDejaVu, 30)) << kDejaVu;
    EXPECT_STREQ(font.file.str, kDejaVu);
    EXPECT_STREQ(font.family.str, "DejaVu Sans");
    const float white[4] = {1, 1, 1, 1};
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromText("File", &font, white));
    EXPECT_GT(CountAlpha(c, 255), 50);
    FXFont other;
    EXPECT_FALSE(other.CreateFromFile(kDejaVu, 30, 1));  // no second face in a plain font file

    // Not a font, cut short, or with a name table pointing past the end: refused, no crash.
    std::vector<unsigned char> ttf = fxtest::ReadFile(kDejaVu);
    ASSERT_GT(ttf.size(), 10000u);
    std::vector<std::pair<std::string, std::vector<unsigned char>>> bad;
    bad.push_back({"text", std::vector<unsigned char>{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}});
    bad.push_back({"header only", std::vector<unsigned char>(ttf.begin(), ttf.begin() + 12)});
    bad.push_back({"cut in its tables", std::vector<unsigned char>(ttf.begin(), ttf.begin() + 300)});
    std::vector<unsigned char> wild = ttf;
    for (size_t t = 0; t < 64 && 12 + 16 * t + 16 <= wild.size(); t++)
        if (std::memcmp(&wild[12 + 16 * t], "name", 4) == 0) {
            wild[12 + 16 * t + 8] = 0x7F;  // the name table's offset far past the end
        }
    bad.push_back({"name table past the end", wild});
    for (const auto& b : bad) {
        std::string path = fxtest::ScratchPath("bad.ttf");
        ASSERT_TRUE(fxtest::WriteFile(path, b.second));
        FXFont f;
        EXPECT_FALSE(f.CreateFromFile(path.c_str(), 20)) << b.first;
        EXPECT_FALSE(f.IsCreated()) << b.first;
    }
    FXFont missing;
    EXPECT_FALSE(missing.CreateFromFile(fxtest::ScratchPath("none.ttf").c_str(), 20));
    EXPECT_FALSE(missing.CreateFromFile(kDejaVu, 0));
}

}  // namespace
