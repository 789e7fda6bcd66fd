// Turning XImages of every 24/32-bit TrueColor layout into canvas pixels. The images are
// filled with Xlib's own XPutPixel, so the layout is Xlib's, not ours.
#include <cstdlib>
#include <vector>

#include "image_testutil.h"
// X11's macros (None, Bool, ...) only after the test framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "image/scrshot_x11.h"

using namespace fximg;

namespace {

// One way an X server can lay out a pixel. The tests draw the same pattern through each layout and
// expect the same canvas back, whatever the byte order, channel order or row stride.
struct Layout {
    const char* name;
    int bpp;
    int depth;
    int byteOrder;
    unsigned long r, g, b;
    int padding;  // extra bytes at the end of each row
};

const Layout kLayouts[] = {
    {"32 LSB RGB", 32, 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF, 0},
    {"32 LSB RGB padded", 32, 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF, 36},
    {"32 MSB RGB", 32, 24, MSBFirst, 0xFF0000, 0xFF00, 0xFF, 0},
    {"32 LSB BGR", 32, 24, LSBFirst, 0xFF, 0xFF00, 0xFF0000, 0},
    {"32 depth 32", 32, 32, LSBFirst, 0xFF0000, 0xFF00, 0xFF, 8},
    {"32 LSB 10-bit", 32, 30, LSBFirst, 0x3FF00000, 0xFFC00, 0x3FF, 0},
    {"32 MSB 10-bit BGR", 32, 30, MSBFirst, 0x3FF, 0xFFC00, 0x3FF00000, 4},
    {"24 LSB RGB", 24, 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF, 0},
    {"24 MSB RGB padded", 24, 24, MSBFirst, 0xFF0000, 0xFF00, 0xFF, 5},
    {"24 LSB BGR", 24, 24, LSBFirst, 0xFF, 0xFF00, 0xFF0000, 3},
};

// Position of the mask's lowest set bit: 0xFF00 gives 8. The mask must not be zero, as the loop
// ends only at a set bit.
int Shift(unsigned long m)
{
    int s = 0;
    while (!((m >> s) & 1)) s++;
    return s;
}

// Channel width, counted as the run of ones from the lowest set bit: 0xFFC00 shifts down to 0x3FF
// and gives 10.
int Bits(unsigned long m)
{
    int n = 0;
    for (unsigned long v = m >> Shift(m); v & 1; v >>= 1) n++;
    return n;
}

// An 8-bit value widened to a channel of n bits the way a server stores it.
unsigned long Widen(unsigned v, unsigned long mask)
{
    int n = Bits(mask);
    // Wide channels repeat the value's top bits in the new low bits, so that 255 reaches full
    // scale: for 10 bits, 0xFF becomes 0x3FC | 3 = 0x3FF. At 8 bits the value stays as it is;
    // below that its low bits are dropped.
    unsigned long wide = n >= 8 ? ((unsigned long)v << (n - 8)) | (v >> (16 - n)) : v >> (8 - n);
    return wide << Shift(mask);
}

unsigned int Pattern(int x, int y)
{
    // The channels follow different formulas, so swapped channels or shifted rows show up as
    // mismatches.
    return Rgba((x * 37) & 255, (y * 11) & 255, (x * y + 5) & 255, 255);
}

class XImageOf {
public:
    XImageOf(const Layout& l, int w, int h)
    {
        img = XImage();
        img.width = w;
        img.height = h;
        img.format = ZPixmap;
        img.byte_order = l.byteOrder;
        img.bitmap_unit = 32;
        img.bitmap_bit_order = l.byteOrder;
        // Rows may end on any byte. With a pad of 32, XInitImage would want 112 bytes for a row of
        // 37 pixels at 24 bpp, which has only 111.
        img.bitmap_pad = 8;
        img.depth = l.depth;
        img.bits_per_pixel = l.bpp;
        img.bytes_per_line = w * l.bpp / 8 + l.padding;
        img.red_mask = l.r;
        img.green_mask = l.g;
        img.blue_mask = l.b;
        bytes.assign((size_t)img.bytes_per_line * h, 0xEE);  // the padding holds junk
        // The vector owns the pixels, so the image must not go to XDestroyImage, which would free
        // them.
        img.data = reinterpret_cast<char*>(bytes.data());
        // Comes after the fields are set, because Xlib picks the pixel routines behind XPutPixel
        // from them.
        ok = XInitImage(&img) != 0;
    }
    XImage img;
    std::vector<unsigned char> bytes;
    bool ok;
};

TEST(ScrShotConvert, EveryTrueColorLayoutGivesTheSamePixels)
{
    const int w = 37, h = 23;
    for (const Layout& l : kLayouts) {
        XImageOf x(l, w, h);
        ASSERT_TRUE(x.ok) << l.name;
        for (int yy = 0; yy < h; yy++)
            for (int xx = 0; xx < w; xx++) {
                unsigned int p = Pattern(xx, yy);
                XPutPixel(&x.img, xx, yy, Widen(R(p), l.r) | Widen(G(p), l.g) | Widen(B(p), l.b));
            }
        FXCanvas c;
        ASSERT_TRUE(c.Realloc(w, h));
        // Known content first, so that the margin check below notices pixels written outside w x
        // h.
        c.FXPixmap::Clear((int)Rgba(0, 0, 0, 255));
        ASSERT_TRUE(fxScrShotConvert(&x.img, 0, 0, 0, w, h, &c)) << l.name;
        std::string first;
        // Pattern's alpha is 255 although no alpha was put into the image, so the conversion has
        // to make the pixels opaque.
        EXPECT_EQ(CountMismatches(c, w, h, Pattern, &first), 0) << l.name << ": " << first;
        EXPECT_EQ(CountMarginNot(c, Rgba(0, 0, 0, 255)), 0) << l.name;
    }
}

TEST(ScrShotConvert, MasksComeFromTheVisualWhenTheImageHasNone)
{
    // Red sits in the low byte, so assuming the common RGB order would swap red and blue.
    const Layout l = {"32 LSB BGR", 32, 24, LSBFirst, 0xFF, 0xFF00, 0xFF0000, 0};
    XImageOf x(l, 4, 2);
    ASSERT_TRUE(x.ok);
    for (int yy = 0; yy < 2; yy++)
        for (int xx = 0; xx < 4; xx++) {
            unsigned int p = Pattern(xx, yy);
            XPutPixel(&x.img, xx, yy, R(p) | (G(p) << 8) | (B(p) << 16));
        }
    x.img.red_mask = x.img.green_mask = x.img.blue_mask = 0;  // as XGetImage leaves a pixmap's
    FXCanvas c;
    ASSERT_TRUE(c.Realloc(4, 2));
    EXPECT_FALSE(fxScrShotConvert(&x.img, 0, 0, 0, 4, 2, &c)) << "no masks anywhere";
    ASSERT_TRUE(fxScrShotConvert(&x.img, 0xFF, 0xFF00, 0xFF0000, 4, 2, &c));
    EXPECT_EQ(CountMismatches(c, 4, 2, Pattern), 0);
}

TEST(ScrShotConvert, LayoutsItCannotReadAreRefused)
{
    FXCanvas c;
    ASSERT_TRUE(c.Realloc(8, 8));
    struct Case {
        const char* name;
        int bpp, depth;
        int iw, ih;  // the image
        int w, h;    // asked for
    } cases[] = {
        {"16 bpp", 16, 16, 8, 8, 8, 8},
        {"8 bpp", 8, 8, 8, 8, 8, 8},
        {"wider than the image", 32, 24, 8, 8, 9, 8},
        {"taller than the image", 32, 24, 8, 8, 8, 9},
        {"larger than the canvas", 32, 24, 16, 16, 16, 16},
        {"empty", 32, 24, 8, 8, 0, 8},
    };
    for (const Case& k : cases) {
        // No pixels are drawn here, since only the return value is checked.
        Layout l = {k.name, k.bpp, k.depth, LSBFirst, 0xF800, 0x7E0, 0x1F, 0};
        XImageOf x(l, k.iw, k.ih);
        EXPECT_FALSE(fxScrShotConvert(&x.img, 0, 0, 0, k.w, k.h, &c)) << k.name;
    }
    // The masks and size are usable, which leaves the null image as the reason to refuse.
    EXPECT_FALSE(fxScrShotConvert(nullptr, 0xFF0000, 0xFF00, 0xFF, 8, 8, &c));
}

}  // namespace
