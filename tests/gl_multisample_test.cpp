// Edge smoothing: frames drawn between RenderStart and RenderEnd go through a multisampled
// framebuffer when the device asks for samples, and the finished frame has smooth edges.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <vector>

#include "gl_testutil.h"
#include "render/gl.h"

namespace {

// One frame with a slanted white triangle on black; pixels neither black nor white.
int EdgePixels(int samples, int* got)
{
    FXGL gl;
    gl.samples = samples;
    if (!gl.CreateHeadless(64, 48)) return -1;
    FXGRAutoAct act(&gl);
    std::vector<unsigned char> f(64 * 48 * 4);
    for (int frame = 0; frame < 2; frame++) {  // the second frame reuses the framebuffer
        EXPECT_TRUE(gl.RenderStart());
        gl.Clrscr(true, true, false);
        gl.EnableDepthTest(false);
        gl.ApplyMatrixIdentity();
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_TRIANGLES);
        glVertex3f(-0.9f, -0.8f, 0);
        glVertex3f(0.8f, -0.5f, 0);
        glVertex3f(-0.3f, 0.9f, 0);
        glEnd();
        gl.RenderEnd();
    }
    *got = gl.samplesGot;
    EXPECT_TRUE(gl.ReadPixels(f.data()));
    int between = 0, white = 0;
    for (size_t i = 0; i < f.size(); i += 4) {
        between += f[i] > 8 && f[i] < 247;
        white += f[i] >= 247;
    }
    EXPECT_GT(white, 500);  // the triangle is there either way
    gl.Destroy();
    return between;
}

}  // namespace

TEST(GLMultisample, SmoothsEdgesOnlyWhenAsked)
{
    int got = -1;
    const int plain = EdgePixels(0, &got);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(plain, 0) << "edges without multisampling are hard";
    const int smooth = EdgePixels(4, &got);
    EXPECT_GE(got, 2) << "llvmpipe offers multisampling";
    EXPECT_GT(smooth, 40) << "the triangle's edges are not smoothed";
    // More samples than the driver has: it takes what it has.
    const int many = EdgePixels(16, &got);
    EXPECT_GE(got, 2);
    EXPECT_LE(got, 16);
    EXPECT_GT(many, 40);
}
