// Texture upload, materials and mesh drawing, drawn headless by Mesa and read back.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom/light.h"
#include "geom/material.h"
#include "gl_testutil.h"
#include "image/canvas.h"
#include "render/gl.h"

using fxtest::FillPixmap;
using fxtest::Near;
using fxtest::RGBA;
using fxtest::SetQuad;

// Draws small meshes through the gl object and checks the resulting pixels, depth and GL state
// against values worked out by hand. A typical test fills a canvas or pixmap, gives it to a
// material, puts the material on a quad, clears, calls RenderMesh and reads back with Centre or
// Frame. The texture queries ask the driver itself what was stored, not the material. Lights need
// a fixed order: fill a slot in gl.lights, call UpdateLights, then EnableLights. Tests that fill a
// slot with a local light empty it again at their end.
class RenderTest : public fxtest::HeadlessTest {
protected:
    // A texture of one colour, uploaded through the material path.
    void UniformTexture(FXMaterial& m, FXCanvas& c, unsigned char r, unsigned char g, unsigned char b,
                        unsigned char a)
    {
        // This helper returns void because the ASSERT macros need it. A failed ASSERT leaves only
        // the helper, and the calling test runs on.
        FillPixmap(c, 4, 4, r, g, b, a);
        ASSERT_TRUE(m.SetTexture(&c));
        ASSERT_NE(m.texId, 0u);
    }
    // Asks the driver for one property of one mipmap level. A level that was never defined has
    // width 0, while -1 means the query wrote nothing. Afterwards no 2D texture is bound on the
    // active unit, so a caller that needs the texture must bind it again.
    GLint TexLevel(unsigned int id, int level, GLenum name)
    {
        GLint v = -1;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &v);
        glBindTexture(GL_TEXTURE_2D, 0);
        return v;
    }
    // Works like TexLevel, for parameters of the whole texture, and also leaves the binding at 0.
    GLint TexParam(unsigned int id, GLenum name)
    {
        GLint v = -1;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
        glBindTexture(GL_TEXTURE_2D, 0);
        return v;
    }
};

TEST_F(RenderTest, UploadsTheWholeStoredAreaAndScalesToTheImage)
{
    // Through the material (mipmapped) and through FastPrepareTexture (level 0 only).
    FXCanvas canvas;
    // The canvas rounds its stored size up to powers of two, so a 300x200 picture sits in a
    // 512x256 area.
    FillPixmap(canvas, 300, 200, 255, 0, 0, 255);
    ASSERT_EQ(canvas.width, 512);
    ASSERT_EQ(canvas.height, 256);
    FXMaterial viaMaterial;
    ASSERT_TRUE(viaMaterial.SetTexture(&canvas));
    FXMaterial viaFast;
    FXPixmap pixmap;
    FillPixmap(pixmap, 300, 200, 255, 0, 0, 255);
    EXPECT_TRUE(gl.FastPrepareTexture(&viaFast, &pixmap));
    EXPECT_TRUE(viaFast.hasTexture);

    for (FXMaterial* m : {&viaMaterial, &viaFast}) {
        // The scale is picture size over stored size: 300 / 512 = 0.5859375 across and 200 / 256 =
        // 0.78125 down. Both upload paths must agree on it.
        EXPECT_FLOAT_EQ(m->texScaleU, 0.5859375f);
        EXPECT_FLOAT_EQ(m->texScaleV, 0.78125f);
        EXPECT_EQ(TexLevel(m->texId, 0, GL_TEXTURE_WIDTH), 512);
        EXPECT_EQ(TexLevel(m->texId, 0, GL_TEXTURE_HEIGHT), 256);
        EXPECT_EQ(TexParam(m->texId, GL_TEXTURE_WRAP_S), 0x812F);
        EXPECT_EQ(TexParam(m->texId, GL_TEXTURE_WRAP_T), 0x812F);
        EXPECT_EQ(TexParam(m->texId, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    }
    EXPECT_EQ(TexParam(viaMaterial.texId, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(TexLevel(viaMaterial.texId, 1, GL_TEXTURE_WIDTH), 256);
    // Each level halves the width, so 512 shifted down by 9 gives 1, the end of the chain.
    EXPECT_EQ(TexLevel(viaMaterial.texId, 9, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(TexParam(viaFast.texId, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // Width 0 shows that this path defined no level 1, which is why its minifying filter must not
    // ask for mipmaps.
    EXPECT_EQ(TexLevel(viaFast.texId, 1, GL_TEXTURE_WIDTH), 0);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // Uploading must not leave a texture bound. The queries above unbind as well, so this reads
    // the state after both.
    EXPECT_EQ(bound, 0);

    // Coordinates 0..scale cover the picture: red everywhere but the last columns, where the
    // filter reaches the unused (black) part of the stored area.
    FXMesh q;
    SetQuad(q, -1, -1, 1, 1, 0);
    for (int i = 0; i < 4; i++) {
        q.vertices[i].uv[0] *= viaFast.texScaleU;
        q.vertices[i].uv[1] *= viaFast.texScaleV;
    }
    // The mesh only points at the material, so viaFast has to live until the draw is done.
    q.material = &viaFast;
    ClearTo(0, 0, 1);
    gl.RenderMesh(&q);
    std::vector<unsigned char> f = Frame();
    for (int x : {0, 20, 40, 62})
        for (int y : {0, 30, 63})
            EXPECT_TRUE(Near(fxtest::PixelAt(f, w, x, y), RGBA{255, 0, 0, 0}, 2)) << x << "," << y;
}

// The chain made for a texture uploaded without one (the desktop's, when the shards fly) is
// the driver's chain from level 0, the same as a chain made at upload, level by level: through
// glGenerateMipmap where the driver has it, and by writing level 0 again where it has not.
TEST_F(RenderTest, BuildMipmapsMakesTheDriversChainFromLevelZero)
{
    FXCanvas c;
    c.pow2 = false;
    // With pow2 off the stored row is exactly 48 texels, which the index y * 48 + x relies on. The
    // four bytes of a texel follow different patterns, so a mix-up of channels or rows changes the
    // data. The product x * y reaches 893 and is masked to one byte; the other three terms fit as
    // they are, for example 47 * 5 = 235.
    ASSERT_TRUE(c.Realloc(48, 20));
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 48; x++)
            c.data[y * 48 + x] = (unsigned)(x * 5) | (unsigned)(y * 12) << 8 | (unsigned)((x * y) & 255) << 16 |
                                 (unsigned)(255 - x) << 24;
    FXMaterial ref;  // the chain made at upload
    ASSERT_TRUE(ref.SetTexture(&c));
    // Reads one level back as tight RGBA bytes. A missing level gives an empty vector, since sizes
    // of 0 or less count as 0. The texture is bound only after the size queries, because TexLevel
    // unbinds it.
    const auto level = [&](unsigned int id, int l) {
        GLint lw = TexLevel(id, l, GL_TEXTURE_WIDTH), lh = TexLevel(id, l, GL_TEXTURE_HEIGHT);
        std::vector<unsigned char> px((size_t)(lw > 0 ? lw : 0) * (lh > 0 ? lh : 0) * 4);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (!px.empty()) glGetTexImage(GL_TEXTURE_2D, l, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    };
    // Keeps the real entry point, because the loop replaces the global pointer with null to send
    // BuildMipmaps down its other path. It is put back after the loop, as the pointer outlives
    // this test.
    const FXGLActiveTextureProc generate = fxglGenerateMipmap;
    EXPECT_NE(generate, nullptr) << "Mesa offers ARB_framebuffer_object";
    for (bool viaGenerate : {true, false}) {
        SCOPED_TRACE(viaGenerate ? "glGenerateMipmap" : "level 0 written again");
        fxglGenerateMipmap = viaGenerate ? generate : nullptr;
        FXMaterial m;
        // Must be cleared before SetTexture, or the upload would make the chain itself and leave
        // BuildMipmaps nothing to prove.
        m.mipmap = false;
        ASSERT_TRUE(m.SetTexture(&c));
        EXPECT_EQ(TexLevel(m.texId, 1, GL_TEXTURE_WIDTH), 0);
        gl.BuildMipmaps(&m, true);
        EXPECT_TRUE(m.mipmap);
        EXPECT_EQ(TexParam(m.texId, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        // The sizes halve and round down, never below 1: 48x20, 24x10, 12x5, 6x2, 3x1, 1x1, so the
        // last level is 5.
        for (int l = 0; l <= 5; l++) {  // 48x20 down to 1x1
            EXPECT_EQ(TexLevel(m.texId, l, GL_TEXTURE_WIDTH), TexLevel(ref.texId, l, GL_TEXTURE_WIDTH)) << l;
            EXPECT_EQ(TexLevel(m.texId, l, GL_TEXTURE_HEIGHT), TexLevel(ref.texId, l, GL_TEXTURE_HEIGHT)) << l;
            std::vector<unsigned char> got = level(m.texId, l), want = level(ref.texId, l);
            // Without this, two missing levels would compare as equal empty vectors.
            EXPECT_FALSE(got.empty()) << l;
            EXPECT_TRUE(got == want) << "level " << l;
        }
        // Passing false goes back to the plain linear filter.
        gl.BuildMipmaps(&m, false);
        EXPECT_EQ(TexParam(m.texId, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        gl.BuildMipmaps(&m, true);  // the chain is kept: only the filter changes back
        EXPECT_EQ(TexParam(m.texId, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        m.Destroy();
    }
    fxglGenerateMipmap = generate;
    ref.Destroy();
}

TEST_F(RenderTest, UploadWithoutPixelsLeavesANameWithoutImage)
{
    FXMaterial m;
    m.texCanvas = nullptr;
    // Success here means that a texture name was made. The width of 0 below shows that no image
    // came with it.
    EXPECT_TRUE(gl.PrepareTexture(&m));
    EXPECT_NE(m.texId, 0u);
    EXPECT_EQ(TexLevel(m.texId, 0, GL_TEXTURE_WIDTH), 0);
    FXPixmap empty;
    FXMaterial f;
    EXPECT_TRUE(gl.FastPrepareTexture(&f, &empty));
    EXPECT_EQ(TexLevel(f.texId, 0, GL_TEXTURE_WIDTH), 0);
    // The cube path is stricter: six faces without pixels make it report failure.
    EXPECT_FALSE(gl.PrepareCubeTexture(&m, &empty, &empty, &empty, &empty, &empty, &empty));
}

TEST_F(RenderTest, UnprepareTextureDeletesTheNameOnly)
{
    FXMaterial m;
    FXCanvas c;
    UniformTexture(m, c, 1, 2, 3, 4);
    // Kept aside because UnprepareTexture sets texId to 0, and the driver must still be asked
    // about the old name.
    unsigned int id = m.texId;
    EXPECT_TRUE(glIsTexture(id));
    gl.UnprepareTexture(&m);
    EXPECT_EQ(m.texId, 0u);
    EXPECT_FALSE(glIsTexture(id));
    EXPECT_TRUE(m.hasTexture);  // the material's business
    gl.UnprepareTexture(&m);    // nothing left to delete
    EXPECT_EQ(m.texId, 0u);
}

// The colour rules: white or vertex colour times texture without light; the lit material,
// with the vertex colour standing in for ambient and diffuse in colour mode 1, times texture.
TEST_F(RenderTest, ColourRules)
{
    FXMaterial plain, textured;
    FXCanvas tex;
    for (FXMaterial* m : {&plain, &textured}) {
        const float d[4] = {0.5f, 1.0f, 0.25f, 1.0f};
        for (int i = 0; i < 4; i++) {
            // Three different diffuse values show which channel went where. Ambient colour is
            // zero, so the lit results come from diffuse light alone.
            m->diffuse[i] = d[i];
            m->ambient[i] = i == 3 ? 1.0f : 0.0f;
        }
    }
    UniformTexture(textured, tex, 128, 255, 255, 255);
    FXLight light;  // from (0, 0, -1), straight onto the quad's normals
    for (int i = 0; i < 3; i++) {
        light.diffuse[i] = 0.5f;
        light.ambient[i] = 0.0f;
    }
    // The slot holds the address of a local light, so it is set back to null at the end of the
    // test. UpdateLights has to follow any change to the slots.
    gl.lights[0] = &light;
    gl.UpdateLights();

    const float vcol[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    struct Case {
        int colourMode;
        bool lit, textured;
        // Lit in mode 0, the material's diffuse meets light of 0.5: 0.5 * 0.5 * 255 gives 64, then
        // 128 and 32. The texture's red of 128 / 255 halves the 64 to 32. In mode 1 the vertex
        // colour 1, 0.5, 0 takes the diffuse colour's place and gives 128, 64, 0, or 64, 64, 0
        // with the texture.
        RGBA want;
    } cases[] = {
        {0, false, false, {255, 255, 255, 0}}, {0, false, true, {128, 255, 255, 0}},
        {1, false, false, {255, 128, 0, 0}},   {1, false, true, {128, 128, 0, 0}},
        {0, true, false, {64, 128, 32, 0}},    {0, true, true, {32, 128, 32, 0}},
        {1, true, false, {128, 64, 0, 0}},     {1, true, true, {64, 64, 0, 0}},
    };
    for (const Case& c : cases) {
        FXMesh q;
        SetQuad(q, -1, -1, 1, 1, 0, vcol);
        q.colourMode = c.colourMode;
        q.material = c.textured ? &textured : &plain;
        // Lighting is set for each case before the draw, as the previous case may have left it the
        // other way.
        gl.EnableLights(c.lit);
        ClearTo(0, 0, 0);
        gl.RenderMesh(&q);
        EXPECT_EQ(gl.texture0On, c.textured);
        EXPECT_EQ((bool)glIsEnabled(GL_COLOR_MATERIAL), c.colourMode == 1);
        EXPECT_TRUE(Near(Centre(), c.want, 2))
            << "mode " << c.colourMode << " lit " << c.lit << " textured " << c.textured;
    }
    gl.EnableLights(false);
    gl.lights[0] = nullptr;
}

TEST_F(RenderTest, AlphaBlendsAndFragmentsAtTwoOver255AreDropped)
{
    // Blending with the source alpha, lit and unlit.
    FXMesh q;
    const float quarterRed[4] = {1, 0, 0, 0.25f};
    SetQuad(q, -1, -1, 1, 1, 0, quarterRed);
    // Mode 1 makes the vertex colour count, and with it the alpha of 0.25. Red becomes 0.25 * 255
    // = 64, and the blue behind keeps 0.75 * 255 = 191.
    q.colourMode = 1;
    ClearTo(0, 0, 1);
    gl.RenderMesh(&q);
    EXPECT_TRUE(Near(Centre(), RGBA{64, 0, 191, 0}, 2));

    FXMaterial half;
    for (int i = 0; i < 3; i++) half.diffuse[i] = 1.0f;
    // Under light the alpha comes from the material's diffuse colour, since this mesh does not use
    // vertex colours.
    half.diffuse[3] = 0.5f;
    FXLight light;
    gl.lights[0] = &light;
    gl.UpdateLights();
    gl.EnableLights(true);
    FXMesh lit;
    SetQuad(lit, -1, -1, 1, 1, 0);
    lit.material = &half;
    ClearTo(0, 0, 1);
    gl.RenderMesh(&lit);
    EXPECT_TRUE(Near(Centre(), RGBA{128, 128, 255, 0}, 2));  // white at half over blue
    gl.EnableLights(false);
    gl.lights[0] = nullptr;

    // The alpha test: texel alpha 2 is dropped (no colour, no depth), 3 is kept.
    for (int a : {2, 3}) {
        FXMaterial m;
        FXCanvas c;
        UniformTexture(m, c, 255, 255, 255, (unsigned char)a);
        FXMesh t;
        SetQuad(t, -1, -1, 1, 1, -1.0f);
        t.material = &m;
        ClearTo(0, 0, 0);
        gl.RenderMesh(&t);
        RGBA px = Centre();
        // Starts at a value no depth buffer holds, so a read that wrote nothing fails in both
        // branches.
        GLfloat depth = -1;
        glReadPixels(w / 2, h / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        if (a == 2) {
            // The tolerance is 0 here and below because the two outcomes, 0 and 3, lie so close
            // together.
            EXPECT_TRUE(Near(px, RGBA{0, 0, 0, 0}, 0));
            // The depth is still the cleared 1.0, so the dropped fragment did not hide anything
            // drawn later.
            EXPECT_FLOAT_EQ(depth, 1.0f);
        } else {
            // White at alpha 3 / 255 over black leaves 255 * 3 / 255 = 3 in each channel.
            EXPECT_TRUE(Near(px, RGBA{3, 3, 3, 0}, 0));
            EXPECT_NEAR(depth, 0.25f, 1e-3);  // z -1 -> window depth 0.25
        }
    }
}

TEST_F(RenderTest, TestingMaterialLeavesTheStateAlone)
{
    FXMaterial a, b;
    FXCanvas ca, cb;
    UniformTexture(a, ca, 255, 0, 0, 255);
    UniformTexture(b, cb, 0, 255, 0, 255);
    // Red diffuse and shininess serve as marks that tell which material the driver holds. They
    // differ between a and b, and a and b also have different texture names.
    a.diffuse[0] = 0.125f;
    a.shininess = 10.0f;
    b.diffuse[0] = 0.75f;
    b.shininess = 90.0f;
    gl.ApplyMaterial(&a);
    // Turns unit 1 on, so that the later call with null would have something to switch off.
    gl.ApplyMaterial2(&a);
    ASSERT_TRUE(gl.texture0On);

    gl.EnableTestingMaterial(true);
    EXPECT_TRUE(gl.testingMaterial);
    FXMaterial untextured;
    // Each of these four calls would normally change the state: drop the texture, bind b, switch
    // unit 1 off or load the default colours. In testing mode none of them may get through.
    gl.ApplyMaterial(&untextured);
    gl.ApplyMaterial(&b);
    gl.ApplyMaterial2(nullptr);
    gl.ApplyDefaultMaterial();
    GLfloat v[4];
    // Material values are kept separately for front and back faces, so both are read.
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        glGetMaterialfv(face, GL_DIFFUSE, v);
        EXPECT_FLOAT_EQ(v[0], 0.125f);
        glGetMaterialfv(face, GL_SHININESS, v);
        EXPECT_FLOAT_EQ(v[0], 10.0f);
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((unsigned)bound, a.texId);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(gl.texture0On);
    EXPECT_TRUE(gl.texture1On);

    gl.EnableTestingMaterial(false);
    // Once testing mode is off the same call has to work again, which shows that the calls above
    // were held back by the mode and not by a stale record of the current material.
    gl.ApplyMaterial(&b);
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        glGetMaterialfv(face, GL_DIFFUSE, v);
        EXPECT_FLOAT_EQ(v[0], 0.75f);
        glGetMaterialfv(face, GL_SHININESS, v);
        EXPECT_FLOAT_EQ(v[0], 90.0f);
    }
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((unsigned)bound, b.texId);
    gl.ApplyMaterial2(nullptr);
    EXPECT_FALSE(gl.texture1On);
}

TEST_F(RenderTest, TextureFlagWithoutTextureNameDrawsUntextured)
{
    FXMaterial real, flagOnly;
    FXCanvas c;
    UniformTexture(real, c, 0, 0, 255, 255);
    gl.ApplyMaterial(&real);  // leaves a texture bound and enabled
    // The flag promises a texture but name 0 has none. Drawing must go by the name as well, or the
    // blue texture still bound from above would colour the quad.
    flagOnly.hasTexture = true;
    flagOnly.texId = 0;
    FXMesh q;
    SetQuad(q, -1, -1, 1, 1, 0);
    q.material = &flagOnly;
    ClearTo(0, 0, 0);
    gl.RenderMesh(&q);
    EXPECT_FALSE(gl.texture0On);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Unlit and without vertex colours the quad is plain white, while the leftover texture would
    // have given pure blue.
    EXPECT_TRUE(Near(Centre(), RGBA{255, 255, 255, 0}, 1));
}

TEST_F(RenderTest, MeshWithoutMaterialUsesTheDefault)
{
    // Only green is lowered, which makes the default material recognisable in the result.
    gl.defaultMaterial.diffuse[1] = 0.5f;
    FXLight light;
    gl.lights[0] = &light;
    gl.UpdateLights();
    gl.EnableLights(true);
    FXMesh q;
    SetQuad(q, -1, -1, 1, 1, 0);
    ClearTo(0, 0, 0);
    gl.RenderMesh(&q);
    // The default material's ambient (0.2) under the light's ambient (0.2) plus its diffuse.
    EXPECT_TRUE(Near(Centre(), RGBA{255, 138, 255, 0}, 2));
    gl.EnableLights(false);
    gl.lights[0] = nullptr;
}

// The second layer supplies unit-1 coordinates only, and only while unit 0 is textured.
TEST_F(RenderTest, SecondLayerFeedsTextureUnitOne)
{
    ASSERT_TRUE(gl.extMultitexture);
    FXMaterial white, split;
    FXCanvas cw, cs;
    UniformTexture(white, cw, 255, 255, 255, 255);
    ASSERT_TRUE(cs.Realloc(2, 1));  // left texel red, right texel green
    unsigned char* p = reinterpret_cast<unsigned char*>(cs.data);
    const unsigned char texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    for (int i = 0; i < 8; i++) p[i] = texels[i];
    // Must be set before SetTexture. It keeps the texture to level 0, with no smaller level in
    // which red and green are averaged.
    split.mipmap = false;
    ASSERT_TRUE(split.SetTexture(&cs));

    FXMesh mesh, layer;
    SetQuad(mesh, -1, -1, 1, 1, 0);
    SetQuad(layer, -1, -1, 1, 1, 0);
    for (int i = 0; i < 4; i++) {
        // With two texels across, 0.25 and 0.75 fall exactly on the texel centres, so linear
        // filtering returns pure red or pure green. All four corners share one coordinate, so the
        // whole quad has one colour.
        mesh.vertices[i].uv[0] = 0.25f;  // would pick red on unit 1
        mesh.vertices[i].uv[1] = 0.5f;
        layer.vertices[i].uv[0] = 0.75f;  // picks green
        layer.vertices[i].uv[1] = 0.5f;
    }
    mesh.layer2 = &layer;
    mesh.material = &white;
    layer.material = &split;
    for (int submit : {FX_SUBMIT_IMMEDIATE, FX_SUBMIT_ARRAYS}) {
        gl.meshSubmit = submit;
        ClearTo(0, 0, 0);
        gl.RenderMesh(&mesh);
        EXPECT_TRUE(gl.texture1On);
        // White from unit 0 times green from unit 1 gives green. Red would mean that the mesh's
        // own coordinates had reached unit 1.
        EXPECT_TRUE(Near(Centre(), RGBA{0, 255, 0, 0}, 2)) << "submit " << submit;

        // Unit 0 untextured: no unit-1 coordinates are sent; the current one (red) stays.
        FXMaterial plain;
        mesh.material = &plain;
        // Sets the current unit-1 coordinate to the red texel by hand. If the draw sent the
        // layer's coordinates after all, the quad would turn green.
        fxglMultiTexCoord2f(0x84C1, 0.25f, 0.5f);
        ClearTo(0, 0, 0);
        gl.RenderMesh(&mesh);
        EXPECT_TRUE(Near(Centre(), RGBA{255, 0, 0, 0}, 2)) << "submit " << submit;
        // The next pass expects unit 0 textured again, and plain goes out of scope here, so the
        // mesh must not keep pointing at it.
        mesh.material = &white;

        // A one-layer mesh afterwards switches unit 1 off.
        FXMesh one;
        SetQuad(one, -1, -1, 1, 1, 0);
        one.material = &white;
        ClearTo(0, 0, 0);
        gl.RenderMesh(&one);
        EXPECT_FALSE(gl.texture1On);
        EXPECT_TRUE(Near(Centre(), RGBA{255, 255, 255, 0}, 2));
    }
}

// Meshes that must draw nothing, whatever the submission.
TEST_F(RenderTest, MeshesThatDrawNothing)
{
    // Each value spoils one thing in a quad that would otherwise fill the frame with white, so a
    // black centre can only come from that one change.
    enum Fault {
        Disabled,
        NoVertices,
        NoIndices,
        IndexTooLarge,
        IndexNegative,
        LayerTooShort,
        OtherColourMode
    };
    FXMaterial white;
    FXCanvas cw;
    UniformTexture(white, cw, 255, 255, 255, 255);
    for (int submit : {FX_SUBMIT_IMMEDIATE, FX_SUBMIT_ARRAYS}) {
        for (Fault fault : {Disabled, NoVertices, NoIndices, IndexTooLarge, IndexNegative, LayerTooShort,
                            OtherColourMode}) {
            gl.meshSubmit = submit;
            // Fresh meshes for each pass keep one fault from carrying over into the next.
            FXMesh q, layer;
            SetQuad(q, -1, -1, 1, 1, 0);
            q.material = &white;
            switch (fault) {
                case Disabled:
                    q.disabled = true;
                    break;
                case NoVertices:
                    q.vertexCount = 0;
                    break;
                case NoIndices:
                    q.indexCount = 0;
                    break;
                case IndexTooLarge:
                    // The quad has four vertices, numbered 0 to 3, so 4 is the first index past
                    // the end.
                    q.indices[4] = 4;
                    break;
                case IndexNegative:
                    q.indices[1] = -1;
                    break;
                case LayerTooShort:
                    SetQuad(layer, -1, -1, 1, 1, 0);
                    // The quad itself is valid, but its indices reach vertex 3 and the layer has
                    // only 0 to 2. Both meshes are read with the same indices, so the layer must
                    // be at least as long as they need.
                    layer.vertexCount = 3;
                    q.layer2 = &layer;
                    break;
                case OtherColourMode:
                    q.colourMode = 2;
                    break;
            }
            ClearTo(0, 0, 0);
            gl.RenderMesh(&q);
            EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 0, 0}, 0)) << "fault " << fault << " submit " << submit;
            // A refused mesh must not leave a GL error behind, and reading it here also keeps the
            // passes apart.
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
    }
}

// A colour mode other than 0 and 1 leaves colour tracking and the current colour as they
// were and draws an empty batch; the material is applied all the same.
TEST_F(RenderTest, OtherColourModesLeaveTrackingAndColour)
{
    FXMaterial textured;
    FXCanvas c;
    UniformTexture(textured, c, 255, 255, 255, 255);
    const float red[4] = {1, 0, 0, 1};
    for (int before : {0, 1}) {
        FXMesh setUp, odd;
        SetQuad(setUp, -1, -1, 1, 1, 0, red);
        setUp.colourMode = before;
        ClearTo(0, 0, 0);
        // An ordinary draw in mode 0 or 1 puts colour tracking into a known state first. The odd
        // mode must then leave it just so.
        gl.RenderMesh(&setUp);
        // Set after the first draw, which may change the current colour itself. The values differ
        // from the mesh's red, so a vertex colour sent by mistake would show.
        glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
        SetQuad(odd, -1, -1, 1, 1, 0, red);
        odd.colourMode = 7;
        odd.material = &textured;
        ClearTo(0, 0, 0);
        gl.RenderMesh(&odd);
        EXPECT_EQ((bool)glIsEnabled(GL_COLOR_MATERIAL), before == 1) << before;
        GLfloat cur[4];
        glGetFloatv(GL_CURRENT_COLOR, cur);
        EXPECT_FLOAT_EQ(cur[0], 0.25f) << before;
        EXPECT_FLOAT_EQ(cur[1], 0.5f) << before;
        EXPECT_FLOAT_EQ(cur[2], 0.75f) << before;
        // The first mesh had no texture, so this can only be true if the odd mesh's material was
        // applied.
        EXPECT_TRUE(gl.texture0On) << before;
        EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 0, 0}, 0)) << before;
    }
}

// A grid whose vertices all differ in colour, normal and both texture coordinates, drawn in
// every case of attributes through both submissions: the frames and the current values
// after the batch are the same.
TEST_F(RenderTest, ImmediateAndArraySubmissionAgree)
{
    const int n = 9;
    FXMesh grid, layer;
    // Nine by nine vertices make 81, and the 8 x 8 cells of two triangles each need 384 indices.
    ASSERT_TRUE(grid.Realloc(n * n, (n - 1) * (n - 1) * 6));
    // The layer needs as many vertices as the grid but no indices of its own, since the grid's
    // indices serve both.
    ASSERT_TRUE(layer.Realloc(n * n, 0));
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            tagFXVertex& v = grid.vertices[y * n + x];
            float fx = (float)x / (n - 1), fy = (float)y / (n - 1);
            v.pos[0] = fx * 1.8f - 0.9f;
            v.pos[1] = fy * 1.8f - 0.9f;
            v.pos[2] = 0.3f * std::sin(fx * 5.0f);
            v.norm[0] = fx - 0.5f;
            v.norm[1] = fy - 0.5f;
            v.norm[2] = -1.0f;
            v.uv[0] = fx;
            v.uv[1] = fy * fy;
            v.col[0] = fx;
            v.col[1] = 1.0f - fy;
            v.col[2] = fx * fy;
            v.col[3] = 0.5f + 0.5f * fy;
            // Copies the whole vertex, then replaces only the texture coordinates. They run the
            // other way round, so sending the grid's coordinates to unit 1 would change the
            // picture.
            layer.vertices[y * n + x] = v;
            layer.vertices[y * n + x].uv[0] = 1.0f - fy;
            layer.vertices[y * n + x].uv[1] = fx;
        }
    int k = 0;
    for (int y = 0; y + 1 < n; y++)
        for (int x = 0; x + 1 < n; x++) {
            int a = y * n + x;
            // Two triangles share the cell's diagonal. For the first cell, with a = 0 and n = 9,
            // the indices are 0, 1, 10 and 0, 10, 9.
            const int quad[6] = {a, a + 1, a + n + 1, a, a + n + 1, a + n};
            for (int i : quad) grid.indices[k++] = i;
        }
    FXMaterial tex0, tex1;
    FXCanvas c0, c1;
    ASSERT_TRUE(c0.Realloc(16, 16));
    ASSERT_TRUE(c1.Realloc(16, 16));
    for (int i = 0; i < 256; i++) {
        // Opaque texels that all differ: the largest product, 255 * 7919 = 2019345 for the second
        // texture, stays below the modulus, so no value comes up twice.
        c0.data[i] = 0xff000000u | (unsigned)(i * 977 % 0xffffff);
        c1.data[i] = 0xff000000u | (unsigned)(i * 7919 % 0xffffff);
    }
    ASSERT_TRUE(tex0.SetTexture(&c0));
    ASSERT_TRUE(tex1.SetTexture(&c1));
    layer.material = &tex1;
    FXMaterial plain;
    FXLight light;
    light.position[0] = 0.3f;
    gl.lights[0] = &light;
    gl.UpdateLights();

    for (int mode = 0; mode < 2; mode++)
        for (int lit = 0; lit < 2; lit++)
            for (int textured = 0; textured < 2; textured++)
                for (int twoLayers = 0; twoLayers < 2; twoLayers++) {
                    grid.colourMode = mode;
                    grid.material = textured ? &tex0 : &plain;
                    grid.layer2 = twoLayers ? &layer : nullptr;
                    gl.EnableLights(lit != 0);
                    std::vector<unsigned char> frames[2];
                    // The slots hold colour at 0 to 3, normal at 4 to 6, unit-0 coordinates from 7
                    // and unit-1 coordinates at 10 to 13. Each coordinate read writes four values,
                    // so unit 0 must be read before unit 1, whose first value takes slot 10.
                    GLfloat state[2][14];
                    for (int submit = 0; submit < 2; submit++) {
                        gl.meshSubmit = submit;
                        // Both submissions start from the same current values, so a difference
                        // afterwards comes from the draw and not from the pass before.
                        glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
                        glNormal3f(0.5f, 0.6f, 0.7f);
                        glTexCoord2f(0.8f, 0.9f);
                        ClearTo(0.1f, 0.1f, 0.1f);
                        gl.RenderMesh(&grid);
                        frames[submit] = Frame();
                        glGetFloatv(GL_CURRENT_COLOR, &state[submit][0]);
                        glGetFloatv(GL_CURRENT_NORMAL, &state[submit][4]);
                        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, &state[submit][7]);
                        fxglActiveTexture(0x84C1);
                        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, &state[submit][10]);
                        // Unit 0 has to be active again before the next draw, as the glTexCoord2f
                        // and texture calls work from there.
                        fxglActiveTexture(0x84C0);
                    }
                    std::string label = "mode " + std::to_string(mode) + " lit " + std::to_string(lit) +
                                        " textured " + std::to_string(textured) + " layers " +
                                        std::to_string(1 + twoLayers);
                    // The comparison is byte for byte, with no tolerance: the way of submitting
                    // must not move a single pixel.
                    EXPECT_TRUE(frames[0] == frames[1]) << label;
                    for (int i = 0; i < 14; i++)
                        EXPECT_FLOAT_EQ(state[0][i], state[1][i]) << label << " state " << i;
                    // Something was drawn: the middle differs from the background.
                    RGBA mid = fxtest::PixelAt(frames[0], w, w / 2, h / 2);
                    // Two blank frames would also agree, so the centre must differ from the
                    // cleared grey, 0.1 * 255 = 25.5, rounded to 26.
                    EXPECT_FALSE(Near(mid, RGBA{26, 26, 26, 0}, 2)) << label;
                }
    gl.EnableLights(false);
    gl.lights[0] = nullptr;
}
