// Animations drawn headless: a morphed frame between two keys lies between them on screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geom/anim.h"
#include "gl_testutil.h"
#include "image/canvas.h"
#include "image/devil.h"
#include "testutil.h"

using fxtest::Near;
using fxtest::RGBA;

class AnimRender : public fxtest::HeadlessTest {
protected:
    static void SetUpTestSuite()
    {
        fxSetDevilLibraries(nullptr, nullptr);
        fxLoadDevil();
    }
    static void TearDownTestSuite() { fxUnloadDevil(); }

    // Two frames of a red quad: at the left in frame 0, at the right in frame 1.
    void TwoKeys(FXAnim& a)
    {
        const float red[4] = {1, 0, 0, 1};
        for (int f = 0; f < 2; f++) {
            FXModel* model = new FXModel();
            FXMesh* m = new FXMesh();
            float x0 = f == 0 ? -0.9f : 0.5f;
            fxtest::SetQuad(*m, x0, -0.2f, x0 + 0.4f, 0.2f, 0, red);
            m->colourMode = 1;
            model->meshes.Push(m);
            a.frames.Push(model);
            a.frameNames.Push("key");
            a.frameTimes.PushInt(1000);
        }
        a.linearSegments = true;
        a.loop = false;
    }

    // Draws the animation at time t on black, saves the picture and gives the frame.
    std::vector<unsigned char> Draw(FXAnim& a, double t, const std::string& png)
    {
        ClearTo(0, 0, 0);
        a.OnRender(&gl, t);
        std::vector<unsigned char> f = Frame();
        FXCanvas c;
        if (c.Realloc(w, h)) {
            for (int y = 0; y < h; y++)
                std::memcpy(&c.data[y * c.width], &f[(size_t)y * w * 4], (size_t)w * 4);
            EXPECT_TRUE(c.SaveToPict(fxtest::ScratchPath(png).c_str()));
        }
        return f;
    }
    // Columns of the middle row that are red.
    std::vector<int> RedColumns(const std::vector<unsigned char>& f)
    {
        std::vector<int> r;
        for (int x = 0; x < w; x++)
            if (Near(fxtest::PixelAt(f, w, x, h / 2), RGBA{255, 0, 0, 0}, 2)) r.push_back(x);
        return r;
    }
};

TEST_F(AnimRender, MorphBetweenTwoKeysLiesBetweenThem)
{
    ASSERT_TRUE(fxDevilLoaded());
    FXAnim a;
    TwoKeys(a);
    a.UpdateInterpolation(true, true);
    ASSERT_TRUE(a.MorphReady());
    a.StartAnim(0.0);
    std::vector<int> first = RedColumns(Draw(a, 0.0, "key0.png"));
    std::vector<int> mid = RedColumns(Draw(a, 0.5, "between.png"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(mid.empty());
    // Frame 0 covers x in -0.9..-0.5 (columns 3..16); half way to -0.2..0.2 (columns 25..38).
    EXPECT_NEAR(first.front(), 3, 1);
    EXPECT_NEAR(first.back(), 15, 1);
    EXPECT_NEAR(mid.front(), 25, 1);
    EXPECT_NEAR(mid.back(), 38, 1);
    EXPECT_NEAR((double)mid.size(), (double)first.size(), 1);  // moved, not stretched
    std::vector<unsigned char> f = Frame();
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, 8, h / 2), RGBA{0, 0, 0, 0}, 2));   // left key left empty
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, 56, h / 2), RGBA{0, 0, 0, 0}, 2));  // right key not reached
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, 32, 20), RGBA{0, 0, 0, 0}, 2));     // above the quad
    // The run ends on the last key at the phase last drawn, here almost at the key itself.
    Draw(a, 0.99, "near_key1.png");
    std::vector<int> last = RedColumns(Draw(a, 1.0, "key1.png"));
    EXPECT_FALSE(a.playing);
    ASSERT_FALSE(last.empty());
    EXPECT_NEAR(last.front(), 48, 1);
}

TEST_F(AnimRender, FramesThatDisagreeAreDrawnWithoutTheMorph)
{
    FXAnim a;
    TwoKeys(a);
    a.GetFrame(1)->EnumMeshes(0)->vertexCount = 3;  // one vertex short of frame 0
    a.GetFrame(1)->EnumMeshes(0)->indexCount = 3;
    a.UpdateInterpolation(true, true);
    EXPECT_FALSE(a.MorphReady());
    a.StartAnim(0.0);
    std::vector<int> at0 = RedColumns(Draw(a, 0.5, "fallback0.png"));
    ASSERT_FALSE(at0.empty());
    EXPECT_NEAR(at0.front(), 3, 1);  // frame 0 as it is, not a morph half way
    std::vector<int> at1 = RedColumns(Draw(a, 1.0, "fallback1.png"));
    ASSERT_FALSE(at1.empty());
    EXPECT_GE(at1.front(), 47);  // frame 1's one remaining triangle
}
