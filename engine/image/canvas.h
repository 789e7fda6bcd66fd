// The engine's image: a pixmap of R, G, B, A bytes decoded by DevIL (bound at run time),
// with masks, image writing, text images, colour layers and edge extension.
#pragma once
#include "image/pixmap.h"

class FXPackage;
#if defined(_WIN32)
class FXFontGDI;
typedef FXFontGDI FXFont;  // image/font.h
#else
class FXFontFT;
typedef FXFontFT FXFont;  // image/font.h
#endif

// Largest side a canvas takes from a decoder, a text or a capture; larger pictures are
// refused before anything is allocated for them.
#define FX_MAX_IMAGE_SIDE 16384
// The decode budget of one picture, checked against its header before DevIL allocates: at most
// FX_MAX_IMAGE_PIXELS pixels (32 Mi: an 8K screen, 7680 x 4320, fits) and an estimated peak of
// at most FX_MAX_DECODE_BYTES (512 MiB) for DevIL's image, the decoder's working memory, the
// conversion to RGBA and the canvas. Picture files above FX_MAX_PICT_FILE_BYTES are not read.
// The desktop capture is no decode: it keeps FX_MAX_IMAGE_SIDE alone, for wide multi-monitor
// screens.
#define FX_MAX_IMAGE_PIXELS (32LL << 20)
#define FX_MAX_DECODE_BYTES (512LL << 20)
#define FX_MAX_PICT_FILE_BYTES (256LL << 20)

// DevIL binding: all twenty entry points or none.
bool fxLoadDevil();
void fxUnloadDevil();
bool fxDevilLoaded();

class FXCanvas : public FXPixmap {
public:
    bool opaque;        // every image pixel has alpha 255 (as of the last write)
    bool detectTrans;   // file loads set alphaFromRed from the "tran" name rule
    bool alphaFromRed;  // decode into white with alpha = source red
    bool clearOnLoad;   // fill the stored area with clearColor before copying a decode in
    bool bottomUp;      // the last decode stored its rows bottom-up (BMP, lower-left TGA): row 0 is
                        // the picture's bottom row
    float clearColor[4];

    FXCanvas();
    ~FXCanvas();

    void Destroy();
    void Clear(const float* colour);
    void Copy(const FXCanvas* src);
    // Takes src's pixels over without copying them (src is left empty), with their stored
    // layout and opacity flag. For a picture held once, such as the desktop capture.
    void Take(FXCanvas* src);

    bool CreateFromPict(const char* fileName);
    bool CreateFromPictCN(FXPackage* pkg, int id);
    bool CreateFromPictC(FXPackage* pkg, const char* idText);

    int GetWidth() const { return imgWidth; }
    int GetHeight() const { return imgHeight; }
    float GetWidthF() const { return (float)imgWidth; }
    float GetHeightF() const { return (float)imgHeight; }
    void GetColor(float u, float v, float* out) const;
    float GetBump(float u, float v) const;

    // Masks and image writing.
    bool LoadMask(const char* fileName);
    bool LoadMaskCN(FXPackage* pkg, int id);
    bool LoadMaskC(FXPackage* pkg, const char* idText);
    bool SaveToPict(const char* name);
    bool SaveToPict1(const char* name, int x1, int y1, int x2, int y2);
    bool SaveToPict2(const char* name, int x1, int y1, int x2, int y2);
    bool SaveToMask(const char* name);
    bool SaveToMask1(const char* name, int x1, int y1, int x2, int y2);
    static void SetJpegQuality(int q);

    // Text images (FreeType, or GDI on Windows): white-on-black coverage times the colour's alpha.
    bool CreateFromText(const char* text, FXFont* font, const float* colour);
    bool CreateFromTextW(const wchar_t* text, FXFont* font, const float* colour);
    static bool GetTextSize(const char* text, FXFont* font, int* w, int* h);
    static bool GetTextWSize(const wchar_t* text, FXFont* font, int* w, int* h);

    void MixColorLayer(float* colour);
    void ExtendEdges();
};
