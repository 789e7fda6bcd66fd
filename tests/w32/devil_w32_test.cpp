// Pictures on Windows: the imaging component's decoder (and the engine's TGA reader) against
// DevIL on Linux, row for row, on the package's own pictures, the test fixtures and the hostile
// files (the native build's ashfx-rows wrote DevIL's rows; scripts/wine_suite.sh runs it); the
// binding's soft failure; saving and reading back.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/trace.h"
#include "image/canvas.h"
#include "image/devil.h"
#include "package/package.h"
#include "testutil.h"

namespace {

// Every test on this fixture binds the imaging library first, so none depends on what an earlier
// test left loaded. A fatal failure in SetUp keeps gtest from running the test body, so a missing
// library shows up as one clear failure instead of many refused pictures.
class W32Pictures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fxLoadDevil()); }
};

// One line of index.txt: rows names the file of expected pixels in the reference directory, file
// is the picture or package to open, and entry is the index within the package, or negative when
// file is a picture by itself.
struct Reference {
    std::string rows, file;
    int entry;
};

// A missing index gives an empty list rather than an error, so the caller has to check the size.
std::vector<Reference> ReadIndex()
{
    std::vector<Reference> out;
    std::ifstream in(std::string(ASHFX_REFERENCE_DIR) + "/index.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Reference r;
        std::string entry;
        // The third getline has no tab to stop at and takes the rest of the line. A line with
        // fewer than three fields is skipped: "a.rows", "pics/a.png", "-1" is kept, "a.rows",
        // "pics/a.png" alone is not.
        if (!std::getline(s, r.rows, '\t') || !std::getline(s, r.file, '\t') || !std::getline(s, entry)) continue;
        r.entry = std::atoi(entry.c_str());
        if (!r.file.empty() && r.file[0] == '/') r.file = "Z:" + r.file;  // Wine's drive for the Unix tree
        out.push_back(r);
    }
    return out;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a signed char gives for bytes from 0x80 up.
std::string Lower(std::string s)
{
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// Decodes every indexed picture and compares it with a rows file: width and height as 32-bit
// little-endian numbers, then w * h * 4 bytes without padding between rows. An empty rows file
// stands for a picture DevIL refused.
TEST_F(W32Pictures, DecoderMatchesTheLinuxDecoderRowForRow)
{
    std::vector<Reference> refs = ReadIndex();
    // Without this floor an empty or cut-off index would let the loop pass with nothing compared.
    ASSERT_GT(refs.size(), 20u) << "no reference rows in " << ASHFX_REFERENCE_DIR
                                << " (scripts/wine_suite.sh writes them with the native ashfx-rows)";
    // Keyed by path, so entries from the same package share one loaded FXPackage.
    std::map<std::string, std::unique_ptr<FXPackage>> packages;
    struct Tally {
        int pictures = 0, refusedBoth = 0, maxDiff = 0;
    };
    std::map<std::string, Tally> byType;
    int packageEntries = 0;
    for (const Reference& r : refs) {
        SCOPED_TRACE(r.rows);
        std::vector<unsigned char> want = fxtest::ReadFile(std::string(ASHFX_REFERENCE_DIR) + "/" + r.rows);
        FXCanvas c;
        c.detectTrans = false;
        bool ok;
        std::string type;
        if (r.entry >= 0) {
            std::unique_ptr<FXPackage>& pkg = packages[r.file];
            if (!pkg) {
                pkg.reset(new FXPackage);
                ASSERT_TRUE(pkg->Load(r.file.c_str())) << r.file;
            }
            ok = c.CreateFromPictCN(pkg.get(), r.entry);
            int t = pkg->GetDataType(r.entry);
            // Whatever isn't one of the four named types counts as tga. The name chooses the tally
            // line and whether the JPEG tolerance applies.
            type = t == FX_TYPE_JPG ? "jpg" : t == FX_TYPE_PNG ? "png" : t == FX_TYPE_BMP ? "bmp" : t == FX_TYPE_GIF ? "gif" : "tga";
            packageEntries++;
        } else {
            ok = c.CreateFromPict(r.file.c_str());
            size_t dot = r.file.find_last_of('.');
            // "A.JPG" becomes "jpg". A name without a dot becomes "none" and is held to byte
            // equality like the other lossless types.
            type = dot == std::string::npos ? "none" : Lower(r.file.substr(dot + 1));
        }
        Tally& t = byType[type];
        // An EXPECT and continue, so one picture that should have been refused doesn't hide the
        // results for the rest.
        if (want.empty()) {
            EXPECT_FALSE(ok) << "DevIL refused it (or its checks did); here it was decoded";
            t.refusedBoth += !ok;
            continue;
        }
        // From here on a fatal check ends the whole test, because the comparison below can't run
        // without a decoded picture of the right size.
        ASSERT_TRUE(ok) << "DevIL decoded it; here it was refused";
        ASSERT_GE(want.size(), 8u);
        // Least significant byte first: 2C 01 00 00 is 0x2C + (0x01 << 8) = 44 + 256 = 300.
        int w = want[0] | want[1] << 8 | want[2] << 16 | want[3] << 24;
        int h = want[4] | want[5] << 8 | want[6] << 16 | want[7] << 24;
        ASSERT_EQ(c.imgWidth, w);
        ASSERT_EQ(c.imgHeight, h);
        // Guards the row pointers below against running past the buffer; a 3 x 2 picture needs 8 +
        // 24 = 32 bytes.
        ASSERT_EQ(want.size(), 8 + (size_t)w * h * 4);
        // JPEG decoders may differ within what the format allows (IDCT precision, chroma
        // upsampling at colour edges): near there; every other format to the byte.
        const bool lossy = type == "jpg" || type == "jpeg";
        int worst = 0, differing = 0, large = 0;
        double squares = 0;
        for (int y = 0; y < h; y++) {
            // Canvas rows are c.width pixels apart, which need not be the picture's width, while
            // the reference rows are packed at w. The two sides therefore step differently.
            const unsigned char* got = reinterpret_cast<const unsigned char*>(c.data + (size_t)y * c.width);
            const unsigned char* ref = &want[8 + (size_t)y * w * 4];
            for (int i = 0; i < w * 4; i++) {
                int d = std::abs(got[i] - ref[i]);
                if (!d) continue;
                differing++;
                squares += (double)d * d;
                if (d > 8) large++;
                if (d > worst) worst = d;
                // At most three bytes per picture are reported one by one; the rest go into the
                // counts, so a wholly wrong picture doesn't flood the log.
                if (!lossy && differing <= 3)
                    ADD_FAILURE() << "pixel (" << i / 4 << ", " << y << ") byte " << i % 4 << ": " << (int)got[i]
                                  << ", DevIL " << (int)ref[i];
            }
        }
        const double bytes = (double)w * h * 4;
        // Peak signal-to-noise ratio over all four channels, from the mean square error squares /
        // bytes. If every byte is off by 2 the mean is 4 and the result about 42.1 dB, which
        // passes the limit of 40; off by 3 gives about 38.6 and fails. Identical pictures get 99,
        // which avoids dividing by zero.
        const double psnr = squares > 0 ? 10.0 * std::log10(255.0 * 255.0 * bytes / squares) : 99.0;
        t.pictures++;
        if (worst > t.maxDiff) t.maxDiff = worst;
        // Done before the verdict below. The file holds packed RGBA rows without the 8-byte size
        // header of the reference files.
        if (differing) {  // kept for a look: the rows this decoder delivered
            std::vector<unsigned char> rows;
            for (int y = 0; y < h; y++) {
                const unsigned char* got = reinterpret_cast<const unsigned char*>(c.data + (size_t)y * c.width);
                rows.insert(rows.end(), got, got + (size_t)w * 4);
            }
            fxtest::WriteFile(fxtest::ScratchPath(r.rows + ".rgba"), rows);
        }
        if (lossy) {
            std::printf("%s: %dx%d, %.2f%% of the bytes differ, %.3f%% by more than 8, max %d, PSNR %.1f dB\n",
                        r.rows.c_str(), w, h, 100.0 * differing / bytes, 100.0 * large / bytes, worst, psnr);
            // The two limits catch different errors: PSNR bounds the average, the count bounds
            // damage confined to a small area. A 100 x 100 picture has 40000 bytes, of which fewer
            // than 800 may be off by more than 8.
            EXPECT_GE(psnr, 40.0);
            EXPECT_LT(large, bytes * 0.02);
        } else {
            EXPECT_EQ(differing, 0) << w << "x" << h << ", max difference " << worst;
        }
    }
    // Makes sure the index really led through FXPackage; entries that both sides refused count
    // too.
    EXPECT_GT(packageEntries, 10) << "the package's pictures were compared";
    for (const auto& kv : byType)
        std::printf("%-5s %3d pictures compared with DevIL's rows (max difference %d), %d refused by both\n",
                    kv.first.c_str(), kv.second.pictures, kv.second.maxDiff, kv.second.refusedBoth);
}

// Not on the fixture, since it drives loading itself: unload, name a library, try to load. The
// order matters, because a binding that is already there would be kept and the new name never
// tried.
TEST(W32PictureBinding, AMissingComponentFailsSoftlyAndTheSystemsLoadsAgain)
{
    fxUnloadDevil();
    fxSetDevilLibraries("no-such-imaging.dll", nullptr);
    fxtest::TraceLog log;
    EXPECT_FALSE(fxLoadDevil());
    EXPECT_FALSE(fxDevilLoaded());
    FXCanvas c;
    EXPECT_FALSE(c.CreateFromPict(ASHFX_TEST_DATA "/images/quad.png"));
    EXPECT_FALSE(c.SaveToPict(fxtest::ScratchPath("x.png").c_str()));
    const std::string text = log.Text();
    EXPECT_NE(text.find("no-such-imaging.dll"), std::string::npos) << text;
    // This DLL exists on every Windows, so the failure comes from the lookup inside it, not from
    // finding the file.
    fxSetDevilLibraries("kernel32.dll", nullptr);  // a DLL without an imaging factory
    EXPECT_FALSE(fxLoadDevil());
    // Back to the default names, or later tests in this process would try to bind kernel32.dll.
    fxSetDevilLibraries(nullptr, nullptr);
    ASSERT_TRUE(fxLoadDevil());
    EXPECT_TRUE(fxLoadDevil());  // a second call keeps the binding
    EXPECT_TRUE(c.CreateFromPict(ASHFX_TEST_DATA "/images/quad.png"));
    EXPECT_EQ(c.imgWidth, 300);
}

// A 3 x 2 image with distinct colours, alpha 255 except one transparent and one half pixel.
void MakeSmall(FXCanvas* c)
{
    ASSERT_TRUE(c->Realloc(3, 2));
    // Bytes in memory order R, G, B, A. Read as a little-endian integer, {255, 0, 0, 255} is
    // 0xFF0000FF, which puts alpha in the top byte; the checks below rely on that.
    const unsigned char px[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                    {10, 20, 30, 0},  {200, 100, 50, 128}, {255, 255, 255, 255}};
    // Index 4 goes to row 1, column 1. Rows are c->width apart, so the six pixels can't be copied
    // in one block.
    for (int i = 0; i < 6; i++) std::memcpy(&c->data[(i / 3) * c->width + i % 3], px[i], 4);
}

// Writes the small image in each format, loads it again and works out what each pixel must have
// become: SaveToPict drops alpha, SaveToPict2 keeps it, and SaveToMask stores it as grey.
TEST_F(W32Pictures, SavesReadBackAsDevILWouldDeliverThem)
{
    FXCanvas c;
    MakeSmall(&c);
    struct Case {
        const char* name;
        bool bottomUp;   // DevIL delivers this file's rows last row first
        const char* magic;
    } cases[] = {{"s.png", false, "\x89PNG"}, {"s.bmp", true, "BM"}, {"s.tga", true, ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string path = fxtest::ScratchPath(k.name);
        ASSERT_TRUE(c.SaveToPict(path.c_str()));
        std::vector<unsigned char> bytes = fxtest::ReadFile(path);
        ASSERT_GE(bytes.size(), 18u);
        EXPECT_EQ(std::memcmp(bytes.data(), k.magic, std::strlen(k.magic)), 0);
        FXCanvas back;
        back.detectTrans = false;
        ASSERT_TRUE(back.CreateFromPict(path.c_str()));
        ASSERT_EQ(back.imgWidth, 3);
        ASSERT_EQ(back.imgHeight, 2);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                unsigned int want = c.data[y * c.width + x];
                // {10, 20, 30, 0} comes back as 0xFF000000, while the half-transparent {200, 100,
                // 50, 128} keeps its colour and only gains full alpha: 0x803264C8 becomes
                // 0xFF3264C8.
                if ((want >> 24) == 0) want = 0;  // alpha 0 is written black
                want |= 0xFF000000u;
                // With two rows, source row 0 is found at row 1 and the other way round.
                int sy = k.bottomUp ? 1 - y : y;
                EXPECT_EQ(back.data[sy * back.width + x], want) << x << "," << y;
            }
    }
    // Four channels, and the alpha alone as grey.
    std::string rgba = fxtest::ScratchPath("a.png"), mask = fxtest::ScratchPath("m.png");
    ASSERT_TRUE(c.SaveToPict2(rgba.c_str(), 0, 0, 3, 2));
    ASSERT_TRUE(c.SaveToMask(mask.c_str()));
    FXCanvas a, m;
    a.detectTrans = m.detectTrans = false;
    ASSERT_TRUE(a.CreateFromPict(rgba.c_str()));
    ASSERT_TRUE(m.CreateFromPict(mask.c_str()));
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            unsigned int src = c.data[y * c.width + x];
            // Here even the colour beneath alpha 0 has to survive, unlike with SaveToPict above.
            EXPECT_EQ(a.data[y * a.width + x], src) << x << "," << y;
            unsigned int g = src >> 24;
            // Alpha 128 must come back as 0xFF808080: equal red, green and blue, and opaque.
            EXPECT_EQ(m.data[y * m.width + x], 0xFF000000u | g | g << 8 | g << 16) << x << "," << y;
        }
    // JPEG: the colours, near (lossy); the file is a JPEG.
    std::string jpg = fxtest::ScratchPath("big.jpg");
    FXCanvas flat;
    ASSERT_TRUE(flat.Realloc(64, 64));
    // In memory order this is C0 70 30 FF, so red is 0xC0 and blue 0x30, as checked below.
    for (int i = 0; i < 64 * 64; i++) flat.data[i] = 0xFF3070C0u;
    ASSERT_TRUE(flat.SaveToPict(jpg.c_str()));
    FXCanvas j;
    ASSERT_TRUE(j.CreateFromPict(jpg.c_str()));
    // One flat colour means that neither row order nor block edges can matter; only rounding in
    // the codec is left, hence the tolerance of 3.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&j.data[32 * j.width + 32]);
    EXPECT_NEAR(p[0], 0xC0, 3);
    EXPECT_NEAR(p[1], 0x70, 3);
    EXPECT_NEAR(p[2], 0x30, 3);
    // Names without a format this build writes, and areas outside the image, write nothing.
    EXPECT_FALSE(c.SaveToPict(fxtest::ScratchPath("s.xyz").c_str()));
    EXPECT_FALSE(c.SaveToPict(fxtest::ScratchPath("noext").c_str()));
    EXPECT_FALSE(c.SaveToPict1(fxtest::ScratchPath("r.png").c_str(), 0, 0, c.width + 1, 1));
    // The refusal has to come before the file is created; returning false after leaving an empty
    // file behind would fail here.
    EXPECT_EQ(GetFileAttributesA(fxtest::ScratchPath("r.png").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
