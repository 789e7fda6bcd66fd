// Internal to the engine: the DevIL binding's entry table (the two libraries and the twenty
// entry points the canvas calls), the picture checks run before DevIL, and the two-step decode
// helper shared by images and masks. Outside the engine, devil.h and canvas.h are the interface.
// On Windows the same decode helper sits on the imaging component (devil_w32.cpp; TGA on the
// engine's own reader) and the DevIL table does not exist.
#pragma once
#include "base/dynlib.h"
#include "image/devil.h"

class FXPackage;

#if defined(_WIN32)
// The imaging component's factory while the binding is loaded, else null (devil_w32.cpp).
struct IWICImagingFactory;
IWICImagingFactory* fxWicFactory();
#else

typedef unsigned char ILboolean;
typedef unsigned int ILenum;
typedef unsigned int ILuint;
typedef int ILint;
typedef unsigned int ILsizei;
typedef unsigned char ILubyte;

#define IL_FALSE 0
#define IL_TRUE 1

#define IL_RGB 0x1907
#define IL_RGBA 0x1908
#define IL_LUMINANCE 0x1909
#define IL_UNSIGNED_BYTE 0x1401
#define IL_FILE_OVERWRITE 0x0620
#define IL_JPG_QUALITY 0x0711
#define IL_ORIGIN_LOWER_LEFT 0x0601
#define IL_ORIGIN_UPPER_LEFT 0x0602
#define IL_IMAGE_WIDTH 0x0DE4
#define IL_IMAGE_HEIGHT 0x0DE5
#define IL_IMAGE_DEPTH 0x0DE6
#define IL_IMAGE_SIZE_OF_DATA 0x0DE7
#define IL_IMAGE_BPP 0x0DE8
#define IL_IMAGE_FORMAT 0x0DEA
#define IL_IMAGE_TYPE 0x0DEB
#define IL_IMAGE_ORIGIN 0x0DFE

typedef void (*FXilInit)();
typedef void (*FXilShutDown)();
typedef ILboolean (*FXilEnable)(ILenum mode);
typedef ILboolean (*FXilDisable)(ILenum mode);
typedef void (*FXilSetInteger)(ILenum mode, ILint param);
typedef void (*FXilGenImages)(ILsizei num, ILuint* images);
typedef void (*FXilDeleteImages)(ILsizei num, const ILuint* images);
typedef void (*FXilBindImage)(ILuint image);
typedef ILint (*FXilGetInteger)(ILenum mode);
typedef ILboolean (*FXilLoadImage)(const char* fileName);
typedef ILboolean (*FXilLoadL)(ILenum type, const void* lump, ILuint size);
typedef ILboolean (*FXilSaveImage)(const char* fileName);
typedef ILuint (*FXilCloneCurImage)();
typedef ILboolean (*FXilConvertImage)(ILenum destFormat, ILenum destType);
typedef ILuint (*FXilCopyPixels)(ILuint xOff, ILuint yOff, ILuint zOff, ILuint width, ILuint height,
                                 ILuint depth, ILenum format, ILenum type, void* data);
typedef void (*FXilSetPixels)(ILint xOff, ILint yOff, ILint zOff, ILuint width, ILuint height, ILuint depth,
                              ILenum format, ILenum type, void* data);
typedef ILubyte* (*FXilGetData)();
typedef ILboolean (*FXiluScale)(ILuint width, ILuint height, ILuint depth);
typedef void (*FXiluImageParameter)(ILenum pname, ILenum param);
typedef ILboolean (*FXilTexImage)(ILuint width, ILuint height, ILuint depth, ILubyte bpp, ILenum format,
                                  ILenum type, void* data);

extern FXLIB ilDLL;
extern FXLIB iluDLL;

extern FXilInit pilInit;
extern FXilShutDown pilShutDown;
extern FXilEnable pilEnable;
extern FXilDisable pilDisable;
extern FXilSetInteger pilSetInteger;
extern FXilGenImages pilGenImages;
extern FXilDeleteImages pilDeleteImages;
extern FXilBindImage pilBindImage;
extern FXilGetInteger pilGetInteger;
extern FXilLoadImage pilLoadImage;
extern FXilLoadL pilLoadL;
extern FXilSaveImage pilSaveImage;
extern FXilCloneCurImage pilCloneCurImage;
extern FXilConvertImage pilConvertImage;
extern FXilCopyPixels pilCopyPixels;
extern FXilSetPixels pilSetPixels;
extern FXilGetData pilGetData;
extern FXiluScale piluScale;
extern FXiluImageParameter piluImageParameter;
extern FXilTexImage pilTexImage;
#endif

// Checks that keep pictures DevIL mishandles away from it: PNG, TGA and GIF data cut short,
// and headers of the five formats announcing a side above FX_MAX_IMAGE_SIDE. The file form
// picks the format from the name's extension as DevIL does (or from the content's signature).
// Pictures whose header announces more than the decode budget (canvas.h) are refused too.
bool fxPictLooksSound(int type, const void* bytes, int size);
bool fxPictFileLooksSound(const char* path);  // only a regular file, never blocking
// The picture type DevIL reads a file name's extension as; FX_TYPE_NONE without one of the five.
int fxPictTypeFromName(const char* path);
// The type DevIL would read a file as: from the name's extension, else (no extension) from the
// first bytes; FX_TYPE_NONE for anything else.
int fxPictTypeOf(const char* path, const void* bytes, int size);

// One decode in two steps, in the order the canvas needs them: Open decodes and reports
// the size (checked against the limits); Convert makes an RGBA byte clone. Release deletes
// the DevIL images that were generated (also called by the destructor).
class FXDevilPict {
public:
#if defined(_WIN32)
    unsigned char* pixels;  // the RGBA rows the decoder delivered, owned; null when none
#else
    ILuint img, clone;
    bool hasImg, hasClone;
#endif
    int width, height;
    bool bottomUp = false;      // the decoder delivers the picture's bottom row first
    const unsigned char* rgba;  // width * height * 4 bytes after Convert

    FXDevilPict();
    ~FXDevilPict();
    FXDevilPict(const FXDevilPict&) = delete;
    FXDevilPict& operator=(const FXDevilPict&) = delete;

    bool OpenFile(const char* fileName);
    // what names the picture in the err line that a refusal writes.
    bool OpenMemory(int type, const void* bytes, int size, const char* what = nullptr);
    // The package entry's bytes under its data type; false for a missing or untyped entry.
    bool OpenEntry(FXPackage* pkg, int id);
    bool Convert();
    // Row y as DevIL delivers it. No origin conversion: pictures stored bottom-up (BMP,
    // TGA with a lower-left origin) arrive last row first; users flip v where they need to.
    const unsigned char* Row(int y) const;
    void Release();

private:
    bool Measure();
    // The decoder's part of OpenMemory (devil_il.cpp, devil_w32.cpp): the picture, checked and
    // of one of the five types, decoded and measured; false with an err line naming what.
    bool Decode(int type, const void* bytes, int size, const char* what);
};
