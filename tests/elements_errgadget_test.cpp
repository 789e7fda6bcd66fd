// Screen placement numbers (position, shift, size, aspect narrowing, pixel rectangles) and the
// error banner: loading from a package and from its file, drawn headless at (10, 10) at its
// own size, and nothing at all when hidden or without its picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/other.h"
#include "elements/err_gadget.h"
#include "elements/scrpos01.h"
#include "elements_testutil.h"
#include "image_testutil.h"
#include "package/package.h"

using fxtest::Near;
using fxtest::RGBA;

// Where the placement puts the quad corner (x, y).
static void Map(const FXMatrix& m, float x, float y, float* ox, float* oy)
{
    *ox = m.m[0] * x + m.m[4] * y + m.m[12];
    *oy = m.m[1] * x + m.m[5] * y + m.m[13];
}

// Maps the quad's top-left corner (-1, 1) and bottom-right corner (1, -1) through the placement
// matrix. So (x0, y0) is the top-left and (x1, y1) the bottom-right in screen units, where y
// points up and y0 is normally the larger.
static void ExpectSpan(const FXScrPos01& p, float x0, float y0, float x1, float y1, const char* what)
{
    float ax, ay, bx, by;
    Map(p.matrix, -1, 1, &ax, &ay);
    Map(p.matrix, 1, -1, &bx, &by);
    EXPECT_NEAR(ax, x0, 1e-5) << what;
    EXPECT_NEAR(ay, y0, 1e-5) << what;
    EXPECT_NEAR(bx, x1, 1e-5) << what;
    EXPECT_NEAR(by, y1, 1e-5) << what;
}

// Sets only the four sizes. The matrix is still the identity until a placing method is called,
// which the aspect cases below rely on.
static FXScrPos01 Banner(float aw, float ah, float iw, float ih)
{
    FXScrPos01 p;
    p.areaWidth = aw;
    p.areaHeight = ah;
    p.imageWidth = iw;
    p.imageHeight = ih;
    return p;
}

TEST(ScrPos01, PlacesThePictureAtItsPixels)
{
    FXScrPos01 p = Banner(1024, 768, 256, 64);
    p.SetPos(10, 10);
    EXPECT_EQ(p.posX, 10.0f);
    // Pixels become screen units by 2 * px / area - 1, with y negated: left 2 * 10 / 1024 - 1 =
    // -0.98047, right 2 * 266 / 1024 - 1 = -0.48047, top 1 - 2 * 10 / 768 = 0.97396, bottom 1 - 2
    // * 74 / 768 = 0.80729.
    ExpectSpan(p, -0.98047f, 0.97396f, -0.48047f, 0.80729f, "1024x768, 256x64 at (10, 10)");
    FXRect rc;
    p.GetPixelRC(&rc, 1024, 768);
    EXPECT_EQ(rc.x1, 10);
    EXPECT_EQ(rc.y1, 10);
    EXPECT_EQ(rc.x2, 266);
    EXPECT_EQ(rc.y2, 74);
    p.GetPixelRC(&rc, 512, 384);  // a surface of half the size
    EXPECT_EQ(rc.x1, 5);
    EXPECT_EQ(rc.y1, 5);
    EXPECT_EQ(rc.x2, 133);
    EXPECT_EQ(rc.y2, 37);

    // Half the area's width to the right: 512 pixels.
    p.ShiftPos(0.5f, 0);
    // The shift is a fraction of the area, added to the pixel position: 10 + 0.5 * 1024 = 522. On
    // screen that is a move of 1.0, since the whole width spans 2.
    EXPECT_EQ(p.posX, 522.0f);
    ExpectSpan(p, -0.98047f + 1.0f, 0.97396f, -0.48047f + 1.0f, 0.80729f, "shifted");
    p.ShiftPos(0, 0.25f);
    EXPECT_EQ(p.posY, 202.0f);

    // Centred at its size.
    p.UpdateSize();
    // The earlier position and shifts no longer show in the matrix. The half width is 256 / 1024 =
    // 0.25 and the half height 64 / 768.
    ExpectSpan(p, -0.25f, 64 / 768.0f, 0.25f, -64 / 768.0f, "size only");
}

TEST(ScrPos01, MissingSizesGiveTheIdentity)
{
    const float sizes[][4] = {
        {1024, 768, 0, 64}, {1024, 768, 256, 0}, {0, 768, 256, 64}, {1024, -1, 256, 64}};
    for (const auto& s : sizes) {
        FXScrPos01 p = Banner(s[0], s[1], s[2], s[3]);
        // Starts from a scale of 3, so a SetPos that returned early without writing the matrix
        // would fail the comparison.
        p.matrix.SetScaleF(3, 3, 3);
        p.SetPos(10, 10);
        FXMatrix id;
        id.SetIdentity();
        EXPECT_TRUE(p.matrix.Compare(&id)) << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
        p.matrix.SetScaleF(3, 3, 3);
        p.UpdateSize();
        EXPECT_TRUE(p.matrix.Compare(&id));
    }
    // No area: an empty pixel rectangle, not a division by zero.
    FXScrPos01 p = Banner(0, 0, 256, 64);
    FXRect rc;
    // Filled with a non-empty rectangle first, so IsEmpty proves that GetPixelRC wrote the result.
    rc.Set(1, 2, 3, 4);
    p.GetPixelRC(&rc, 1024, 768);
    EXPECT_TRUE(rc.IsEmpty());
    // Far outside: truncated into int.
    FXScrPos01 far = Banner(1, 1, 1e30f, 1e30f);
    far.posX = 1e30f;
    far.GetPixelRC(&rc, 1024, 768);
    // 1e30 does not fit an int. The right edge must stay positive instead of turning into a
    // negative number.
    EXPECT_GT(rc.x2, 0);
    FXScrPos01 none;
    FXMatrix id;
    id.SetIdentity();
    EXPECT_TRUE(none.matrix.Compare(&id));
    EXPECT_EQ(none.areaWidth, 0.0f);
    none.Destroy();
}

TEST(ScrPos01, AspectNarrowingKeepsTheChosenEdge)
{
    FXScrPos01 wide = Banner(1600, 1200, 0, 0);
    wide.UpdateAspectH1(1, 4, 3);  // r = 1: nothing changes
    ExpectSpan(wide, -1, 1, 1, -1, "4:3 on 4:3");
    struct {
        int align;
        float left, right;
    } cases[] = {{1, -0.5f, 1.0f}, {2, -1.0f, 0.5f}, {-1, -1.0f, 0.5f}, {0, -0.75f, 0.75f}};
    for (const auto& c : cases) {
        FXScrPos01 p = Banner(1024, 768, 0, 0);
        p.UpdateAspectH1(c.align, 16, 9);  // r = 0.75
        ExpectSpan(p, c.left, 1, c.right, -1, "16:9 in 4:3");
    }
    // After a placement the narrowing applies inside the placed quad.
    FXScrPos01 p = Banner(1024, 768, 512, 768);
    p.SetPos(512, 0);  // right half of the area: x 0..1
    p.UpdateAspectH1(1, 16, 9);
    // The placed quad is 1 wide, so r = 0.75 leaves 0.75 of it, measured back from the kept right
    // edge: 1 - 0.75 = 0.25.
    ExpectSpan(p, 0.25f, 1, 1, -1, "inside the placement");
    // Sizes of 0 give no ratio and change nothing.
    FXScrPos01 z = Banner(0, 0, 0, 0);
    z.UpdateAspectH1(1, 16, 9);
    z.UpdateAspectH1(1, 0, 0);
    ExpectSpan(z, -1, 1, 1, -1, "no sizes");
}

class ErrGadgetTest : public fxtest::ElementTest {
protected:
    ErrGadgetTest()
    {
        // Set in the constructor because gtest runs it before SetUp. The area width of 160
        // expected below matches this window.
        w = 160;
        h = 120;
    }
    // A 64 x 16 banner: yellow with a red top-left pixel and a blue bottom-right pixel.
    std::string WriteBanner(const std::string& name)
    {
        FXCanvas c;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // that return void.
        EXPECT_TRUE(c.Realloc(64, 16));
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 64; x++) c.data[y * c.width + x] = fximg::Rgba(255, 220, 0, 255);
        c.data[0] = fximg::Rgba(255, 0, 0, 255);
        c.data[15 * c.width + 63] = fximg::Rgba(0, 0, 255, 255);
        std::string path = fxtest::ScratchPath(name);
        EXPECT_TRUE(c.SaveToPict(path.c_str()));
        return path;
    }
    // Expects a black screen beforehand. The 64 x 16 banner at (10, 10) ends at pixel (73, 25), so
    // its coloured corner pixels and the black pixels just outside them catch a shift or a stretch
    // of a single pixel.
    void ExpectBannerAt10(const std::string& picture)
    {
        std::vector<unsigned char> f = Frame();
        EXPECT_TRUE(fxtest::SavePicture(f, w, h, picture));
        auto at = [&](int x, int y) { return fxtest::PixelAt(f, w, x, y); };
        EXPECT_TRUE(Near(at(10, 10), RGBA{255, 0, 0, 255}, 1)) << "top-left pixel of the banner";
        EXPECT_TRUE(Near(at(73, 25), RGBA{0, 0, 255, 255}, 1)) << "bottom-right pixel";
        EXPECT_TRUE(Near(at(40, 18), RGBA{255, 220, 0, 255}, 1)) << "inside";
        for (auto xy : {std::make_pair(9, 10), std::make_pair(10, 9), std::make_pair(74, 25),
                        std::make_pair(73, 26), std::make_pair(100, 80)})
            EXPECT_TRUE(Near(at(xy.first, xy.second), RGBA{0, 0, 0, 255}, 0)) << xy.first << "," << xy.second;
    }
};

TEST_F(ErrGadgetTest, BannerFromThePackageAtItsOwnSize)
{
    FXPackage pkg;
    ASSERT_TRUE(fximg::BuildPackage(&pkg, {{0, WriteBanner("banner.png")}}, fxtest::ScratchPath("p.dat")));
    FXErrGadget g;
    EXPECT_FALSE(g.visible);
    ASSERT_TRUE(g.CreateCN(&pkg, 0));
    EXPECT_EQ(g.placement.imageWidth, 64.0f);
    EXPECT_EQ(g.placement.areaWidth, 160.0f);
    EXPECT_EQ(g.placement.posX, 10.0f);

    // Hidden: no state is set and nothing is drawn.
    ClearTo(0, 0, 0, 1);
    // Depth test, lights and a half-size matrix are set to values a drawing call would change, so
    // a hidden OnRender that touched any of them is noticed.
    gl.EnableDepthTest(true);
    gl.EnableLights(true);
    FXMatrix before;
    before.SetScaleF(0.5f, 0.5f, 1);
    gl.ApplyMatrix(&before);
    g.OnRender(&gl, 0);
    EXPECT_TRUE(gl.depthTest);
    EXPECT_TRUE(gl.lightsOn);
    EXPECT_TRUE(gl.currentMatrix.Compare(&before));
    EXPECT_TRUE(Near(At(40, 18), RGBA{0, 0, 0, 255}, 0));

    g.visible = true;
    g.OnRender(&gl, 0);
    EXPECT_FALSE(gl.depthTest);
    EXPECT_FALSE(gl.depthWrite);
    EXPECT_FALSE(gl.lightsOn);
    // The half-size matrix was still applied before this draw, so the banner at full size shows
    // that OnRender sets its own placement.
    ExpectBannerAt10("err_banner");
    g.Destroy();
    g.Destroy();
}

TEST_F(ErrGadgetTest, BannerFromItsFile)
{
    std::string dir = fxtest::ScratchDir();
    WriteBanner("error_message.png");
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // Create takes no path and finds error_message.png in the working directory, so the test moves
    // there for the call.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    FXErrGadget g;
    bool ok = g.Create();
    // The old directory is restored before ok is checked. A failing ASSERT returns at once and
    // would leave later tests running in the scratch directory.
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(ok);
    g.visible = true;
    ClearTo(0, 0, 0, 1);
    g.OnRender(&gl, 0);
    ExpectBannerAt10("err_banner_file");
}

TEST_F(ErrGadgetTest, MissingPictureDrawsNothing)
{
    FXPackage pkg;
    ASSERT_TRUE(fximg::BuildPackage(&pkg, {{3, WriteBanner("banner.png")}}, fxtest::ScratchPath("p.dat")));
    FXErrGadget g;
    ASSERT_TRUE(g.CreateCN(&pkg, 3));
    // The failed load must also drop the earlier picture and its placement. Otherwise the visible
    // gadget would still draw the old banner, and pixel (10, 10) would be red.
    EXPECT_FALSE(g.CreateCN(&pkg, 0));  // no such entry, after a picture that loaded
    FXMatrix id;
    id.SetIdentity();
    EXPECT_TRUE(g.placement.matrix.Compare(&id));
    g.visible = true;
    ClearTo(0, 0, 0, 1);
    g.OnRender(&gl, 0);
    EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(At(10, 10), RGBA{0, 0, 0, 255}, 0));
    FXErrGadget n;
    EXPECT_FALSE(n.CreateCN(nullptr, 0));
    n.visible = true;
    n.OnRender(&gl, 0);
    // A null device must be tolerated too, even with the gadget visible.
    n.OnRender(nullptr, 0);
    EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 0, 255}, 0));
}
