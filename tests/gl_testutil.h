// Helpers for the tests that draw with the OpenGL device: a headless device made current in
// the fixture, frames read back and compared, meshes built by hand, and one test scene.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "geom/mesh.h"
#include "render/gl.h"

namespace fxtest {

struct RGBA {
    int r, g, b, a;
};

inline std::vector<unsigned char> ReadFrame(FXGL& gl)
{
    std::vector<unsigned char> px((size_t)gl.width * gl.height * 4);
    EXPECT_TRUE(gl.ReadPixels(px.data()));
    return px;
}

// Pixel (x, y), y counted from the top row.
inline RGBA PixelAt(const std::vector<unsigned char>& frame, int w, int x, int y)
{
    const unsigned char* p = &frame[((size_t)y * w + x) * 4];
    return RGBA{p[0], p[1], p[2], p[3]};
}

inline ::testing::AssertionResult Near(const RGBA& got, const RGBA& want, int tol, bool alpha = false)
{
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
        std::abs(got.b - want.b) <= tol && (!alpha || std::abs(got.a - want.a) <= tol))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << "), want (" << want.r
           << ", " << want.g << ", " << want.b << ", " << want.a << ")";
}

// The difference of two RGBA frames: the largest over the colour channels (alpha is left out),
// and in *differing how many channel values differ at all.
int MaxDifference(const std::vector<unsigned char>& x, const std::vector<unsigned char>& y, int* differing);

// An axis-aligned quad at depth z: two triangles, counter-clockwise (front facing) unless
// clockwise is set. Vertex order: (x0, y0), (x1, y0), (x1, y1), (x0, y1); texture
// coordinates (0, 0), (1, 0), (1, 1), (0, 1); normals towards the viewer.
inline void SetQuad(FXMesh& m, float x0, float y0, float x1, float y1, float z, const float* col = nullptr,
                    bool clockwise = false)
{
    ASSERT_TRUE(m.Realloc(4, 6));
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; i++) {
        tagFXVertex& v = m.vertices[i];
        memset(&v, 0, sizeof v);
        v.pos[0] = xs[i];
        v.pos[1] = ys[i];
        v.pos[2] = z;
        v.norm[2] = -1.0f;
        v.uv[0] = us[i];
        v.uv[1] = vs[i];
        for (int k = 0; k < 4; k++) v.col[k] = col ? col[k] : 1.0f;
    }
    const int ccw[6] = {0, 1, 2, 0, 2, 3}, cw[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; i++) m.indices[i] = clockwise ? cw[i] : ccw[i];
    m.vertexCount = 4;
    m.indexCount = 6;
}

// One frame with depth, blending, a mipmapped texture, vertex colours and a light, the same on
// every device; ends with glFinish (gl_testutil.cpp).
void DrawScene(FXGL& gl);

// A headless device of the given size, current on the test's thread and installed as the
// program-wide environment. Device is FXGL or a class derived from it.
template <class Device>
class HeadlessTestOn : public ::testing::Test {
protected:
    Device gl;
    int w = 64, h = 64;

    void SetUp() override
    {
        ASSERT_TRUE(gl.CreateHeadless(w, h));
        fxSetEnv(&gl);
        ASSERT_TRUE(gl.SetAct(true));
    }
    void TearDown() override
    {
        gl.SetAct(false);
        gl.Destroy();
        fxSetEnv(nullptr);
    }
    std::vector<unsigned char> Frame() { return ReadFrame(gl); }
    RGBA At(int x, int y)
    {
        std::vector<unsigned char> f = Frame();
        return PixelAt(f, gl.width, x, y);
    }
    RGBA Centre() { return At(gl.width / 2, gl.height / 2); }
    void ClearTo(float r, float g, float b, float a = 0.0f)
    {
        const float c[4] = {r, g, b, a};
        gl.SetClrColor(c);
        gl.Clrscr(true, true, true);
    }
};
typedef HeadlessTestOn<FXGL> HeadlessTest;

// A pixmap of w x h (rounded up to powers of two) filled with one colour in the image part and
// another outside it.
inline void FillPixmap(FXPixmap& p, int w, int h, unsigned char r, unsigned char g, unsigned char b,
                       unsigned char a)
{
    ASSERT_TRUE(p.Realloc(w, h));
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            unsigned char* q = reinterpret_cast<unsigned char*>(&p.data[y * p.width + x]);
            bool inside = x < w && y < h;
            q[0] = inside ? r : 0;
            q[1] = inside ? g : 0;
            q[2] = inside ? b : 0;
            q[3] = inside ? a : 0;
        }
}

}  // namespace fxtest
