// Pictures against the checks made before DevIL decodes them. GIF: frames inside the logical
// screen, LZW data that decodes soundly (defined codes, indices inside the colour table,
// exactly the frame's pixels). Colour-mapped TGA and palette BMP: every index inside the
// palette, and TGA maps DevIL can size. Valid pictures of every kind still decode.
#include <sys/stat.h>

#include <cstring>

#include "image_testutil.h"

using namespace fximg;

namespace {

class CanvasGif : public DevilSuite {};
class CanvasPalette : public DevilSuite {};

struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    bool ok;
};

// Each case from a file (with the given extension), from a package entry and as a mask: all
// three accept it or refuse it, and a refused one leaves the canvas empty.
void RunCases(const std::vector<Case>& cases, const std::string& ext, std::vector<std::string>* paths)
{
    std::vector<std::pair<int, std::string>> entries;
    for (size_t i = 0; i < cases.size(); i++) {
        ASSERT_FALSE(cases[i].bytes.empty()) << cases[i].what;
        std::string path = fxtest::ScratchPath("c" + std::to_string(i) + "." + ext);
        ASSERT_TRUE(fxtest::WriteFile(path, cases[i].bytes));
        entries.push_back({(int)i + 1, path});
        if (paths) paths->push_back(path);
    }
    FXPackage pkg;
    ASSERT_TRUE(BuildPackage(&pkg, entries, fxtest::ScratchPath("cases.dat")));
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& k = cases[i];
        FXCanvas file, entry;
        EXPECT_EQ(file.CreateFromPict(entries[i].second.c_str()), k.ok) << k.what;
        EXPECT_EQ(entry.CreateFromPictCN(&pkg, entries[i].first), k.ok) << k.what;
        FXCanvas mask;
        ASSERT_TRUE(mask.Realloc(16, 16));
        EXPECT_EQ(mask.LoadMaskCN(&pkg, entries[i].first), k.ok) << k.what;
        if (!k.ok) {
            EXPECT_EQ(file.data, nullptr) << k.what;
            continue;
        }
        ASSERT_EQ(file.width, entry.width) << k.what;
        EXPECT_EQ(std::memcmp(file.data, entry.data, (size_t)file.width * file.height * 4), 0) << k.what;
    }
}

// LZW codes for a list of colour indices that never grow the code width: a clear code
// before every run of 2^m - 2 literals keeps the table below 2^(m+1) entries.
std::vector<unsigned> Literals(const std::vector<unsigned>& indices, int m)
{
    const unsigned clear = 1u << m;
    std::vector<unsigned> codes;
    for (size_t i = 0; i < indices.size(); i++) {
        if (i % (clear - 2) == 0) codes.push_back(clear);
        codes.push_back(indices[i]);
    }
    return codes;
}

struct Frame {
    unsigned left = 0, top = 0, w = 0, h = 0;
    int minCode = 2;
    unsigned localColours = 0;    // a local colour table of this many entries (a power of two)
    std::vector<unsigned> codes;  // all written at width minCode + 1
    bool endCode = true;
};

void Put16(std::vector<unsigned char>* b, unsigned v)
{
    b->push_back((unsigned char)v);
    b->push_back((unsigned char)(v >> 8));
}

// Colour table entry i: (40 i, 255 - 40 i, 7 i).
void PutColours(std::vector<unsigned char>* b, unsigned n)
{
    for (unsigned i = 0; i < n; i++)
        b->insert(b->end(), {(unsigned char)(40 * i), (unsigned char)(255 - 40 * i), (unsigned char)(7 * i)});
}

unsigned TableBits(unsigned n)  // the three size bits of a table of n = 2^(k+1) entries
{
    unsigned k = 0;
    while ((2u << k) < n) k++;
    return k;
}

std::vector<unsigned char> MakeGif(unsigned sw, unsigned sh, unsigned globalColours,
                                   const std::vector<Frame>& frames)
{
    std::vector<unsigned char> b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(&b, sw);
    Put16(&b, sh);
    b.push_back(globalColours ? (unsigned char)(0x80 | TableBits(globalColours)) : 0);
    b.push_back(0);
    b.push_back(0);
    PutColours(&b, globalColours);
    for (const Frame& f : frames) {
        b.push_back(0x2C);
        Put16(&b, f.left);
        Put16(&b, f.top);
        Put16(&b, f.w);
        Put16(&b, f.h);
        b.push_back(f.localColours ? (unsigned char)(0x80 | TableBits(f.localColours)) : 0);
        PutColours(&b, f.localColours);
        b.push_back((unsigned char)f.minCode);
        std::vector<unsigned> codes = f.codes;
        if (f.endCode) codes.push_back((1u << f.minCode) + 1);
        std::vector<unsigned char> data;
        unsigned bits = 0;
        int count = 0;
        for (unsigned c : codes) {
            bits |= c << count;
            count += f.minCode + 1;
            while (count >= 8) {
                data.push_back((unsigned char)bits);
                bits >>= 8;
                count -= 8;
            }
        }
        if (count > 0) data.push_back((unsigned char)bits);
        for (size_t at = 0; at < data.size(); at += 255) {
            size_t n = std::min<size_t>(255, data.size() - at);
            b.push_back((unsigned char)n);
            b.insert(b.end(), data.begin() + at, data.begin() + at + n);
        }
        b.push_back(0);
    }
    b.push_back(0x3B);
    return b;
}

// The indices of a w x h frame: (x + 2 y) mod n.
std::vector<unsigned> Pattern(unsigned w, unsigned h, unsigned n)
{
    std::vector<unsigned> v;
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++) v.push_back((x + 2 * y) % n);
    return v;
}

Frame Full(unsigned w, unsigned h, unsigned n, int m = 2)
{
    Frame f;
    f.w = w;
    f.h = h;
    f.minCode = m;
    f.codes = Literals(Pattern(w, h, n), m);
    return f;
}

TEST_F(CanvasGif, FramesAndCodesDevilCannotHandleSafelyAreRefused)
{
    std::vector<Case> cases;
    cases.push_back({"whole frame, global table", MakeGif(6, 5, 4, {Full(6, 5, 4)}), true});
    {
        Frame f = Full(3, 2, 4);
        f.left = 3;
        f.top = 3;
        cases.push_back({"frame in the bottom-right corner", MakeGif(6, 5, 4, {f}), true});
        f.left = 4;
        cases.push_back({"frame past the right edge", MakeGif(6, 5, 4, {f}), false});
        f.left = 0;
        f.top = 4;
        cases.push_back({"frame past the bottom edge", MakeGif(6, 5, 4, {f}), false});
    }
    {
        Frame f = Full(6, 5, 2);
        f.localColours = 2;
        cases.push_back({"local two-colour table", MakeGif(6, 5, 0, {f}), true});
        Frame g = Full(6, 5, 4);
        g.localColours = 2;
        cases.push_back({"indices beyond the local table", MakeGif(6, 5, 4, {g}), false});
        cases.push_back({"indices beyond the global table", MakeGif(6, 5, 2, {Full(6, 5, 4)}), false});
        cases.push_back({"no colour table at all", MakeGif(6, 5, 0, {Full(6, 5, 2)}), false});
    }
    {
        Frame f = Full(6, 5, 4);
        f.codes.insert(f.codes.begin() + 1, 6);  // right after a clear: no string 6 exists yet
        cases.push_back({"code used before it is defined", MakeGif(6, 5, 4, {f}), false});
        Frame g = Full(6, 5, 4);
        g.codes.insert(g.codes.begin() + 2, 7);  // only 6 is being defined
        cases.push_back({"code beyond the next one", MakeGif(6, 5, 4, {g}), false});
        Frame k = Full(6, 5, 4);
        k.codes.pop_back();
        cases.push_back({"one pixel short", MakeGif(6, 5, 4, {k}), false});
        // Without an end code the last byte's padding reads as codes: up to two of 3 bits.
        std::vector<unsigned> most = Pattern(6, 5, 4);
        most.resize(most.size() - 3);
        k.codes = Literals(most, 2);
        k.endCode = false;
        cases.push_back({"three pixels short, no end code", MakeGif(6, 5, 4, {k}), false});
        Frame e = Full(6, 5, 4);
        e.codes.push_back(1);
        cases.push_back({"a pixel too many", MakeGif(6, 5, 4, {e}), false});
        Frame n = Full(6, 5, 4);
        n.endCode = false;
        cases.push_back({"all pixels, no end code", MakeGif(6, 5, 4, {n}), true});
    }
    {
        // A repeated string through the code being defined (the "KwKwK" case): 0, then 6 = 0 0.
        Frame f;
        f.w = 3;
        f.h = 1;
        f.codes = {4, 0, 6};
        cases.push_back({"code being defined", MakeGif(3, 1, 4, {f}), true});
        f.w = 2;
        cases.push_back({"string running past the frame", MakeGif(3, 1, 4, {f}), false});
    }
    for (int m : {1, 9}) {
        Frame f = Full(6, 5, 2, m == 1 ? 2 : 8);
        f.minCode = m;
        cases.push_back(
            {m == 1 ? "minimum code size 1" : "minimum code size 9", MakeGif(6, 5, 2, {f}), false});
    }
    cases.push_back({"second frame off the screen",
                     MakeGif(6, 5, 4,
                             {Full(6, 5, 4),
                              [] {
                                  Frame f = Full(2, 2, 4);
                                  f.left = 5;
                                  return f;
                              }()}),
                     false});
    cases.push_back({"fuzz: frame written past the picture",
                     fxtest::ReadFile(Fixture("fuzz_gif_frame_off_screen.gif")), false});
    cases.push_back(
        {"fuzz: codes read past DevIL's tables", fxtest::ReadFile(Fixture("fuzz_gif_bad_codes.gif")), false});

    std::vector<std::string> paths;
    RunCases(cases, "gif", &paths);
    ASSERT_FALSE(HasFatalFailure());

    // What the whole frame decodes to: colour (x + 2 y) mod 4 of the table, opaque.
    FXCanvas c;
    ASSERT_TRUE(c.CreateFromPict(paths[0].c_str()));
    EXPECT_EQ(c.imgWidth, 6);
    EXPECT_EQ(c.imgHeight, 5);
    EXPECT_EQ(CountMismatches(c, 6, 5,
                              [](int x, int y) {
                                  unsigned i = (x + 2 * y) % 4;
                                  return Rgba(40 * i, 255 - 40 * i, 7 * i, 255);
                              }),
              0);
}

// GIFs written by ImageMagick, an independent encoder: full palettes with table resets, long
// runs, interlacing and animations pass the checks and decode as ImageMagick reads them.
TEST_F(CanvasGif, GifsFromAnotherEncoderPassAndMatchItsReading)
{
    ASSERT_TRUE(HaveConvert());
    struct Case {
        const char* name;
        const char* args;  // convert's input and options
        int w, h;
        bool compare;  // frame 0 covers the whole screen
    } cases[] = {
        {"plasma.gif", "-size 400x300 -seed 7 plasma:fractal -colors 256", 400, 300, true},
        {"noise.gif", "-size 320x240 xc:gray50 -seed 3 +noise Random -colors 256", 320, 240, true},
        {"checks.gif", "-size 333x211 pattern:checkerboard -colors 2", 333, 211, true},
        {"flat.gif", "-size 1000x700 xc:navy", 1000, 700, true},
        {"interlaced.gif", "-size 257x129 -seed 5 plasma:fractal -colors 64 -interlace GIF", 257, 129, true},
        {"animated.gif",
         "-size 120x80 xc:red -page 120x80+70+45 -size 40x30 xc:lime -page 120x80+0+0 -size 120x80 xc:blue "
         "-loop 0",
         120, 80, true},
        {"offset.gif", "-page 100x80+20+10 -size 50x40 xc:red", 100, 80, false},
    };
    for (const Case& k : cases) {
        std::string path = fxtest::ScratchPath(k.name);
        std::string cmd = std::string("convert ") + k.args + " '" + path + "' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        FXCanvas c;
        ASSERT_TRUE(c.CreateFromPict(path.c_str())) << k.name;
        EXPECT_EQ(c.imgWidth, k.w) << k.name;
        EXPECT_EQ(c.imgHeight, k.h) << k.name;
        if (!k.compare) continue;
        std::vector<unsigned char> ref;
        ASSERT_TRUE(ReadWithConvert(path + "[0]", k.w, k.h, &ref)) << k.name;
        int bad = 0;
        for (int y = 0; y < k.h; y++)
            bad += std::memcmp(c.data + (size_t)y * c.width, &ref[(size_t)y * k.w * 4], (size_t)k.w * 4) != 0;
        EXPECT_EQ(bad, 0) << k.name << ": rows that differ from ImageMagick's reading";
    }
}

// Palette entry i of the test pictures: red 10 i, green 200 - 10 i, blue 3 i.
unsigned int Entry(unsigned i)
{
    return Rgba(10 * i, 200 - 10 * i, 3 * i, 255);
}

// A TGA of w x h pixels, rows top-down; mapped pictures get a map of mapLen 24-bit entries.
std::vector<unsigned char> Tga(unsigned mapType, unsigned kind, unsigned mapLen, unsigned depth, unsigned w,
                               unsigned h, const std::vector<unsigned char>& pixels)
{
    std::vector<unsigned char> b = {0, (unsigned char)mapType, (unsigned char)kind, 0, 0};
    Put16(&b, mapLen);
    b.push_back(mapType == 1 ? 24 : 0);
    Put16(&b, 0);
    Put16(&b, 0);
    Put16(&b, w);
    Put16(&b, h);
    b.push_back((unsigned char)depth);
    b.push_back(0x20);
    if (mapType == 1)
        for (unsigned i = 0; i < mapLen; i++)
            b.insert(b.end(),
                     {(unsigned char)(3 * i), (unsigned char)(200 - 10 * i), (unsigned char)(10 * i)});
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

std::vector<unsigned char> Indices(unsigned n, unsigned mod)
{
    std::vector<unsigned char> v;
    for (unsigned i = 0; i < n; i++) v.push_back((unsigned char)(i % mod));
    return v;
}

TEST_F(CanvasPalette, ColourMappedTgaNeedsAMapDevilCanSizeAndIndicesInsideIt)
{
    std::vector<unsigned char> rle = {0x83, 1, 0x03, 0, 1, 2, 3};  // a run of four 1s, then 0 1 2 3
    std::vector<unsigned char> rleRunOver = {0x83, 4, 0x03, 0, 1, 2, 3};
    std::vector<unsigned char> rleRawOver = {0x83, 1, 0x03, 0, 1, 4, 3};
    std::vector<Case> cases = {
        {"8-bit indices inside a map of 4", Tga(1, 1, 4, 8, 4, 2, Indices(8, 4)), true},
        {"run-length, inside the map", Tga(1, 9, 4, 8, 4, 2, rle), true},
        {"a full map of 256", Tga(1, 1, 256, 8, 16, 16, Indices(256, 256)), true},
        {"an index past a map of 4", Tga(1, 1, 4, 8, 4, 2, Indices(8, 5)), false},
        {"a run past the map", Tga(1, 9, 4, 8, 4, 2, rleRunOver), false},
        {"a raw packet past the map", Tga(1, 9, 4, 8, 4, 2, rleRawOver), false},
        {"a map of 257", Tga(1, 1, 257, 8, 4, 2, Indices(8, 4)), false},
        {"no map for a mapped picture", Tga(0, 1, 0, 8, 4, 2, Indices(8, 1)), false},
        {"a map type DevIL does not know", Tga(2, 2, 0, 24, 4, 2, std::vector<unsigned char>(24, 9)), false},
        {"16-bit indices", Tga(1, 1, 4, 16, 4, 2, std::vector<unsigned char>(16, 0)), false},
        {"true colour carrying a map", Tga(1, 2, 4, 24, 4, 2, std::vector<unsigned char>(24, 9)), true},
        {"fuzz: a map of 37111 entries announced, none present",
         fxtest::ReadFile(Fixture("fuzz_tga_map_without_map.tga")), false},
    };
    std::vector<std::string> paths;
    RunCases(cases, "tga", &paths);
    ASSERT_FALSE(HasFatalFailure());

    FXCanvas c;  // the map's colours come through
    ASSERT_TRUE(c.CreateFromPict(paths[0].c_str()));
    EXPECT_EQ(CountMismatches(c, 4, 2, [](int x, int y) { return Entry((x + 4 * y) % 4); }), 0);
    ASSERT_TRUE(c.CreateFromPict(paths[1].c_str()));
    EXPECT_EQ(CountMismatches(c, 4, 2, [](int x, int y) { return Entry(y == 0 ? 1 : x); }), 0);
}

// A palette BMP, rows bottom-up, with a palette of the given number of entries (biClrUsed).
std::vector<unsigned char> Bmp(unsigned bits, unsigned compression, unsigned used, unsigned w, unsigned h,
                               const std::vector<unsigned char>& pixels)
{
    const unsigned entries = used ? used : 1u << bits;
    const unsigned offset = 14 + 40 + 4 * entries;
    std::vector<unsigned char> b = {'B', 'M'};
    auto put32 = [&b](unsigned v) {
        Put16(&b, v & 0xFFFF);
        Put16(&b, v >> 16);
    };
    put32(offset + (unsigned)pixels.size());
    put32(0);
    put32(offset);
    put32(40);
    put32(w);
    put32(h);
    Put16(&b, 1);
    Put16(&b, bits);
    put32(compression);
    put32((unsigned)pixels.size());
    put32(2835);
    put32(2835);
    put32(used);
    put32(0);
    for (unsigned i = 0; i < entries; i++)
        b.insert(b.end(),
                 {(unsigned char)(3 * i), (unsigned char)(200 - 10 * i), (unsigned char)(10 * i), 0});
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST_F(CanvasPalette, PaletteBmpIndicesMustStayInsideAShortPalette)
{
    // 8-bit rows of 4 pixels are 4 bytes; 4-bit rows of 4 pixels 2 bytes padded to 4.
    const std::vector<unsigned char> rows8 = {0, 1, 2, 3, 3, 2, 1, 0};
    const std::vector<unsigned char> rows8Over = {0, 1, 2, 3, 3, 2, 4, 0};
    const std::vector<unsigned char> rows4 = {0x01, 0x22, 0, 0, 0x21, 0x10, 0, 0};
    const std::vector<unsigned char> rows4Over = {0x01, 0x23, 0, 0, 0x21, 0x10, 0, 0};
    const std::vector<unsigned char> rle = {4, 2, 0, 0, 0, 4, 0, 1, 2, 3, 0, 0, 0, 1};
    const std::vector<unsigned char> rleOver = {4, 2, 0, 0, 0, 4, 0, 1, 5, 3, 0, 0, 0, 1};
    const std::vector<unsigned char> rleRunOver = {4, 7, 0, 0, 0, 4, 0, 1, 2, 3, 0, 0, 0, 1};
    const std::vector<unsigned char> rleDelta = {4, 2, 0, 0, 0, 2, 1, 0, 3, 1, 0, 0, 0, 1};
    const std::vector<unsigned char> rleShort = {4, 2, 0, 0, 0, 1};
    const std::vector<unsigned char> rlePastRow = {6, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 1};
    const std::vector<unsigned char> rle4 = {4, 0x12, 0, 0, 0, 4, 0x01, 0x20, 0, 0, 0, 1};
    const std::vector<unsigned char> rle4Over = {4, 0x12, 0, 0, 0, 4, 0x01, 0x23, 0, 0, 0, 1};
    const std::vector<unsigned char> rleNoEol = {4, 2, 0, 0, 4, 3};
    const std::vector<unsigned char> rleAbs = {0, 4, 3, 2, 1, 0, 0, 0, 0, 3, 1, 2, 3, 0, 1, 3, 0, 1};
    const std::vector<unsigned char> rleAbsOver = {0, 4, 3, 2, 1, 0, 0, 0, 0, 3, 1, 2, 9, 0, 1, 3, 0, 1};
    std::vector<Case> cases = {
        {"8-bit inside a palette of 4", Bmp(8, 0, 4, 4, 2, rows8), true},
        {"8-bit past a palette of 4", Bmp(8, 0, 4, 4, 2, rows8Over), false},
        {"8-bit, full palette", Bmp(8, 0, 0, 4, 2, rows8Over), true},
        {"4-bit, full palette", Bmp(4, 0, 0, 4, 2, rows4), true},
        {"4-bit past a palette of 3", Bmp(4, 0, 3, 4, 2, rows4Over), false},  // DevIL refuses it
        {"RLE8 inside a palette of 4", Bmp(8, 1, 4, 4, 2, rle), true},
        {"RLE8 past a palette of 4", Bmp(8, 1, 4, 4, 2, rleOver), false},
        {"RLE8 run past a palette of 4", Bmp(8, 1, 4, 4, 2, rleRunOver), false},
        {"RLE8 skipping pixels, palette of 4", Bmp(8, 1, 4, 4, 2, rleDelta), false},
        {"RLE8 ending early, palette of 4", Bmp(8, 1, 4, 4, 2, rleShort), false},
        {"RLE8 running past its row, palette of 4", Bmp(8, 1, 4, 4, 2, rlePastRow), false},
        {"RLE4, full palette", Bmp(4, 2, 0, 4, 2, rle4), true},
        {"RLE4 past a palette of 3", Bmp(4, 2, 3, 4, 2, rle4Over), false},  // DevIL refuses it
        {"RLE8 whose last row has no end code", Bmp(8, 1, 4, 4, 2, rleNoEol), true},
        {"RLE8 with an absolute run, palette of 4", Bmp(8, 1, 4, 4, 2, rleAbs), true},
        {"RLE8 with an absolute run past the palette", Bmp(8, 1, 4, 4, 2, rleAbsOver), false},
    };
    std::vector<std::string> paths;
    RunCases(cases, "bmp", &paths);
    ASSERT_FALSE(HasFatalFailure());

    // Rows as stored (bottom-up files keep their last row first), colours from the palette.
    struct Look {
        size_t i;
        unsigned px[8];
    } looks[] = {
        {0, {0, 1, 2, 3, 3, 2, 1, 0}},  {3, {0, 1, 2, 2, 2, 1, 1, 0}},  {5, {2, 2, 2, 2, 0, 1, 2, 3}},
        {11, {1, 2, 1, 2, 0, 1, 2, 0}}, {14, {3, 2, 1, 0, 1, 2, 3, 3}},
    };
    for (const Look& k : looks) {
        FXCanvas c;
        ASSERT_TRUE(c.CreateFromPict(paths[k.i].c_str())) << cases[k.i].what;
        EXPECT_EQ(CountMismatches(c, 4, 2, [&k](int x, int y) { return Entry(k.px[4 * y + x]); }), 0)
            << cases[k.i].what;
    }
}

}  // namespace

namespace {

class CanvasNames : public DevilSuite {};

// DevIL chooses its reader by the extension first. A sound PNG decodes under a picture
// extension and under none (found by its content); under any other extension, and as content
// of no known format without one, it is refused before DevIL's other readers see it.
TEST_F(CanvasNames, OnlyTheFivePictureFormatsReachDevil)
{
    const std::vector<unsigned char> png = fxtest::ReadFile(Fixture("quad.png"));
    ASSERT_FALSE(png.empty());
    const std::vector<unsigned char> junk(600, 0x5a);
    // A sound 2x2 24-bit PCX (three planes, literal bytes), a format DevIL reads too.
    std::vector<unsigned char> pcx(128, 0);
    pcx[0] = 0x0A;  // manufacturer
    pcx[1] = 5;     // version
    pcx[2] = 1;     // run-length encoded
    pcx[3] = 8;     // bits per plane
    pcx[8] = 1;     // xmax
    pcx[10] = 1;    // ymax
    pcx[65] = 3;    // planes
    pcx[66] = 2;    // bytes per line
    pcx[68] = 1;    // colour palette
    for (int i = 0; i < 12; i++) pcx.push_back((unsigned char)(0x10 + i * 8));
    struct NameCase {
        const char* name;
        const std::vector<unsigned char>* bytes;
        bool ok;
    };
    const NameCase cases[] = {
        {"a.png", &png, true},         {"a.PNG", &png, true},    {"noext", &png, true},
        {"a.pcx", &png, false},        {"a.tif", &png, false},   {"a.psd", &png, false},
        {"dir.png/noext", &png, true}, {"noext2", &junk, false}, {"b.pcx", &pcx, false},
    };
    for (const NameCase& c : cases) {
        std::string path = fxtest::ScratchPath(c.name);
        if (std::strchr(c.name, '/')) {
            ASSERT_EQ(mkdir(fxtest::ScratchPath("dir.png").c_str(), 0755), 0);
        }
        ASSERT_TRUE(fxtest::WriteFile(path, *c.bytes)) << c.name;
        FXCanvas canvas;
        canvas.detectTrans = false;
        EXPECT_EQ(canvas.CreateFromPict(path.c_str()), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(canvas.imgWidth, 300) << c.name;
        } else {
            EXPECT_EQ(canvas.data, nullptr) << c.name;
        }
    }
}

}  // namespace
