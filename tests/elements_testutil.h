// Helpers for the scene-element tests: a headless device with DevIL bound, frames saved as PNG
// under the build tree (tests/pictures) for looking at, a desktop-like picture written to a
// file, and a fixed clock for the random generator's reseeding.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/other.h"
#include "gl_testutil.h"
#include "image/canvas.h"
#include "image/devil.h"
#include "testutil.h"

namespace fxtest {

// Writes an RGBA frame (top row first) as tests/pictures/<name>.png, opaque as seen on screen.
inline bool SavePicture(const std::vector<unsigned char>& frame, int w, int h, const std::string& name)
{
    FXCanvas c;
    if (!c.Realloc(w, h)) return false;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const unsigned char* p = &frame[((size_t)y * w + x) * 4];
            c.data[(size_t)y * c.width + x] = p[0] | (p[1] << 8) | (p[2] << 16) | (0xFFu << 24);
        }
    std::string path = std::string(ASHFX_TEST_PICTURES) + "/" + name + ".png";
    return c.SaveToPict(path.c_str());
}

// The desktop picture's colour at (x, y) of a w x h picture: a light blue wallpaper, two light
// windows with dark title bars and text lines, and a grey panel along the bottom.
inline RGBA DesktopPixel(int x, int y, int w, int h)
{
    if (y >= h - h / 12) return RGBA{200, 200, 205, 255};
    const int wins[2][4] = {{w / 10, h / 8, w / 2, h / 2}, {w / 2 - w / 10, h / 3, w - w / 8, h - h / 5}};
    for (int i = 1; i >= 0; i--) {
        const int* r = wins[i];
        if (x < r[0] || x >= r[2] || y < r[1] || y >= r[3]) continue;
        if (y < r[1] + h / 20) return i ? RGBA{40, 60, 120, 255} : RGBA{60, 60, 70, 255};
        bool text = ((y - r[1]) / 4) % 3 == 1 && x > r[0] + 6 && x < r[2] - 10 && ((x / 5) % 7) != 0;
        return text ? RGBA{30, 30, 30, 255} : RGBA{235, 235, 230, 255};
    }
    return RGBA{150 + 60 * x / w, 175 + 40 * y / h, 215, 255};
}

// Writes the desktop picture to a PNG file and gives its path.
inline std::string WriteDesktopPicture(int w, int h)
{
    FXCanvas c;
    EXPECT_TRUE(c.Realloc(w, h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            RGBA p = DesktopPixel(x, y, w, h);
            c.data[(size_t)y * c.width + x] =
                (unsigned)p.r | ((unsigned)p.g << 8) | ((unsigned)p.b << 16) | ((unsigned)p.a << 24);
        }
    std::string path = ScratchPath("desktop.png");
    EXPECT_TRUE(c.SaveToPict(path.c_str()));
    return path;
}

// A clock that stands still, so that the generator's reseeding gives the same sequence in
// every run.
inline unsigned int FixedTicks(void*)
{
    return 123456u;
}

// A headless device of the fixture's size with DevIL bound, a fixed random sequence, and the
// usual state of a flat element: identity, no depth, no lights.
class ElementTest : public HeadlessTest {
protected:
    static void SetUpTestSuite() { fxLoadDevil(); }
    static void TearDownTestSuite() { fxUnloadDevil(); }
    void SetUp() override
    {
        HeadlessTest::SetUp();
        ASSERT_TRUE(fxDevilLoaded()) << "DevIL (libIL.so.1, libILU.so.1) is needed";
        fxSetTickSource(FixedTicks, nullptr);
        fxSeedRandom(1);
        FlatState();
    }
    void TearDown() override
    {
        fxSetTickSource(nullptr, nullptr);
        HeadlessTest::TearDown();
    }
    void FlatState()
    {
        gl.ApplyMatrixIdentity();
        gl.EnableDepthTest(false);
        gl.EnableDepthWrite(false);
        gl.EnableLights(false);
    }
    void Save(const std::string& name)
    {
        std::vector<unsigned char> f = Frame();
        EXPECT_TRUE(SavePicture(f, gl.width, gl.height, name)) << name;
    }
};

inline int Luma(const RGBA& p)
{
    return (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
}

}  // namespace fxtest
