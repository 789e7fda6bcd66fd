// 4x4 matrices (OpenGL element order) and small vector helpers.
#include "geom/3dmath.h"

#include <cmath>
#include <cstring>

#include "package/package.h"

// Builds, multiplies, compares and stores 4x4 matrices, and multiplies or blends short float
// vectors. Each Set function overwrites the whole matrix, so transforms are combined by filling
// separate matrices and calling Multiply, whose right-hand factor acts first. Files and packages
// hold the sixteen floats raw, in memory order. The vector helpers work component by component, so
// out may be the same array as an input.
void FXMatrix::Clear(float v)
{
    for (int k = 0; k < 16; k++) m[k] = v;
}

void FXMatrix::Copy(const FXMatrix* src)
{
    memcpy(m, src->m, sizeof(m));
}

bool FXMatrix::Compare(const FXMatrix* other) const
{
    // Exact equality: a matrix holding not-a-number does not even equal itself.
    for (int k = 0; k < 16; k++)
        if (!(m[k] == other->m[k])) return false;
    return true;
}

// The sums read a and b while this is being written, so the result must be a third matrix. A move
// by 5 times a scale by 2 leaves m[12] at 5; the other order gives 10.
void FXMatrix::Multiply(const FXMatrix* a, const FXMatrix* b)
{
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += a->m[4 * k + j] * b->m[4 * i + k];
            m[4 * i + j] = sum;
        }
    }
}

void FXMatrix::SetIdentity()
{
    Clear(0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void FXMatrix::SetFlipX()
{
    SetIdentity();
    m[0] = -1.0f;
}

void FXMatrix::SetFlipY()
{
    SetIdentity();
    m[5] = -1.0f;
}

void FXMatrix::SetFlipZ()
{
    SetIdentity();
    m[10] = -1.0f;
}

void FXMatrix::SetMove(const float* v)
{
    SetMoveF(v[0], v[1], v[2]);
}

void FXMatrix::SetMoveF(float x, float y, float z)
{
    SetIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void FXMatrix::SetScale(const float* v)
{
    SetScaleF(v[0], v[1], v[2]);
}

void FXMatrix::SetScaleF(float x, float y, float z)
{
    Clear(0.0f);
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
}

void FXMatrix::SetRotateX(float deg)
{
    float t = deg * FX_DEG2RAD;
    float s = sinf(t), c = cosf(t);
    SetIdentity();
    *M(1, 1) = c;
    *M(2, 2) = c;
    *M(1, 2) = s;
    *M(2, 1) = -s;
}

// A positive angle takes +x towards +z, the opposite sense to glRotatef; SetRotateX turns the same
// way as glRotatef.
void FXMatrix::SetRotateY(float deg)
{
    float t = deg * FX_DEG2RAD;
    float s = sinf(t), c = cosf(t);
    SetIdentity();
    *M(0, 0) = c;
    *M(2, 2) = c;
    *M(0, 2) = s;
    *M(2, 0) = -s;
}

void FXMatrix::SetRotateZ(float deg)
{
    float t = deg * FX_DEG2RAD;
    float s = sinf(t), c = cosf(t);
    SetIdentity();
    *M(0, 0) = c;
    *M(1, 1) = c;
    *M(1, 0) = s;
    *M(0, 1) = -s;
}

void FXMatrix::Save(FILE* f) const
{
    fwrite(m, sizeof(float), 16, f);
}

// A short read leaves the matrix as it was and answers false.
bool FXMatrix::Load(FILE* f)
{
    float tmp[16];
    if (!f || fread(tmp, sizeof(float), 16, f) != 16) return false;
    memcpy(m, tmp, sizeof(m));
    return true;
}

void FXMatrix::LoadC(FXPackage* pkg, FXPackageData* data)
{
    // Without a block the matrix becomes the identity, whereas a failed Load keeps the old values.
    const void* p = data ? data->ReadBlc(64) : nullptr;
    if (p)
        memcpy(m, p, sizeof(m));
    else
        SetIdentity();
}

void fxVec2fCombine(float* out, const float* a, const float* b)
{
    for (int k = 0; k < 2; k++) out[k] = a[k] * b[k];
}

void fxVec3fCombine(float* out, const float* a, const float* b)
{
    for (int k = 0; k < 3; k++) out[k] = a[k] * b[k];
}

void fxVec4fCombine(float* out, const float* a, const float* b)
{
    for (int k = 0; k < 4; k++) out[k] = a[k] * b[k];
}

static inline float localBlend(float a, float b, float t)
{
    // Equal infinities would otherwise subtract to not-a-number.
    if (a == b) return a;
    return (b - a) * t + a;
}

float fxVec1fCombineP(float a, float b, float t)
{
    // The ends are returned exactly, since the formula can round: a = 1e8, b = 1, t = 1 would give
    // 0. Values of t outside 0..1 extrapolate.
    if (t == 0.0f) return a;
    if (t == 1.0f) return b;
    return localBlend(a, b, t);
}

static void localCombineP(float* out, const float* a, const float* b, float t, int n)
{
    if (t == 0.0f) {
        for (int k = 0; k < n; k++) out[k] = a[k];
    } else if (t == 1.0f) {
        for (int k = 0; k < n; k++) out[k] = b[k];
    } else {
        for (int k = 0; k < n; k++) out[k] = localBlend(a[k], b[k], t);
    }
}

void fxVec2fCombineP(float* out, const float* a, const float* b, float t)
{
    localCombineP(out, a, b, t, 2);
}
void fxVec3fCombineP(float* out, const float* a, const float* b, float t)
{
    localCombineP(out, a, b, t, 3);
}
void fxVec4fCombineP(float* out, const float* a, const float* b, float t)
{
    localCombineP(out, a, b, t, 4);
}
