// Helpers shared by the image tests: the fixture patterns, pixel access, the trace log read
// back, packages built from fixture files, and ImageMagick as an independent reader.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "image/canvas.h"
#include "image/devil.h"
#include "package/package.h"
#include "testutil.h"

namespace fximg {

// Pixels as packed in a canvas: bytes R, G, B, A in memory.
constexpr unsigned int Rgba(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}
inline unsigned R(unsigned int p)
{
    return p & 0xFF;
}
inline unsigned G(unsigned int p)
{
    return (p >> 8) & 0xFF;
}
inline unsigned B(unsigned int p)
{
    return (p >> 16) & 0xFF;
}
inline unsigned A(unsigned int p)
{
    return p >> 24;
}

inline unsigned int Px(const FXCanvas& c, int x, int y)
{
    return c.data[(size_t)y * c.width + x];
}

// images/quad.*: 300 x 200, top-left red, top-right lime, bottom-left blue, bottom-right white.
inline unsigned int QuadPixel(int x, int y)
{
    if (y < 100) return x < 150 ? Rgba(255, 0, 0, 255) : Rgba(0, 255, 0, 255);
    return x < 150 ? Rgba(0, 0, 255, 255) : Rgba(255, 255, 255, 255);
}

// images/grad.*: 256 x 4, (x, 255 - x, 60 y, 255).
inline unsigned int GradPixel(int x, int y)
{
    return Rgba(x, 255 - x, 60 * y, 255);
}

inline std::string Fixture(const std::string& name)
{
    return fxtest::DataPath("images/" + name);
}

// Whether a picture file stores its rows bottom-up, read from its header: a BMP with a
// positive height, a TGA without the top-left origin bit. DevIL delivers such rows last first
// and the canvas keeps them in that order.
inline bool StoredBottomUp(const std::string& path)
{
    std::vector<unsigned char> b = fxtest::ReadFile(path);
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        int h = (int)(b[22] | (b[23] << 8) | (b[24] << 16) | ((unsigned)b[25] << 24));
        return h > 0;
    }
    std::string ext = path.substr(path.rfind('.') + 1);
    if ((ext == "tga" || ext == "TGA") && b.size() >= 18) return (b[17] & 0x20) == 0;
    return false;
}

// Counts the image pixels that differ from the expected pattern; reports the first.
template <class F>
int CountMismatches(const FXCanvas& c, int w, int h, F expected, std::string* first = nullptr)
{
    int bad = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (Px(c, x, y) != expected(x, y)) {
                if (!bad && first) {
                    char buf[128];
                    std::snprintf(buf, sizeof buf, "(%d,%d) is %08x, expected %08x", x, y, Px(c, x, y),
                                  expected(x, y));
                    *first = buf;
                }
                bad++;
            }
    return bad;
}

// Every margin pixel (right of the image and below it) equals v.
inline int CountMarginNot(const FXCanvas& c, unsigned int v)
{
    int bad = 0;
    for (int y = 0; y < c.height; y++)
        for (int x = (y < c.imgHeight ? c.imgWidth : 0); x < c.width; x++)
            if (Px(c, x, y) != v) bad++;
    return bad;
}

using fxtest::TraceLog;

// Lines of the log that carry msg (an error line starts with "#ERROR: ").
inline int CountLines(const std::string& log, const std::string& msg, bool error)
{
    int n = 0;
    size_t pos = 0;
    while ((pos = log.find(msg, pos)) != std::string::npos) {
        size_t start = log.rfind('\n', pos);
        start = start == std::string::npos ? 0 : start + 1;
        bool isErr = log.compare(start, 8, "#ERROR: ") == 0;
        if (isErr == error) n++;
        pos += msg.size();
    }
    return n;
}

// Builds a package file from (entry number, file) pairs and loads it into pkg.
inline bool BuildPackage(FXPackage* pkg, const std::vector<std::pair<int, std::string>>& files,
                         const std::string& path)
{
    FXPackage b;
    for (const auto& f : files) b.AddDataFile(f.first, f.second.c_str());
    if (!b.Save(path.c_str(), 0)) return false;
    return pkg->Load(path.c_str());
}

// ImageMagick reads a file back as raw RGBA bytes, top row first (an independent decoder).
inline bool ReadWithConvert(const std::string& file, int w, int h, std::vector<unsigned char>* rgba)
{
    std::string raw = file + ".rgba";
    std::string cmd = "convert '" + file + "' -auto-orient -depth 8 'rgba:" + raw + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    *rgba = fxtest::ReadFile(raw);
    return rgba->size() == (size_t)w * h * 4;
}

inline bool HaveConvert()
{
    return std::system("convert -version >/dev/null 2>&1") == 0;
}

// DevIL bound for the whole test program.
class DevilSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fxSetDevilLibraries(nullptr, nullptr);
        fxLoadDevil();
    }
    static void TearDownTestSuite() { fxUnloadDevil(); }
    void SetUp() override { ASSERT_TRUE(fxDevilLoaded()) << "DevIL (libIL.so.1, libILU.so.1) is needed"; }
};

}  // namespace fximg
