// An ordinary-looking desktop drawn by code.
#include "sample_desktop.h"

#include <cmath>
#include <cstdio>

#include "image/font_ft.h"
#include "raster.h"

// Paints a fixed desktop scene straight into a canvas, so that a picture exists without any image
// file. The entry point at the end allocates the canvas, derives one scale factor s from its size
// and loads a set of fonts that the drawing functions share by reference. It then paints back to
// front: wallpaper, icons, Files window, editor, terminal, panel. That order is the only depth
// handling, so a later piece covers an earlier one. Pixel constants are written for a height of
// 1080 and multiplied by s, while window widths are fractions of the canvas width.
static const float localWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Soft blue-green wallpaper with two slow waves of light; a tiny ordered dither keeps the
// gradient free of bands.
static void localWallpaper(FXCanvas* c)
{
    const int w = c->imgWidth, h = c->imgHeight;
    for (int y = 0; y < h; y++) {
        // Runs from 0 at the top row to 1 at the bottom; the guard avoids dividing by zero on a
        // canvas one row high, and s below does the same for one column.
        float t = (float)y / (float)(h > 1 ? h - 1 : 1);
        for (int x = 0; x < w; x++) {
            float s = (float)x / (float)(w > 1 ? w - 1 : 1);
            float wave1 = 0.5f + 0.5f * std::sin(6.0f * s + 3.0f * t + 1.0f);
            float wave2 = 0.5f + 0.5f * std::sin(9.0f * s - 5.0f * t);
            // A bright ridge that follows a sine curve around 55% of the height. The factor 6 sets
            // its thickness: a sixth of the height away from the curve it has dropped to 1/e,
            // about 0.37.
            float band = std::exp(-std::pow((t - 0.55f - 0.12f * std::sin(4.0f * s)) * 6.0f, 2.0f));
            float r = 0.10f + 0.10f * t + 0.05f * wave2 + 0.25f * band;
            float g = 0.28f + 0.18f * (1.0f - t) + 0.06f * wave1 + 0.30f * band;
            float b = 0.45f + 0.25f * (1.0f - t) + 0.05f * wave1 + 0.25f * band;
            // The masked sum is 0 to 15, so the offset spans half an 8-bit step either way.
            // Because 7 is odd, any 16 neighbouring pixels in a row get all 16 offsets.
            float dither = ((float)(((x * 7 + y * 13) & 15)) / 15.0f - 0.5f) / 255.0f;
            unsigned char px[4];
            float v[3] = {r + dither, g + dither, b + dither};
            for (int i = 0; i < 3; i++)
                px[i] = (unsigned char)(v[i] <= 0 ? 0 : v[i] >= 1 ? 255 : v[i] * 255.0f + 0.5f);
            px[3] = 255;
            // Rows are c->width apart although only imgWidth pixels of each are painted, so the
            // two must not be swapped here. Red goes in the lowest byte and alpha in the highest.
            c->data[(size_t)y * c->width + x] =
                (unsigned)px[0] | ((unsigned)px[1] << 8) | ((unsigned)px[2] << 16) | 0xFF000000u;
        }
    }
}

struct localFonts {
    FXFontFT ui, title, mono, panel;
};

// A window frame: shadow, title bar with its text and buttons, client area colour.
static void localWindow(FXCanvas* c, localFonts& f, int x, int y, int w, int h, const char* title,
                        const float* client, float s)
{
    const int bar = (int)(34 * s), rad = (int)(8 * s);
    const float shadow[4] = {0.0f, 0.0f, 0.0f, 0.05f};
    // Four nested, faint rectangles: all overlap close to the window and only the largest reaches
    // the rim, which softens the edge. They are pushed down by 6: at scale 1 the largest starts 2
    // pixels above the window and ends 22 below it.
    for (int i = 1; i <= 4; i++)
        fxRasterRoundRect(c, x - i * (int)(3 * s), y - i * (int)(2 * s) + (int)(6 * s),
                          w + 2 * i * (int)(3 * s), h + 2 * i * (int)(3 * s), rad + i * 3, shadow);
    const float frame[4] = {0.93f, 0.93f, 0.94f, 1.0f};
    fxRasterRoundRect(c, x, y, w, h, rad, frame);
    const float titleTop[4] = {0.96f, 0.96f, 0.97f, 1.0f}, titleBottom[4] = {0.88f, 0.88f, 0.90f, 1.0f};
    // The gradient is a plain rectangle, so it is inset by the corner radius on both sides to keep
    // the frame's rounded top corners.
    fxRasterGradient(c, x + rad, y + 1, w - 2 * rad, bar, titleTop, titleBottom);
    const float titleText[4] = {0.18f, 0.18f, 0.20f, 1.0f};
    fxRasterTextCentred(c, &f.title, title, x + w / 2, y + (bar - f.title.GetLineHeight()) / 2, titleText);
    const float close[4] = {0.86f, 0.30f, 0.25f, 1.0f}, other[4] = {0.70f, 0.70f, 0.72f, 1.0f};
    int br = (int)(7 * s);
    // Buttons are placed by their centres, 22, 48 and 74 units from the right edge; a corner
    // radius of half the side turns each square into a disc.
    fxRasterRoundRect(c, x + w - (int)(22 * s) - br, y + bar / 2 - br, 2 * br, 2 * br, br, close);
    fxRasterRoundRect(c, x + w - (int)(48 * s) - br, y + bar / 2 - br, 2 * br, 2 * br, br, other);
    fxRasterRoundRect(c, x + w - (int)(74 * s) - br, y + bar / 2 - br, 2 * br, 2 * br, br, other);
    // The client area takes two shapes. This square fill stops one radius above the bottom, and
    // the rounded one below overlaps it and ends a pixel short of the frame. With a radius of 8
    // the fill ends at h - 8 and the rounded part covers h - 16 to h - 1, its upper corners hidden
    // in the same colour.
    fxRasterFill(c, x + 1, y + bar, w - 2, h - bar - rad, client);
    fxRasterRoundRect(c, x + 1, y + h - 2 * rad, w - 2, 2 * rad - 1, rad, client);
}

static void localEditor(FXCanvas* c, localFonts& f, float s)
{
    int x = (int)(c->imgWidth * 0.08), y = (int)(120 * s), w = (int)(c->imgWidth * 0.42), h = (int)(560 * s);
    const float paper[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    localWindow(c, f, x, y, w, h, "notes.txt - Text Editor", paper, s);
    const char* lines[] = {"Meeting notes, Thursday",
                           "",
                           "- move the build server to the new rack",
                           "- review the release checklist",
                           "- order two more monitors for the lab",
                           "- Anna: draft the newsletter by Monday",
                           "",
                           "Shopping: coffee, milk, batteries (AA),",
                           "printer paper, a new desk lamp",
                           "",
                           "Call the garage about the winter tyres.",
                           "Dentist on the 14th at 9:30."};
    const float ink[4] = {0.15f, 0.15f, 0.17f, 1.0f}, gutter[4] = {0.95f, 0.95f, 0.96f, 1.0f};
    const float number[4] = {0.55f, 0.55f, 0.60f, 1.0f};
    int top = y + (int)(46 * s), lh = (int)(f.ui.GetLineHeight() * 1.35f);
    // Starts right below the title bar (34) and ends 8 units above the window's bottom, which is
    // the corner radius, so the strip stays clear of the rounded corner.
    fxRasterFill(c, x + 1, y + (int)(34 * s), (int)(44 * s), h - (int)(42 * s), gutter);
    for (int i = 0; i < (int)(sizeof(lines) / sizeof(lines[0])); i++) {
        char n[12];  // any int
        std::snprintf(n, sizeof(n), "%d", i + 1);
        fxRasterText(c, &f.ui, n, x + (int)(14 * s), top + i * lh, number);
        fxRasterText(c, &f.ui, lines[i], x + (int)(60 * s), top + i * lh, ink);
    }
}

static void localTerminal(FXCanvas* c, localFonts& f, float s)
{
    int w = (int)(c->imgWidth * 0.36), h = (int)(420 * s);
    // Measured from the right edge: at 1920 wide the window is 691 pixels, the margin 134, and x
    // comes to 1095.
    int x = c->imgWidth - w - (int)(c->imgWidth * 0.07), y = (int)(90 * s);
    const float dark[4] = {0.12f, 0.13f, 0.15f, 1.0f};
    localWindow(c, f, x, y, w, h, "user@workstation: ~", dark, s);
    const float green[4] = {0.45f, 0.85f, 0.45f, 1.0f}, blue[4] = {0.45f, 0.65f, 1.0f, 1.0f};
    const float grey[4] = {0.85f, 0.85f, 0.85f, 1.0f};
    struct {
        const float* col;
        const char* text;
    } lines[] = {{green, "user@workstation:~$ ls"},
                 {blue, "Desktop  Documents  Downloads  Music"},
                 {blue, "Pictures  Projects  Videos"},
                 {green, "user@workstation:~$ df -h /home"},
                 {grey, "Filesystem  Size  Used Avail Use% Mounted on"},
                 {grey, "/dev/sda2   457G  183G  251G  43% /home"},
                 {green, "user@workstation:~$ uptime"},
                 {grey, " 14:32:07 up 6 days,  3:12,  2 users"},
                 {green, "user@workstation:~$ _"}};
    int top = y + (int)(48 * s), lh = (int)(f.mono.GetLineHeight() * 1.3f);
    for (int i = 0; i < (int)(sizeof(lines) / sizeof(lines[0])); i++)
        fxRasterText(c, &f.mono, lines[i].text, x + (int)(16 * s), top + i * lh, lines[i].col);
}

static void localFiles(FXCanvas* c, localFonts& f, float s)
{
    int w = (int)(c->imgWidth * 0.40), h = (int)(380 * s);
    int x = (int)(c->imgWidth * 0.40), y = (int)(560 * s);
    const float pane[4] = {0.98f, 0.98f, 0.99f, 1.0f};
    localWindow(c, f, x, y, w, h, "Home - Files", pane, s);
    const float side[4] = {0.92f, 0.93f, 0.95f, 1.0f}, sideText[4] = {0.25f, 0.25f, 0.30f, 1.0f};
    int bar = (int)(34 * s);
    fxRasterFill(c, x + 1, y + bar, (int)(150 * s), h - bar - (int)(10 * s), side);
    const char* places[] = {"Home", "Documents", "Downloads", "Pictures", "Trash"};
    for (int i = 0; i < 5; i++)
        fxRasterText(c, &f.ui, places[i], x + (int)(18 * s), y + bar + (int)((16 + i * 32) * s), sideText);
    const char* names[] = {"Documents", "Music",      "Pictures",  "Projects",
                           "Videos",    "budget.ods", "photo.jpg", "todo.txt"};
    const float folder[4] = {0.95f, 0.70f, 0.25f, 1.0f}, file[4] = {0.55f, 0.65f, 0.85f, 1.0f};
    int cell = (int)(112 * s), gx = x + (int)(175 * s), gy = y + bar + (int)(20 * s);
    int perRow = (w - (int)(190 * s)) / cell;
    // Keeps the column count usable as a divisor in the loop below when the pane has no room for a
    // whole cell.
    if (perRow < 1) perRow = 1;
    for (int i = 0; i < 8; i++) {
        int cx = gx + (i % perRow) * cell, cy = gy + (i / perRow) * (int)(130 * s);
        // Drops the items whose row would cross the bottom edge. At 1920x1080 five columns hold
        // all eight in two rows; at 1080x1920 there are three columns, the third row would end at
        // 309 in a window 285 high, and the last two names are left out.
        if (cy + (int)(100 * s) > y + h) break;
        // The shape spans 26 to 86 of a 112-unit cell, so its middle is at 56, where the caption
        // is centred too. The first five names are the folders.
        fxRasterRoundRect(c, cx + (int)(26 * s), cy, (int)(60 * s), (int)(50 * s), (int)(6 * s),
                          i < 5 ? folder : file);
        fxRasterTextCentred(c, &f.ui, names[i], cx + (int)(56 * s), cy + (int)(60 * s), sideText);
    }
}

static void localIcons(FXCanvas* c, localFonts& f, float s)
{
    const char* names[] = {"Home", "Trash", "Projects"};
    const float colours[3][4] = {
        {0.95f, 0.70f, 0.25f, 1.0f}, {0.75f, 0.78f, 0.80f, 1.0f}, {0.95f, 0.70f, 0.25f, 1.0f}};
    for (int i = 0; i < 3; i++) {
        int x = (int)(24 * s), y = (int)((40 + i * 120) * s);
        fxRasterRoundRect(c, x + (int)(12 * s), y, (int)(56 * s), (int)(48 * s), (int)(6 * s), colours[i]);
        fxRasterTextCentred(c, &f.ui, names[i], x + (int)(40 * s), y + (int)(56 * s), localWhite);
    }
}

static void localPanel(FXCanvas* c, localFonts& f, float s)
{
    int h = (int)(40 * s), y = c->imgHeight - h;
    const float bar[4] = {0.13f, 0.14f, 0.16f, 0.96f};
    fxRasterFill(c, 0, y, c->imgWidth, h, bar);
    const float text[4] = {0.92f, 0.92f, 0.94f, 1.0f}, task[4] = {0.25f, 0.27f, 0.31f, 1.0f};
    int ty = y + (h - f.panel.GetLineHeight()) / 2;
    fxRasterText(c, &f.panel, "Applications", (int)(16 * s), ty, text);
    const char* tasks[] = {"notes.txt", "Terminal", "Home - Files"};
    for (int i = 0; i < 3; i++) {
        int tx = (int)((200 + i * 190) * s);
        fxRasterRoundRect(c, tx, y + (int)(5 * s), (int)(176 * s), h - (int)(10 * s), (int)(4 * s), task);
        fxRasterText(c, &f.panel, tasks[i], tx + (int)(12 * s), ty, text);
    }
    int w = 0, th = 0;
    // The clock is measured first because its right edge, not its left, has a fixed distance to
    // the screen edge.
    FXCanvas::GetTextSize("Thu 14:32", &f.panel, &w, &th);
    fxRasterText(c, &f.panel, "Thu 14:32", c->imgWidth - w - (int)(18 * s), ty, text);
}

bool fxDrawSampleDesktop(FXCanvas* c, int w, int h)
{
    const float black[4] = {0, 0, 0, 1};
    // The size test must come before the aspect ratio below, which divides by h.
    if (w < 1 || h < 1 || !fxRasterCreate(c, w, h, black)) return false;
    float s = (float)h / 1080.0f;
    // Scaling by height alone would make the layout too wide on a portrait screen: 1080x1920 gives
    // 0.75 here instead of 1.78.
    if ((float)w / (float)h < 1.2f) s = (float)w / 1440.0f;  // narrow screens: fit the width
    localFonts f;
    // Text stops shrinking at 6 pixels, although the layout around it goes on shrinking with s.
    int px = (int)(17 * s) > 6 ? (int)(17 * s) : 6;
    f.ui.Create("DejaVu Sans", px);
    f.title.Create("DejaVu Sans:bold", px);
    f.mono.Create("DejaVu Sans Mono", px);
    f.panel.Create("DejaVu Sans", px);
    localWallpaper(c);
    localIcons(c, f, s);
    localFiles(c, f, s);
    localEditor(c, f, s);
    localTerminal(c, f, s);
    localPanel(c, f, s);
    c->opaque = true;
    return true;
}
