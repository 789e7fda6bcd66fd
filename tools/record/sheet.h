// A contact sheet: thumbnails in a grid, each with a caption under it, and a title on top.
#pragma once
#include "image/canvas.h"

class FXRecSheet {
public:
    int thumbWidth, thumbHeight;
    int columns;

    FXRecSheet();
    ~FXRecSheet();
    FXRecSheet(const FXRecSheet&) = delete;
    FXRecSheet& operator=(const FXRecSheet&) = delete;

    // Thumbnails of frames of w x h keep that aspect at the given width.
    void SetFrameSize(int frameWidth, int frameHeight, int thumbW, int cols);
    // Adds a thumbnail (scaled down from the frame) with up to two caption lines.
    bool Add(const FXCanvas* frame, const char* caption, const char* caption2);
    int Count() const { return count; }
    // Lays out everything under the title and writes a PNG.
    bool Save(const char* path, const char* title);

private:
    struct Item;
    Item* items;
    int count, capacity;
};
