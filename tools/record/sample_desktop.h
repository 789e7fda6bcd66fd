// An ordinary-looking desktop drawn by code: wallpaper, icons, three windows and a panel. The
// recorder burns it when no desktop picture is given.
#pragma once
class FXCanvas;

// Draws the desktop at w x h (any size; the layout scales with the height). False when the
// canvas cannot be allocated. Text needs the DejaVu fonts; without them the windows are drawn
// without text.
bool fxDrawSampleDesktop(FXCanvas* c, int w, int h);
