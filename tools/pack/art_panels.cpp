// Flat pictures with text and panels: the error banner, the medallion's label and face, the
// sample desktop and the two skins of the demo cube.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "art.h"
#include "image/font_ft.h"

static const float localPi = 3.14159265f;

// Words of text broken into lines no wider than width pixels.
static std::vector<std::string> localWrap(FXFontFT* font, const char* text, int width)
{
    std::vector<std::string> lines;
    std::string line, word;
    const std::string all = std::string(text) + " ";
    for (char ch : all) {
        if (ch != ' ') {
            word += ch;
            continue;
        }
        if (word.empty()) continue;
        const std::string trial = line.empty() ? word : line + " " + word;
        if (!line.empty() && fxArtTextWidth(font, trial.c_str()) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = trial;
        }
        word.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void fxArtBanner(FXArtImage* img, const FXArtFonts& fonts)
{
    static const char* message =
        "Your Graphics Capabilities seems to be insufficient. Either you have no Graphics Card, or you "
        "have not installed the drivers for it.";
    const int w = 640, pad = 18, iconW = 64;
    const int lineH = fonts.body ? fonts.body->GetLineHeight() + 4 : 24;
    const std::vector<std::string> lines = localWrap(fonts.body, message, w - iconW - pad * 3);
    const int titleH = fonts.title ? fonts.title->GetLineHeight() : 30;
    const int h = pad * 2 + titleH + 6 + lineH * (int)lines.size();
    img->Create(w, h);
    // Dark panel with a warm border, slightly see-through so the show stays visible around it.
    const float border[4] = {0.95f, 0.45f, 0.1f, 0.95f};
    const float panel[4] = {0.05f, 0.04f, 0.06f, 0.93f};
    img->RoundRect(0, 0, (float)w, (float)h, 12, border);
    img->RoundRect(3, 3, (float)w - 3, (float)h - 3, 9, panel);
    // A warning sign: an amber triangle with an exclamation mark.
    const float amber[4] = {1.0f, 0.68f, 0.12f, 1.0f}, dark[4] = {0.05f, 0.04f, 0.06f, 1.0f};
    const float ix = pad + iconW * 0.5f, iy = pad + 30.0f;
    for (int y = 0; y < 56; y++) {
        const float half = y * 0.55f;
        img->Line(ix - half, iy - 26 + y, ix + half, iy - 26 + y, 1.2f, amber);
    }
    img->Line(ix, iy - 10, ix, iy + 12, 6, dark);
    img->Disc(ix, iy + 21, 3.5f, dark);
    const float white[4] = {0.96f, 0.95f, 0.92f, 1.0f}, orange[4] = {1.0f, 0.62f, 0.2f, 1.0f};
    const float tx = (float)(pad * 2 + iconW);
    float base = pad + (fonts.title ? (float)fonts.title->ascent : 24.0f);
    img->Text(fonts.title, "ZelmCo", tx, base, orange);
    base += (fonts.title ? fonts.title->descent : 6) + 6 + (fonts.body ? fonts.body->ascent : 16);
    for (const std::string& l : lines) {
        img->Text(fonts.body, l.c_str(), tx, base, white);
        base += lineH;
    }
}

void fxArtLabel(FXArtImage* img, const FXArtFonts& fonts)
{
    const int w = 512, h = 128;
    img->Create(w, h);
    // Letters only, no plate: the gadget draws the label at 40% opacity over the medallion and
    // the sky, so they are as light as can be inside a thick dark outline, the one pairing
    // that keeps its contrast at that opacity over gold and over black. The word stays within
    // the coin's width (the picture is 1.33 times as wide as the coin).
    const char* text = "ZelmCo";
    const int tw = fxArtTextWidth(fonts.label, text);
    const float x = (w - tw) * 0.5f;
    const float base = fonts.label ? (h + fonts.label->ascent - fonts.label->descent) * 0.5f : h * 0.6f;
    const float outline[4] = {0.02f, 0.01f, 0.0f, 1.0f}, white[4] = {1.0f, 1.0f, 0.96f, 1.0f};
    for (int k = 0; k < 16; k++) {
        const float a = k * 2.0f * localPi / 16.0f;
        img->Text(fonts.label, text, x + 5.0f * std::cos(a), base + 5.0f * std::sin(a), outline);
    }
    img->Text(fonts.label, text, x, base, white);
}

float fxArtEmblemHeight(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    // A raised ring, twelve short rays inside it and a bold "Z" in the middle.
    float h = 1.0f - fxArtSmooth(0.025f, 0.05f, std::fabs(r - 0.66f));
    const float ang = std::atan2(y, x) * 12.0f / (2.0f * localPi);
    const float ray = std::fabs(ang - std::floor(ang + 0.5f));
    if (r > 0.5f && r < 0.6f)
        h = std::fmax(h, (1.0f - fxArtSmooth(0.06f, 0.12f, ray)) * fxArtSmooth(0.5f, 0.52f, r) *
                             (1.0f - fxArtSmooth(0.58f, 0.6f, r)));
    auto bar = [](float px, float py, float ax, float ay, float bx, float by, float half) {
        const float vx = bx - ax, vy = by - ay;
        const float t = fxArtClamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
        const float dx = px - ax - vx * t, dy = py - ay - vy * t;
        return 1.0f - fxArtSmooth(half - 0.025f, half + 0.01f, std::sqrt(dx * dx + dy * dy));
    };
    h = std::fmax(h, bar(x, y, -0.26f, 0.27f, 0.26f, 0.27f, 0.07f));
    h = std::fmax(h, bar(x, y, 0.24f, 0.25f, -0.24f, -0.25f, 0.075f));
    h = std::fmax(h, bar(x, y, -0.26f, -0.27f, 0.26f, -0.27f, 0.07f));
    return h;
}

void fxArtMedalFace(FXArtImage* img, int size)
{
    img->Create(size, size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float u = (x + 0.5f) / size * 2.0f - 1.0f, v = 1.0f - (y + 0.5f) / size * 2.0f;
            const float r = std::sqrt(u * u + v * v);
            // Gold with fine circular brushing; raised parts polished brighter, the field
            // a little deeper in tone.
            const float brush = fxArtNoise(r * 180.0f, std::atan2(v, u) * 3.0f, 71) - 0.5f;
            const float relief = fxArtEmblemHeight(u, v);
            const float rim = fxArtSmooth(0.8f, 0.86f, r);
            const float bright = 0.8f + 0.12f * brush + 0.2f * relief + 0.12f * rim;
            float* d = img->At(x, y);
            d[0] = fxArtClamp(1.0f * bright, 0.0f, 1.0f);
            d[1] = fxArtClamp(0.78f * bright, 0.0f, 1.0f);
            d[2] = fxArtClamp(0.36f * bright, 0.0f, 1.0f);
            d[3] = 1.0f;
        }
}

void fxArtDesktop(FXArtImage* img, int w, int h, const FXArtFonts& fonts)
{
    img->Create(w, h);
    const float s = h / 640.0f;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float u = (float)x / w, v = (float)y / h;
            const float wave = 0.5f + 0.5f * std::sin(u * 7.0f + std::sin(v * 5.0f) * 1.5f);
            float* d = img->At(x, y);
            d[0] = 0.12f + 0.08f * v + 0.04f * wave;
            d[1] = 0.33f + 0.12f * (1.0f - v) + 0.06f * wave;
            d[2] = 0.52f + 0.15f * (1.0f - v) + 0.05f * wave;
            d[3] = 1.0f;
        }
    const float bar[4] = {0.1f, 0.11f, 0.14f, 0.95f};
    img->RoundRect(0, h - 34 * s, (float)w, (float)h + 10, 0, bar);
    const float startBtn[4] = {0.25f, 0.55f, 0.85f, 1.0f};
    img->RoundRect(8 * s, h - 28 * s, 90 * s, h - 6 * s, 5 * s, startBtn);
    const float white[4] = {0.95f, 0.96f, 0.98f, 1.0f};
    img->Text(fonts.desktop, "Start", 22 * s, h - 12 * s, white);
    img->Text(fonts.desktop, "12:00", w - 64 * s, h - 12 * s, white);
    // Icons down the left edge.
    static const float icons[4][3] = {
        {0.95f, 0.8f, 0.3f}, {0.5f, 0.85f, 0.5f}, {0.9f, 0.45f, 0.4f}, {0.7f, 0.7f, 0.95f}};
    static const char* names[4] = {"Documents", "Pictures", "Mail", "Trash"};
    for (int i = 0; i < 4; i++) {
        const float y0 = (20 + i * 86) * s;
        const float c[4] = {icons[i][0], icons[i][1], icons[i][2], 1.0f};
        img->RoundRect(26 * s, y0, 74 * s, y0 + 44 * s, 6 * s, c);
        img->Text(fonts.desktop, names[i], 14 * s, y0 + 62 * s, white);
    }
    // Two windows with title bars and lines of text.
    struct Win {
        float x0, y0, x1, y1;
        const char* title;
    };
    const Win wins[2] = {{180 * s, 60 * s, 640 * s, 400 * s, "Notes - report.txt"},
                         {520 * s, 200 * s, w - 60 * s, 560 * s, "Pictures"}};
    for (int i = 0; i < 2; i++) {
        const Win& win = wins[i];
        const float shadow[4] = {0, 0, 0, 0.35f}, frame[4] = {0.92f, 0.93f, 0.95f, 1.0f};
        const float title[4] = {0.2f + i * 0.1f, 0.3f, 0.5f - i * 0.1f, 1.0f};
        img->RoundRect(win.x0 + 6 * s, win.y0 + 8 * s, win.x1 + 6 * s, win.y1 + 8 * s, 8 * s, shadow);
        img->RoundRect(win.x0, win.y0, win.x1, win.y1, 6 * s, frame);
        img->RoundRect(win.x0, win.y0, win.x1, win.y0 + 28 * s, 6 * s, title);
        img->Text(fonts.desktop, win.title, win.x0 + 12 * s, win.y0 + 19 * s, white);
        const float close[4] = {0.9f, 0.35f, 0.3f, 1.0f};
        img->Disc(win.x1 - 16 * s, win.y0 + 14 * s, 6 * s, close);
        if (i == 0) {
            const float ink[4] = {0.25f, 0.27f, 0.3f, 1.0f};
            for (int l = 0; l < 9; l++) {
                const float len = (0.55f + 0.4f * fxArtRand(l, 0, 81)) * (win.x1 - win.x0 - 40 * s);
                const float ly = win.y0 + (52 + l * 30) * s;
                img->Line(win.x0 + 20 * s, ly, win.x0 + 20 * s + len, ly, 7 * s, ink);
            }
        } else {
            for (int k = 0; k < 6; k++) {  // thumbnails of pictures
                const float cx = win.x0 + (20 + (k % 3) * 120) * s, cy = win.y0 + (46 + (k / 3) * 150) * s;
                const float c[4] = {0.3f + 0.1f * k, 0.6f - 0.05f * k, 0.4f + 0.08f * (k % 2), 1.0f};
                img->RoundRect(cx, cy, cx + 100 * s, cy + 120 * s, 4 * s, c);
                const float sunC[4] = {1.0f, 0.9f, 0.5f, 1.0f};
                img->Disc(cx + 70 * s, cy + 30 * s, 12 * s, sunC);
            }
        }
    }
}

// Reflected surroundings of the cube seen in a mirror ball: a glowing sky with a sun over a
// dark, gridded floor.
static void localEnvironment(float rx, float ry, float rz, float* rgb)
{
    if (ry >= 0.0f) {
        const float t = std::pow(ry, 0.6f);
        rgb[0] = fxArtMix(1.0f, 0.08f, t);
        rgb[1] = fxArtMix(0.55f, 0.1f, t);
        rgb[2] = fxArtMix(0.25f, 0.35f, t);
        const float sd = (rx - 0.5f) * (rx - 0.5f) + (ry - 0.35f) * (ry - 0.35f) + (rz + 0.6f) * (rz + 0.6f);
        const float sun = std::exp(-sd * 18.0f) * 1.5f;
        rgb[0] += sun;
        rgb[1] += sun * 0.9f;
        rgb[2] += sun * 0.7f;
    } else {
        const float t = -ry;
        const float gx = rx / (t + 0.05f) * 2.0f, gz = rz / (t + 0.05f) * 2.0f;
        const float line = std::fmax(1.0f - std::fabs(gx - std::floor(gx + 0.5f)) * 14.0f,
                                     1.0f - std::fabs(gz - std::floor(gz + 0.5f)) * 14.0f);
        const float fade = std::exp(-t * 2.0f);
        const float g = 0.1f + 0.7f * fxArtClamp(line, 0.0f, 1.0f) * (1.0f - std::exp(-t * 6.0f)) * fade;
        rgb[0] = 0.45f * fade + g * 1.0f;
        rgb[1] = 0.22f * fade + g * 0.75f;
        rgb[2] = 0.12f * fade + g * 0.55f;
    }
    for (int k = 0; k < 3; k++) rgb[k] = fxArtClamp(rgb[k], 0.0f, 1.0f);
}

void fxArtCubeInner(FXArtImage* img, int size)
{
    img->Create(size, size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float sx = (x + 0.5f) / size * 2.0f - 1.0f, sy = 1.0f - (y + 0.5f) / size * 2.0f;
            float d2 = sx * sx + sy * sy;
            float nx = sx, ny = sy;
            if (d2 > 1.0f) {  // beyond the ball: continue its edge outwards
                const float k = 1.0f / std::sqrt(d2);
                nx *= k;
                ny *= k;
                d2 = 1.0f;
            }
            const float nz = std::sqrt(1.0f - d2);
            // Mirror of a view ray along -z about the normal.
            const float rx = 2.0f * nz * nx, ry = 2.0f * nz * ny, rz = 2.0f * nz * nz - 1.0f;
            float rgb[3];
            localEnvironment(rx, ry, rz, rgb);
            float* d = img->At(x, y);
            // Bright: the cube darkens this skin to half.
            for (int k = 0; k < 3; k++) d[k] = fxArtClamp(rgb[k] * 1.35f + 0.04f, 0.0f, 1.0f);
            d[3] = 1.0f;
        }
}

void fxArtCubeOuter(FXArtImage* img, int size)
{
    img->Create(size, size);
    const float s = size / 512.0f;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            // Brushed bronze: fine streaks along the panel, a soft sheen across it.
            const float streak = fxArtFbm(u * 3.0f, v * 160.0f, 3, 0.5f, 91);
            const float sheen = 0.5f + 0.5f * std::cos((u - v) * 3.0f);
            float* d = img->At(x, y);
            const float b = 0.55f + 0.18f * streak + 0.2f * sheen;
            d[0] = 0.72f * b + 0.06f;
            d[1] = 0.5f * b + 0.04f;
            d[2] = 0.3f * b + 0.03f;
            d[3] = 1.0f;
        }
    // Bevel around the edge: light on the top and left, shade on the bottom and right.
    for (int i = 0; i < (int)(14 * s); i++) {
        const float k = 0.6f * (1.0f - i / (14.0f * s));
        const float hi[4] = {1.0f, 0.85f, 0.6f, k * 0.6f}, lo[4] = {0.0f, 0.0f, 0.0f, k * 0.7f};
        img->Line((float)i, (float)i, (float)(size - i), (float)i, 1.0f, hi);
        img->Line((float)i, (float)i, (float)i, (float)(size - i), 1.0f, hi);
        img->Line((float)i, (float)(size - 1 - i), (float)(size - i), (float)(size - 1 - i), 1.0f, lo);
        img->Line((float)(size - 1 - i), (float)i, (float)(size - 1 - i), (float)(size - i), 1.0f, lo);
    }
    const float ring[4] = {1.0f, 0.8f, 0.45f, 1.0f}, dark[4] = {0.15f, 0.08f, 0.03f, 1.0f};
    // A large round window and four small ones in the corners, with polished rims; the
    // openings are cut out (alpha 0) so the mirror skin inside shows through.
    struct Hole {
        float cx, cy, r;
    };
    const Hole holes[5] = {{256 * s, 256 * s, 150 * s},
                           {86 * s, 86 * s, 34 * s},
                           {426 * s, 86 * s, 34 * s},
                           {86 * s, 426 * s, 34 * s},
                           {426 * s, 426 * s, 34 * s}};
    for (const Hole& hl : holes) {
        img->Disc(hl.cx + 3 * s, hl.cy + 3 * s, hl.r + 12 * s, dark);
        img->Disc(hl.cx, hl.cy, hl.r + 10 * s, ring);
    }
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            for (const Hole& hl : holes) {
                const float d = std::sqrt((x + 0.5f - hl.cx) * (x + 0.5f - hl.cx) +
                                          (y + 0.5f - hl.cy) * (y + 0.5f - hl.cy));
                const float keep = fxArtClamp(d - hl.r + 0.5f, 0.0f, 1.0f);
                float* p = img->At(x, y);
                for (int k = 0; k < 4; k++) p[k] *= keep;
            }
    // Rivets between the windows.
    const float rivet[4] = {1.0f, 0.9f, 0.7f, 1.0f};
    static const float rivets[4][2] = {{256, 44}, {256, 468}, {44, 256}, {468, 256}};
    for (int i = 0; i < 4; i++) {
        const float cx = rivets[i][0] * s, cy = rivets[i][1] * s;
        img->Disc(cx + s, cy + s, 6 * s, dark);
        img->Disc(cx, cy, 5 * s, rivet);
    }
}
