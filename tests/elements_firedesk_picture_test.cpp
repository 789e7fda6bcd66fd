// The fire desk drawn headless over a known background with a desktop picture from a file, at
// fixed times and with a fixed random sequence: the hole is transparent and grows from the
// centre, its rim is dark, the glow is warm, and the desktop beyond the rings is untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "elements/firedesk.h"
#include "elements_testutil.h"
#include "geom/material.h"

using fxtest::RGBA;

class FirePicture : public fxtest::ElementTest {
protected:
    FirePicture()
    {
        w = 320;
        h = 240;
    }
    const RGBA background{0, 0, 90, 255};
    bool IsBackground(const RGBA& p) const
    {
        return std::abs(p.r - background.r) <= 2 && std::abs(p.g - background.g) <= 2 &&
               std::abs(p.b - background.b) <= 2;
    }
    void Draw(FXFireDesk& f, double t)
    {
        ClearTo(0, 0, 90 / 255.0f, 1);
        FlatState();
        f.OnRender(&gl, t);
    }
};

TEST_F(FirePicture, HoleGrowsFromTheCentreWithADarkRimAndAWarmGlow)
{
    std::string file = fxtest::WriteDesktopPicture(w, h);
    FXMaterial m;
    ASSERT_TRUE(m.LoadTexture(file.c_str()));
    FXFireDesk f;
    ASSERT_TRUE(f.Create(1024));
    f.desk.SetMaterial(&m);

    const double start = 50.0;
    const int snaps[] = {6, 8, 10};
    std::vector<std::vector<bool>> holes;
    int frame = 0;
    for (int s : snaps) {
        for (; frame <= s * 30; frame++) Draw(f, start + frame / 30.0);
        std::vector<unsigned char> img = Frame();
        ASSERT_TRUE(fxtest::SavePicture(img, w, h, "fire_" + std::to_string(s) + "s"));
        auto at = [&](int x, int y) { return fxtest::PixelAt(img, w, x, y); };

        // The hole: the background shows through, the centre is inside it, and every pixel of
        // the earlier hole is still inside.
        std::vector<bool> hole((size_t)w * h);
        int area = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) area += (hole[(size_t)y * w + x] = IsBackground(at(x, y)));
        EXPECT_TRUE(IsBackground(at(w / 2, h / 2))) << s << " s";
        if (!holes.empty()) {
            int lost = 0, before = 0;
            for (size_t k = 0; k < hole.size(); k++) {
                before += holes.back()[k];
                lost += holes.back()[k] && !hole[k];
            }
            EXPECT_EQ(lost, 0) << s << " s";
            EXPECT_GT(area, before * 5 / 4) << s << " s: the hole grows";
        }
        holes.push_back(hole);

        // Along 24 rays from the centre: the first pixels past the hole are dark (the charred
        // rim), and a warm glow pixel follows within a few pixels.
        int dark = 0, warm = 0;
        for (int r = 0; r < 24; r++) {
            const double a = r * 2 * M_PI / 24;
            int k = 0, x = 0, y = 0;
            auto step = [&](int i) {
                x = (int)std::lround(w / 2 + std::sin(a) * i);
                y = (int)std::lround(h / 2 - std::cos(a) * i);
                return x >= 0 && y >= 0 && x < w && y < h;
            };
            while (step(k) && IsBackground(at(x, y))) k++;
            if (!step(k)) continue;
            bool seenDark = false, seenWarm = false;
            for (int i = k; i < k + 8 && step(i); i++) {
                RGBA p = at(x, y);
                if (fxtest::Luma(p) < 45) seenDark = true;
                if (seenDark && p.r > 120 && p.r > p.b + 60 && p.r >= p.g) seenWarm = true;
            }
            dark += seenDark;
            warm += seenWarm;
        }
        EXPECT_GE(dark, 22) << s << " s: the rim is dark";
        EXPECT_GE(warm, 12) << s << " s: the glow is warm";

        // Beyond the outermost moving ring (in screen units) the desktop is drawn unchanged.
        float outer = 0;
        for (int i = 0; i < 1024; i++) outer = std::max(outer, f.radii.items[8 * 1024 + i]);
        int outside = 0, changed = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const float nx = (x + 0.5f) / w * 2 - 1, ny = 1 - (y + 0.5f) / h * 2;
                if (std::sqrt(nx * nx + ny * ny) < outer + 0.02f) continue;
                outside++;
                changed += !fxtest::Near(at(x, y), fxtest::DesktopPixel(x, y, w, h), 3);
            }
        EXPECT_GT(outside, w * h / 4) << s << " s";
        EXPECT_EQ(changed, 0) << s << " s";
    }
}

TEST_F(FirePicture, EmptyFireDeskDrawsNothing)
{
    FXFireDesk f;
    EXPECT_FALSE(f.Create(1));
    Draw(f, 1.0);
    Draw(f, 2.0);
    std::vector<unsigned char> img = Frame();
    int other = 0;
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 7) other += !IsBackground(fxtest::PixelAt(img, w, x, y));
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(f.done);
}
