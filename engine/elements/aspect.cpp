// Screen shapes: sizes by the shorter side and covering by cropping, relative to 4:3.
#include "elements/aspect.h"

void fxShorterSideScale(int width, int height, float* kx, float* ky)
{
    *kx = *ky = 1.0f;
    if (width <= 0 || height <= 0) return;
    const double s = width < height ? width : height;
    // On a 4:3 screen s is the height and 4/3 s the width, so both factors are 1.
    *kx = (float)(4.0 * s / (3.0 * width));
    *ky = (float)(s / height);
}

void fxCoverScale(int width, int height, float* cx, float* cy)
{
    float kx, ky;
    fxShorterSideScale(width, height, &kx, &ky);
    const float m = kx < ky ? kx : ky;
    *cx = kx / m;
    *cy = ky / m;
}
