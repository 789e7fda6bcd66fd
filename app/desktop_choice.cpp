// xscreensaver's image settings, the choice among them, and fitting a chosen picture to the
// window.
#include "desktop_choice.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/canvas.h"
#include "settings_platform.h"

static std::string localTrim(const std::string& s)
{
    // "\r" is in the set so that a file with CRLF line ends yields "on" rather than "on\r", which
    // localBool would not know.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// xscreensaver's reading of a boolean resource; -1 for a value that is none.
static int localBool(const std::string& v)
{
    std::string s;
    for (char c : v) s += (char)tolower((unsigned char)c);
    if (s == "true" || s == "on" || s == "yes" || s == "1") return 1;
    if (s == "false" || s == "off" || s == "no" || s == "0") return 0;
    return -1;
}

void fxParseImagePrefs(const std::string& text, const char* home, FXImagePrefs* prefs)
{
    // A last line without a newline is read as well: end becomes text.size(), and pos then lies
    // past it, which ends the loop.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Names start their line (continuation lines of the programs list are indented).
        size_t at = line[0] == '*' ? 1 : 0;
        size_t colon = line.find(':', at);
        if (colon == std::string::npos) continue;
        // The name is compared untrimmed, so an indented line never matches. The first colon
        // splits, leaving later ones in the value.
        std::string name = line.substr(at, colon - at);
        std::string value = localTrim(line.substr(colon + 1));
        if (name == "grabDesktopImages" || name == "chooseRandomImages") {
            int b = localBool(value);
            // An unreadable boolean keeps what an earlier line or the caller had set.
            if (b < 0) continue;
            (name[0] == 'g' ? prefs->grabDesktop : prefs->randomImages) = b == 1;
        } else if (name == "imageDirectory") {
            // With home "/home/u", "~/Pictures" loses its "~" and becomes "/home/u/Pictures".
            // Without an absolute home the text stays as written.
            if (value.compare(0, 2, "~/") == 0 && home && home[0] == '/')
                value = std::string(home) + value.substr(1);
            else if (value == "~" && home && home[0] == '/')
                value = home;
            prefs->directory = value;
        }
    }
}

// Without an absolute HOME, or when the read fails, the defaults of FXImagePrefs are returned,
// which choose the desktop.
FXImagePrefs fxReadImagePrefs()
{
    FXImagePrefs prefs;
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return prefs;
    std::string text;
    if (fxReadSmallFile((std::string(home) + "/.xscreensaver").c_str(), 16 * 1024 * 1024, &text))
        fxParseImagePrefs(text, home, &prefs);
    return prefs;
}

FXImageSource fxChooseImageSource(const FXImagePrefs& prefs)
{
    // The folder wins even when grabDesktop is set. Random pictures without a directory fall
    // through to the desktop or the sample.
    if (prefs.randomImages && !prefs.directory.empty()) return FX_IMAGE_FOLDER;
    if (prefs.grabDesktop) return FX_IMAGE_DESKTOP;
    return FX_IMAGE_SAMPLE;
}

const char* fxImageSourceName(FXImageSource source)
{
    switch (source) {
        case FX_IMAGE_DESKTOP:
            return "the desktop";
        case FX_IMAGE_FOLDER:
            return "a picture from the image folder";
        default:
            return "a sample desktop";
    }
}

bool fxLoadFittedPicture(const char* file, int w, int h, FXCanvas* out)
{
    FXCanvas pict;
    pict.detectTrans = false;  // a photo named "transit.jpg" is no mask
    if (!pict.CreateFromPict(file)) return false;
    return fxFitPicture(&pict, w, h, out);
}

// The RGBA bytes of source pixel (x, y) counted from the picture's top.
static const unsigned char* localPixel(const FXCanvas* c, int x, int y)
{
    // Rows are width pixels apart, which may be more than imgWidth. In a bottom-up picture 4 rows
    // high, y = 0 reads row 3.
    int row = c->bottomUp ? c->imgHeight - 1 - y : y;
    return reinterpret_cast<const unsigned char*>(c->data + (size_t)row * c->width + x);
}

// src and out must be different canvases, since out is resized and blackened before src is read.
bool fxFitPicture(const FXCanvas* src, int w, int h, FXCanvas* out)
{
    if (!src || !src->data || src->imgWidth < 1 || src->imgHeight < 1 || w < 1 || h < 1) return false;
    if (!out->Realloc(w, h)) return false;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    out->Clear(black);
    const int sw = src->imgWidth, sh = src->imgHeight;
    // The largest size of the picture's aspect that fits, centred.
    int fw = w, fh = (int)((long long)sh * w / sw);
    // A 4000x3000 picture in a 1920x1080 window first gets fh = 1440, too high, so fh = 1080 and
    // fw = 1440, with ox = 240 and oy = 0. The products are taken in long long because they could
    // overflow an int.
    if (fh > h) {
        fh = h;
        fw = (int)((long long)sw * h / sh);
    }
    // Very long, thin pictures can round to zero: 10000x1 in 100x100 gives fh = 0. At least one
    // row and column keeps the divisions below valid.
    if (fw < 1) fw = 1;
    if (fh < 1) fh = 1;
    const int ox = (w - fw) / 2, oy = (h - fh) / 2;
    // An equal size counts as shrinking; each box is then exactly one source pixel.
    const bool shrink = fw <= sw && fh <= sh;
    for (int y = 0; y < fh; y++) {
        unsigned char* d = reinterpret_cast<unsigned char*>(out->data + (size_t)(oy + y) * out->width + ox);
        for (int x = 0; x < fw; x++, d += 4) {
            float sum[3] = {0, 0, 0};
            if (shrink) {
                // The source pixels this one covers, averaged.
                int x0 = (int)((long long)x * sw / fw), x1 = (int)((long long)(x + 1) * sw / fw);
                // Each box ends where the next begins, so no source row is skipped or counted
                // twice: from 3000 rows to 1080, row 0 covers 0 to 1 and row 1 covers 2 to 4.
                int y0 = (int)((long long)y * sh / fh), y1 = (int)((long long)(y + 1) * sh / fh);
                if (x1 <= x0) x1 = x0 + 1;
                if (y1 <= y0) y1 = y0 + 1;
                for (int yy = y0; yy < y1; yy++)
                    for (int xx = x0; xx < x1; xx++) {
                        const unsigned char* s = localPixel(src, xx, yy);
                        for (int i = 0; i < 3; i++) sum[i] += s[i] * (s[3] / 255.0f);
                    }
                // Divides by the pixel count, not by the summed alpha; that is what lets
                // transparent pixels darken the result towards black.
                float n = (float)((x1 - x0) * (y1 - y0));
                for (int i = 0; i < 3; i++) sum[i] /= n;
            } else {
                // Bilinear between the four nearest source pixels.
                float fx = ((float)x + 0.5f) * (float)sw / (float)fw - 0.5f;
                // The halves line up pixel centres. From 100 rows to 200, y = 1 gives 0.25, three
                // parts row 0 and one part row 1; y = 0 gives -0.25, which is clamped to 0.
                float fy = ((float)y + 0.5f) * (float)sh / (float)fh - 0.5f;
                fx = fx < 0 ? 0 : fx;
                fy = fy < 0 ? 0 : fy;
                int x0 = (int)fx, y0 = (int)fy;
                // At the far edge the second neighbour would lie outside the picture, so the last
                // column or row is used twice.
                int x1 = x0 + 1 < sw ? x0 + 1 : sw - 1, y1 = y0 + 1 < sh ? y0 + 1 : sh - 1;
                float ax = fx - (float)x0, ay = fy - (float)y0;
                const unsigned char* p[4] = {localPixel(src, x0, y0), localPixel(src, x1, y0),
                                             localPixel(src, x0, y1), localPixel(src, x1, y1)};
                // In the order of p; the four weights add up to 1, so brightness is kept.
                float wgt[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
                for (int k = 0; k < 4; k++)
                    for (int i = 0; i < 3; i++) sum[i] += wgt[k] * p[k][i] * (p[k][3] / 255.0f);
            }
            // A picture with alpha lies on the black background.
            for (int i = 0; i < 3; i++) d[i] = (unsigned char)std::lround(sum[i] > 255.0f ? 255.0f : sum[i]);
            d[3] = 255;
        }
    }
    out->opaque = true;
    // Rows were written from the top down, whatever the order in src.
    out->bottomUp = false;
    return true;
}

bool fxPictureIsUniform(const FXCanvas* picture)
{
    if (!picture || !picture->data || picture->imgWidth < 1 || picture->imgHeight < 1) return true;
    // The mask drops the top byte, the alpha on a little-endian machine, so pixels differing only
    // there count as one colour.
    const unsigned int first = picture->data[0] & 0x00FFFFFFu;
    for (int y = 0; y < picture->imgHeight; y++) {
        // Steps by width but compares only imgWidth pixels, so padding beyond the image can't make
        // a blank screen look varied.
        const unsigned int* row = picture->data + (size_t)y * picture->width;
        for (int x = 0; x < picture->imgWidth; x++)
            if ((row[x] & 0x00FFFFFFu) != first) return false;
    }
    return true;
}
