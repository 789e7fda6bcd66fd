// The font for text images: FreeType's on Unix (font_ft.h), GDI's on Windows (font_w32.h). Both
// offer Create(family, pixels), CreateFromFile, Destroy, IsCreated and the line's metrics.
#pragma once
#if defined(_WIN32)
#include "image/font_w32.h"
typedef FXFontGDI FXFont;
#else
#include "image/font_ft.h"
typedef FXFontFT FXFont;
#endif
