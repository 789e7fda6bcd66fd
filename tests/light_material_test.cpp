// Lights and materials: fresh values, presets, colour scaling, and textures with and without a device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "geom/light.h"
#include "geom/material.h"
#include "package/package.h"
#include "render/env.h"
#include "testutil.h"

namespace {

using fxtest::Bytes;
using fxtest::Expect4;
using fxtest::PutFloat;
using fxtest::PutInt;
using fxtest::PutStr;

// ---- lights --------------------------------------------------------------------------------

TEST(Light, FreshLight)
{
    // Position w is 0, which OpenGL lighting takes as a direction rather than a point. Attenuation
    // does not apply to such a light, so the three zero factors do no harm.
    FXLight l;
    EXPECT_EQ(l.glLight, 0);
    Expect4(l.position, 0, 0, -1, 0, "position");
    Expect4(l.spotDir, 0, 0, 1, 0, "spotDir");
    Expect4(l.ambient, 0.2f, 0.2f, 0.2f, 1, "ambient");
    Expect4(l.diffuse, 1, 1, 1, 1, "diffuse");
    Expect4(l.specular, 0, 0, 0, 0, "specular");
    EXPECT_EQ(l.spotExponent, 0.0f);
    // A cutoff of 180 is OpenGL's value for a light that shines in every direction, without a spot
    // cone.
    EXPECT_EQ(l.spotCutoff, 180.0f);
    EXPECT_EQ(l.attConstant, 0.0f);
    EXPECT_EQ(l.attLinear, 0.0f);
    EXPECT_EQ(l.attQuadratic, 0.0f);
    EXPECT_FALSE(l.disabled);
}

TEST(Light, PresetsWriteTheirFieldsOnly)
{
    // One row per preset. w is the fourth component of position, exp the spot exponent, and c, li,
    // q the constant, linear and quadratic attenuation wanted after the call.
    struct Case {
        const char* name;
        std::function<void(FXLight&)> apply;
        float w, amb[4], dif[4], spec[4], exp, c, li, q;
    };
    // The alpha handed to each preset. It is neither 0, 1 nor a scribble value of the colours, so
    // the columns show exactly which alphas take it.
    const float a = 0.5f;
    const Case cases[] = {
        {"SetDefDiffuse",
         [&](FXLight& l) { l.SetDefDiffuse(a); },
         0,
         {0.2f, 0.2f, 0.2f, a},
         {1, 1, 1, a},
         {0, 0, 0, 0},
         0,
         0,
         0,
         0},
        {"SetDefault",
         [&](FXLight& l) { l.SetDefault(a); },
         0,
         {0.2f, 0.2f, 0.2f, a},
         {1, 1, 1, a},
         {0, 0, 0, 0},
         0,
         0,
         0,
         0},
        {"SetDefAmbient",
         [&](FXLight& l) { l.SetDefAmbient(a); },
         0,
         {1, 1, 1, a},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         0,
         0,
         0,
         0},
        {"SetDefSpecular",
         [&](FXLight& l) { l.SetDefSpecular(a); },
         1,
         {0, 0, 0, a},
         {1, 1, 1, a},
         {1, 1, 1, a},
         12,
         0.4f,
         0.4f,
         0},
        {"SetDiffuseDark",
         [&](FXLight& l) { l.SetDiffuseDark(0.3f, a); },
         0,
         {0, 0, 0, a},
         {0.3f, 0.3f, 0.3f, a},
         {0, 0, 0, 0},
         0,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        FXLight l;
        // Scribble over everything first so that every written field is seen.
        l.glLight = 5;
        // The w of 0.5 is wanted by no row, so a preset that forgets to set it to 0 or 1 fails.
        // The other components have to come through unchanged.
        const float pos[4] = {7, 8, 9, 0.5f}, dir[4] = {3, 4, 5, 6};
        memcpy(l.position, pos, sizeof pos);
        memcpy(l.spotDir, dir, sizeof dir);
        for (float* col : {l.ambient, l.diffuse, l.specular})
            for (int k = 0; k < 4; k++) col[k] = 9.0f;
        // 77 appears in no row, so each preset must write all five of these itself, including the
        // cutoff, which has to return to 180.
        l.spotExponent = l.spotCutoff = l.attConstant = l.attLinear = l.attQuadratic = 77.0f;
        l.disabled = true;
        c.apply(l);
        // Presets choose between directional and positional through w alone; where the light
        // stands or points stays the caller's.
        Expect4(l.position, 7, 8, 9, c.w, c.name);
        Expect4(l.spotDir, 3, 4, 5, 6, c.name);
        Expect4(l.ambient, c.amb[0], c.amb[1], c.amb[2], c.amb[3], c.name);
        Expect4(l.diffuse, c.dif[0], c.dif[1], c.dif[2], c.dif[3], c.name);
        Expect4(l.specular, c.spec[0], c.spec[1], c.spec[2], c.spec[3], c.name);
        EXPECT_FLOAT_EQ(l.spotExponent, c.exp) << c.name;
        EXPECT_FLOAT_EQ(l.spotCutoff, 180.0f) << c.name;
        EXPECT_FLOAT_EQ(l.attConstant, c.c) << c.name;
        EXPECT_FLOAT_EQ(l.attLinear, c.li) << c.name;
        EXPECT_FLOAT_EQ(l.attQuadratic, c.q) << c.name;
        // The light number and the disabled flag belong to the caller too: applying a preset must
        // neither renumber a light nor switch it back on.
        EXPECT_EQ(l.glLight, 5) << c.name;
        EXPECT_TRUE(l.disabled) << c.name;
    }
}

TEST(Light, MultiColorScalesThreeColoursPerChannel)
{
    FXLight l;
    // Starts from ambient (0, 0, 0, 1) with diffuse and specular all 1, so the products below are
    // the factors themselves, except for ambient's black.
    l.SetDefSpecular(1);
    l.MultiColorF(0.5f, 0.25f, 2.0f, 0.1f);
    Expect4(l.ambient, 0, 0, 0, 0.1f, "ambient");
    Expect4(l.diffuse, 0.5f, 0.25f, 2.0f, 0.1f, "diffuse");
    Expect4(l.specular, 0.5f, 0.25f, 2.0f, 0.1f, "specular");
    const float f[4] = {2, 2, 2, 10};
    l.MultiColor(f);  // in place: accumulates
    // Diffuse was (0.5, 0.25, 2, 0.1) and is multiplied by (2, 2, 2, 10). The 4.0 also shows that
    // nothing is clamped to 1.
    Expect4(l.diffuse, 1.0f, 0.5f, 4.0f, 1.0f, "diffuse twice");
    // The w of 1 comes from SetDefSpecular, the rest from the fresh light; scaling colours leaves
    // both alone.
    Expect4(l.position, 0, 0, -1, 1, "position untouched");
}

// ---- material presets ------------------------------------------------------------------------

TEST(Material, NewMaterial)
{
    // The values below are those of a material made with no environment, so an environment left
    // behind by another test has to stop this one here.
    ASSERT_EQ(fxglobalEnv, nullptr);
    FXMaterial m;
    EXPECT_TRUE(m.name.IsEmpty());
    EXPECT_FALSE(m.owned);
    Expect4(m.ambient, 0.2f, 0.2f, 0.2f, 0, "ambient");
    Expect4(m.diffuse, 1, 1, 1, 1, "diffuse");
    Expect4(m.specular, 0, 0, 0, 0, "specular");
    Expect4(m.emission, 0, 0, 0, 0, "emission");
    EXPECT_EQ(m.shininess, 0.0f);
    EXPECT_TRUE(m.mipmap);
    EXPECT_FALSE(m.hasTexture);
    EXPECT_EQ(m.texId, 0u);
    EXPECT_EQ(m.texCanvas, nullptr);
    EXPECT_TRUE(m.IsSolid());
    // Sizes are answered from the canvas, and without one they are 0 rather than an error.
    EXPECT_EQ(m.GetWidth(), 0);
    EXPECT_EQ(m.GetHeightF(), 0.0f);
}

TEST(Material, Presets)
{
    struct Case {
        const char* name;
        std::function<void(FXMaterial&)> apply;
        float amb[4], dif[4], spec[4], emi[4];
        float shin;  // -1: unchanged
    };
    const float a = 0.5f;
    // Alpha does not go everywhere: SetDefDiffuse puts it in diffuse and leaves ambient alpha 0,
    // while SetDefSpecular1 puts it in ambient, diffuse and specular. This differs from the light
    // presets, whose ambient alpha takes it.
    const Case cases[] = {
        {"SetDefDiffuse",
         [&](FXMaterial& m) { m.SetDefDiffuse(a); },
         {0.2f, 0.2f, 0.2f, 0},
         {1, 1, 1, a},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         -1},
        {"SetDefault",
         [&](FXMaterial& m) { m.SetDefault(a); },
         {0.2f, 0.2f, 0.2f, 0},
         {1, 1, 1, a},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         -1},
        {"SetBlack",
         [&](FXMaterial& m) { m.SetBlack(a); },
         {0, 0, 0, 0},
         {0, 0, 0, a},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         -1},
        {"SetDefSpecular",
         [&](FXMaterial& m) { m.SetDefSpecular(a); },
         {0, 0, 0, 0},
         {0.2f, 0.2f, 0.2f, a},
         {1, 1, 1, a},
         {0, 0, 0, 0},
         128},
        {"SetDefSpecular1",
         [&](FXMaterial& m) { m.SetDefSpecular1(a); },
         {0.2f, 0.2f, 0.2f, a},
         {1, 1, 1, a},
         {1, 1, 1, a},
         {0, 0, 0, 0},
         -1},
        {"SetDefEmission",
         [&](FXMaterial& m) { m.SetDefEmission(a); },
         {0, 0, 0, 0},
         {0, 0, 0, a},
         {0, 0, 0, 0},
         {1, 1, 1, a},
         -1},
        {"PrepareDarkDiffuse",
         [&](FXMaterial& m) { m.PrepareDarkDiffuse(a); },
         {0, 0, 0, a},
         {1, 1, 1, a},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         -1},
    };
    for (const Case& c : cases) {
        FXMaterial m;
        // 9 is in no row, so a colour component that a preset leaves unwritten shows up as a
        // mismatch.
        for (float* col : {m.ambient, m.diffuse, m.specular, m.emission})
            for (int k = 0; k < 4; k++) col[k] = 9.0f;
        m.shininess = 7.0f;
        c.apply(m);
        Expect4(m.ambient, c.amb[0], c.amb[1], c.amb[2], c.amb[3], c.name);
        Expect4(m.diffuse, c.dif[0], c.dif[1], c.dif[2], c.dif[3], c.name);
        Expect4(m.specular, c.spec[0], c.spec[1], c.spec[2], c.spec[3], c.name);
        Expect4(m.emission, c.emi[0], c.emi[1], c.emi[2], c.emi[3], c.name);
        // A row with -1 wants the scribbled 7 back. Only SetDefSpecular sets a shininess, 128.
        EXPECT_FLOAT_EQ(m.shininess, c.shin < 0 ? 7.0f : c.shin) << c.name;
    }
}

TEST(Material, DarkDiffuseAndSavedColours)
{
    FXMaterial m;
    // Darkening replaces the three colour channels only, so this alpha must still be there
    // afterwards.
    m.diffuse[3] = 0.4f;
    m.ChangeDarkDiffuse(0.3f);
    Expect4(m.diffuse, 0.3f, 0.3f, 0.3f, 0.4f, "ChangeDarkDiffuse");

    m.SetDefSpecular1(0.8f);
    m.emission[0] = 0.6f;
    // Takes the copy that MultiCols multiplies from, so it has to come after the colours are final
    // and before the first MultiCols.
    m.PreserveCols();
    const float f[4] = {1, 0.5f, 1, 0.5f};
    m.MultiCols(f);
    // Were the factors to pile up, diffuse green would be 0.25 and its alpha 0.2 instead of 0.5
    // and 0.4.
    m.MultiCols(f);  // starts from the saved colours again
    Expect4(m.ambient, 0.2f, 0.1f, 0.2f, 0.4f, "ambient");
    Expect4(m.diffuse, 1, 0.5f, 1, 0.4f, "diffuse");
    Expect4(m.specular, 1, 0.5f, 1, 0.4f, "specular");
    Expect4(m.emission, 0.6f, 0, 0, 0, "emission");
    // The saved colours lie in one float array, four to a colour with diffuse second. They still
    // hold the unscaled values after both calls.
    Expect4(m.savedCols + 4, 1, 1, 1, 0.8f, "saved diffuse");
}

TEST(Material, IsSolid)
{
    FXMaterial m;
    // Any diffuse alpha below 1 makes the material see-through, however close it is.
    m.diffuse[3] = 0.999f;
    EXPECT_FALSE(m.IsSolid());
    m.diffuse[3] = 1.0f;
    // The flags are set by hand with no real texture behind them, since IsSolid goes by the flags
    // and the diffuse alpha.
    m.hasTexture = true;
    m.texOpaque = false;
    EXPECT_FALSE(m.IsSolid());
    m.texOpaque = true;
    EXPECT_TRUE(m.IsSolid());
    m.hasTexture = false;
    m.texOpaque = false;  // a texture that is not set does not count
    EXPECT_TRUE(m.IsSolid());
}

// ---- textures without an environment -------------------------------------------------------

TEST(Material, SetTextureWithoutEnvironmentRecordsScalesButFails)
{
    ASSERT_EQ(fxglobalEnv, nullptr);
    FXCanvas c;
    ASSERT_TRUE(c.Realloc(300, 200));
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    c.Clear(grey);
    // Set by hand so that texOpaque below can be seen to come from the canvas.
    c.opaque = false;
    FXMaterial m;
    EXPECT_FALSE(m.SetTexture(&c));
    EXPECT_FALSE(m.hasTexture);
    EXPECT_EQ(m.texId, 0u);
    // The share of the canvas that the picture fills when the sides are padded to powers of two:
    // 300 / 512 across and 200 / 256 down.
    EXPECT_FLOAT_EQ(m.texScaleU, 0.5859375f);
    EXPECT_FLOAT_EQ(m.texScaleV, 0.78125f);
    EXPECT_FALSE(m.texOpaque);
    // The material points at the caller's canvas instead of a copy, even after a failed call, so
    // the canvas has to outlive that use or Destroy must come first.
    EXPECT_EQ(m.texCanvas, &c);
    EXPECT_EQ(m.GetWidth(), 300);
    EXPECT_EQ(m.GetHeight(), 200);
    EXPECT_FLOAT_EQ(m.GetWidthF(), 300.0f);

    // A canvas without pixels is refused before anything divides by its size.
    FXCanvas empty;
    FXMaterial n;
    EXPECT_FALSE(n.SetTexture(&empty));
    EXPECT_FALSE(n.SetTexture(nullptr));
    EXPECT_FALSE(n.hasTexture);
    EXPECT_EQ(n.texScaleU, 0.0f);

    m.Destroy();
    EXPECT_EQ(m.texCanvas, nullptr);
    EXPECT_EQ(m.GetWidth(), 0);
    m.Destroy();  // repeatable
}

TEST(Material, FailedTextureLoadsLeaveNoTexture)
{
    FXMaterial m;
    // Raised beforehand so that the failed load must be what clears it; a fresh material would
    // pass without that.
    m.hasTexture = true;
    std::string missing = fxtest::ScratchPath("missing.png");
    EXPECT_FALSE(m.LoadTexture(missing.c_str()));
    EXPECT_FALSE(m.hasTexture);
    EXPECT_EQ(m.texCanvas, nullptr);
    FXPackage pkg;  // empty: no entry 3
    m.hasTexture = true;
    EXPECT_FALSE(m.LoadTextureCN(&pkg, 3));
    EXPECT_FALSE(m.hasTexture);
    // The entry is given as text here. A number the package lacks, text that is no number and a
    // null package all end in false.
    EXPECT_FALSE(m.LoadTextureC(&pkg, "3"));
    EXPECT_FALSE(m.LoadTextureC(&pkg, "x"));
    EXPECT_FALSE(m.LoadTextureC(nullptr, "3"));
    EXPECT_EQ(m.texId, 0u);
}

// ---- material record -------------------------------------------------------------------------

Bytes MaterialRecord(const std::string& name, const std::string& tex)
{
    // Layout: two strings, each a 4-byte length and its characters, then 16 colour floats and the
    // shininess. Each float tells its place: colour 1, channel 2 is 0.12, so swapped fields are
    // noticed.
    Bytes b;
    PutStr(b, name);
    PutStr(b, tex);
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 4; k++) PutFloat(b, 0.1f * c + 0.01f * k);
    PutFloat(b, 42.0f);
    return b;
}

TEST(Material, PackageRecordWholeAndShort)
{
    Bytes whole = MaterialRecord("steel", "");
    {
        FXPackageData rec;
        rec.InitData(whole.data(), (int)whole.size());
        FXMaterial m;
        // A null package is fine here because the texture name is empty and nothing has to be
        // looked up.
        EXPECT_TRUE(m.LoadC(nullptr, &rec));
        EXPECT_STREQ(m.name.str, "steel");
        EXPECT_TRUE(m.texName.IsEmpty());
        EXPECT_TRUE(m.owned);
        Expect4(m.ambient, 0, 0.01f, 0.02f, 0.03f, "ambient");
        Expect4(m.diffuse, 0.1f, 0.11f, 0.12f, 0.13f, "diffuse");
        Expect4(m.specular, 0.2f, 0.21f, 0.22f, 0.23f, "specular");
        Expect4(m.emission, 0.3f, 0.31f, 0.32f, 0.33f, "emission");
        EXPECT_FLOAT_EQ(m.shininess, 42.0f);
        // The record is used up to its last byte, so reader and layout agree on the length.
        EXPECT_EQ(rec.remaining, 0);
    }
    // Cut records: the fields not reached keep SetDefSpecular(1).
    struct Cut {
        size_t size;
        bool name, diffuse, emission;
    };
    // The second size covers the name (4 + 5), the empty texture name (4), ambient and diffuse
    // (32) and half of specular (8). The last is shorter than a string's length field.
    const Cut cuts[] = {{whole.size() - 2, true, true, true},     // shininess short
                        {4 + 5 + 4 + 32 + 8, true, true, false},  // inside specular
                        {3, false, false, false}};
    for (const Cut& c : cuts) {
        FXPackageData rec;
        rec.InitData(whole.data(), (int)c.size);
        FXMaterial m;
        // Finding 128 afterwards instead of 3 proves that LoadC applies the preset before it
        // reads.
        m.shininess = 3.0f;
        std::string what = "cut at " + std::to_string(c.size);
        // A short package record still counts as loaded, unlike a short file, for which Load
        // returns false.
        EXPECT_TRUE(m.LoadC(nullptr, &rec)) << what;
        EXPECT_TRUE(m.owned) << what;
        EXPECT_FLOAT_EQ(m.shininess, 128.0f) << what;
        EXPECT_EQ(m.name.IsEmpty(), !c.name) << what;
        if (c.diffuse)
            Expect4(m.diffuse, 0.1f, 0.11f, 0.12f, 0.13f, what);
        else
            Expect4(m.diffuse, 0.2f, 0.2f, 0.2f, 1, what);
        if (c.emission) {
            Expect4(m.specular, 0.2f, 0.21f, 0.22f, 0.23f, what);
            Expect4(m.emission, 0.3f, 0.31f, 0.32f, 0.33f, what);
        } else {
            // Half of specular was there, yet none of it is taken: a colour is read whole or keeps
            // its preset.
            Expect4(m.specular, 1, 1, 1, 1, what);
            Expect4(m.emission, 0, 0, 0, 0, what);
        }
    }
    // A texture entry that the package does not hold: colours read, result false.
    Bytes tex = MaterialRecord("wood", "17");
    FXPackageData rec;
    rec.InitData(tex.data(), (int)tex.size());
    FXPackage pkg;
    FXMaterial m;
    EXPECT_FALSE(m.LoadC(&pkg, &rec));
    EXPECT_STREQ(m.texName.str, "17");
    EXPECT_FLOAT_EQ(m.shininess, 42.0f);
    EXPECT_FALSE(m.hasTexture);
    EXPECT_FALSE(m.LoadC(&pkg, nullptr));
}

TEST(Material, FileFormRoundTrip)
{
    std::string path = fxtest::ScratchPath("mat.bin");
    FXMaterial a;
    a.name.Set("glass");
    a.texName.Set("");
    a.SetDefSpecular1(0.25f);
    a.emission[2] = 0.75f;
    a.shininess = 64.0f;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    a.Save(f);
    // Closing flushes the buffered writes; the bytes are read back from disk straight after.
    fclose(f);
    Bytes bytes = fxtest::ReadFile(path);
    Bytes expected;
    PutStr(expected, "glass");
    PutStr(expected, "");
    for (const float* col : {a.ambient, a.diffuse, a.specular, a.emission})
        for (int k = 0; k < 4; k++) PutFloat(expected, col[k]);
    PutFloat(expected, 64.0f);
    // 68 bytes are 17 floats: four colours of four and the shininess.
    ASSERT_EQ(bytes.size(), 4u + 5 + 4 + 68);
    EXPECT_EQ(bytes, expected);

    f = fopen(path.c_str(), "rb");
    FXMaterial b;
    EXPECT_TRUE(b.Load(f));
    fclose(f);
    EXPECT_STREQ(b.name.str, "glass");
    EXPECT_TRUE(b.owned);
    EXPECT_EQ(memcmp(a.ambient, b.ambient, 64), 0);
    EXPECT_EQ(b.shininess, 64.0f);

    // A cut file: what was reached is read, the rest keeps the preset, the result is false.
    bytes.resize(4 + 5 + 4 + 20);
    ASSERT_TRUE(fxtest::WriteFile(path, bytes));
    f = fopen(path.c_str(), "rb");
    FXMaterial c;
    EXPECT_FALSE(c.Load(f));
    fclose(f);
    EXPECT_STREQ(c.name.str, "glass");
    Expect4(c.ambient, 0.2f, 0.2f, 0.2f, 0.25f, "ambient");
    Expect4(c.diffuse, 0.2f, 0.2f, 0.2f, 1, "diffuse preset");
    EXPECT_EQ(c.shininess, 128.0f);

    // A texture file that does not exist: everything read, no texture, false.
    FXMaterial d;
    d.texName.Set(fxtest::ScratchPath("none.png").c_str());
    f = fopen(path.c_str(), "wb");
    d.Save(f);
    fclose(f);
    f = fopen(path.c_str(), "rb");
    FXMaterial e;
    // The record itself is complete this time, so the false comes from the texture alone.
    EXPECT_FALSE(e.Load(f));
    fclose(f);
    EXPECT_STREQ(e.texName.str, d.texName.str);
    EXPECT_FALSE(e.hasTexture);
}

}  // namespace
