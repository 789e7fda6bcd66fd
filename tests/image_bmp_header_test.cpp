// BMP files with the newer info headers (as ImageMagick and GIMP write them) load like the
// classic form, in every bit depth; refused pictures leave one err line with the reason.
#include <cstring>

#include "base/arrays.h"
#include "image/bmp_newheader.h"
#include "image_testutil.h"

using namespace fximg;

namespace {

class BmpHeaders : public DevilSuite {};

// The info header size and bit depth written in a BMP file.
void Header(const std::string& path, int* info, int* bits)
{
    std::vector<unsigned char> b = fxtest::ReadFile(path);
    *info = b.size() >= 30 ? (int)(b[14] | (b[15] << 8)) : 0;
    *bits = b.size() >= 30 ? (int)(b[28] | (b[29] << 8)) : 0;
}

}  // namespace

TEST_F(BmpHeaders, EveryHeaderFormAndDepthFromImageMagick)
{
    ASSERT_TRUE(HaveConvert());
    std::string png = fxtest::ScratchPath("grad.png");
    // A gradient with alpha rising from left to right (kept only by the 32-bit forms).
    ASSERT_EQ(
        std::system(
            ("convert -size 64x32 gradient:red-blue -alpha set -channel A -fx 'i/w' '" + png + "'").c_str()),
        0);
    struct Depth {
        int bits;
        const char* args;
    } depths[] = {{4, "-alpha off -colors 16 -type palette -define bmp:bits-per-pixel=4"},
                  {8, "-alpha off -type palette"},
                  {24, "-alpha off -type truecolor"},
                  {32, ""}};
    struct Form {
        int info;
        const char* args;
    } forms[] = {{40, "-define bmp:format=bmp3 -define bmp3:alpha=true"},
                 {108, "-strip -intent Undefined -define bmp:format=bmp4"},
                 {124, ""}};
    for (const Depth& d : depths)
        for (const Form& f : forms) {
            std::string name = "g" + std::to_string(d.bits) + "_" + std::to_string(f.info) + ".bmp";
            SCOPED_TRACE(name);
            std::string path = fxtest::ScratchPath(name);
            std::string cmd = "convert '" + png + "' " + d.args + " " + f.args + " '" + path + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            int info = 0, bits = 0;
            Header(path, &info, &bits);
            ASSERT_EQ(info, f.info) << "ImageMagick wrote another header";
            ASSERT_EQ(bits, d.bits);
            FXCanvas c;
            ASSERT_TRUE(c.CreateFromPict(path.c_str()));
            ASSERT_EQ(c.imgWidth, 64);
            ASSERT_EQ(c.imgHeight, 32);
            std::vector<unsigned char> ref;
            ASSERT_TRUE(ReadWithConvert(path, 64, 32, &ref));
            const bool up = StoredBottomUp(path);
            // DevIL drops the alpha of 32-bit files with the classic header; the newer ones
            // keep it (they reach DevIL as TGA).
            const bool alpha = d.bits == 32 && f.info > 40;
            int bad = 0;
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 64; x++) {
                    const unsigned char* r = &ref[((size_t)(up ? 31 - y : y) * 64 + x) * 4];
                    unsigned p = Px(c, x, y);
                    bool same = R(p) == r[0] && G(p) == r[1] && B(p) == r[2] && A(p) == (alpha ? r[3] : 255u);
                    if (!same && !bad) ADD_FAILURE() << "(" << x << "," << y << ") is " << std::hex << p;
                    bad += !same;
                }
            EXPECT_EQ(bad, 0);
            if (alpha) {
                EXPECT_EQ(A(Px(c, 0, 0)), 0u);
                EXPECT_FALSE(c.opaque);
            }
        }
}

TEST_F(BmpHeaders, RewriteKeepsTheChecks)
{
    ASSERT_TRUE(HaveConvert());
    std::string path = fxtest::ScratchPath("v5.bmp");
    ASSERT_EQ(std::system(("convert -size 16x8 gradient:red-blue -type truecolor '" + path + "'").c_str()),
              0);
    std::vector<unsigned char> b = fxtest::ReadFile(path);
    ASSERT_GT(b.size(), 138u);
    FXMemory out;
    EXPECT_EQ(fxBmpRewriteNewHeader(b.data(), (long long)b.size(), &out), FX_TYPE_BMP);
    EXPECT_EQ(out.count, (int)b.size() - 84);
    EXPECT_EQ(fxBmpRewriteNewHeader(b.data(), 100, &out), 0);  // cut inside the header
    EXPECT_EQ(out.count, 0);

    // The rewritten picture is checked as any BMP: rows cut short, and a side beyond the
    // limit in the newer header, reach DevIL from neither a file nor a package entry.
    std::vector<unsigned char> cut(b.begin(), b.begin() + 150);
    std::vector<unsigned char> huge = b;
    huge[18] = 0x00;
    huge[19] = 0x00;
    huge[20] = 0x01;  // 65536 pixels wide
    std::string cutPath = fxtest::ScratchPath("cut.bmp"), hugePath = fxtest::ScratchPath("huge.bmp");
    ASSERT_TRUE(fxtest::WriteFile(cutPath, cut));
    ASSERT_TRUE(fxtest::WriteFile(hugePath, huge));
    FXPackage pkg;
    ASSERT_TRUE(BuildPackage(&pkg, {{1, cutPath}, {2, hugePath}}, fxtest::ScratchPath("p.dat")));
    TraceLog log;
    FXCanvas c;
    EXPECT_FALSE(c.CreateFromPict(cutPath.c_str()));
    EXPECT_FALSE(c.CreateFromPict(hugePath.c_str()));
    EXPECT_FALSE(c.CreateFromPictCN(&pkg, 1));
    EXPECT_FALSE(c.CreateFromPictCN(&pkg, 2));
    std::string t = log.Text();
    EXPECT_EQ(CountLines(t, "picture " + cutPath + " refused: ", true), 1) << t;
    EXPECT_EQ(CountLines(t, "picture " + hugePath + " refused: failed check", true), 1) << t;
    EXPECT_EQ(CountLines(t, "picture entry 1 refused: ", true), 1) << t;
    EXPECT_EQ(CountLines(t, "picture entry 2 refused: failed check", true), 1) << t;
}

TEST_F(BmpHeaders, EveryRefusalNamesThePictureAndTheReason)
{
    std::string bad = fxtest::ScratchPath("bad.bmp");
    std::vector<unsigned char> b(80, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[14] = 40;
    b[18] = 2;  // 2 x 2
    b[22] = 2;
    b[26] = 1;
    b[28] = 7;  // no such depth: the checks let it through, DevIL refuses it
    ASSERT_TRUE(fxtest::WriteFile(bad, b));
    std::string other = fxtest::ScratchPath("picture.xyz");
    ASSERT_TRUE(fxtest::WriteFile(other, b));
    std::string cut = fxtest::ScratchPath("cut.png");
    ASSERT_TRUE(fxtest::WriteFile(cut, std::vector<unsigned char>{0x89, 'P', 'N', 'G'}));
    std::string missing = fxtest::ScratchPath("missing.png");

    TraceLog log;
    FXCanvas c;
    EXPECT_FALSE(c.CreateFromPict(missing.c_str()));
    EXPECT_FALSE(c.CreateFromPict(other.c_str()));
    EXPECT_FALSE(c.CreateFromPict(cut.c_str()));
    EXPECT_FALSE(c.CreateFromPict(bad.c_str()));
    FXPackage pkg;
    EXPECT_FALSE(c.CreateFromPictCN(&pkg, 77));
    std::string t = log.Text();
    EXPECT_EQ(CountLines(t, "picture " + missing + " refused: not found", true), 1) << t;
    EXPECT_EQ(CountLines(t, "picture " + other + " refused: unknown type", true), 1) << t;
    EXPECT_EQ(CountLines(t, "picture " + cut + " refused: failed check", true), 1) << t;
    EXPECT_EQ(CountLines(t, "picture " + bad + " refused: DevIL error IL_", true), 1) << t;
    EXPECT_EQ(CountLines(t, "picture entry 77 refused: not found", true), 1) << t;
    EXPECT_EQ(TraceLog::Count(t, "#ERROR"), 5) << t;
}
