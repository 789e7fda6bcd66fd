// 32-bit pixel buffers whose stored size is rounded up to powers of two, and colour helpers.
#pragma once

class FXPixmap {
public:
    unsigned int* data;  // owned; uninitialised after allocation
    int capacity;        // pixels held
    int width;           // stored width, also the row stride
    int height;
    int imgWidth;  // the image's own size, top-left corner of the stored area
    int imgHeight;
    bool pow2;

    FXPixmap();
    ~FXPixmap();
    FXPixmap(const FXPixmap&) = delete;
    FXPixmap& operator=(const FXPixmap&) = delete;

    void Destroy();
    bool Realloc(int w, int h);  // false (and empty) when the size is refused or memory runs out
    void Clear(int value);
};

// A colour is four floats: red, green, blue, alpha in 0..1.
void fxColSetBlackT(float* c);
void fxColSetBlack(float* c);
void fxColSetWhite(float* c);
unsigned int fxColToInt(const float* c);  // 0xAARRGGBB
void fxColFromInt(float* c, unsigned int v);
unsigned int fxColToInt1(const float* c);  // 0xAABBGGRR: bytes R, G, B, A in memory
void fxColFromInt1(float* c, unsigned int v);
void fxColCutRange(float* c);
bool fxColIsZero(const float* c);
