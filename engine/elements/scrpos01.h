// Screen placement: the matrix that maps the one-quad desk (the square -1..1) onto a picture's
// pixels at a position on a screen of known size.
#pragma once
#include "geom/3dmath.h"
#include "render/env.h"

struct FXRect;

class FXScrPos01 : public PRender {
public:
    float areaWidth, areaHeight;    // the screen area, pixels
    float imageWidth, imageHeight;  // the placed picture, pixels
    float posX, posY;               // the picture's top-left corner, y downward
    FXMatrix matrix;

    FXScrPos01();

    void OnRender(PEnv* env, double time) override;  // loads the matrix
    virtual void Destroy() {}

    void SetPos(float x, float y);
    void ShiftPos(float fx, float fy);  // by fractions of the area
    void Update();
    void UpdateSize();  // the picture's size, centred
    // Narrows the quad to the aspect w:h of the area when that is narrower; align 1 keeps the
    // right edge, another non-zero value the left edge, 0 centres it.
    void UpdateAspectH1(int align, float w, float h);
    // The placed rectangle on a w x h surface; empty when the area has no size.
    void GetPixelRC(FXRect* rc, int w, int h) const;

private:
    bool HasSizes() const;
};
