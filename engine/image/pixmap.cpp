// Pixel buffers with power-of-two stored sizes, and the colour packings.
#include "image/pixmap.h"

#include <climits>
#include <cstdlib>

#include "base/other.h"

FXPixmap::FXPixmap() : data(nullptr), capacity(0), width(0), height(0), imgWidth(0), imgHeight(0), pow2(true)
{
}

FXPixmap::~FXPixmap()
{
    Destroy();
}

void FXPixmap::Destroy()
{
    free(data);
    data = nullptr;
    capacity = 0;
    width = 0;
    height = 0;
    imgWidth = 0;
    imgHeight = 0;
}

// Smallest power of two >= n (1 for n <= 1), computed without overflow; -1 above 2^30.
static long long localPow2(int n)
{
    if (n > (1 << 30)) return -1;
    return fxPower2(n);
}

bool FXPixmap::Realloc(int w, int h)
{
    // Negative sizes and sizes whose pixel count does not fit an int are refused: the
    // pixmap is emptied so that nobody writes into a buffer of the wrong size.
    if (w < 0 || h < 0) {
        Destroy();
        return false;
    }
    long long sw = w, sh = h;
    if (pow2) {
        sw = localPow2(w);
        sh = localPow2(h);
        if (sw < 0 || sh < 0) {
            Destroy();
            return false;
        }
    }
    long long needed = sw * sh;
    if (needed > INT_MAX) {
        Destroy();
        return false;
    }
    imgWidth = w;
    imgHeight = h;
    width = static_cast<int>(sw);
    height = static_cast<int>(sh);
    if (data && capacity >= needed) return true;

    free(data);
    data = nullptr;
    capacity = 0;
    // At least one word, so that an empty image still holds a (non-null) buffer.
    size_t words = needed > 0 ? static_cast<size_t>(needed) : 1;
    data = static_cast<unsigned int*>(malloc(words * sizeof(unsigned int)));
    if (!data) {  // out of memory: the pixmap is left empty
        Destroy();
        return false;
    }
    capacity = static_cast<int>(needed);
    return true;
}

void FXPixmap::Clear(int value)
{
    if (!data) return;
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    unsigned int v = static_cast<unsigned int>(value);
    for (size_t i = 0; i < n; i++) data[i] = v;
}

void fxColSetBlackT(float* c)
{
    c[0] = c[1] = c[2] = c[3] = 0.0f;
}

void fxColSetBlack(float* c)
{
    c[0] = c[1] = c[2] = 0.0f;
    c[3] = 1.0f;
}

void fxColSetWhite(float* c)
{
    c[0] = c[1] = c[2] = c[3] = 1.0f;
}

// channel * 255 truncated toward zero. Channels are not clamped or masked, so a channel
// above 1 spills into its neighbour's bits; NaN and values beyond the int range give 0.
static unsigned int localChannel(float c)
{
    float v = c * 255.0f;
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<unsigned int>(static_cast<int>(v));
}

unsigned int fxColToInt(const float* c)
{
    return (localChannel(c[3]) << 24) | (localChannel(c[0]) << 16) | (localChannel(c[1]) << 8) |
           localChannel(c[2]);
}

void fxColFromInt(float* c, unsigned int v)
{
    c[0] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
    c[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
    c[2] = static_cast<float>(v & 0xFF) / 255.0f;
    c[3] = static_cast<float>((v >> 24) & 0xFF) / 255.0f;
}

unsigned int fxColToInt1(const float* c)
{
    return (localChannel(c[3]) << 24) | (localChannel(c[2]) << 16) | (localChannel(c[1]) << 8) |
           localChannel(c[0]);
}

void fxColFromInt1(float* c, unsigned int v)
{
    c[0] = static_cast<float>(v & 0xFF) / 255.0f;
    c[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
    c[2] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
    c[3] = static_cast<float>((v >> 24) & 0xFF) / 255.0f;
}

void fxColCutRange(float* c)
{
    for (int k = 0; k < 4; k++) {
        if (c[k] < 0.0f)
            c[k] = 0.0f;
        else if (c[k] > 1.0f)
            c[k] = 1.0f;
    }
}

bool fxColIsZero(const float* c)
{
    for (int k = 0; k < 4; k++)
        if (!(c[k] == 0.0f)) return false;
    return true;
}
