// Writing a canvas or a rectangle of it to a picture file on Windows, by safe save: PNG, JPEG,
// BMP and GIF through the imaging component's encoders, TGA by the engine itself; the format
// follows from the name's extension.
#include <windows.h>
#include <wincodec.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "image/canvas.h"
#include "image/devil_internal.h"

enum localSaveKind { localRGB, localRGBA, localAlpha };

static int localJpegQuality = 99;  // as DevIL's default

void FXCanvas::SetJpegQuality(int q)
{
    if (fxDevilLoaded()) localJpegQuality = q < 1 ? 1 : q > 100 ? 100 : q;
}

enum localPictFormat { localNone, localPng, localJpeg, localBmp, localGif, localTga };

static localPictFormat localFormatOf(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    const char* sep = std::strpbrk(dot ? dot : name, "\\/");
    if (!dot || sep) return localNone;
    char ext[8] = "";
    size_t n = std::strlen(dot + 1);
    if (n == 0 || n >= sizeof ext) return localNone;
    for (size_t i = 0; i <= n; i++) ext[i] = (char)std::tolower((unsigned char)dot[1 + i]);
    if (!std::strcmp(ext, "png")) return localPng;
    if (!std::strcmp(ext, "jpg") || !std::strcmp(ext, "jpeg") || !std::strcmp(ext, "jpe") || !std::strcmp(ext, "jfif"))
        return localJpeg;
    if (!std::strcmp(ext, "bmp") || !std::strcmp(ext, "dib")) return localBmp;
    if (!std::strcmp(ext, "gif")) return localGif;
    if (!std::strcmp(ext, "tga") || !std::strcmp(ext, "vda") || !std::strcmp(ext, "icb") || !std::strcmp(ext, "vst"))
        return localTga;
    return localNone;
}

// A TGA as DevIL writes it: lower-left origin, the bottom row first; 24-bit BGR, 32-bit BGRA
// or 8-bit grey, uncompressed. rows holds h rows of w pixels of bpp bytes, top row first, in
// B, G, R(, A) order (grey: one byte).
static bool localWriteTga(FILE* f, const unsigned char* rows, int w, int h, int bpp)
{
    unsigned char hdr[18] = {};
    hdr[2] = bpp == 1 ? 3 : 2;
    hdr[12] = (unsigned char)(w & 255);
    hdr[13] = (unsigned char)(w >> 8);
    hdr[14] = (unsigned char)(h & 255);
    hdr[15] = (unsigned char)(h >> 8);
    hdr[16] = (unsigned char)(bpp * 8);
    hdr[17] = bpp == 4 ? 8 : 0;  // alpha bits; origin lower left
    if (std::fwrite(hdr, 1, sizeof hdr, f) != sizeof hdr) return false;
    for (int y = h - 1; y >= 0; y--)
        if (std::fwrite(rows + (size_t)y * w * bpp, 1, (size_t)w * bpp, f) != (size_t)w * bpp) return false;
    return true;
}

// Encodes the rows (as for localWriteTga) with the component's encoder into f.
static bool localWriteWic(FILE* f, localPictFormat format, const unsigned char* rows, int w, int h, int bpp)
{
    IWICImagingFactory* factory = fxWicFactory();
    if (!factory) return false;
    const GUID& container = format == localPng    ? GUID_ContainerFormatPng
                            : format == localJpeg ? GUID_ContainerFormatJpeg
                            : format == localBmp  ? GUID_ContainerFormatBmp
                                                  : GUID_ContainerFormatGif;
    WICPixelFormatGUID pf = bpp == 1 ? GUID_WICPixelFormat8bppGray
                            : bpp == 3 ? GUID_WICPixelFormat24bppBGR
                                       : GUID_WICPixelFormat32bppBGRA;
    IStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* props = nullptr;
    IWICBitmap* source = nullptr;
    IWICPalette* palette = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(container, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, &props);
    if (SUCCEEDED(hr) && format == localJpeg && props) {
        PROPBAG2 opt = {};
        opt.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_R4;
        v.fltVal = localJpegQuality / 100.0f;
        // An encoder without the option keeps its own quality (Wine 8's JPEG encoder takes the
        // option and ignores it).
        props->Write(1, &opt, &v);
    }
    if (SUCCEEDED(hr)) hr = frame->Initialize(props);
    if (SUCCEEDED(hr)) hr = frame->SetSize((UINT)w, (UINT)h);
    if (SUCCEEDED(hr))
        hr = factory->CreateBitmapFromMemory((UINT)w, (UINT)h, pf, (UINT)(w * bpp), (UINT)((size_t)w * h * bpp),
                                             const_cast<BYTE*>(rows), &source);
    if (SUCCEEDED(hr) && format == localGif) {
        // GIF takes 256 colours: the picture's own, chosen from it.
        hr = factory->CreatePalette(&palette);
        if (SUCCEEDED(hr)) hr = palette->InitializeFromBitmap(source, 256, FALSE);
        if (SUCCEEDED(hr)) hr = frame->SetPalette(palette);
        pf = GUID_WICPixelFormat8bppIndexed;
    }
    // The encoder may want another pixel format; WriteSource converts to the one it settles on.
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&pf);
    if (SUCCEEDED(hr)) hr = frame->WriteSource(source, nullptr);
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    bool ok = SUCCEEDED(hr);
    if (ok) {
        HGLOBAL mem = nullptr;
        ok = SUCCEEDED(GetHGlobalFromStream(stream, &mem)) && mem;
        ULARGE_INTEGER end = {};
        LARGE_INTEGER zero = {};
        ok = ok && SUCCEEDED(stream->Seek(zero, STREAM_SEEK_END, &end));
        const void* p = ok ? GlobalLock(mem) : nullptr;
        ok = p && std::fwrite(p, 1, (size_t)end.QuadPart, f) == (size_t)end.QuadPart;
        if (p) GlobalUnlock(mem);
    }
    if (palette) palette->Release();
    if (source) source->Release();
    if (props) props->Release();
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    return ok;
}

// Writes columns x1..x2-1 and rows y1..y2-1. Rectangles that do not lie wholly inside the
// stored area are refused (false, nothing written), as are names without a known format.
static bool localSave(const FXCanvas* c, const char* name, int x1, int y1, int x2, int y2, localSaveKind kind)
{
    if (!fxDevilLoaded() || !name || !*name || !c->data) return false;
    const int w = x2 - x1, h = y2 - y1;
    if (w <= 0 || h <= 0) return false;
    if (x1 < 0 || y1 < 0 || x2 > c->width || y2 > c->height) return false;
    const localPictFormat format = localFormatOf(name);
    if (format == localNone) return false;
    // JPEG keeps no alpha: an RGBA save writes the colours.
    const localSaveKind as = kind == localRGBA && format == localJpeg ? localRGB : kind;
    const int bpp = as == localRGB ? 3 : as == localRGBA ? 4 : 1;
    unsigned char* buf = static_cast<unsigned char*>(std::malloc((size_t)w * h * bpp));
    if (!buf) return false;
    for (int y = 0; y < h; y++) {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(c->data + (size_t)(y1 + y) * c->width + x1);
        unsigned char* d = buf + (size_t)y * w * bpp;
        for (int x = 0; x < w; x++, s += 4) {
            switch (as) {
                case localRGB:
                    if (s[3] == 0 && kind == localRGB) {
                        d[0] = d[1] = d[2] = 0;
                    } else {
                        d[0] = s[2];
                        d[1] = s[1];
                        d[2] = s[0];
                    }
                    d += 3;
                    break;
                case localRGBA:
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                    d[3] = s[3];
                    d += 4;
                    break;
                case localAlpha:
                    *d++ = s[3];
                    break;
            }
        }
    }
    FXSafeSave save;
    bool ok = save.Begin(name, "picture");
    if (ok)
        ok = format == localTga ? localWriteTga(save.File(), buf, w, h, bpp)
                                : localWriteWic(save.File(), format, buf, w, h, bpp);
    if (ok)
        ok = save.Commit();
    else
        save.Abort();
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
