// Decoding files and package entries into canvases, the canvas flags, sampling and copying.
#include <cmath>
#include <filesystem>
#include <cstring>

#include "image_testutil.h"

using namespace fximg;

namespace {

// Decodes the same pictures along two paths, from a file by name and from a package entry by
// number, and compares the canvas with pixel formulas such as QuadPixel and GradPixel or with what
// ImageMagick reads. Rows arrive in the order the file stores them, so for bottom-up files the
// expected row is mirrored. The tests then cover the state a canvas carries from one load to the
// next: opacity, mask detection, margin and buffer. The last ones feed it damaged, cut and
// oversized pictures, which it has to refuse without touching what it holds. Each entry of the
// format table pairs a fixture with its package type and whether its pixels can be compared
// exactly.
struct FormatCase {
    const char* file;
    int type;    // DevIL type the package records for it
    bool exact;  // lossless: every pixel is known
};

// The TGA variants cover both row orders and run-length data. The JPEG is the one lossy entry and
// is compared with a tolerance.
const FormatCase kFormats[] = {
    {"quad.png", FX_TYPE_PNG, true},         {"quad.bmp", FX_TYPE_BMP, true},
    {"quad.gif", FX_TYPE_GIF, true},         {"quad.tga", FX_TYPE_TGA, true},
    {"quad_topleft.tga", FX_TYPE_TGA, true}, {"quad_rle.tga", FX_TYPE_TGA, true},
    {"quad.jpg", FX_TYPE_JPG, false},
};

class CanvasDecode : public DevilSuite {};

// Quadrant centres within a JPEG's tolerance, every alpha 255.
void ExpectQuadApprox(const FXCanvas& c, const char* what)
{
    // These points are the middle of each 150 x 100 quadrant, far from the colour borders, where
    // JPEG compression smears one colour into the next.
    const int xs[2] = {75, 225}, ys[2] = {50, 150};
    for (int y : ys)
        for (int x : xs) {
            unsigned int got = Px(c, x, y), want = QuadPixel(x, y);
            EXPECT_NEAR((int)R(got), (int)R(want), 6) << what << " at " << x << "," << y;
            EXPECT_NEAR((int)G(got), (int)G(want), 6) << what << " at " << x << "," << y;
            EXPECT_NEAR((int)B(got), (int)B(want), 6) << what << " at " << x << "," << y;
        }
    // Counted first and checked once, so a failure prints one message instead of up to 60,000.
    int notOpaque = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 300; x++) notOpaque += A(Px(c, x, y)) != 255;
    EXPECT_EQ(notOpaque, 0) << what;
}

// Expects a canvas with default settings: power-of-two storage and a margin cleared to transparent
// black. The ASSERTs return from this helper only, so the caller carries on after a wrong size.
void ExpectQuad(const FXCanvas& c, const FormatCase& f, const char* how)
{
    std::string what = std::string(f.file) + " " + how;
    // Rows as the file stores them: bottom-up files keep their last row first.
    const bool flipped = StoredBottomUp(Fixture(f.file));
    ASSERT_EQ(c.imgWidth, 300) << what;
    ASSERT_EQ(c.imgHeight, 200) << what;
    // The next powers of two above 300 and 200.
    EXPECT_EQ(c.width, 512) << what;
    EXPECT_EQ(c.height, 256) << what;
    EXPECT_TRUE(c.opaque) << what;
    EXPECT_EQ(CountMarginNot(c, 0u), 0) << what << ": margin must hold the transparent clear colour";
    if (f.exact) {
        std::string first;
        // For a bottom-up file canvas row 0 is compared with picture row 199, row 1 with 198, and
        // so on.
        EXPECT_EQ(
            CountMismatches(
                c, 300, 200, [flipped](int x, int y) { return QuadPixel(x, flipped ? 199 - y : y); }, &first),
            0)
            << what << ": " << first;
    } else {
        ExpectQuadApprox(c, what.c_str());
    }
}

TEST_F(CanvasDecode, EveryFormatFromFileAndFromPackageGivesTheSamePicture)
{
    FXPackage pkg;
    std::vector<std::pair<int, std::string>> files;
    // Entry numbers are the table index plus 10, so quad.png is entry 10 and quad.jpg entry 16;
    // the loop below relies on the same sum.
    for (int i = 0; i < (int)(sizeof kFormats / sizeof kFormats[0]); i++)
        files.push_back({10 + i, Fixture(kFormats[i].file)});
    ASSERT_TRUE(BuildPackage(&pkg, files, fxtest::ScratchPath("formats.dat")));

    for (int i = 0; i < (int)(sizeof kFormats / sizeof kFormats[0]); i++) {
        const FormatCase& f = kFormats[i];
        EXPECT_EQ(pkg.GetDataType(10 + i), f.type) << f.file;
        FXCanvas fromFile, fromPkg;
        ASSERT_TRUE(fromFile.CreateFromPict(Fixture(f.file).c_str())) << f.file;
        ExpectQuad(fromFile, f, "from file");
        ASSERT_TRUE(fromPkg.CreateFromPictCN(&pkg, 10 + i)) << f.file;
        ExpectQuad(fromPkg, f, "from package");
        // The memcmp below measures both buffers by the first canvas's size, so a narrower second
        // one would be read past its end.
        ASSERT_EQ(fromFile.width, fromPkg.width);
        // Compares the whole stored area, 512 * 256 * 4 bytes, so the margins have to agree as
        // well.
        EXPECT_EQ(std::memcmp(fromFile.data, fromPkg.data, (size_t)fromFile.width * fromFile.height * 4), 0)
            << f.file << ": file and package decodes differ";
    }
}

// No origin conversion: the first stored row is the first row DevIL delivers, which for a
// bottom-up file (BMP, TGA with a lower-left origin) is the picture's last row. ImageMagick,
// an independent reader, gives the rows top first.
TEST_F(CanvasDecode, GradientDecodesExactlyAndBmpRowsComeAsStored)
{
    // Checks the fixtures themselves first: if they all had the same row order, the mirrored
    // comparisons below would prove nothing.
    ASSERT_FALSE(StoredBottomUp(Fixture("grad.png")));
    ASSERT_TRUE(StoredBottomUp(Fixture("grad.bmp")));
    ASSERT_TRUE(StoredBottomUp(Fixture("quad.tga")));
    ASSERT_FALSE(StoredBottomUp(Fixture("quad_topleft.tga")));
    struct Case {
        const char* name;
        bool lastRowFirst;
    } cases[] = {{"grad.png", false}, {"grad.bmp", true}};
    for (const Case& k : cases) {
        FXCanvas c;
        ASSERT_TRUE(c.CreateFromPict(Fixture(k.name).c_str())) << k.name;
        EXPECT_EQ(c.imgWidth, 256);
        EXPECT_EQ(c.imgHeight, 4);
        EXPECT_EQ(c.width, 256);
        EXPECT_EQ(c.height, 4);
        std::string first;
        // In the 4-row bottom-up file canvas row 0 holds picture row 3, hence 3 - y.
        EXPECT_EQ(
            CountMismatches(
                c, 256, 4, [&k](int x, int y) { return GradPixel(x, k.lastRowFirst ? 3 - y : y); }, &first),
            0)
            << k.name << ": " << first;
    }
    // The comparisons by formula above have already run; just the cross-check with ImageMagick is
    // dropped when convert is absent.
    if (!HaveConvert()) return;
    for (const char* name : {"quad.bmp", "quad.tga", "quad_rle.tga", "quad_topleft.tga", "quad.png"}) {
        std::vector<unsigned char> ref;  // read from a copy: the reader leaves a file beside it
        const std::string copy = fxtest::ScratchPath(name);
        ASSERT_TRUE(fxtest::WriteFile(copy, fxtest::ReadFile(Fixture(name))));
        ASSERT_TRUE(ReadWithConvert(copy, 300, 200, &ref)) << name;
        FXCanvas c;
        ASSERT_TRUE(c.CreateFromPict(Fixture(name).c_str())) << name;
        const bool flipped = StoredBottomUp(Fixture(name));
        int bad = 0;
        for (int y = 0; y < 200; y++) {
            // The reference rows are packed at 300 * 4 bytes, while canvas rows are c.width pixels
            // apart; the two strides must not be mixed up.
            const unsigned char* p = &ref[(size_t)(flipped ? 199 - y : y) * 300 * 4];
            // Counts rows that differ, not pixels.
            bad += std::memcmp(c.data + (size_t)y * c.width, p, 300 * 4) != 0;
        }
        EXPECT_EQ(bad, 0) << name << (flipped ? ": stored bottom-up" : ": stored top-down");
    }
}

TEST_F(CanvasDecode, OpaqueFollowsTheLastDecodedAlpha)
{
    // One canvas is used for all three loads, so the flag has to go from false to true and back: a
    // value left over from the load before would be caught.
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(Fixture("alpha254.png").c_str()));
    EXPECT_FALSE(c.opaque);
    // An alpha of 254, one short of full, is enough to make the canvas not opaque.
    EXPECT_EQ(A(Px(c, 5, 3)), 254u);
    EXPECT_EQ(A(Px(c, 4, 3)), 255u);
    ASSERT_TRUE(c.CreateFromPict(Fixture("quad.png").c_str()));
    EXPECT_TRUE(c.opaque);
    ASSERT_TRUE(c.CreateFromPict(Fixture("smoke.tga").c_str()));  // row 1 has alpha 128
    EXPECT_FALSE(c.opaque);
    EXPECT_EQ(Px(c, 1, 0), Rgba(64, 10, 20, 255));
    EXPECT_EQ(Px(c, 2, 1), Rgba(255, 255, 255, 128));
}

// Copies a fixture into the scratch directory under another name.
std::string CopyAs(const std::string& fixture, const std::string& relName)
{
    std::string dst = fxtest::ScratchPath(relName);
    // A name such as "TRANSIT/smoke.tga" needs its directory first. One level is handled: the part
    // before the first slash. A directory that already exists is no error.
    size_t slash = relName.find('/');
    if (slash != std::string::npos) {
        std::string dir = fxtest::ScratchPath(relName.substr(0, slash));
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        EXPECT_FALSE(ec) << dir;
    }
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(fxtest::WriteFile(dst, fxtest::ReadFile(Fixture(fixture))));
    return dst;
}

TEST_F(CanvasDecode, NamedMasksBecomeWhiteWithAlphaFromRed)
{
    // Alpha is 0 here so that a red value can be or-ed into the top byte.
    const unsigned int white = Rgba(255, 255, 255, 0);
    // The whole path is searched and case does not matter. "smoke_tra_n" breaks the word up and
    // stays an ordinary picture, as does a matching name once detectTrans is off.
    struct Case {
        const char* name;
        bool detect;
        bool mask;
    } cases[] = {
        {"Smoke_Trans.tga", true, true},
        {"Smoke_Trans.tga", false, false},
        {"TRANSIT/smoke.tga", true, true},  // directories count too
        {"smoke_tra_n.tga", true, false},
    };
    for (const Case& k : cases) {
        std::string path = CopyAs("smoke.tga", k.name);
        FXCanvas c;
        c.detectTrans = k.detect;
        ASSERT_TRUE(c.CreateFromPict(path.c_str())) << k.name;
        EXPECT_EQ(c.alphaFromRed, k.mask) << k.name;
        // False in both outcomes, for different reasons: a mask is never marked opaque, and the
        // ordinary picture has alpha 128 in row 1.
        EXPECT_FALSE(c.opaque) << k.name;
        if (k.mask) {
            const unsigned reds[4] = {0, 64, 128, 255};
            for (int x = 0; x < 4; x++) {
                EXPECT_EQ(Px(c, x, 0), white | (reds[x] << 24)) << k.name << " x=" << x;
                // Row 1 has red 255 and alpha 128 in the file; the mask takes its alpha from red,
                // so the file's own 128 is gone.
                EXPECT_EQ(Px(c, x, 1), Rgba(255, 255, 255, 255)) << k.name << " x=" << x;
            }
        } else {
            EXPECT_EQ(Px(c, 0, 0), Rgba(0, 10, 20, 255)) << k.name;
            EXPECT_EQ(Px(c, 3, 1), Rgba(255, 255, 255, 128)) << k.name;
        }
    }
    // Every red byte 255: the mask is all opaque, yet the canvas does not claim it.
    FXCanvas c;
    // This name ends in "tran" without the "s" and still counts as a mask.
    ASSERT_TRUE(c.CreateFromPict(CopyAs("mask100x50_white.png", "white_tran.png").c_str()));
    EXPECT_EQ(CountMismatches(c, 100, 50, [](int, int) { return Rgba(255, 255, 255, 255); }), 0);
    EXPECT_FALSE(c.opaque);
}

TEST_F(CanvasDecode, PackageDecodeKeepsTheMaskStateOfTheLastFileLoad)
{
    FXPackage pkg;
    ASSERT_TRUE(BuildPackage(&pkg, {{3, Fixture("quad.png")}}, fxtest::ScratchPath("p.dat")));
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(CopyAs("smoke.tga", "trans.tga").c_str()));
    ASSERT_TRUE(c.alphaFromRed);
    ASSERT_TRUE(c.CreateFromPictCN(&pkg, 3));
    // Loading an entry does not look for a mask name and does not reset the flag, so the setting
    // of the last file load applies to the entry too.
    EXPECT_TRUE(c.alphaFromRed);
    EXPECT_FALSE(c.opaque);
    EXPECT_EQ(Px(c, 10, 10), Rgba(255, 255, 255, 255));  // red quadrant: red 255
    EXPECT_EQ(Px(c, 200, 10), Rgba(255, 255, 255, 0));   // lime: red 0
    // Destroy clears the flag, after which the same entry decodes with its real colours again.
    c.Destroy();
    EXPECT_FALSE(c.alphaFromRed);
    ASSERT_TRUE(c.CreateFromPictCN(&pkg, 3));
    EXPECT_EQ(CountMismatches(c, 300, 200, QuadPixel), 0);
    EXPECT_TRUE(c.opaque);
}

TEST_F(CanvasDecode, EntryNumbersAsTextAndEntriesThatCannotBeImages)
{
    std::string other = fxtest::ScratchPath("notes.dat");
    ASSERT_TRUE(fxtest::WriteFile(other, "hello", 5));
    FXPackage pkg;
    ASSERT_TRUE(BuildPackage(&pkg, {{17, Fixture("grad.png")}, {18, other}}, fxtest::ScratchPath("p.dat")));
    // The package records -1 for data it does not know as a picture type, and such an entry is
    // refused.
    ASSERT_EQ(pkg.GetDataType(18), -1);

    // Leading blanks are accepted before the number, but leading letters and an empty text are
    // not. Entry 18 exists but is no picture, and 99 does not exist.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"17", true}, {" 17", true}, {"x17", false}, {"", false}, {"18", false}, {"99", false}};
    for (const Case& k : cases) {
        FXCanvas c;
        EXPECT_EQ(c.CreateFromPictC(&pkg, k.text), k.ok) << "'" << k.text << "'";
        if (k.ok) {
            EXPECT_EQ(CountMismatches(c, 256, 4, GradPixel), 0);
        } else {
            EXPECT_EQ(c.data, nullptr) << "'" << k.text << "' must leave the canvas alone";
        }
    }
    FXCanvas c;
    EXPECT_FALSE(c.CreateFromPictC(&pkg, nullptr));
    EXPECT_FALSE(c.CreateFromPictCN(nullptr, 17));
    EXPECT_FALSE(c.CreateFromPict(""));
    EXPECT_FALSE(c.CreateFromPict(nullptr));
}

TEST_F(CanvasDecode, ClearOnLoadDecidesWhatTheMarginHolds)
{
    const unsigned int marker = 0x5A6B7C8Du;
    FXCanvas c;
    // Takes the same 512 x 256 store that quad.png will need, so the load can work in this buffer
    // and the marker survives wherever nothing is written.
    ASSERT_TRUE(c.Realloc(300, 200));
    c.FXPixmap::Clear((int)marker);
    unsigned int* buffer = c.data;
    // With clearing off, a load writes the image's own pixels and leaves the margin as it found
    // it.
    c.clearOnLoad = false;
    ASSERT_TRUE(c.CreateFromPict(Fixture("quad.png").c_str()));
    EXPECT_EQ(c.data, buffer) << "a buffer of the same stored size is reused";
    EXPECT_EQ(CountMarginNot(c, marker), 0);
    EXPECT_EQ(CountMismatches(c, 300, 200, QuadPixel), 0);

    c.clearOnLoad = true;
    const float grey[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    std::memcpy(c.clearColor, grey, sizeof grey);
    ASSERT_TRUE(c.CreateFromPict(Fixture("quad.gif").c_str()));
    EXPECT_EQ(c.data, buffer);
    // With clearing on, the margin takes clearColor in packed form; the marker from before must be
    // gone.
    EXPECT_EQ(CountMarginNot(c, fxColToInt1(grey)), 0);
    EXPECT_EQ(CountMismatches(c, 300, 200, QuadPixel), 0);

    // The picture needs 256 * 4 pixels and the buffer holds 512 * 256, so nothing is allocated.
    ASSERT_TRUE(c.CreateFromPict(Fixture("grad.png").c_str()));  // smaller: still the same buffer
    EXPECT_EQ(c.data, buffer);
    EXPECT_EQ(CountMismatches(c, 256, 4, GradPixel), 0);
}

TEST_F(CanvasDecode, GetColorAndGetBumpPickTheRightPixels)
{
    FXCanvas c;
    // No real channel is -1, so any write to the array would show.
    float out[4] = {-1, -1, -1, -1};
    c.GetColor(0.5f, 0.5f, out);
    EXPECT_EQ(out[0], -1.0f) << "an empty canvas leaves the colour alone";
    EXPECT_EQ(c.GetBump(0.5f, 0.5f), 0.0f);

    // A blue margin tells a read outside the image from the red, green and white quadrants next to
    // it.
    const float clear[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    std::memcpy(c.clearColor, clear, sizeof clear);
    ASSERT_TRUE(c.CreateFromPict(Fixture("quad.png").c_str()));
    // Coordinates are scaled by the image size and clamped to the stored size: u = 1.0 gives
    // column 300, the first of the margin, and u = 5.0 gives 1500, clamped to 511. Negative values
    // go to 0, and so does NaN, which lands in the red quadrant.
    struct Case {
        float u, v;
        unsigned int want;
    } cases[] = {
        {0.25f, 0.25f, Rgba(255, 0, 0, 255)},      // (75, 50)
        {0.75f, 0.25f, Rgba(0, 255, 0, 255)},      // (225, 50)
        {0.25f, 0.75f, Rgba(0, 0, 255, 255)},      // (75, 150)
        {0.99f, 0.99f, Rgba(255, 255, 255, 255)},  // (297, 198)
        {1.0f, 0.25f, Rgba(0, 0, 255, 255)},       // column 300: the margin
        {0.25f, 1.0f, Rgba(0, 0, 255, 255)},       // row 200: the margin
        {5.0f, 5.0f, Rgba(0, 0, 255, 255)},        // clamped to (511, 255)
        {-3.0f, -0.5f, Rgba(255, 0, 0, 255)},      // clamped to (0, 0)
        {NAN, 0.25f, Rgba(255, 0, 0, 255)},
    };
    for (const Case& k : cases) {
        c.GetColor(k.u, k.v, out);
        EXPECT_EQ(fxColToInt1(out), k.want) << k.u << "," << k.v;
    }
    // Bumps read red at (u, 1 - v).
    EXPECT_EQ(c.GetBump(0.25f, 0.75f), 1.0f);  // (75, 50): red
    EXPECT_EQ(c.GetBump(0.25f, 0.25f), 0.0f);  // (75, 150): blue
    EXPECT_EQ(c.GetBump(0.75f, 0.25f), 1.0f);  // (225, 150): white

    ASSERT_TRUE(c.CreateFromPict(Fixture("grad.png").c_str()));
    // The half aims at the middle of column 100, so rounding cannot slip into a neighbouring one;
    // 0.6 * 4 = 2.4 picks row 2.
    c.GetColor(100.5f / 256.0f, 0.6f, out);  // (100, 2)
    EXPECT_EQ(fxColToInt1(out), GradPixel(100, 2));
    // Row (1 - 0.1) * 4 = 3.6 becomes 3, and red equals the column number in every row, so the
    // result is 200 / 255.
    EXPECT_FLOAT_EQ(c.GetBump(200.5f / 256.0f, 0.1f), 200.0f / 255.0f);
}

TEST_F(CanvasDecode, CopyTakesTheImageAndWorksOutOpacity)
{
    FXCanvas opaqueSrc, translucent;
    ASSERT_TRUE(opaqueSrc.CreateFromPict(Fixture("quad.png").c_str()));
    ASSERT_TRUE(translucent.CreateFromPict(Fixture("alpha254.png").c_str()));

    FXCanvas c;
    // The translucent source goes first, so the true after the second copy has to be worked out
    // anew.
    c.Copy(&translucent);
    EXPECT_FALSE(c.opaque);
    EXPECT_EQ(c.imgWidth, 8);
    c.Copy(&opaqueSrc);
    EXPECT_TRUE(c.opaque);
    EXPECT_EQ(c.width, 512);
    EXPECT_EQ(CountMismatches(c, 300, 200, QuadPixel), 0);

    FXCanvas exact;
    exact.pow2 = false;
    ASSERT_TRUE(exact.Realloc(300, 200));
    exact.FXPixmap::Clear(0x11223344);
    // The buffer has room for exactly 300 * 200 pixels and still holds the filler. The copy must
    // bring back the full size and overwrite all of it.
    exact.Realloc(4, 4);  // keep the buffer, shrink the image
    exact.Copy(&opaqueSrc);
    EXPECT_EQ(exact.width, 300) << "the copy keeps its own pow2 setting";
    EXPECT_EQ(exact.height, 200);
    EXPECT_EQ(CountMismatches(exact, 300, 200, QuadPixel), 0);

    // Copying an empty canvas removes the image; with no translucent pixel left, opaque reads
    // true.
    FXCanvas empty;
    c.Copy(&empty);
    EXPECT_EQ(c.imgWidth, 0);
    EXPECT_TRUE(c.opaque);
}

// Take moves the pixels (the same buffer, nothing copied) with their layout and opacity flag and
// empties the source; a canvas that held pixels before gives them up.
TEST_F(CanvasDecode, TakeMovesThePixelsWithTheirLayoutAndOpacityFlag)
{
    FXCanvas src;
    // Differs from the target's power-of-two setting, which shows that Take brings the layout
    // along, where Copy keeps the target's own.
    src.pow2 = false;
    ASSERT_TRUE(src.CreateFromPict(Fixture("quad.png").c_str()));
    const unsigned int* buffer = src.data;

    FXCanvas c;
    // Gives the target pixels of its own, which Take has to release before it adopts the source's
    // buffer.
    ASSERT_TRUE(c.Realloc(16, 16));
    c.Take(&src);
    EXPECT_EQ(c.data, buffer);
    EXPECT_EQ(c.width, 300);
    EXPECT_EQ(c.height, 200);
    EXPECT_EQ(c.imgWidth, 300);
    EXPECT_FALSE(c.pow2);
    EXPECT_TRUE(c.opaque);
    EXPECT_EQ(CountMismatches(c, 300, 200, QuadPixel), 0);
    EXPECT_EQ(src.data, nullptr);
    EXPECT_EQ(src.imgWidth, 0);
    // A capacity left above 0 without a buffer would make a later Realloc believe it had room.
    EXPECT_EQ(src.capacity, 0);

    FXCanvas translucent;
    ASSERT_TRUE(translucent.CreateFromPict(Fixture("alpha254.png").c_str()));
    c.Take(&translucent);
    EXPECT_FALSE(c.opaque);
    EXPECT_EQ(c.imgWidth, 8);
    EXPECT_TRUE(c.pow2);
    // Releasing the target's pixels first would destroy the source here, since both are the same
    // canvas.
    c.Take(&c);  // itself: nothing changes
    EXPECT_EQ(c.imgWidth, 8);
    EXPECT_FALSE(c.opaque);
}

// A decode that fails leaves the canvas as it was.
void ExpectUntouched(const FXCanvas& c, const unsigned int* buffer, const char* what)
{
    // The canvas must have held grad.png before. The same pointer alone proves little, since a
    // failed decode could have written into the buffer, so size and pixels are compared too.
    EXPECT_EQ(c.data, buffer) << what;
    EXPECT_EQ(c.imgWidth, 256) << what;
    EXPECT_EQ(c.imgHeight, 4) << what;
    EXPECT_EQ(CountMismatches(c, 256, 4, GradPixel), 0) << what;
}

TEST_F(CanvasDecode, CorruptAndTruncatedPicturesFailWithoutHarm)
{
    struct Src {
        const char* file;
        const char* ext;
    } srcs[] = {{"quad.png", "png"},
                {"quad.jpg", "jpg"},
                {"quad.bmp", "bmp"},
                {"quad.gif", "gif"},
                {"quad.tga", "tga"}};
    std::vector<std::pair<int, std::string>> entries;
    std::vector<std::string> names;
    int id = 100;
    for (const Src& s : srcs) {
        std::vector<unsigned char> bytes = fxtest::ReadFile(Fixture(s.file));
        ASSERT_FALSE(bytes.empty());
        std::vector<std::vector<unsigned char>> bad;
        // Four kinds of damage per format: cut at 12 bytes, cut at 40, plain junk, and a file
        // whose first eighth is intact.
        bad.push_back(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 12));
        bad.push_back(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 40));
        std::vector<unsigned char> junk(600);
        // A fixed formula rather than random bytes, so a failure can be repeated.
        for (size_t i = 0; i < junk.size(); i++) junk[i] = (unsigned char)(i * 131 + 7);
        bad.push_back(junk);
        std::vector<unsigned char> mangled = bytes;  // a valid start, garbage behind it
        for (size_t i = mangled.size() / 8; i < mangled.size(); i++) mangled[i] ^= 0xA5;
        bad.push_back(mangled);
        for (size_t k = 0; k < bad.size(); k++) {
            // The damage number goes into the name, which the last loop uses to pick out bad3. The
            // real extension stays at the end so the matching decoder is tried.
            std::string name = std::string("bad") + std::to_string(k) + "." + s.ext;
            std::string path = fxtest::ScratchPath(std::string(s.file) + "." + name);
            ASSERT_TRUE(fxtest::WriteFile(path, bad[k]));
            names.push_back(path);
            entries.push_back({id++, path});
        }
    }
    FXPackage pkg;
    ASSERT_TRUE(BuildPackage(&pkg, entries, fxtest::ScratchPath("bad.dat")));

    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(Fixture("grad.png").c_str()));
    const unsigned int* buffer = c.data;
    for (size_t i = 0; i < names.size(); i++) {
        // Whatever DevIL makes of a damaged file, the canvas must stay consistent; a picture
        // that cannot be decoded must leave it alone.
        if (c.CreateFromPict(names[i].c_str())) {
            ASSERT_TRUE(c.data != nullptr);
            EXPECT_GE(c.width, c.imgWidth);
            // The accepted picture replaced the contents and may have needed a larger buffer, so
            // the reference picture is loaded again and the pointer taken anew.
            ASSERT_TRUE(c.CreateFromPict(Fixture("grad.png").c_str()));
            buffer = c.data;
        } else {
            ExpectUntouched(c, buffer, names[i].c_str());
        }
        bool okPkg = c.CreateFromPictCN(&pkg, entries[i].first);
        if (okPkg) {
            ASSERT_TRUE(c.CreateFromPict(Fixture("grad.png").c_str()));
            buffer = c.data;
        } else {
            ExpectUntouched(c, buffer, ("entry of " + names[i]).c_str());
        }
    }
    // Headers cut at 12 or 40 bytes and plain junk never decode.
    for (size_t i = 0; i < names.size(); i++) {
        // The mangled files keep a valid start, and some decoder may accept one, so they are left
        // out of this stricter check.
        if (names[i].find(".bad3.") != std::string::npos) continue;
        FXCanvas d;
        EXPECT_FALSE(d.CreateFromPict(names[i].c_str())) << names[i];
        EXPECT_FALSE(d.CreateFromPictCN(&pkg, entries[i].first)) << names[i];
    }
}

// Every prefix of a small picture (in steps for the larger ones) is refused, from a file and
// from a package entry: DevIL must never get to decode a picture that is cut short.
TEST_F(CanvasDecode, EveryTruncatedPictureIsRefused)
{
    // The step is the number of bytes between two cuts; larger files get larger steps to keep the
    // number of files down.
    struct Src {
        const char* file;
        int step;
    } srcs[] = {{"quad.png", 1},  {"alpha254.png", 1}, {"quad.gif", 1}, {"quad.jpg", 3},
                {"smoke.tga", 1}, {"quad_rle.tga", 3}, {"grad.bmp", 3}, {"quad.tga", 997}};
    std::vector<std::pair<int, std::string>> entries;
    int id = 0;
    for (const Src& s : srcs) {
        std::vector<unsigned char> bytes = fxtest::ReadFile(Fixture(s.file));
        ASSERT_FALSE(bytes.empty()) << s.file;
        std::string ext = std::string(s.file).substr(std::string(s.file).rfind('.'));
        // A GIF that lacks only its trailer byte still holds the whole picture (checked below).
        size_t end = ext == ".gif" ? bytes.size() - 1 : bytes.size();
        // Runs from 1 byte up to one short of end, so the complete file is never among the cuts.
        for (size_t n = 1; n < end; n += s.step) {
            // A hundred to a directory: Wine looks through the whole directory for each file
            // it creates, which took 29 s for the 5,300 files in one.
            std::string sub = fxtest::ScratchPath("cuts" + std::to_string(id / 100));
            std::error_code ec;
            // Numbers run on across all the sources, so the first file of each hundred, such as
            // 200 for cuts2, creates the directory for the rest.
            if (id % 100 == 0) std::filesystem::create_directory(sub, ec);  // else WriteFile fails
            std::string path = sub + "/" + std::to_string(id) + ext;
            ASSERT_TRUE(fxtest::WriteFile(path, bytes.data(), n));
            entries.push_back({id++, path});
        }
    }
    FXPackage pkg;
    ASSERT_TRUE(BuildPackage(&pkg, entries, fxtest::ScratchPath("cut.dat")));
    int acceptedFiles = 0, acceptedEntries = 0;
    std::string firstFile, firstEntry;
    for (const auto& e : entries) {
        FXCanvas c;
        // The counter is raised for each picture accepted, but the path is kept only when it was
        // still 0, which names the first offender.
        if (c.CreateFromPict(e.second.c_str()) && !acceptedFiles++) firstFile = e.second;
        if (c.CreateFromPictCN(&pkg, e.first) && !acceptedEntries++) firstEntry = e.second;
    }
    EXPECT_EQ(acceptedFiles, 0) << "first accepted: " << firstFile;
    EXPECT_EQ(acceptedEntries, 0) << "first accepted: " << firstEntry;

    // A name without an extension makes DevIL go by the content: the checks do the same.
    std::vector<unsigned char> png = fxtest::ReadFile(Fixture("quad.png"));
    std::string whole = fxtest::ScratchPath("whole"), cut = fxtest::ScratchPath("cut");
    ASSERT_TRUE(fxtest::WriteFile(whole, png));
    ASSERT_TRUE(fxtest::WriteFile(cut, png.data(), 70));  // inside the cHRM chunk
    FXCanvas byContent;
    EXPECT_TRUE(byContent.CreateFromPict(whole.c_str()));
    EXPECT_FALSE(byContent.CreateFromPict(cut.c_str()));

    std::vector<unsigned char> gif = fxtest::ReadFile(Fixture("quad.gif"));
    ASSERT_EQ(gif.back(), 0x3B);
    std::string noTrailer = fxtest::ScratchPath("no_trailer.gif");
    ASSERT_TRUE(fxtest::WriteFile(noTrailer, gif.data(), gif.size() - 1));
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(noTrailer.c_str()));
    EXPECT_EQ(CountMismatches(c, 300, 200, QuadPixel), 0);
}

// Little helpers to write headers by hand.
void Put16(std::vector<unsigned char>* b, unsigned v, bool big = false)
{
    if (big)
        b->insert(b->end(), {(unsigned char)(v >> 8), (unsigned char)v});
    else
        b->insert(b->end(), {(unsigned char)v, (unsigned char)(v >> 8)});
}
// Built from two halves so the byte order is decided in one place: 0x12345678 becomes 78 56 34 12,
// or 12 34 56 78 when big is set. PNG needs the big form, BMP the little one.
void Put32(std::vector<unsigned char>* b, unsigned v, bool big = false)
{
    if (big) {
        Put16(b, v >> 16, true);
        Put16(b, v & 0xFFFF, true);
    } else {
        Put16(b, v & 0xFFFF);
        Put16(b, v >> 16);
    }
}
// The CRC that PNG chunks carry, worked out bit by bit. The term 0u - (c & 1) is all ones when the
// low bit is set and 0 otherwise, so the polynomial is applied without a branch.
unsigned Crc32(const unsigned char* p, size_t n)
{
    unsigned c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}
void PngChunk(std::vector<unsigned char>* b, const char* kind, const std::vector<unsigned char>& d)
{
    Put32(b, (unsigned)d.size(), true);
    // An offset, not a pointer, because the inserts below may move the buffer. The CRC covers the
    // kind and the data but not the length before them.
    size_t at = b->size();
    b->insert(b->end(), kind, kind + 4);
    b->insert(b->end(), d.begin(), d.end());
    Put32(b, Crc32(b->data() + at, b->size() - at), true);
}

// Headers that announce enormous pictures over a few bytes of data: refused, no crash.
TEST_F(CanvasDecode, HeadersClaimingHugePicturesAreRefused)
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    // Each size strains the arithmetic differently: 65536 squared is 2^32, which wraps to 0 in 32
    // bits; 100000 squared wraps to a plausible number; 30000 squared fits, but at 4 bytes per
    // pixel it exceeds a signed 32-bit int.
    for (unsigned side : {65536u, 100000u, 30000u}) {
        std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ihdr;
        Put32(&ihdr, side, true);
        Put32(&ihdr, side, true);
        ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
        PngChunk(&png, "IHDR", ihdr);
        PngChunk(&png, "IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01});
        PngChunk(&png, "IEND", {});
        files.push_back({"huge" + std::to_string(side) + ".png", png});
    }
    // A negative BMP height means rows stored top first, so the size check has to work on its
    // magnitude: -40000 must not pass as a small number.
    for (int h : {65536, -40000}) {
        std::vector<unsigned char> bmp = {'B', 'M'};
        Put32(&bmp, 54 + 64);
        Put32(&bmp, 0);
        // The pixel data start after the 14-byte file header and the 40-byte info header.
        Put32(&bmp, 54);
        Put32(&bmp, 40);
        Put32(&bmp, 65536);
        Put32(&bmp, (unsigned)h);
        Put16(&bmp, 1);
        Put16(&bmp, 24);
        for (int i = 0; i < 6; i++) Put32(&bmp, 0);
        bmp.resize(bmp.size() + 64, 0);
        files.push_back({"huge" + std::to_string(h) + ".bmp", bmp});
    }
    std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(&gif, 65535);
    Put16(&gif, 65535);
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, ','});
    // The frame repeats the screen's size, so neither of the two gives a smaller picture to fall
    // back on.
    for (unsigned v : {0u, 0u, 65535u, 65535u}) Put16(&gif, v);
    gif.insert(gif.end(), {0, 2, 2, 0x44, 0x01, 0, ';'});
    files.push_back({"huge.gif", gif});
    // Width and height are both 65535, at 32 bits per pixel, over 256 bytes of pixel data.
    std::vector<unsigned char> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 32, 0x20};
    tga.resize(tga.size() + 256, 7);
    files.push_back({"huge.tga", tga});
    std::vector<unsigned char> jpg = {0xFF, 0xD8, 0xFF, 0xC0, 0,    11, 8,    0xFF, 0xDC,
                                      0xFF, 0xDC, 1,    1,    0x11, 0,  0xFF, 0xD9};
    files.push_back({"huge.jpg", jpg});

    std::vector<std::pair<int, std::string>> entries;
    for (size_t i = 0; i < files.size(); i++) {
        std::string path = fxtest::ScratchPath(files[i].first);
        ASSERT_TRUE(fxtest::WriteFile(path, files[i].second));
        entries.push_back({(int)i, path});
    }
    FXPackage pkg;
    ASSERT_TRUE(BuildPackage(&pkg, entries, fxtest::ScratchPath("huge.dat")));
    for (const auto& e : entries) {
        FXCanvas c;
        EXPECT_FALSE(c.CreateFromPict(e.second.c_str())) << e.second;
        EXPECT_FALSE(c.CreateFromPictCN(&pkg, e.first)) << e.second;
        // Still null after both attempts: the size has to be refused before any canvas memory is
        // allocated.
        EXPECT_EQ(c.data, nullptr) << e.second;
    }
}

TEST_F(CanvasDecode, PicturesWiderThanTheLimitAreRefusedBeforeTheCanvasGrows)
{
    FXPackage pkg;
    ASSERT_TRUE(BuildPackage(&pkg, {{1, Fixture("wide20000.png")}}, fxtest::ScratchPath("p.dat")));
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(Fixture("grad.png").c_str()));
    const unsigned int* buffer = c.data;
    EXPECT_FALSE(c.CreateFromPict(Fixture("wide20000.png").c_str()));
    ExpectUntouched(c, buffer, "file");
    // Capacity counts pixels. Had the canvas been resized before the width was checked, this would
    // have grown even though the load failed.
    EXPECT_EQ(c.capacity, 256 * 4);
    EXPECT_FALSE(c.CreateFromPictCN(&pkg, 1));
    ExpectUntouched(c, buffer, "package");
    EXPECT_EQ(c.capacity, 256 * 4);
}

}  // namespace
