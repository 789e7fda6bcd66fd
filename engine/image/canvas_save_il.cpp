// Writing a canvas or a rectangle of it to a picture file through DevIL, by safe save.
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "image/canvas.h"
#include "image/devil_internal.h"

// ---- saving ---------------------------------------------------------------------------------

enum localSaveKind { localRGB, localRGBA, localAlpha };

// Writes columns x1..x2-1 and rows y1..y2-1. Rectangles that do not lie wholly inside the
// stored area are refused (false, nothing written): clipping would silently write a picture
// of another size than asked for.
static bool localSave(const FXCanvas* c, const char* name, int x1, int y1, int x2, int y2, localSaveKind kind)
{
    if (!fxDevilLoaded() || !name || !*name || !c->data) return false;
    const int w = x2 - x1, h = y2 - y1;
    if (w <= 0 || h <= 0) return false;
    if (x1 < 0 || y1 < 0 || x2 > c->width || y2 > c->height) return false;

    const int bpp = kind == localRGB ? 3 : kind == localRGBA ? 4 : 1;
    const ILenum format = kind == localRGB ? IL_RGB : kind == localRGBA ? IL_RGBA : IL_LUMINANCE;
    unsigned char* buf = static_cast<unsigned char*>(std::malloc((size_t)w * h * bpp));
    if (!buf) return false;
    for (int y = 0; y < h; y++) {
        // The area's first row becomes the buffer's last: DevIL takes the buffer bottom-up.
        const unsigned char* s =
            reinterpret_cast<const unsigned char*>(c->data + (size_t)(y1 + y) * c->width + x1);
        unsigned char* d = buf + (size_t)(h - 1 - y) * w * bpp;
        for (int x = 0; x < w; x++, s += 4) {
            switch (kind) {
                case localRGB:
                    if (s[3] == 0) {
                        d[0] = d[1] = d[2] = 0;
                    } else {
                        d[0] = s[0];
                        d[1] = s[1];
                        d[2] = s[2];
                    }
                    d += 3;
                    break;
                case localRGBA:
                    std::memcpy(d, s, 4);
                    d += 4;
                    break;
                case localAlpha:
                    *d++ = s[3];
                    break;
            }
        }
    }
    ILuint img = 0;
    pilGenImages(1, &img);
    pilBindImage(img);
    bool ok = pilTexImage((ILuint)w, (ILuint)h, 1, (ILubyte)bpp, format, IL_UNSIGNED_BYTE, buf) != 0;
    // DevIL writes the temporary file of a safe save (by name; it keeps the extension DevIL
    // picks the format from), which then replaces the file a symlink names.
    FXSafeSave save;
    if (ok) ok = save.Begin(name, "picture");
    if (ok) {
        pilEnable(IL_FILE_OVERWRITE);
        ok = pilSaveImage(save.TempPath()) != 0;
    }
    if (ok) ok = save.Commit();
    pilDeleteImages(1, &img);
    std::free(buf);
    return ok;
}

bool FXCanvas::SaveToPict(const char* name)
{
    return localSave(this, name, 0, 0, imgWidth, imgHeight, localRGB);
}

bool FXCanvas::SaveToPict1(const char* name, int x1, int y1, int x2, int y2)
{
    return localSave(this, name, x1, y1, x2, y2, localRGB);
}

bool FXCanvas::SaveToPict2(const char* name, int x1, int y1, int x2, int y2)
{
    return localSave(this, name, x1, y1, x2, y2, localRGBA);
}

bool FXCanvas::SaveToMask(const char* name)
{
    return localSave(this, name, 0, 0, imgWidth, imgHeight, localAlpha);
}

bool FXCanvas::SaveToMask1(const char* name, int x1, int y1, int x2, int y2)
{
    return localSave(this, name, x1, y1, x2, y2, localAlpha);
}

void FXCanvas::SetJpegQuality(int q)
{
    if (fxDevilLoaded()) pilSetInteger(IL_JPG_QUALITY, q);
}
