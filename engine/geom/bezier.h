// Bezier segments on 3-D points: the quadratic, the cubic in power-basis form, and the
// precomputed powers of one curve parameter shared by many evaluations.
#pragma once

struct FXBezierPhaseH {
    float t;
    float t2;   // t * t
    float t3;   // t2 * t
    float u;    // 1 - t
    float tu2;  // 2 * u * t
    float u2;   // u * u

    void Prepare(float phase);
};

class FXBezier3 {
public:
    float pts[9];  // P0, P1, P2

    void Get(float* out, float t) const;
    void GetH(float* out, const FXBezierPhaseH* h) const;
    void Get1H(float* out, const FXBezierPhaseH* h) const { GetH(out, h); }
    void Get1(float* out, float t) const;  // writes y and z only
};

class FXBezier4 {
public:
    float pts[12];  // P0 .. P3
    float coef[9];  // per coordinate: t^3, t^2, t coefficients; valid after Precompute

    void Precompute();
    void Get(float* out, float t) const;
    void GetH(float* out, const FXBezierPhaseH* h) const;
    void Get1(float* out, float t) const { Get(out, t); }
    void Get1H(float* out, const FXBezierPhaseH* h) const { GetH(out, h); }
};
