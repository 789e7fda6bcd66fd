// 4x4 matrices in OpenGL's glLoadMatrixf order, and small vector helpers.
#pragma once
#include <cstdio>

// Declares a matrix of sixteen floats held in place, with no constructor, so a new one has
// undefined contents until a Set function, Copy or a successful load fills it.
class FXPackage;
class FXPackageData;

// With pi cut to 3.1415, 360 degrees give about 6.2830 radians, so a full turn is close to the
// identity but Compare does not match it.
#define FX_DEG2RAD 0.017452778f  // 3.1415 / 180

class FXMatrix {
public:
    float m[16];  // element (i, j) is m[4 * i + j]; i is the column

    // Both indices must be 0..3; nothing checks them.
    float* M(int i, int j) { return &m[4 * i + j]; }
    void Clear(float v);
    void Copy(const FXMatrix* src);
    bool Compare(const FXMatrix* other) const;
    void Multiply(const FXMatrix* a, const FXMatrix* b);  // this = a * b
    void SetIdentity();
    void SetFlipX();
    void SetFlipY();
    void SetFlipZ();
    void SetMove(const float* v);
    void SetMoveF(float x, float y, float z);
    void SetScale(const float* v);
    void SetScaleF(float x, float y, float z);
    void SetRotateX(float deg);
    void SetRotateY(float deg);
    void SetRotateZ(float deg);
    void Save(FILE* f) const;
    bool Load(FILE* f);
    void LoadC(FXPackage* pkg, FXPackageData* data);
};

void fxVec2fCombine(float* out, const float* a, const float* b);
void fxVec3fCombine(float* out, const float* a, const float* b);
void fxVec4fCombine(float* out, const float* a, const float* b);
float fxVec1fCombineP(float a, float b, float t);
void fxVec2fCombineP(float* out, const float* a, const float* b, float t);
void fxVec3fCombineP(float* out, const float* a, const float* b, float t);
void fxVec4fCombineP(float* out, const float* a, const float* b, float t);
