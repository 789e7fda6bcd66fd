// Pictures on Windows through the Windows Imaging Component, behind the interface of the DevIL
// binding: the component's DLL (windowscodecs.dll) is loaded at run time and its imaging factory
// taken from DllGetClassObject, as DevIL's libraries are bound elsewhere. The same checks run
// before anything is decoded; rows are delivered as DevIL delivers them (bottom-up BMP last row
// first), TGA by the engine's own reader, which the component lacks.
#include "image/devil_internal.h"

#include <windows.h>
#include <wincodec.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/arrays.h"
#include "base/trace.h"
#include "image/canvas.h"
#include "image/tga_decode.h"
#include "package/package.h"

static const char* const localDefaultDll = "windowscodecs.dll";
static char localDllName[256] = "windowscodecs.dll";
static FXLIB localDll = nullptr;
static IWICImagingFactory* localFactory = nullptr;
static bool localLoaded = false;

// il names the imaging component's DLL (null: the system's); ilu has no counterpart here.
void fxSetDevilLibraries(const char* il, const char*)
{
    std::snprintf(localDllName, sizeof localDllName, "%s", il ? il : localDefaultDll);
}

typedef HRESULT(WINAPI* localGetClassObject)(REFCLSID, REFIID, void**);

bool fxLoadDevil()
{
    if (localLoaded) return true;
    trc("loading the imaging component\n");
    localDll = fxLoadLibrary(localDllName);
    if (!localDll) {
        err("failed to load the imaging component: can't load %s (%s)\n", localDllName, fxLibraryError());
        return false;
    }
    localGetClassObject get = nullptr;
    void* proc = fxGetProc(localDll, "DllGetClassObject");
    std::memcpy(&get, &proc, sizeof get);
    IClassFactory* cf = nullptr;
    HRESULT hr = get ? get(CLSID_WICImagingFactory, IID_IClassFactory, reinterpret_cast<void**>(&cf)) : E_NOINTERFACE;
    if (SUCCEEDED(hr) && cf) {
        hr = cf->CreateInstance(nullptr, IID_IWICImagingFactory, reinterpret_cast<void**>(&localFactory));
        cf->Release();
    }
    if (FAILED(hr) || !localFactory) {
        err("failed to load the imaging component: %s has no imaging factory (0x%08lx)\n", localDllName,
            (unsigned long)hr);
        localFactory = nullptr;
        fxFreeLibrary(localDll);
        localDll = nullptr;
        return false;
    }
    localLoaded = true;
    trc("loading ok\n");
    return true;
}

void fxUnloadDevil()
{
    if (localFactory) localFactory->Release();
    localFactory = nullptr;
    if (localDll) fxFreeLibrary(localDll);
    localDll = nullptr;
    localLoaded = false;
}

bool fxDevilLoaded()
{
    return localLoaded;
}

// The imaging factory while the binding is loaded (canvas_save_w32.cpp writes through it too).
IWICImagingFactory* fxWicFactory()
{
    return localLoaded ? localFactory : nullptr;
}

// ---- FXDevilPict ----------------------------------------------------------------------------

FXDevilPict::FXDevilPict() : pixels(nullptr), width(0), height(0), rgba(nullptr) {}

FXDevilPict::~FXDevilPict()
{
    Release();
}

void FXDevilPict::Release()
{
    std::free(pixels);
    pixels = nullptr;
    rgba = nullptr;
    width = height = 0;
    bottomUp = false;
}

bool FXDevilPict::Measure()
{
    return width > 0 && height > 0 && width <= FX_MAX_IMAGE_SIDE && height <= FX_MAX_IMAGE_SIDE &&
           (long long)width * height * 4 <= INT_MAX;
}

// A BMP stored bottom-up (a positive height, or the old core header): its rows are delivered
// last row first, as DevIL delivers them.
static bool localBmpBottomUp(const unsigned char* d, int size)
{
    if (size < 26) return false;
    unsigned header = (unsigned)d[14] | (unsigned)d[15] << 8 | (unsigned)d[16] << 16 | (unsigned)d[17] << 24;
    if (header == 12) return true;
    int h = (int)((unsigned)d[22] | (unsigned)d[23] << 8 | (unsigned)d[24] << 16 | (unsigned)d[25] << 24);
    return h > 0;
}

static const GUID* localContainer(int type)
{
    switch (type) {
        case FX_TYPE_BMP:
            return &GUID_ContainerFormatBmp;
        case FX_TYPE_JPG:
            return &GUID_ContainerFormatJpeg;
        case FX_TYPE_PNG:
            return &GUID_ContainerFormatPng;
        case FX_TYPE_GIF:
            return &GUID_ContainerFormatGif;
        default:
            return nullptr;
    }
}

// Decodes the first frame with the decoder of the type's container (never one chosen by content)
// into 32-bit BGRA, turned into RGBA rows. False with the component's reason in *hr.
static bool localDecodeWic(int type, const void* bytes, int size, unsigned char** out, int* w, int* h, HRESULT* hr)
{
    *out = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* conv = nullptr;
    UINT fw = 0, fh = 0;
    *hr = localFactory->CreateStream(&stream);
    if (SUCCEEDED(*hr))
        *hr = stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), static_cast<DWORD>(size));
    if (SUCCEEDED(*hr)) *hr = localFactory->CreateDecoder(*localContainer(type), nullptr, &decoder);
    if (SUCCEEDED(*hr)) *hr = decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand);
    if (SUCCEEDED(*hr)) *hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(*hr)) *hr = frame->GetSize(&fw, &fh);
    bool sized = SUCCEEDED(*hr) && fw >= 1 && fh >= 1 && fw <= FX_MAX_IMAGE_SIDE && fh <= FX_MAX_IMAGE_SIDE &&
                 (long long)fw * fh * 4 <= INT_MAX;
    if (SUCCEEDED(*hr) && !sized) *hr = WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    if (SUCCEEDED(*hr)) *hr = localFactory->CreateFormatConverter(&conv);
    if (SUCCEEDED(*hr))
        *hr = conv->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
    unsigned char* px = nullptr;
    if (SUCCEEDED(*hr)) {
        px = static_cast<unsigned char*>(std::malloc((size_t)fw * fh * 4));
        if (!px) *hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(*hr)) *hr = conv->CopyPixels(nullptr, fw * 4, fw * fh * 4, px);
    if (conv) conv->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (stream) stream->Release();
    if (FAILED(*hr)) {
        std::free(px);
        return false;
    }
    for (size_t i = 0; i < (size_t)fw * fh; i++) {
        unsigned char b = px[i * 4];
        px[i * 4] = px[i * 4 + 2];
        px[i * 4 + 2] = b;
    }
    *out = px;
    *w = (int)fw;
    *h = (int)fh;
    return true;
}

// What OpenMemory leaves to the imaging component (to the engine's reader for TGA): the
// checked picture, in its own type.
bool FXDevilPict::Decode(int type, const void* bytes, int size, const char* what)
{
    if (type == FX_TYPE_TGA) {
        FXMemory rows;
        if (!fxTgaDecode(bytes, size, &rows, &width, &height)) {
            err("picture %s refused: TGA can't be decoded\n", what);
            width = height = 0;
            return false;
        }
        pixels = static_cast<unsigned char*>(rows.data);  // taken over from the array
        rows.data = nullptr;
        rows.count = rows.capacity = 0;
        bottomUp = !(static_cast<const unsigned char*>(bytes)[17] & 0x20);  // lower-left origin
    } else {
        HRESULT hr = S_OK;
        if (!localDecodeWic(type, bytes, size, &pixels, &width, &height, &hr)) {
            err("picture %s refused: imaging component error 0x%08lx\n", what, (unsigned long)hr);
            width = height = 0;
            return false;
        }
        bottomUp = type == FX_TYPE_BMP && localBmpBottomUp(static_cast<const unsigned char*>(bytes), size);
        if (bottomUp) {
            const size_t row = (size_t)width * 4;
            unsigned char* tmp = static_cast<unsigned char*>(std::malloc(row));
            if (!tmp) {
                Release();
                return false;
            }
            for (int y = 0; y < height / 2; y++) {
                unsigned char* a = pixels + row * y;
                unsigned char* b = pixels + row * (height - 1 - y);
                std::memcpy(tmp, a, row);
                std::memcpy(a, b, row);
                std::memcpy(b, tmp, row);
            }
            std::free(tmp);
        }
    }
    if (!Measure()) {
        err("picture %s refused: size outside the limits\n", what);
        Release();
        return false;
    }
    return true;
}

bool FXDevilPict::Convert()
{
    rgba = localLoaded && pixels && width > 0 ? pixels : nullptr;
    return rgba != nullptr;
}

const unsigned char* FXDevilPict::Row(int y) const
{
    return rgba + (size_t)y * width * 4;
}
