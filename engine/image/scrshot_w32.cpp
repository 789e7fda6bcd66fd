// Desktop capture on Windows: DirectDraw 7 (the primary surface blitted into a system-memory
// surface and read from there); where DirectDraw can't deliver (no DirectDraw, a step refused)
// GDI (BitBlt from the screen's device context into a DIB section) takes over, with the same
// result. ASHFX_CAPTURE=gdi in the environment skips DirectDraw. Either way the pixels are
// converted into the canvas as red, green, blue with alpha 255.
#include "image/scrshot.h"
#include "image/scrshot_w32.h"

#include <windows.h>
#include <ddraw.h>

#include <cstdlib>
#include <cstring>

#include "base/trace.h"

// Shared by all captures, like a display device: made by the first DirectDraw capture, released
// when an FXScrShot is destroyed.
static IDirectDraw7* localDD7 = nullptr;
// Made anew by every DirectDraw capture, while localDD7 is kept. Null when no primary surface is
// held.
static IDirectDrawSurface7* localPrim = nullptr;

// ---- pixel formats ------------------------------------------------------------------------------

struct localMaskChannel {
    // For the 16-bit red mask 0xF800, shift is 11 and bits is 5.
    DWORD mask;
    int shift, bits;
};

// Skips the zeros below the mask, then counts the run of ones above them. An empty mask must leave
// before the first loop, which stops only at a set bit. The limit of 32 in the second loop keeps
// the shift count valid for a DWORD.
static bool localMakeChannel(DWORD mask, localMaskChannel* ch)
{
    ch->mask = mask;
    ch->shift = ch->bits = 0;
    if (!mask) return false;
    while (!((mask >> ch->shift) & 1)) ch->shift++;
    while (ch->shift + ch->bits < 32 && ((mask >> (ch->shift + ch->bits)) & 1)) ch->bits++;
    return ch->bits >= 1 && ch->bits <= 16;
}

// Brings a channel to 0..255. Wide channels lose their low bits (10-bit 1023 >> 2 = 255); narrow
// ones are scaled so that full stays full: 5-bit 31 gives 255, and 16 gives 16 * 255 / 31 = 131.
static inline unsigned int localScale(DWORD pixel, const localMaskChannel& ch)
{
    DWORD v = (pixel & ch.mask) >> ch.shift;
    if (ch.bits >= 8) return (unsigned int)(v >> (ch.bits - 8));
    return (unsigned int)(v * 255 / ((1u << ch.bits) - 1));
}

// Only the top-left w x h pixels are written, so both capture paths clear the canvas to opaque
// black first to give the margin its colour.
bool fxScrShotConvertRows(const void* rows, long pitch, int bits, unsigned long rMask, unsigned long gMask,
                          unsigned long bMask, int w, int h, FXCanvas* c)
{
    localMaskChannel r, g, b;
    if (!rows || !c || !c->data || w <= 0 || h <= 0 || w > c->width || h > c->height) return false;
    // The masks are range-checked before the casts, so one wider than 32 bits is refused and not
    // silently cut.
    if ((bits != 16 && bits != 24 && bits != 32) || pitch < (long)w * (bits / 8) || rMask > 0xFFFFFFFFul ||
        gMask > 0xFFFFFFFFul || bMask > 0xFFFFFFFFul || !localMakeChannel((DWORD)rMask, &r) ||
        !localMakeChannel((DWORD)gMask, &g) || !localMakeChannel((DWORD)bMask, &b))
        return false;
    const unsigned char* src = static_cast<const unsigned char*>(rows);
    const int step = bits / 8;
    unsigned char* dst = reinterpret_cast<unsigned char*>(c->data);
    // Canvas rows are the stored width apart, not w: an image 1920 wide in a canvas stored 2048
    // wide steps 8192 bytes per row, not 7680.
    const size_t dstPitch = (size_t)c->width * 4;
    for (int y = 0; y < h; y++, src += pitch, dst += dstPitch) {
        const unsigned char* s = src;
        unsigned char* d = dst;
        for (int x = 0; x < w; x++, s += step, d += 4) {
            // Built from single bytes, so neither the alignment of s nor the depth matters, and a
            // 24-bit pixel never reads the byte after it.
            DWORD px = step == 4 ? (DWORD)s[0] | (DWORD)s[1] << 8 | (DWORD)s[2] << 16 | (DWORD)s[3] << 24
                       : step == 3 ? (DWORD)s[0] | (DWORD)s[1] << 8 | (DWORD)s[2] << 16
                                   : (DWORD)s[0] | (DWORD)s[1] << 8;
            d[0] = (unsigned char)localScale(px, r);
            d[1] = (unsigned char)localScale(px, g);
            d[2] = (unsigned char)localScale(px, b);
            d[3] = 255;
        }
    }
    return true;
}

// Lets go of the surface before the object that made it. The nulls make a second call harmless and
// tell the next capture to create both again.
static void localReleaseDD()
{
    if (localPrim) localPrim->Release();
    if (localDD7) localDD7->Release();
    localPrim = nullptr;
    localDD7 = nullptr;
}

FXScrShot::FXScrShot() : updateCount(0) {}

// Destroying one capture object drops the DirectDraw state for all of them; a later localCaptureDD
// builds it again.
FXScrShot::~FXScrShot()
{
    localReleaseDD();
}

void FXScrShot::SetTargetWindow(unsigned long) {}  // only a screen-saver daemon on X gives one

// ---- DirectDraw 7 -------------------------------------------------------------------------------

static bool localCaptureDD(FXCanvas* c, int w, int h)
{
    // Created once and then reused. After a failure localDD7 is still null, so the next capture
    // tries again.
    if (!localDD7) {
        void* dd = nullptr;
        if (FAILED(DirectDrawCreateEx(nullptr, &dd, IID_IDirectDraw7, nullptr)) || !dd) {
            err("DirectDrawCreateEx\n");
            return false;
        }
        localDD7 = static_cast<IDirectDraw7*>(dd);
    }
    // DDSCL_NORMAL needs no window and takes no exclusive control of the display.
    if (localDD7->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK) {
        err("SetCooperativeLevel (dd7)\n");
        return false;
    }
    // A primary surface is lost when the display mode changes, so the old one is not reused.
    if (localPrim) localPrim->Release();
    localPrim = nullptr;
    DDSURFACEDESC2 sd;
    std::memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS;
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(localDD7->CreateSurface(&sd, &localPrim, nullptr)) || !localPrim) {
        localPrim = nullptr;
        err("CreateSurface (dd7 primary surface)\n");
        return false;
    }
    // The same description serves another surface, so nothing from the primary request may remain
    // in it.
    std::memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // No pixel format is asked for, so the surface takes the display's own; that is why the masks
    // are read back after Lock.
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    sd.dwWidth = (DWORD)w;
    sd.dwHeight = (DWORD)h;
    IDirectDrawSurface7* back = nullptr;
    if (FAILED(localDD7->CreateSurface(&sd, &back, nullptr)) || !back) {
        err("CreateSurface (dd7 back surface)\n");
        return false;
    }
    // Null rectangles mean the whole of both surfaces. Blt would stretch if the sizes differed, so
    // w and h must be the screen size.
    if (FAILED(back->Blt(nullptr, localPrim, nullptr, DDBLT_WAIT, nullptr))) {
        err("Blt (dd7 - from primary to back)\n");
        back->Release();
        return false;
    }
    // The canvas is touched only after the blit has worked; an earlier failure leaves its old
    // picture in place.
    if (!c->Realloc(w, h)) {
        back->Release();
        return false;
    }
    static const float black[4] = {0, 0, 0, 1};
    c->Clear(black);
    std::memset(&sd, 0, sizeof sd);
    sd.dwSize = sizeof sd;
    // Lock fills in the address, the row pitch and the pixel format. The pitch may be longer than
    // w pixels.
    if (FAILED(back->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_READONLY | DDLOCK_SURFACEMEMORYPTR, nullptr)) ||
        !sd.lpSurface) {
        err("Lock (dd7 - back)\n");
        back->Release();
        return false;
    }
    const DDPIXELFORMAT& pf = sd.ddpfPixelFormat;
    // The masks count only when DDPF_RGB is set. A depth the converter refuses, such as 8 bits,
    // also ends in false, and Update then turns to GDI.
    bool ok = (pf.dwFlags & DDPF_RGB) &&
              fxScrShotConvertRows(sd.lpSurface, sd.lPitch, (int)pf.dwRGBBitCount, pf.dwRBitMask, pf.dwGBitMask,
                                   pf.dwBBitMask, w, h, c);
    back->Unlock(nullptr);
    back->Release();
    if (!ok) err("capture: the display's %lu-bit pixel format can't be read\n", (unsigned long)pf.dwRGBBitCount);
    return ok;
}

// ---- GDI ------------------------------------------------------------------------------------------

static bool localCaptureGDI(FXCanvas* c, int w, int h)
{
    HDC screen = GetDC(nullptr);
    if (!screen) {
        err("GetDC (screen)\n");
        return false;
    }
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi;
    std::memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // 32-bit BI_RGB pixels lie in memory as blue, green, red, unused, which gives the fixed masks
    // passed to the converter below.
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bm = mem ? CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    bool ok = false;
    if (bm && bits) {
        // The former bitmap is kept so that it can be selected back: a bitmap can't be deleted
        // while a device context holds it.
        HGDIOBJ old = SelectObject(mem, bm);
        // CAPTUREBLT brings layered windows into the copy as well.
        if (BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY | CAPTUREBLT)) {
            // GDI may batch its drawing; the flush makes sure the blit has reached the bits before
            // they are read directly.
            GdiFlush();
            if (c->Realloc(w, h)) {
                static const float black[4] = {0, 0, 0, 1};
                c->Clear(black);
                ok = fxScrShotConvertRows(bits, (long)w * 4, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, w, h, c);
            }
        } else {
            err("BitBlt (screen)\n");
        }
        SelectObject(mem, old);
    } else {
        err("CreateDIBSection (capture)\n");
    }
    // Reached on success and failure alike, hence the null checks. A created context is deleted,
    // while the one from GetDC is released.
    if (bm) DeleteObject(bm);
    if (mem) DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

// SM_CXSCREEN and SM_CYSCREEN give the primary monitor's size, so other monitors are not part of
// the capture.
bool FXScrShot::Update()
{
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return false;
    if (w > FX_MAX_IMAGE_SIDE || h > FX_MAX_IMAGE_SIDE) {
        err("capture: screen of %dx%d refused\n", w, h);
        return false;
    }
    const char* how = std::getenv("ASHFX_CAPTURE");
    // Only the exact text "gdi" skips DirectDraw; an unset variable or another value tries it
    // first.
    bool ok = !(how && std::strcmp(how, "gdi") == 0) && localCaptureDD(this, w, h);
    // Runs both when DirectDraw was skipped and when it failed. It sizes and clears the canvas
    // again, so a half-finished first attempt leaves no trace.
    if (!ok) ok = localCaptureGDI(this, w, h);
    if (ok) updateCount++;
    return ok;
}
