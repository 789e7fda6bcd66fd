// Screen placement: position and size matrices, aspect narrowing and pixel rectangles.
#include "elements/scrpos01.h"

#include <climits>
#include <cmath>

#include "base/other.h"

// Turns a pixel rectangle on a screen area into a matrix for the one-quad desk and passes it to
// the environment on rendering. SetPos and ShiftPos recompute it, but writing the public size
// fields does not, so Update must follow such a change. Update and UpdateSize start afresh, while
// UpdateAspectH1 multiplies onto the current matrix and so has to come after them.
FXScrPos01::FXScrPos01()
    : areaWidth(0.0f), areaHeight(0.0f), imageWidth(0.0f), imageHeight(0.0f), posX(0.0f), posY(0.0f)
{
    matrix.SetIdentity();
}

void FXScrPos01::OnRender(PEnv* env, double)
{
    if (env) env->ApplyMatrix(&matrix);
}

void FXScrPos01::SetPos(float x, float y)
{
    posX = x;
    posY = y;
    Update();
}

void FXScrPos01::ShiftPos(float fx, float fy)
{
    posX += areaWidth * fx;
    posY += areaHeight * fy;
    Update();
}

bool FXScrPos01::HasSizes() const
{
    return areaWidth > 0.0f && areaHeight > 0.0f && imageWidth > 0.0f && imageHeight > 0.0f;
}

void FXScrPos01::Update()
{
    if (!HasSizes()) {
        matrix.SetIdentity();
        return;
    }
    FXMatrix s, t;
    s.SetScaleF(imageWidth / areaWidth, imageHeight / areaHeight, 1.0f);
    // With an area 100 wide, a picture 50 wide at posX 0 gives scale 0.5 and tx -0.5: the quad
    // covers -1..0, the left half.
    float tx = ((imageWidth - areaWidth) * 0.5f + posX) / areaWidth * 2.0f;
    float ty = ((imageHeight - areaHeight) * 0.5f + posY) / areaHeight * -2.0f;
    t.SetMoveF(tx, ty, 0.0f);
    matrix.Multiply(&t, &s);
}

void FXScrPos01::UpdateSize()
{
    if (!HasSizes()) {
        matrix.SetIdentity();
        return;
    }
    matrix.SetScaleF(imageWidth / areaWidth, imageHeight / areaHeight, 1.0f);
}

void FXScrPos01::UpdateAspectH1(int align, float w, float h)
{
    float r = (h / areaHeight) / (w / areaWidth);
    if (!(r < 1.0f) || !(r > 0.0f)) return;  // also sizes of 0, which give no ratio
    FXMatrix s, t, st, out;
    s.SetScaleF(r, 1.0f, 1.0f);
    if (align == 0) {
        st.Copy(&s);
    } else {
        // With r 0.5 and align 1 the quad moves by 0.5 and covers 0..1, keeping its right edge.
        t.SetMoveF(align == 1 ? 1.0f - r : r - 1.0f, 0.0f, 0.0f);
        st.Multiply(&t, &s);
    }
    out.Multiply(&matrix, &st);
    matrix.Copy(&out);
}

// Truncation towards zero that stays inside int (not a number gives 0).
static int localTrunc(double v)
{
    if (!(v == v)) return 0;
    // Casting an out-of-range double to int is undefined, so the limits come first.
    if (v >= (double)INT_MAX) return INT_MAX;
    if (v <= (double)INT_MIN) return INT_MIN;
    return (int)v;
}

void FXScrPos01::GetPixelRC(FXRect* rc, int w, int h) const
{
    if (!rc) return;
    if (!(areaWidth > 0.0f) || !(areaHeight > 0.0f)) {
        rc->SetZero();
        return;
    }
    rc->x1 = localTrunc((double)w * posX / areaWidth);
    rc->y1 = localTrunc((double)h * posY / areaHeight);
    // The far edge loses its fraction before scaling too: posX 10.5 plus width 20.25 becomes 30,
    // which is 60 when 100 area pixels map to w 200.
    rc->x2 = localTrunc((double)localTrunc(posX + imageWidth) * w / areaWidth);
    rc->y2 = localTrunc((double)localTrunc(posY + imageHeight) * h / areaHeight);
}
