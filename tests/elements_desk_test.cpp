// Desks: grid vertices, the triangle list, colours, every position and texture-coordinate
// update, the corner setters, refused sizes, and a textured desk drawn headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "elements/desk.h"
#include "elements_testutil.h"
#include "geom/material.h"

using fxtest::Near;
using fxtest::RGBA;

static void ExpectPos(const FXDesk& d, int i, float x, float y, const char* what)
{
    EXPECT_NEAR(d.mesh.vertices[i].pos[0], x, 1e-6) << what << " vertex " << i;
    EXPECT_NEAR(d.mesh.vertices[i].pos[1], y, 1e-6) << what << " vertex " << i;
    EXPECT_EQ(d.mesh.vertices[i].pos[2], 0.0f) << what << " vertex " << i;
}

static void ExpectUV(const FXDesk& d, int i, float u, float v, const char* what)
{
    EXPECT_NEAR(d.mesh.vertices[i].uv[0], u, 1e-6) << what << " vertex " << i;
    EXPECT_NEAR(d.mesh.vertices[i].uv[1], v, 1e-6) << what << " vertex " << i;
}

TEST(Desk, OneQuadGrid)
{
    FXDesk d;
    EXPECT_EQ(d.columns, 0);
    EXPECT_EQ(d.rows, 0);
    ASSERT_TRUE(d.Create(1, 1));
    ASSERT_EQ(d.mesh.vertexCount, 4);
    ASSERT_EQ(d.mesh.indexCount, 6);
    const float pos[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; i++) {
        ExpectPos(d, i, pos[i][0], pos[i][1], "1x1");
        fxtest::Expect4(d.mesh.vertices[i].col, 1, 1, 1, 1, "colour");
        EXPECT_EQ(d.mesh.vertices[i].norm[0], 0.0f);
        EXPECT_EQ(d.mesh.vertices[i].norm[1], 0.0f);
        EXPECT_EQ(d.mesh.vertices[i].norm[2], -1.0f);
        ExpectUV(d, i, 0, 0, "no material");
    }
    const int want[6] = {0, 2, 1, 2, 3, 1};
    for (int i = 0; i < 6; i++) EXPECT_EQ(d.mesh.indices[i], want[i]) << i;
    EXPECT_EQ(d.mesh.material, nullptr);
}

TEST(Desk, LargerGridIndicesAndRowMajorVertices)
{
    FXDesk d;
    ASSERT_TRUE(d.Create(3, 2));
    ASSERT_EQ(d.mesh.vertexCount, 12);
    ASSERT_EQ(d.mesh.indexCount, 36);
    EXPECT_TRUE(d.mesh.IndicesValid());
    // Quad (r, c) = (1, 2): TL = 1 * 4 + 2 = 6.
    const int q = 1 * 3 + 2;
    const int want[6] = {6, 10, 7, 10, 11, 7};
    for (int i = 0; i < 6; i++) EXPECT_EQ(d.mesh.indices[6 * q + i], want[i]) << i;
    // Vertex (r, c) at (2c / 3 - 1, 1 - r).
    for (int r = 0; r <= 2; r++)
        for (int c = 0; c <= 3; c++) ExpectPos(d, r * 4 + c, 2.0f * c / 3.0f - 1.0f, 1.0f - r, "3x2");
}

TEST(Desk, CreateWithTheSameSizeKeepsChangesAndDestroyAllowsRebuilding)
{
    FXDesk d;
    ASSERT_TRUE(d.Create(2, 1));
    float red[4] = {1, 0, 0, 0.5f};
    d.UpdateColCol(red);
    d.SetVertexPos(1, 0.25f, 0.5f);
    EXPECT_TRUE(d.Create(2, 1));
    fxtest::Expect4(d.mesh.vertices[4].col, 1, 0, 0, 0.5f, "kept colour");
    ExpectPos(d, 0, 0.25f, 0.5f, "kept position");
    d.Destroy();
    EXPECT_EQ(d.columns, 0);
    EXPECT_EQ(d.mesh.vertexCount, 0);
    d.Destroy();  // again: harmless
    ASSERT_TRUE(d.Create(2, 1));
    fxtest::Expect4(d.mesh.vertices[4].col, 1, 1, 1, 1, "rebuilt colour");
    ExpectPos(d, 0, -1, 1, "rebuilt position");
    // A larger grid and back to a smaller one reuse the storage and fill it afresh.
    ASSERT_TRUE(d.Create(4, 4));
    ASSERT_TRUE(d.Create(1, 1));
    EXPECT_EQ(d.mesh.vertexCount, 4);
    EXPECT_EQ(d.mesh.indexCount, 6);
    EXPECT_EQ(d.mesh.indices[5], 1);
}

TEST(Desk, RefusedSizesLeaveItEmpty)
{
    const int sizes[][2] = {{0, 3}, {3, 0}, {-1, 1}, {1, -5}, {FX_DESK_MAX_SIDE + 1, 1}, {65536, 65536}};
    for (const auto& s : sizes) {
        FXDesk d;
        ASSERT_TRUE(d.Create(2, 2));
        EXPECT_FALSE(d.Create(s[0], s[1])) << s[0] << " x " << s[1];
        EXPECT_EQ(d.columns, 0);
        EXPECT_EQ(d.rows, 0);
        EXPECT_EQ(d.mesh.vertexCount, 0);
        // Every update and setter on an empty desk does nothing.
        float c[4] = {1, 1, 1, 1};
        d.UpdatePos(true, true);
        d.UpdatePosPerspective(1);
        d.UpdateColCol(c);
        d.UpdateTex();
        d.SetVertexPos(1, 0, 0);
        d.SetTexelPos(4, 0, 0);
        EXPECT_EQ(d.mesh.vertices, nullptr);
    }
}

TEST(Desk, PositionUpdates)
{
    FXDesk d;
    ASSERT_TRUE(d.Create(1, 1));
    d.UpdatePosPerspective(1);
    ExpectPos(d, 0, -1, 1, "perspective top");
    ExpectPos(d, 1, 1, 1, "perspective top");
    ExpectPos(d, 2, -2, -1, "perspective bottom");
    ExpectPos(d, 3, 2, -1, "perspective bottom");
    // Skew: the top edge moves by sx, the left edge by sy, the bottom-right corner stays.
    d.UpdatePosSkew(true, false, 0.5f, 0.25f);
    ExpectPos(d, 0, -0.5f, 1.25f, "skew TL");
    ExpectPos(d, 1, 1.5f, 1.0f, "skew TR");
    ExpectPos(d, 2, -1.0f, -0.75f, "skew BL");
    ExpectPos(d, 3, 1.0f, -1.0f, "skew BR");
    // Skew1: the bottom edge by sx, the right edge by sy, the top-left corner stays.
    d.UpdatePosSkew1(true, true, 0.5f, 0.25f);
    ExpectPos(d, 0, -1.0f, 1.0f, "skew1 TL");
    ExpectPos(d, 1, 1.0f, 1.25f, "skew1 TR");
    ExpectPos(d, 2, -0.5f, -1.0f, "skew1 BL");
    ExpectPos(d, 3, 1.5f, -0.75f, "skew1 BR");
    // Normals only.
    d.mesh.vertices[2].norm[2] = 5;
    d.UpdatePos(false, true);
    EXPECT_EQ(d.mesh.vertices[2].norm[2], -1.0f);
    ExpectPos(d, 3, 1.5f, -0.75f, "normals only");
    d.UpdatePos(true, false);
    ExpectPos(d, 3, 1, -1, "flat again");
}

TEST(Desk, ColourUpdates)
{
    FXDesk d;
    ASSERT_TRUE(d.Create(2, 2));
    float lt[4] = {1, 0, 0, 1}, rb[4] = {0, 0, 1, 0};
    d.UpdateCol_LT_RB(lt, rb);
    fxtest::Expect4(d.mesh.vertices[0].col, 1, 0, 0, 1, "top-left");
    fxtest::Expect4(d.mesh.vertices[2].col, 1, 0, 0, 1, "top-right (top row)");
    fxtest::Expect4(d.mesh.vertices[6].col, 1, 0, 0, 1, "bottom-left (left column)");
    fxtest::Expect4(d.mesh.vertices[4].col, 0.75f, 0, 0.25f, 0.75f, "centre, factor 0.25");
    fxtest::Expect4(d.mesh.vertices[8].col, 0, 0, 1, 0, "bottom-right");
    d.UpdateCol();
    for (int i = 0; i < 9; i++) fxtest::Expect4(d.mesh.vertices[i].col, 1, 1, 1, 1, "white");
}

TEST(Desk, TextureCoordinatesFollowTheMaterialAndFlip)
{
    FXMaterial m;  // a 640 x 480 picture in a 1024 x 512 texture
    m.texScaleU = 0.625f;
    m.texScaleV = 0.9375f;
    FXDesk d;
    ASSERT_TRUE(d.Create(1, 1));
    d.SetMaterial(&m);
    EXPECT_EQ(d.mesh.material, &m);
    ExpectUV(d, 3, 0.625f, 0.9375f, "bottom-right");
    ExpectUV(d, 0, 0, 0, "top-left");
    d.mesh.flipV = true;
    d.SetMaterial(&m);
    ExpectUV(d, 0, 0, 0.9375f, "flipped top-left");
    ExpectUV(d, 3, 0.625f, 0, "flipped bottom-right");
    d.UpdateTex1();
    ExpectUV(d, 0, 0, 1, "unit flipped top-left");
    d.mesh.flipV = false;
    d.UpdateTex1();
    ExpectUV(d, 3, 1, 1, "unit bottom-right");

    // A sub-rectangle: left 0.25, top 0.5, right 0.75, bottom 1.
    ASSERT_TRUE(d.Create(2, 2));
    d.UpdateTexRc(0.25f, 0.5f, 0.75f, 1.0f);
    ExpectUV(d, 0, 0.25f * 0.625f, 0.5f * 0.9375f, "rc TL");
    ExpectUV(d, 4, 0.5f * 0.625f, 0.75f * 0.9375f, "rc centre");
    ExpectUV(d, 8, 0.75f * 0.625f, 1.0f * 0.9375f, "rc BR");
    d.mesh.flipV = true;
    d.UpdateTexRc(0.25f, 0.5f, 0.75f, 1.0f);
    ExpectUV(d, 0, 0.25f * 0.625f, 0.5f * 0.9375f, "rc flipped TL");
    ExpectUV(d, 8, 0.75f * 0.625f, 0.0f, "rc flipped BR");

    // SetMaterial1 scales the coordinates already there.
    FXDesk e;
    ASSERT_TRUE(e.Create(1, 1));
    e.UpdateTex1();
    e.SetMaterial1(&m);
    ExpectUV(e, 3, 0.625f, 0.9375f, "scaled bottom-right");
}

TEST(Desk, CornerSetters)
{
    FXDesk d;
    ASSERT_TRUE(d.Create(1, 1));
    d.SetVertexPos(1, 0.1f, 0.2f);
    d.SetVertexPos(2, 0.3f, 0.4f);
    d.SetVertexPos(3, 0.5f, 0.6f);
    d.SetVertexPos(4, 0.7f, 0.8f);
    ExpectPos(d, 0, 0.1f, 0.2f, "corner 1");
    ExpectPos(d, 1, 0.3f, 0.4f, "corner 2");
    ExpectPos(d, 3, 0.5f, 0.6f, "corner 3");
    ExpectPos(d, 2, 0.7f, 0.8f, "corner 4");
    for (int bad : {0, 5, -1}) {
        d.SetVertexPos(bad, 9, 9);
        d.SetTexelPos(bad, 9, 9);
    }
    for (int i = 0; i < 4; i++) {
        EXPECT_LT(d.mesh.vertices[i].pos[0], 1.0f) << i;
        EXPECT_LT(d.mesh.vertices[i].uv[0], 1.0f) << i;
    }
    // Pixel forms: (160, 60) on 640 x 480 is (-0.5, 0.75); texel (320, 120) is (0.5, 0.25).
    d.mesh.vertices[1].pos[2] = 0.5f;
    d.SetVertexPos1(2, 160, 60, 640, 480);
    EXPECT_FLOAT_EQ(d.mesh.vertices[1].pos[0], -0.5f);
    EXPECT_FLOAT_EQ(d.mesh.vertices[1].pos[1], 0.75f);
    EXPECT_EQ(d.mesh.vertices[1].pos[2], 0.5f);  // z untouched
    d.SetTexelPos1(3, 320, 120, 640, 480);
    ExpectUV(d, 3, 0.5f, 0.25f, "texel pixels");
    // A screen of no pixels leaves the corner alone.
    d.SetVertexPos1(2, 10, 10, 0, 480);
    d.SetTexelPos1(3, 10, 10, 640, 0);
    EXPECT_FLOAT_EQ(d.mesh.vertices[1].pos[0], -0.5f);
    ExpectUV(d, 3, 0.5f, 0.25f, "texel after zero size");
    EXPECT_FALSE(std::isnan(d.mesh.vertices[3].uv[1]));
}

class DeskPicture : public fxtest::ElementTest {};

TEST_F(DeskPicture, TexturedDeskShowsThePictureUprightAndTinted)
{
    // A 64 x 64 window; the picture's four quadrants red, lime, blue, white.
    FXCanvas pic;
    ASSERT_TRUE(pic.Realloc(40, 30));
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            unsigned v = y < 15 ? (x < 20 ? 0xFF0000FFu : 0xFF00FF00u) : (x < 20 ? 0xFFFF0000u : 0xFFFFFFFFu);
            pic.data[y * pic.width + x] = v;
        }
    std::string file = fxtest::ScratchPath("quad.png");
    ASSERT_TRUE(pic.SaveToPict(file.c_str()));
    FXMaterial m;
    ASSERT_TRUE(m.LoadTexture(file.c_str()));
    FXDesk d;
    ASSERT_TRUE(d.Create(3, 2));
    d.SetMaterial(&m);
    ClearTo(0, 0, 0, 1);
    d.OnRender(&gl, 0);
    Save("desk_quadrants");
    auto f = Frame();
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, 8, 8), RGBA{255, 0, 0, 255}, 2)) << "top-left red";
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, 56, 8), RGBA{0, 255, 0, 255}, 2)) << "top-right lime";
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, 8, 56), RGBA{0, 0, 255, 255}, 2)) << "bottom-left blue";
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, 56, 56), RGBA{255, 255, 255, 255}, 2)) << "bottom-right white";

    // Flipped and faded to half through vertex colours over black.
    d.mesh.flipV = true;
    d.UpdateTex();
    d.mesh.colourMode = 1;
    float half[4] = {1, 1, 1, 0.5f};
    d.UpdateColCol(half);
    ClearTo(0, 0, 0, 1);
    d.OnRender(&gl, 0);
    Save("desk_flipped_half");
    f = Frame();
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, 8, 8), RGBA{0, 0, 128, 255}, 3)) << "top-left: blue at half";
    EXPECT_TRUE(Near(fxtest::PixelAt(f, w, 56, 56), RGBA{0, 128, 0, 255}, 3)) << "bottom-right: lime at half";

    // An empty desk draws nothing.
    FXDesk empty;
    ClearTo(0, 0, 0, 1);
    empty.OnRender(&gl, 0);
    EXPECT_TRUE(Near(Centre(), RGBA{0, 0, 0, 255}, 0));
}

// Cells that sample only clear texels go to the end of the index list; drawing the rest gives
// the same picture as drawing them all (the device's alpha test discards the clear ones).
TEST_F(DeskPicture, ClearCellsAreSortedOutAndLeavingThemOutChangesNoPixel)
{
    // 64 x 64 texels, clear (alpha 0 or 1) but for a block at texels 20-27 x 36-43 and one
    // texel of alpha 2 at (47, 8), just past the cell 5 of columns 0..7 (texels 40-47).
    FXCanvas pic;
    pic.pow2 = false;
    ASSERT_TRUE(pic.Realloc(64, 64));
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) pic.data[y * pic.width + x] = ((x + y) & 1) ? 0x01FFFFFFu : 0x00FF00FFu;
    for (int y = 36; y < 44; y++)
        for (int x = 20; x < 28; x++) pic.data[y * pic.width + x] = 0xC000FFFFu;
    pic.data[8 * pic.width + 47] = 0x02FFFFFFu;
    FXMaterial m;
    m.mipmap = false;
    ASSERT_TRUE(m.SetTexture(&pic));
    FXDesk d;
    ASSERT_TRUE(d.Create(8, 8));
    d.SetMaterial(&m);
    std::vector<int> before(d.mesh.indices, d.mesh.indices + d.mesh.indexCount);
    d.SortClearCells(m.texCanvas, m.texScaleU, m.texScaleV);
    ASSERT_EQ(d.mesh.indexCount, 6 * 64);
    std::vector<int> after(d.mesh.indices, d.mesh.indices + d.mesh.indexCount);
    std::vector<int> a = before, b = after;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "the same triangles, reordered";
    // Cell c of 8 samples texels 8c - 1 to 8c + 8 (a texel of margin counted on each side, so
    // up to 8c + 9): the block (20-27 by 36-43) lies in columns 2-3 and rows 4-5; the alpha-2
    // texel (47, 8) in columns 5-6 and rows 0-1. Alpha 1 is clear, alpha 2 is not.
    std::vector<bool> shownCell(64, false);
    ASSERT_EQ(d.shownIndexCount % 6, 0);
    for (int i = 0; i < d.shownIndexCount; i += 6) {
        const int tl = d.mesh.indices[i];
        shownCell[(tl / 9) * 8 + tl % 9] = true;
    }
    int shown = 0;
    for (int c = 0; c < 64; c++) {
        const int col = c % 8, row = c / 8;
        const bool block = col >= 2 && col <= 3 && row >= 4 && row <= 5;
        const bool faint = row <= 1 && (col == 5 || col == 6);
        EXPECT_EQ(shownCell[c], block || faint) << "cell column " << col << " row " << row;
        shown += shownCell[c];
    }
    EXPECT_EQ(d.shownIndexCount, 6 * shown);

    // Over a grey screen, blended: the shown cells alone give every pixel that all cells give.
    auto draw = [&](int count) {
        ClearTo(0.5f, 0.5f, 0.5f, 1);
        d.mesh.indexCount = count;
        d.OnRender(&gl, 0);
        return Frame();
    };
    auto all = draw(6 * 64);
    auto some = draw(d.shownIndexCount);
    EXPECT_EQ(all, some);
    EXPECT_NE(all, draw(0)) << "the block shows";

    // Nothing is sorted for a chain of mipmaps (coarser levels reach further) or a mismatched
    // picture; an all-clear picture shows no cell, an opaque one every cell.
    d.mesh.indexCount = 6 * 64;
    m.mipmap = true;
    d.SortClearCells(m.texCanvas, m.texScaleU, m.texScaleV);
    EXPECT_EQ(d.shownIndexCount, -1);
    m.mipmap = false;
    d.SortClearCells(m.texCanvas, 0.5f, m.texScaleV);
    EXPECT_EQ(d.shownIndexCount, -1) << "a texture twice the picture's width";
    for (int i = 0; i < 64 * 64; i++) pic.data[i] = 0x01FFFFFFu;
    d.SortClearCells(&pic, 1.0f, 1.0f);
    EXPECT_EQ(d.shownIndexCount, 0);
    pic.data[63 * pic.width + 63] = 0xFF000000u;
    d.SortClearCells(&pic, 1.0f, 1.0f);
    EXPECT_EQ(d.shownIndexCount, 6) << "the last cell alone";
    ASSERT_TRUE(d.Create(2, 2));
    EXPECT_EQ(d.shownIndexCount, -1) << "a new grid is not sorted";
}
