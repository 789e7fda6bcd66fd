// Materials and libraries against the real headless OpenGL device: texture upload and release,
// textures from files and package entries, and libraries held through the environment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geom/material.h"
#include "geom/matlib.h"
#include "geom/mesh.h"
#include "gl_testutil.h"
#include "image_testutil.h"
#include "testutil.h"

using fxtest::Near;
using fxtest::RGBA;

namespace {

using fxtest::Bytes;
using fxtest::PutInt;
using fxtest::PutStr;

void PutMaterial(Bytes& b, const std::string& name, const std::string& tex)
{
    PutStr(b, name);
    PutStr(b, tex);
    const float cols[17] = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 10};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cols);
    b.insert(b.end(), p, p + sizeof cols);
}

class MaterialDevice : public fxtest::HeadlessTest {
protected:
    static void SetUpTestSuite()
    {
        fxSetDevilLibraries(nullptr, nullptr);
        fxLoadDevil();
    }
    static void TearDownTestSuite() { fxUnloadDevil(); }

    // The whole frame covered by one quad with the given material, lighting off.
    RGBA DrawAt(FXMesh& quad, FXMaterial* m, int x, int y)
    {
        quad.material = m;
        ClearTo(0, 0, 0);
        gl.EnableLights(false);
        gl.RenderMesh(&quad);
        return At(x, y);
    }
};

TEST_F(MaterialDevice, SetTextureUploadsAndDestroyReleases)
{
    // 300 x 200 orange, stored 512 x 256 with a blue margin.
    FXCanvas c;
    ASSERT_TRUE(c.Realloc(300, 200));
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++)
            c.data[y * c.width + x] =
                x < 300 && y < 200 ? fximg::Rgba(200, 100, 50, 255) : fximg::Rgba(0, 0, 255, 255);
    c.opaque = true;
    FXMaterial m;
    m.mipmap = false;
    ASSERT_TRUE(m.SetTexture(&c));
    EXPECT_TRUE(m.hasTexture);
    EXPECT_NE(m.texId, 0u);
    EXPECT_FLOAT_EQ(m.texScaleU, 0.5859375f);
    EXPECT_FLOAT_EQ(m.texScaleV, 0.78125f);
    EXPECT_TRUE(m.IsSolid());

    FXMesh quad;
    fxtest::SetQuad(quad, -1, -1, 1, 1, 0);
    // Unscaled coordinates reach into the margin on the right; scaled ones stay in the image.
    EXPECT_TRUE(Near(DrawAt(quad, &m, w - 2, h / 2), RGBA{0, 0, 255, 0}, 2));
    quad.ResizeTexCoords1();
    EXPECT_TRUE(Near(DrawAt(quad, &m, w - 2, h / 2), RGBA{200, 100, 50, 0}, 2));
    EXPECT_TRUE(Near(DrawAt(quad, &m, 1, 1), RGBA{200, 100, 50, 0}, 2));

    unsigned int id = m.texId;
    // Setting it again reuses the texture name.
    ASSERT_TRUE(m.SetTexture(&c));
    EXPECT_EQ(m.texId, id);

    m.Destroy();
    EXPECT_EQ(m.texId, 0u);
    EXPECT_FALSE(m.hasTexture);
    EXPECT_TRUE(Near(DrawAt(quad, &m, w / 2, h / 2), RGBA{255, 255, 255, 0}, 2));
}

TEST_F(MaterialDevice, TexturesFromFilesAndPackageRecords)
{
    ASSERT_TRUE(fxDevilLoaded()) << "DevIL (libIL.so.1, libILU.so.1) is needed";
    FXMaterial m;
    ASSERT_TRUE(m.LoadTexture(fximg::Fixture("quad.png").c_str()));
    EXPECT_TRUE(m.hasTexture);
    EXPECT_NE(m.texId, 0u);
    EXPECT_EQ(m.texCanvas, &m.canvas);
    EXPECT_EQ(m.GetWidth(), 300);
    EXPECT_EQ(m.GetHeight(), 200);
    // A loaded picture is stored at its own size and uploaded so where the driver takes any
    // size; for a driver that takes only powers of two the device pads it, and the scales say
    // which part the picture fills. Both draw the same.
    ASSERT_TRUE(gl.npotTextures);
    EXPECT_EQ(m.canvas.width, 300);
    EXPECT_EQ(m.canvas.height, 200);
    EXPECT_FLOAT_EQ(m.texScaleU, 1.0f);
    EXPECT_FLOAT_EQ(m.texScaleV, 1.0f);
    {
        FXMesh quad;
        fxtest::SetQuad(quad, -1, -1, 1, 1, 0);
        gl.npotTextures = false;
        FXMaterial padded;
        ASSERT_TRUE(padded.LoadTexture(fximg::Fixture("quad.png").c_str()));
        gl.npotTextures = true;
        EXPECT_FLOAT_EQ(padded.texScaleU, 0.5859375f);
        EXPECT_FLOAT_EQ(padded.texScaleV, 0.78125f);
        std::vector<RGBA> first;
        for (FXMaterial* which : {&m, &padded}) {
            for (int i = 0; i < quad.vertexCount; i++) {
                quad.vertices[i].uv[0] = (quad.vertices[i].uv[0] > 0.5f ? 1.0f : 0.0f) * which->texScaleU;
                quad.vertices[i].uv[1] = (quad.vertices[i].uv[1] > 0.5f ? 1.0f : 0.0f) * which->texScaleV;
            }
            const int xs[] = {w / 8, w / 2, w - w / 8}, ys[] = {h / 8, h / 2, h - h / 8};
            std::vector<RGBA> seen;
            for (int y : ys)
                for (int x : xs) seen.push_back(DrawAt(quad, which, x, y));
            if (which == &m) first = seen;
            else
                for (size_t k = 0; k < seen.size(); k++) EXPECT_TRUE(Near(seen[k], first[k], 2)) << "point " << k;
        }
    }

    // A failed load afterwards releases the texture it had.
    EXPECT_FALSE(m.LoadTexture(fxtest::ScratchPath("missing.png").c_str()));
    EXPECT_EQ(m.texId, 0u);
    EXPECT_FALSE(m.hasTexture);
    EXPECT_EQ(m.texCanvas, nullptr);

    // A library record whose material names entry 7, a picture, as its texture.
    Bytes lib;
    PutStr(lib, "pictures");
    PutInt(lib, 2);
    PutMaterial(lib, "plain", "");
    PutMaterial(lib, "quad", "7");
    std::string libFile = fxtest::ScratchPath("lib.bin");
    ASSERT_TRUE(fxtest::WriteFile(libFile, lib));
    FXPackage pkg;
    ASSERT_TRUE(fximg::BuildPackage(&pkg, {{7, fximg::Fixture("quad.png")}, {8, libFile}},
                                    fxtest::ScratchPath("pkg.dat")));
    FXMatlib* l = gl.LoadMatlibCN(&pkg, 8);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->parent, &gl.defaultMatlib);
    FXMaterial* q = l->FindMaterial("quad");
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->hasTexture);
    EXPECT_NE(q->texId, 0u);
    EXPECT_EQ(q->GetWidth(), 300);
    EXPECT_STREQ(q->texName.str, "7");
    FXMaterial* p = l->FindMaterial("plain");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->hasTexture);
    l->Release();
    EXPECT_EQ(gl.matlibs.count, 0);
}

TEST_F(MaterialDevice, ReleaseLetsTheEnvironmentForgetTheLibrary)
{
    std::string path = fxtest::ScratchPath("a.mtl");
    const std::string text = "newmtl red\nKd 1 0 0\n";
    ASSERT_TRUE(fxtest::WriteFile(path, text.data(), text.size()));
    FXMatlib* a = gl.LoadMatlib(path.c_str());
    FXMatlib* b = gl.LoadMatlib(path.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    ASSERT_EQ(gl.matlibs.count, 1);
    FXMaterial own;
    own.name.Set("red");
    gl.AddMaterial(&own);  // the root library wins over the library's own material
    EXPECT_EQ(a->FindMaterial("red"), &own);
    gl.defaultMatlib.RemoveMaterial(&own);
    ASSERT_NE(a->FindMaterial("red"), nullptr);
    EXPECT_FLOAT_EQ(a->FindMaterial("red")->diffuse[0], 1.0f);

    a->Release();
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(gl.matlibs.count, 1);
    a->Release();  // deleted and gone from the list: the device's Destroy must not see it
    EXPECT_EQ(gl.matlibs.count, 0);

    // A library still listed when the device goes is deleted by it (whatever its count).
    FXMatlib* c = gl.LoadMatlib(path.c_str());
    c->refCount = 5;
    EXPECT_EQ(gl.matlibs.count, 1);
}

}  // namespace
