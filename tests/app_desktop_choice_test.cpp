// xscreensaver's image settings as the saver reads them, the choice they make, and a chosen
// picture fitted to the window (aspect kept, the right way up, through the engine's checks).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "desktop_choice.h"
#include "image/canvas.h"
#include "testutil.h"

namespace {

TEST(ImagePrefs, ReadAsXscreensaverWritesThem)
{
    struct {
        const char* text;
        bool desktop, folder;
        const char* directory;
    } cases[] = {
        {"", true, false, ""},  // nothing said: the desktop
        {"grabDesktopImages:\tFalse\nchooseRandomImages:\tTrue\nimageDirectory:\t/srv/pics\n", false, true,
         "/srv/pics"},
        {"grabDesktopImages: off\nchooseRandomImages: yes\n", false, true, ""},
        {"*grabDesktopImages:\tFALSE\n", false, false, ""},  // the app-defaults' form
        {"imageDirectory:\t~/Pictures\n", true, false, "/home/u/Pictures"},
        {"imageDirectory:\t  /a b/c  \r\n", true, false, "/a b/c"},
        // The last line counts; a value that is no boolean changes nothing.
        {"grabDesktopImages: False\ngrabDesktopImages: True\nchooseRandomImages: maybe\n", true, false, ""},
        // Names inside the programs list's continuation lines are not settings.
        {"programs:\t\\\n  grabDesktopImages: False \\n\\\n\tchooseRandomImages: True\n", true, false, ""},
        {"grabDesktopImagesX: False\nimageDirectoryX: /x\n", true, false, ""},
    };
    for (const auto& c : cases) {
        FXImagePrefs p;
        fxParseImagePrefs(c.text, "/home/u", &p);
        EXPECT_EQ(p.grabDesktop, c.desktop) << c.text;
        EXPECT_EQ(p.randomImages, c.folder) << c.text;
        EXPECT_EQ(p.directory, c.directory) << c.text;
    }
}

TEST(ImagePrefs, ChooseTheFolderWhenAskedTheDesktopByDefaultAndNeverAForbiddenDesktop)
{
    struct {
        bool desktop, folder;
        const char* directory;
        FXImageSource expected;
    } cases[] = {
        {true, false, "", FX_IMAGE_DESKTOP},        {true, true, "/p", FX_IMAGE_FOLDER},
        {false, true, "/p", FX_IMAGE_FOLDER},       {true, true, "", FX_IMAGE_DESKTOP},  // no folder named
        {false, true, "", FX_IMAGE_SAMPLE},         {false, false, "/p", FX_IMAGE_SAMPLE},
    };
    for (const auto& c : cases) {
        FXImagePrefs p;
        p.grabDesktop = c.desktop;
        p.randomImages = c.folder;
        p.directory = c.directory;
        EXPECT_EQ(fxChooseImageSource(p), c.expected) << c.desktop << c.folder << c.directory;
    }
}

TEST(ImagePrefs, ReadFromHomeOnlyWhenThere)
{
    std::string home = fxtest::ScratchPath("home");
    ASSERT_EQ(system(("mkdir -p '" + home + "'").c_str()), 0);
    const char* old = getenv("HOME");
    std::string saved = old ? old : "";
    setenv("HOME", home.c_str(), 1);
    FXImagePrefs none = fxReadImagePrefs();
    EXPECT_TRUE(none.grabDesktop);
    EXPECT_FALSE(none.randomImages);
    std::string text = "chooseRandomImages:\tTrue\nimageDirectory:\t~/pics\n";
    ASSERT_TRUE(fxtest::WriteFile(home + "/.xscreensaver", text.data(), text.size()));
    FXImagePrefs some = fxReadImagePrefs();
    EXPECT_TRUE(some.randomImages);
    EXPECT_EQ(some.directory, home + "/pics");
    if (old)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

// A canvas of w x h with each pixel's bytes from f(x, y) as R, G, B (alpha 255).
template <class F>
void Paint(FXCanvas* c, int w, int h, F f)
{
    ASSERT_TRUE(c->Realloc(w, h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned rgb = f(x, y);
            unsigned char* p = reinterpret_cast<unsigned char*>(c->data + (size_t)y * c->width + x);
            p[0] = (unsigned char)(rgb >> 16);
            p[1] = (unsigned char)(rgb >> 8);
            p[2] = (unsigned char)rgb;
            p[3] = 255;
        }
}

unsigned At(const FXCanvas& c, int x, int y)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(c.data + (size_t)y * c.width + x);
    return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
}

TEST(FitPicture, KeepsTheAspectCentredOnBlackTheRightWayUp)
{
    // 200 x 100: the top half red, the bottom half blue.
    FXCanvas src;
    Paint(&src, 200, 100, [](int, int y) { return y < 50 ? 0xff0000u : 0x0000ffu; });
    struct {
        int w, h;
        bool bottomUp;
        int top, bottom;  // the picture's rows in the result
    } cases[] = {
        {100, 100, false, 25, 75},   // shrunk by 2, black bars above and below
        {400, 400, false, 100, 300},  // grown by 2
        {100, 100, true, 25, 75},    // rows stored bottom-up come out upright
        {300, 100, false, 0, 100},   // bars left and right
    };
    for (const auto& c : cases) {
        src.bottomUp = c.bottomUp;
        FXCanvas out;
        ASSERT_TRUE(fxFitPicture(&src, c.w, c.h, &out));
        ASSERT_EQ(out.GetWidth(), c.w);
        ASSERT_EQ(out.GetHeight(), c.h);
        const unsigned topColour = c.bottomUp ? 0x0000ffu : 0xff0000u;
        const unsigned bottomColour = c.bottomUp ? 0xff0000u : 0x0000ffu;
        int mid = c.w / 2;
        if (c.top > 0) {
            EXPECT_EQ(At(out, mid, c.top - 1), 0u) << c.w << "x" << c.h;
        }
        if (c.bottom < c.h) {
            EXPECT_EQ(At(out, mid, c.bottom), 0u);
        }
        EXPECT_EQ(At(out, mid, c.top + 1), topColour) << c.w << "x" << c.h << " " << c.bottomUp;
        EXPECT_EQ(At(out, mid, c.bottom - 2), bottomColour) << c.w << "x" << c.h << " " << c.bottomUp;
        if (c.w == 300) {
            EXPECT_EQ(At(out, 10, 10), 0u);    // the bar left
            EXPECT_EQ(At(out, 290, 90), 0u);   // and right
            EXPECT_EQ(At(out, 51, 10), 0xff0000u);
        }
        EXPECT_TRUE(out.opaque);
    }
}

TEST(FitPicture, ShrinkingAveragesGrowingBlends)
{
    // Black and white columns average to grey when halved.
    FXCanvas stripes;
    Paint(&stripes, 64, 64, [](int x, int) { return x % 2 ? 0xffffffu : 0u; });
    FXCanvas half;
    ASSERT_TRUE(fxFitPicture(&stripes, 32, 32, &half));
    for (int x = 0; x < 32; x++) EXPECT_NEAR((int)(At(half, x, 16) & 255), 128, 1) << x;
    // A black-to-white step grown 8 times passes through grey, never outside the two.
    FXCanvas step;
    Paint(&step, 2, 2, [](int x, int) { return x ? 0xffffffu : 0u; });
    FXCanvas big;
    ASSERT_TRUE(fxFitPicture(&step, 16, 16, &big));
    int previous = -1;
    for (int x = 0; x < 16; x++) {
        int v = (int)(At(big, x, 8) & 255);
        EXPECT_GE(v, previous) << x;  // rising
        previous = v;
    }
    EXPECT_EQ(At(big, 0, 8) & 255, 0u);
    EXPECT_EQ(At(big, 15, 8) & 255, 255u);
    FXCanvas empty;
    EXPECT_FALSE(fxFitPicture(&empty, 16, 16, &big));
    EXPECT_FALSE(fxFitPicture(&step, 0, 16, &big));
}

TEST(FitPicture, FilesGoThroughThePictureChecks)
{
    ASSERT_TRUE(fxLoadDevil());
    // A bottom-up BMP from a tool: written by the engine as a PNG first, converted by ImageMagick.
    FXCanvas src;
    Paint(&src, 64, 32, [](int, int y) { return y < 16 ? 0x00ff00u : 0xff00ffu; });
    std::string png = fxtest::ScratchPath("twotone.png"), bmp = fxtest::ScratchPath("twotone.bmp");
    ASSERT_TRUE(src.SaveToPict(png.c_str()));
    ASSERT_EQ(system(("convert '" + png + "' BMP3:'" + bmp + "'").c_str()), 0);
    for (const std::string& file : {png, bmp}) {
        FXCanvas out;
        ASSERT_TRUE(fxLoadFittedPicture(file.c_str(), 64, 64, &out)) << file;
        EXPECT_EQ(At(out, 32, 17), 0x00ff00u) << file;  // green on top
        EXPECT_EQ(At(out, 32, 46), 0xff00ffu) << file;
        EXPECT_EQ(At(out, 32, 2), 0u) << file;
    }
    // Refused like any picture: cut short, beyond the limits, no picture at all.
    std::string cut = fxtest::ScratchPath("cut.png");
    std::vector<unsigned char> bytes = fxtest::ReadFile(png);
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(fxtest::WriteFile(cut, bytes));
    std::string text = fxtest::ScratchPath("notes.jpg");
    ASSERT_TRUE(fxtest::WriteFile(text, "just words", 10));
    for (const std::string& file : {cut, text, fxtest::ScratchPath("missing.png")}) {
        FXCanvas out;
        EXPECT_FALSE(fxLoadFittedPicture(file.c_str(), 64, 64, &out)) << file;
    }
    fxUnloadDevil();
}

TEST(FitPicture, UniformPicturesAreNoDesktop)
{
    FXCanvas c;
    EXPECT_TRUE(fxPictureIsUniform(&c));
    Paint(&c, 40, 30, [](int, int) { return 0u; });
    EXPECT_TRUE(fxPictureIsUniform(&c));
    Paint(&c, 40, 30, [](int x, int y) { return x == 39 && y == 29 ? 1u : 0u; });
    EXPECT_FALSE(fxPictureIsUniform(&c));
}

}  // namespace
