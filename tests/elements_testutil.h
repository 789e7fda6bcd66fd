// Helpers for the scene-element tests: a headless device with DevIL bound, frames saved as PNG
// under the build tree (tests/pictures) for looking at, a desktop-like picture written to a
// file, and a fixed clock for the random generator's reseeding.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/other.h"
#include "geom/mesh.h"
#include "geom/model.h"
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
    std::string path = fxtest::PicturePath(name);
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

// The real device, noting for every drawn mesh the state it was drawn in.
class RecordingGL : public FXGL {
public:
    struct Draw {
        FXMesh* mesh;
        bool genS, genT;  // sphere-map generation
        bool depthWrite, depthTest, lights;
        FXMatrix matrix;
        float colour[4];  // the mesh's first vertex colour
    };
    std::vector<Draw> draws;
    void RenderMesh(FXMesh* mesh) override
    {
        Draw d{mesh, glIsEnabled(GL_TEXTURE_GEN_S) == GL_TRUE, glIsEnabled(GL_TEXTURE_GEN_T) == GL_TRUE,
               depthWrite, depthTest, lightsOn, {}, {0, 0, 0, 0}};
        d.matrix.Copy(&currentMatrix);
        if (mesh && mesh->vertices && mesh->vertexCount > 0) std::memcpy(d.colour, mesh->vertices[0].col, sizeof d.colour);
        draws.push_back(d);
        FXGL::RenderMesh(mesh);
    }
};

// Where the matrix puts the point (x, y, z).
inline void Transform(const FXMatrix& m, float x, float y, float z, float* out)
{
    for (int k = 0; k < 3; k++) out[k] = m.m[k] * x + m.m[4 + k] * y + m.m[8 + k] * z + m.m[12 + k];
}

inline ::testing::AssertionResult SameMatrix(const FXMatrix& a, const FXMatrix& b, float tol = 1e-5f)
{
    for (int k = 0; k < 16; k++)
        if (std::fabs(a.m[k] - b.m[k]) > tol)
            return ::testing::AssertionFailure() << "element " << k << ": " << a.m[k] << " vs " << b.m[k];
    return ::testing::AssertionSuccess();
}

// A sphere of radius r about the origin: outward normals, texture coordinates by longitude and
// latitude, white vertex colours, colour mode 0.
inline FXMesh* SphereMesh(float r, int slices = 24, int stacks = 12)
{
    FXMesh* m = new FXMesh();
    EXPECT_TRUE(m->Realloc((slices + 1) * (stacks + 1), slices * stacks * 6));
    for (int j = 0; j <= stacks; j++)
        for (int i = 0; i <= slices; i++) {
            tagFXVertex& v = m->vertices[j * (slices + 1) + i];
            std::memset(&v, 0, sizeof v);
            const float th = (float)M_PI * j / stacks, ph = 2.0f * (float)M_PI * i / slices;
            const float n[3] = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
            for (int k = 0; k < 3; k++) {
                v.norm[k] = n[k];
                v.pos[k] = n[k] * r;
            }
            v.uv[0] = (float)i / slices;
            v.uv[1] = (float)j / stacks;
            for (int k = 0; k < 4; k++) v.col[k] = 1.0f;
        }
    int* q = m->indices;
    for (int j = 0; j < stacks; j++)
        for (int i = 0; i < slices; i++) {
            const int a = j * (slices + 1) + i, b = a + 1, c = a + slices + 1, d = c + 1;
            const int tri[6] = {a, c, b, b, c, d};
            for (int t : tri) *q++ = t;
        }
    m->colourMode = 0;
    m->materialName.Set("sphere");
    return m;
}

// Writes a model of the given meshes (taken over) as a "zm03" file and gives its path.
inline std::string WriteModel(const std::string& name, std::vector<FXMesh*> meshes)
{
    FXModel model;
    for (FXMesh* m : meshes) model.meshes.Push(m);
    std::string path = ScratchPath(name);
    EXPECT_TRUE(model.Save(path.c_str())) << name;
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
template <class Device>
class ElementTestOn : public HeadlessTestOn<Device> {
protected:
    typedef HeadlessTestOn<Device> Base;
    using Base::gl;
    using Base::Frame;
    static void SetUpTestSuite() { fxLoadDevil(); }
    static void TearDownTestSuite() { fxUnloadDevil(); }
    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(fxDevilLoaded()) << "DevIL (libIL.so.1, libILU.so.1) is needed";
        fxSetTickSource(FixedTicks, nullptr);
        fxSeedRandom(1);
        FlatState();
    }
    void TearDown() override
    {
        fxSetTickSource(nullptr, nullptr);
        Base::TearDown();
    }
    // Clears colour, depth and stencil; depth writes are switched on first, since a depth
    // buffer that may not be written is not cleared either.
    void ClearTo(float r, float g, float b, float a = 0.0f)
    {
        gl.EnableDepthWrite(true);
        Base::ClearTo(r, g, b, a);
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
typedef ElementTestOn<FXGL> ElementTest;

inline int Luma(const RGBA& p)
{
    return (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
}

}  // namespace fxtest
