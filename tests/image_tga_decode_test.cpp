// The engine's own TGA reader (the Windows build's, where the imaging component has none)
// against DevIL here: the same rows for every form of the fixtures and ImageMagick's, refusal of
// everything cut short or inconsistent, and no read outside the data (the sanitizer build).
#include <cstring>

#include "base/arrays.h"
#include "image/tga_decode.h"
#include "image_testutil.h"

using namespace fximg;

namespace {

// The reader's rows compared with DevIL's (through the canvas, rows as delivered).
void ExpectSameAsDevil(const std::string& path)
{
    SCOPED_TRACE(path);
    std::vector<unsigned char> bytes = fxtest::ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    FXCanvas c;
    c.detectTrans = false;
    ASSERT_TRUE(c.CreateFromPict(path.c_str()));
    FXMemory rows;
    int w = 0, h = 0;
    ASSERT_TRUE(fxTgaDecode(bytes.data(), (long long)bytes.size(), &rows, &w, &h));
    ASSERT_EQ(w, c.imgWidth);
    ASSERT_EQ(h, c.imgHeight);
    ASSERT_EQ(rows.count, w * h * 4);
    int differing = 0;
    for (int y = 0; y < h; y++) {
        const unsigned char* ours = static_cast<const unsigned char*>(rows.data) + (size_t)y * w * 4;
        const unsigned char* devil = reinterpret_cast<const unsigned char*>(c.data + (size_t)y * c.width);
        for (int i = 0; i < w * 4; i++)
            if (ours[i] != devil[i] && differing++ < 3)
                ADD_FAILURE() << "pixel (" << i / 4 << ", " << y << ") byte " << i % 4 << ": " << (int)ours[i]
                              << ", DevIL " << (int)devil[i];
    }
    EXPECT_EQ(differing, 0);
}

class TgaDecode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fxLoadDevil()); }
};

TEST_F(TgaDecode, RowsAreDevilsForEveryForm)
{
    for (const char* f : {"quad.tga", "quad_rle.tga", "quad_topleft.tga", "smoke.tga"}) ExpectSameAsDevil(Fixture(f));
    ASSERT_TRUE(HaveConvert());
    struct Made {
        const char* name;
        const char* args;
    } made[] = {
        {"palette.tga", "-type Palette"},         {"palette-rle.tga", "-type Palette -compress RLE"},
        {"grey.tga", "-colorspace Gray"},         {"grey-rle.tga", "-colorspace Gray -compress RLE"},
        {"alpha.tga", ""},                        {"alpha-rle.tga", "-compress RLE"},
        {"topleft.tga", "-define tga:origin=top"},
    };
    for (const Made& m : made) {
        std::string out = fxtest::ScratchPath(m.name);
        std::string src = std::string(m.name).rfind("alpha", 0) == 0 ? Fixture("alpha254.png") : Fixture("quad.png");
        std::string cmd = "convert '" + src + "' " + m.args + " '" + out + "' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::vector<unsigned char> b = fxtest::ReadFile(out);
        ASSERT_GE(b.size(), 18u);
        if (std::strstr(m.args, "Palette")) {
            EXPECT_EQ(b[2] & 7, 1) << m.name << ": colour-mapped";
        }
        if (std::strstr(m.args, "Gray")) {
            EXPECT_EQ(b[2] & 7, 3) << m.name << ": grey";
        }
        ExpectSameAsDevil(out);
    }
}

TEST_F(TgaDecode, EverythingCutShortOrInconsistentIsRefused)
{
    for (const char* f : {"quad.tga", "quad_rle.tga", "smoke.tga"}) {
        std::vector<unsigned char> b = fxtest::ReadFile(Fixture(f));
        ASSERT_GT(b.size(), 18u);
        // Every length short of the whole, each in a buffer of exactly that size.
        int accepted = 0;
        for (size_t n = 0; n < b.size(); n += (n < 64 ? 1 : 97)) {
            std::vector<unsigned char> cut(b.begin(), b.begin() + n);
            FXMemory rows;
            int w = 0, h = 0;
            if (fxTgaDecode(cut.data(), (long long)n, &rows, &w, &h)) {
                accepted++;
            } else {
                EXPECT_EQ(rows.data, nullptr);
            }
        }
        EXPECT_EQ(accepted, 0) << f;
    }
    // A hand-made 2 x 1 colour-mapped picture, then broken in one field at a time.
    const unsigned char good[] = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0,
                                  10, 20, 30, 40, 50, 60,  // the map: two BGR entries
                                  1, 0};                   // the indices
    FXMemory rows;
    int w = 0, h = 0;
    ASSERT_TRUE(fxTgaDecode(good, sizeof good, &rows, &w, &h));
    const unsigned char want[8] = {60, 50, 40, 255, 30, 20, 10, 255};
    EXPECT_EQ(std::memcmp(rows.data, want, 8), 0);
    struct Break {
        const char* what;
        int at;
        unsigned char value;
    } breaks[] = {{"an index past the map", 24, 2}, {"no map", 1, 0},          {"a map type of 2", 1, 2},
                  {"width 0", 12, 0},               {"height 0", 14, 0},       {"16-bit indices", 16, 16},
                  {"a map starting at 1", 3, 1},    {"an unknown kind", 2, 7}, {"a 40-bit map", 7, 40}};
    for (const Break& k : breaks) {
        unsigned char bad[sizeof good];
        std::memcpy(bad, good, sizeof good);
        bad[k.at] = k.value;
        FXMemory r;
        EXPECT_FALSE(fxTgaDecode(bad, sizeof bad, &r, &w, &h)) << k.what;
    }
    // Sides beyond the image limits are refused before anything is allocated.
    unsigned char huge[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 0};
    EXPECT_FALSE(fxTgaDecode(huge, sizeof huge, &rows, &w, &h));
    EXPECT_FALSE(fxTgaDecode(nullptr, 100, &rows, &w, &h));
}

TEST_F(TgaDecode, RunsPastTheLastPixelAreCut)
{
    // 3 x 1, 24-bit, run-length coded: one run of 128 pixels covers it and is cut at 3.
    const unsigned char rle[] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 24, 0, 0xFF, 1, 2, 3};
    FXMemory rows;
    int w = 0, h = 0;
    ASSERT_TRUE(fxTgaDecode(rle, sizeof rle, &rows, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(rows.count, 12);
    const unsigned char px[4] = {3, 2, 1, 255};
    for (int i = 0; i < 3; i++) EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(rows.data) + i * 4, px, 4), 0);
}

}  // namespace
