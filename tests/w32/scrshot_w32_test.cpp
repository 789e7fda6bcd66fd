// The desktop capture under Wine against the known picture the suite put on the X root window
// (scripts/wine_suite.sh): every pixel, the stored size and its opaque black margin, repeated
// captures.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/trace.h"
#include "image/scrshot.h"
#include "testutil.h"

namespace {

// The root picture as R, G, B bytes, top row first; empty when the suite did not write it.
std::vector<unsigned char> RootPicture(int w, int h)
{
    std::vector<unsigned char> rgb = fxtest::ReadFile(ASHFX_ROOT_PICTURE);
    if (rgb.size() != (size_t)w * h * 3) rgb.clear();
    return rgb;
}

// DirectDraw (the default) and GDI (ASHFX_CAPTURE=gdi) deliver the same pixels.
class W32Capture : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { _putenv_s("ASHFX_CAPTURE", GetParam()); }
    void TearDown() override { _putenv_s("ASHFX_CAPTURE", ""); }
};

TEST_P(W32Capture, TheCanvasHoldsTheRootPicturePixelForPixel)
{
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    std::vector<unsigned char> want = RootPicture(w, h);
    ASSERT_FALSE(want.empty()) << "no root picture of " << w << "x" << h << " at " << ASHFX_ROOT_PICTURE
                               << " (scripts/wine_suite.sh writes it and puts it on the X root window)";
    FXScrShot shot;
    fxtest::TraceLog log;
    DWORD t0 = GetTickCount();
    bool ok = shot.Update();
    DWORD t1 = GetTickCount();
    const std::string text = log.Text();
    ASSERT_TRUE(ok) << text;
    std::printf("capture (%s) of %dx%d: %lu ms\n", *GetParam() ? GetParam() : "DirectDraw", w, h,
                (unsigned long)(t1 - t0));
    EXPECT_EQ(text.find("dd7"), std::string::npos) << "DirectDraw delivered without a failed step:\n" << text;
    EXPECT_EQ(text.find("DirectDrawCreateEx"), std::string::npos) << text;
    EXPECT_EQ(shot.updateCount, 1);
    EXPECT_EQ(shot.imgWidth, w);
    EXPECT_EQ(shot.imgHeight, h);
    EXPECT_EQ(shot.width, 2048);  // 1280 x 1024 rounded up
    EXPECT_EQ(shot.height, 1024);
    int differing = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&shot.data[(size_t)y * shot.width + x]);
            const unsigned char* q = &want[((size_t)y * w + x) * 3];
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2] || p[3] != 255) {
                if (differing++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): (" << (int)p[0] << ", " << (int)p[1] << ", "
                                  << (int)p[2] << ", " << (int)p[3] << "), root (" << (int)q[0] << ", " << (int)q[1]
                                  << ", " << (int)q[2] << ")";
            }
        }
    EXPECT_EQ(differing, 0);
    int margin = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = w; x < shot.width; x++)
            if (shot.data[(size_t)y * shot.width + x] != 0xFF000000u) margin++;
    EXPECT_EQ(margin, 0) << "the margin is opaque black";
    ASSERT_TRUE(shot.Update());
    EXPECT_EQ(shot.updateCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, W32Capture, ::testing::Values("", "gdi"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(*i.param ? i.param : "directdraw");
                         });

}  // namespace
