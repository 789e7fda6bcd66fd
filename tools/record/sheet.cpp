// A contact sheet of recorded frames.
#include "sheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/font_ft.h"
#include "raster.h"

// Collects scaled-down copies of frames with their captions in a growing array, then paints them
// all as one grid picture. Each entry owns its thumbnail, so the source frame can be reused once
// it has been added. Set the frame size before adding the first frame, since the thumbnails are
// scaled on entry but laid out with the size in force at saving.
struct FXRecSheet::Item {
    FXCanvas thumb;
    char caption[128];
    char caption2[128];
};

FXRecSheet::FXRecSheet()
    : thumbWidth(320), thumbHeight(180), columns(5), items(nullptr), count(0), capacity(0)
{
}

FXRecSheet::~FXRecSheet()
{
    delete[] items;
}

void FXRecSheet::SetFrameSize(int frameWidth, int frameHeight, int thumbW, int cols)
{
    thumbWidth = thumbW > 16 ? thumbW : 16;
    // Widened before multiplying so that large sizes cannot overflow an int; 320 wide for a
    // 1920x1080 frame gives 180.
    thumbHeight = frameWidth > 0 ? (int)((long long)thumbWidth * frameHeight / frameWidth) : thumbWidth;
    if (thumbHeight < 1) thumbHeight = 1;
    columns = cols > 0 ? cols : 1;
}

bool FXRecSheet::Add(const FXCanvas* frame, const char* caption, const char* caption2)
{
    if (count == capacity) {
        int n = capacity ? capacity * 2 : 16;
        // The new array is filled before the old one is released, so a failed allocation leaves
        // the sheet as it was.
        Item* bigger = new (std::nothrow) Item[n];
        if (!bigger) return false;
        for (int i = 0; i < count; i++) {
            bigger[i].thumb.Copy(&items[i].thumb);
            std::memcpy(bigger[i].caption, items[i].caption, sizeof(items[i].caption));
            std::memcpy(bigger[i].caption2, items[i].caption2, sizeof(items[i].caption2));
        }
        delete[] items;
        items = bigger;
        capacity = n;
    }
    Item& it = items[count];
    // The count goes up only after scaling succeeds; on failure the slot stays free for the next
    // call.
    if (!fxRasterScale(frame, &it.thumb, thumbWidth, thumbHeight)) return false;
    std::snprintf(it.caption, sizeof(it.caption), "%s", caption ? caption : "");
    std::snprintf(it.caption2, sizeof(it.caption2), "%s", caption2 ? caption2 : "");
    count++;
    return true;
}

bool FXRecSheet::Save(const char* path, const char* title)
{
    FXFontFT font, bold;
    const int px = thumbWidth >= 300 ? 15 : 12;
    font.Create("DejaVu Sans", px);
    bold.Create("DejaVu Sans:bold", px + 5);
    const int gap = 12, lines = font.IsCreated() ? 2 * font.GetLineHeight() + 6 : 8;
    const int titleH = bold.IsCreated() ? bold.GetLineHeight() + 2 * gap : gap;
    // Fewer thumbnails than columns narrow the sheet, and an empty one still counts as one column,
    // so the division below is valid. Seven thumbnails in five columns give (7 + 4) / 5 = 2 rows.
    const int cols = count < columns ? (count > 0 ? count : 1) : columns;
    const int rows = (count + cols - 1) / cols;
    const int w = gap + cols * (thumbWidth + gap);
    const int h = titleH + (rows > 0 ? rows : 1) * (thumbHeight + lines + gap) + gap;
    FXCanvas sheet;
    const float background[4] = {0.09f, 0.09f, 0.10f, 1.0f};
    if (!fxRasterCreate(&sheet, w, h, background)) return false;
    const float titleColour[4] = {0.95f, 0.95f, 0.95f, 1.0f}, text[4] = {0.85f, 0.85f, 0.85f, 1.0f};
    const float dim[4] = {0.60f, 0.62f, 0.66f, 1.0f};
    fxRasterText(&sheet, &bold, title, gap, gap, titleColour);
    for (int i = 0; i < count; i++) {
        int x = gap + (i % cols) * (thumbWidth + gap);
        int y = titleH + (i / cols) * (thumbHeight + lines + gap);
        fxRasterPaste(&sheet, &items[i].thumb, x, y, 1.0f);
        int ty = y + thumbHeight + 3;
        fxRasterText(&sheet, &font, items[i].caption, x, ty, text);
        fxRasterText(&sheet, &font, items[i].caption2, x, ty + font.GetLineHeight(), dim);
    }
    sheet.opaque = true;
    return sheet.SaveToPict(path);
}
