// Bezier segment evaluation and the shared parameter powers.
#include "geom/bezier.h"

#include <cmath>

// EvaluateMorph prepares one phase and hands it to each vertex's segments, so these powers are
// computed once per update.
void FXBezierPhaseH::Prepare(float phase)
{
    t = phase;
    t2 = t * t;
    t3 = t2 * t;
    u = 1.0f - t;
    // The factor 2 is already included, so GetH must not double the middle point again; at t =
    // 0.25 the weights are 0.5625, 0.375 and 0.0625.
    tu2 = 2.0f * u * t;
    u2 = u * u;
}

void FXBezier3::Get(float* out, float t) const
{
    float u = 1.0f - t;
    float u2 = u * u;
    float t2 = t * t;
    for (int c = 0; c < 3; c++) out[c] = pts[c] * u2 + 2.0f * pts[3 + c] * u * t + pts[6 + c] * t2;
}

void FXBezier3::GetH(float* out, const FXBezierPhaseH* h) const
{
    for (int c = 0; c < 3; c++) out[c] = pts[c] * h->u2 + pts[3 + c] * h->tu2 + pts[6 + c] * h->t2;
}

// The middle term runs on a parameter re-spaced by the square roots of the x ratios; x itself
// is left to the caller.
void FXBezier3::Get1(float* out, float t) const
{
    float u = 1.0f - t;
    float u2 = u * u;
    float t2 = t * t;
    float a = std::sqrt(std::fabs(t / pts[3]));
    float b = std::sqrt(std::fabs(pts[0] / pts[3]));
    float c = std::sqrt(std::fabs(pts[6] / pts[3]));
    // s runs from 0 at t = pts[0] to 1 at t = pts[6]: x values 0, 1, 4 with t = 1 give 0.5.
    float s = (a - b) / (c - b);
    for (int k = 1; k < 3; k++) out[k] = pts[k] * u2 + 2.0f * pts[3 + k] * u * s + pts[6 + k] * t2;
}

// Must run again after pts changes, since Get and GetH read coef. Values 0, 0, 1, 1 give c1 = 0,
// c2 = 3, c3 = -2, hence 0.5 at t = 0.5.
void FXBezier4::Precompute()
{
    for (int c = 0; c < 3; c++) {
        float c1 = 3.0f * (pts[3 + c] - pts[c]);
        float c2 = 3.0f * (pts[6 + c] - pts[3 + c]) - c1;
        float c3 = pts[9 + c] - pts[c] - c1 - c2;
        coef[3 * c] = c3;
        coef[3 * c + 1] = c2;
        coef[3 * c + 2] = c1;
    }
}

void FXBezier4::Get(float* out, float t) const
{
    float t2 = t * t;
    float t3 = t2 * t;
    for (int c = 0; c < 3; c++)
        out[c] = coef[3 * c] * t3 + coef[3 * c + 1] * t2 + coef[3 * c + 2] * t + pts[c];
}

void FXBezier4::GetH(float* out, const FXBezierPhaseH* h) const
{
    // The constant term comes straight from pts, not coef.
    for (int c = 0; c < 3; c++)
        out[c] = coef[3 * c] * h->t3 + coef[3 * c + 1] * h->t2 + coef[3 * c + 2] * h->t + pts[c];
}
