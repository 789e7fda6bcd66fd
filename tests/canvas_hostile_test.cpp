// Pictures a hostile user would try: paths that are no regular files, pictures whose decode
// would take gigabytes, cut JPEGs, PNG data libpng fails inside (DevIL leaks then; the
// sanitizer build catches any leak), one-pixel GIF frames. Sound pictures still decode.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "image/devil_internal.h"
#include "image_testutil.h"

using namespace fximg;

namespace {

class CanvasHostile : public DevilSuite {};

typedef std::vector<unsigned char> Bytes;

void Be32(Bytes& b, unsigned v)
{
    for (int i = 3; i >= 0; i--) b.push_back((unsigned char)(v >> (8 * i)));
}

void Chunk(Bytes& png, const char* type, const Bytes& data)
{
    Be32(png, (unsigned)data.size());
    size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Be32(png, (unsigned)crc32(0, png.data() + at, (uInt)(png.size() - at)));
}

// A PNG of the given header whose image data are raw (already filtered rows), deflated.
Bytes Png(unsigned w, unsigned h, int depth, int colour, int interlace, const Bytes& raw)
{
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    Be32(ihdr, w);
    Be32(ihdr, h);
    ihdr.insert(ihdr.end(), {(unsigned char)depth, (unsigned char)colour, 0, 0, (unsigned char)interlace});
    Chunk(png, "IHDR", ihdr);
    uLongf n = compressBound((uLong)raw.size());
    Bytes z(n);
    EXPECT_EQ(compress2(z.data(), &n, raw.data(), (uLong)raw.size(), 1), Z_OK);
    z.resize(n);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

// Raw rows of an 8-bit RGB picture (filter byte 0, then grey levels), with Adam7 passes.
Bytes RgbRows(unsigned w, unsigned h, bool interlaced)
{
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes raw;
    for (int p = 0; p < (interlaced ? 7 : 1); p++) {
        unsigned x0 = interlaced ? kPass[p][0] : 0, y0 = interlaced ? kPass[p][1] : 0;
        unsigned dx = interlaced ? kPass[p][2] : 1, dy = interlaced ? kPass[p][3] : 1;
        for (unsigned y = y0; y < h; y += dy) {
            if (x0 >= w) break;
            raw.push_back(0);
            for (unsigned x = x0; x < w; x += dx)
                raw.insert(raw.end(), {(unsigned char)x, (unsigned char)y, 128});
        }
    }
    return raw;
}

Bytes HostileFixture(const std::string& name)
{
    return fxtest::ReadFile(fxtest::DataPath(name));
}

bool Decodes(const Bytes& b, int type)
{
    FXPackage pkg;
    std::string path = fxtest::ScratchPath("entry.bin");
    EXPECT_TRUE(fxtest::WriteFile(path, b));
    FXPackage build;
    build.AddDataFile(1, path.c_str());
    std::string pck = fxtest::ScratchPath("entry.pck");
    if (!build.Save(pck.c_str(), 0) || !pkg.Load(pck.c_str())) return false;
    pkg.types.SetInt(0, type);  // the entry's type, whatever its name said
    FXCanvas c;
    return c.CreateFromPictCN(&pkg, 1);
}

TEST_F(CanvasHostile, PathsThatAreNoRegularFilesAreRefusedWithoutBlocking)
{
    TraceLog log;
    auto special = fxtest::MakeSpecialPaths("x.png");
    for (const auto& s : special) {
        fxtest::ExpectReturns(
            [&] {
                FXCanvas c;
                EXPECT_FALSE(c.CreateFromPict(s.path.c_str())) << s.kind;
                EXPECT_EQ(c.data, nullptr);
                FXCanvas m;
                ASSERT_TRUE(m.Realloc(8, 8));
                EXPECT_FALSE(m.LoadMask(s.path.c_str())) << s.kind;
                EXPECT_FALSE(fxPictFileLooksSound(s.path.c_str())) << s.kind;
            },
            special, s.kind);
    }
    std::string text = log.Text();
    for (const auto& s : special)
        EXPECT_GE(CountLines(text, "picture " + s.path + ": ", true), 3) << s.kind << "\n" << text;

    // A symlink to a picture still decodes, as does a picture without an extension.
    std::string link = fxtest::ScratchPath("link.png"), bare = fxtest::ScratchPath("bare");
    ASSERT_EQ(symlink(fximg::Fixture("quad.png").c_str(), link.c_str()), 0);
    ASSERT_TRUE(fxtest::WriteFile(bare, fxtest::ReadFile(fximg::Fixture("quad.png"))));
    for (const std::string& p : {link, bare}) {
        FXCanvas c;
        ASSERT_TRUE(c.CreateFromPict(p.c_str())) << p;
        EXPECT_EQ(CountMismatches(c, 300, 200, QuadPixel), 0) << p;
        EXPECT_TRUE(fxPictFileLooksSound(p.c_str())) << p;
    }
}

TEST_F(CanvasHostile, PictureSavesWriteThroughSymlinksAndNeverReplaceAFifo)
{
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(fximg::Fixture("quad.png").c_str()));
    std::string dir = fxtest::ScratchDir() + "/saves";
    mkdir(dir.c_str(), 0755);
    std::string real = dir + "/real.png", link = dir + "/link.png", fifo = dir + "/fifo.png";
    ASSERT_TRUE(c.SaveToPict(real.c_str()));
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(symlink("real.png", link.c_str()), 0);
    ASSERT_TRUE(c.SaveToPict2(link.c_str(), 0, 0, 150, 100));  // the top-left quarter
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FXCanvas back;
    ASSERT_TRUE(back.CreateFromPict(real.c_str()));
    EXPECT_EQ(back.imgWidth, 150);
    EXPECT_EQ(CountMismatches(back, 150, 100, QuadPixel), 0);

    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fxtest::ExpectReturns([&] { EXPECT_FALSE(c.SaveToPict(fifo.c_str())); }, {{"fifo", fifo}},
                          "save onto a FIFO");
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Nothing but the three names is left in the directory.
    std::string listing = fxtest::ScratchPath("listing");
    EXPECT_EQ(std::system(("ls -A '" + dir + "' | wc -l > '" + listing + "'").c_str()), 0);
    auto count = fxtest::ReadFile(listing);
    EXPECT_EQ(std::string(count.begin(), count.end()), "3\n");
}

TEST_F(CanvasHostile, TheHostileFixturesAreRefusedFromFilesAndEntries)
{
    TraceLog log;
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"hostile/image_leak_devil_png_corrupt_idat.png", FX_TYPE_PNG},
        {"hostile/image_leak_devil_png_corrupt_idat2.png", FX_TYPE_PNG},
        {"hostile/png_16384_rows_bad_deflate_devil_leak_128KiB.png", FX_TYPE_PNG},
        {"hostile/gif_1x1_handmade_devil_leak.gif", FX_TYPE_GIF},
        {"hostile/gif_1x1_imagemagick_devil_leak.gif", FX_TYPE_GIF},
        {"hostile/bomb_jpg_16384x16384_truncated_386B.jpg", FX_TYPE_JPG},
        {"hostile/fuzz_bmp_pixels_past_the_end.bmp", FX_TYPE_BMP},  // DevIL read past the data
    };
    for (const auto& c : cases) {
        Bytes b = HostileFixture(c.name);
        ASSERT_FALSE(b.empty()) << c.name;
        EXPECT_FALSE(fxPictLooksSound(c.type, b.data(), (int)b.size())) << c.name;
        FXCanvas file;
        EXPECT_FALSE(file.CreateFromPict(fxtest::DataPath(c.name).c_str())) << c.name;
        EXPECT_FALSE(Decodes(b, c.type)) << c.name;
    }
    // The 16384 x 16384 JPEG is refused for its size before anything else.
    EXPECT_GE(CountLines(log.Text(), "16384x16384 needs about", true), 1);
}

TEST_F(CanvasHostile, DecodesAboveTheBudgetAreRefusedFromTheHeader)
{
    TraceLog log;
    // 16384 x 16384 at 16 bits per channel (the hostile 2 MB PNG), 8192 x 4096 RGBA16 (inside the
    // pixel limit, above the byte budget), 8192 x 8192 RGB (above the pixel limit): only the
    // header and a token IDAT are needed, the size alone refuses them.
    const struct {
        unsigned w, h;
        int depth, colour;
    } big[] = {{16384, 16384, 16, 6}, {8192, 4096, 16, 6}, {8192, 8192, 8, 2}};
    for (const auto& c : big) {
        Bytes png = Png(c.w, c.h, c.depth, c.colour, 0, Bytes(100, 0));
        EXPECT_FALSE(fxPictLooksSound(FX_TYPE_PNG, png.data(), (int)png.size())) << c.w << "x" << c.h;
    }
    std::string text = log.Text();
    EXPECT_EQ(CountLines(text, "needs about", true), 3) << text;
    EXPECT_EQ(CountLines(text, "16384x16384 needs about 6144 MiB", true), 1) << text;

    // An 8K screen's worth of RGB pixels is inside the budget; its data are checked in full.
    Bytes raw((size_t)4320 * (1 + 7680 * 3), 0);
    Bytes png = Png(7680, 4320, 8, 2, 0, raw);
    EXPECT_TRUE(fxPictLooksSound(FX_TYPE_PNG, png.data(), (int)png.size()));
    png = Png(7680, 4320, 8, 2, 0, Bytes(raw.begin(), raw.end() - 1));  // one byte short
    EXPECT_FALSE(fxPictLooksSound(FX_TYPE_PNG, png.data(), (int)png.size()));
}

TEST_F(CanvasHostile, PngDataMustInflateToEveryRowWithValidFilters)
{
    for (bool interlaced : {false, true}) {
        for (unsigned w : {1u, 7u, 33u}) {
            const unsigned h = 5;
            std::string what = std::to_string(w) + (interlaced ? " interlaced" : "");
            Bytes raw = RgbRows(w, h, interlaced);
            Bytes good = Png(w, h, 8, 2, interlaced, raw);
            EXPECT_TRUE(fxPictLooksSound(FX_TYPE_PNG, good.data(), (int)good.size())) << what;
            EXPECT_TRUE(Decodes(good, FX_TYPE_PNG)) << what;
            Bytes shortRaw(raw.begin(), raw.end() - 1);
            Bytes cut = Png(w, h, 8, 2, interlaced, shortRaw);
            EXPECT_FALSE(fxPictLooksSound(FX_TYPE_PNG, cut.data(), (int)cut.size())) << what;
            EXPECT_FALSE(Decodes(cut, FX_TYPE_PNG)) << what;
            Bytes badFilter = raw;
            badFilter[0] = 5;
            Bytes bf = Png(w, h, 8, 2, interlaced, badFilter);
            EXPECT_FALSE(Decodes(bf, FX_TYPE_PNG)) << what;
            Bytes crc = good;
            crc[crc.size() - 20] ^= 1;  // inside IDAT: the deflate data or its CRC no longer agree
            EXPECT_FALSE(Decodes(crc, FX_TYPE_PNG)) << what;
        }
    }
    // Header fields PNG does not allow.
    const struct {
        int depth, colour;
        bool ok;
    } formats[] = {{8, 2, true}, {16, 2, true}, {4, 2, false}, {8, 1, false}, {16, 3, false}, {3, 0, false}};
    for (const auto& f : formats) {
        Bytes raw(4 * (1 + 4 * 3 * (f.depth == 16 ? 2 : 1)), 0);
        Bytes png = Png(4, 4, f.depth, f.colour, 0, raw);
        EXPECT_EQ(fxPictLooksSound(FX_TYPE_PNG, png.data(), (int)png.size()), f.ok)
            << f.depth << "/" << f.colour;
    }
}

TEST_F(CanvasHostile, JpegsMustEndAndCarryTheirEntropyData)
{
    Bytes jpg = fxtest::ReadFile(fximg::Fixture("quad.jpg"));
    ASSERT_GT(jpg.size(), 600u);
    ASSERT_EQ(jpg[jpg.size() - 2], 0xFF);
    ASSERT_EQ(jpg[jpg.size() - 1], 0xD9);
    EXPECT_TRUE(Decodes(jpg, FX_TYPE_JPG));
    Bytes tail = jpg;
    tail.insert(tail.end(), {0, 0, 0, 0});  // bytes behind the end marker are left alone
    EXPECT_TRUE(Decodes(tail, FX_TYPE_JPG));
    for (size_t cut : {jpg.size() - 2, jpg.size() - 1, jpg.size() / 2, (size_t)400}) {
        Bytes b(jpg.begin(), jpg.begin() + (long)cut);
        EXPECT_FALSE(fxPictLooksSound(FX_TYPE_JPG, b.data(), (int)b.size())) << cut;
        EXPECT_FALSE(Decodes(b, FX_TYPE_JPG)) << cut;
    }
    // Cut after the scan header, then given its end marker: far too little data for 300 x 200.
    size_t sos = 0;
    for (size_t i = 2; i + 1 < jpg.size() && !sos; i++)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) sos = i;
    ASSERT_GT(sos, 0u);
    Bytes stub(jpg.begin(), jpg.begin() + (long)(sos + 2 + (jpg[sos + 2] << 8 | jpg[sos + 3]) + 4));
    stub.insert(stub.end(), {0xFF, 0xD9});
    EXPECT_FALSE(fxPictLooksSound(FX_TYPE_JPG, stub.data(), (int)stub.size()));
}

}  // namespace
