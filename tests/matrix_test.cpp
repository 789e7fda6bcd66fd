// Matrices and vectors: setters, rotations, multiplication order, comparison, file and record forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geom/3dmath.h"
#include "package/package.h"
#include "testutil.h"

namespace {

// p' = M p for a point with w = 1, column vectors: p'[j] = sum_i m(i, j) * p[i].
void Apply(FXMatrix& m, const float p[3], float out[3])
{
    // The move elements M(3, j) are added unscaled because w is 1. out must not overlap p, since
    // out[0] is written before p[0] is read again for j = 1.
    for (int j = 0; j < 3; j++)
        out[j] = *m.M(0, j) * p[0] + *m.M(1, j) * p[1] + *m.M(2, j) * p[2] + *m.M(3, j);
}

// Both lists need exactly three values, because they are copied into arrays of three without a
// length check. A tol of 0 asks for an exact match.
void ExpectPoint(FXMatrix& m, std::initializer_list<float> in, std::initializer_list<float> want, float tol)
{
    float p[3], q[3], w[3];
    std::copy(in.begin(), in.end(), p);
    std::copy(want.begin(), want.end(), w);
    Apply(m, p, q);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(q[k], w[k], tol) << "component " << k;
}

TEST(Matrix, Setters)
{
    FXMatrix m;
    m.SetMoveF(1, 2, 3);
    // Elements are stored column by column, so the move sits in m[12] to m[14]. memcmp is stricter
    // than Compare: a -0.0f in place of a 0 would fail here.
    const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    EXPECT_EQ(memcmp(m.m, move, sizeof move), 0);
    const float v[3] = {1, 2, 3};
    FXMatrix m2;
    m2.SetMove(v);
    EXPECT_TRUE(m2.Compare(&m));

    m.SetScaleF(2, 3, 4);
    const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    EXPECT_EQ(memcmp(m.m, scale, sizeof scale), 0);
    const float sv[3] = {2, 3, 4};
    m2.SetScale(sv);
    EXPECT_TRUE(m2.Compare(&m));

    m.SetIdentity();
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(*m.M(i, j), i == j ? 1.0f : 0.0f);
    // M(i, j) points at m[4 * i + j], here 4 * 3 + 1 = 13.
    EXPECT_EQ(m.M(3, 1), &m.m[13]);

    FXMatrix f;
    f.SetFlipX();
    ExpectPoint(f, {1, 2, 3}, {-1, 2, 3}, 0);
    f.SetFlipY();
    ExpectPoint(f, {1, 2, 3}, {1, -2, 3}, 0);
    f.SetFlipZ();
    ExpectPoint(f, {1, 2, 3}, {1, 2, -3}, 0);

    m.Clear(2.5f);
    for (float x : m.m) EXPECT_EQ(x, 2.5f);
    m2.Copy(&m);
    EXPECT_TRUE(m2.Compare(&m));
}

TEST(Matrix, RotationsUseTheEngineDegreeConstant)
{
    // 90 * 0.017452778 is about 1.570750, short of pi/2 by 4.6e-5, so the cosine comes out near
    // 4.6e-5. The expected values need this same constant, or the exact comparisons below fail.
    const float theta = 90.0f * 0.017452778f;
    const float c = cosf(theta), s = sinf(theta);
    EXPECT_GT(c, 4.0e-5f);  // not exactly pi/2
    EXPECT_LT(c, 5.0e-5f);

    FXMatrix r;
    r.SetRotateX(90);
    EXPECT_EQ(*r.M(1, 1), c);
    EXPECT_EQ(*r.M(2, 2), c);
    EXPECT_EQ(*r.M(1, 2), s);
    EXPECT_EQ(*r.M(2, 1), -s);
    EXPECT_EQ(*r.M(0, 0), 1.0f);
    ExpectPoint(r, {0, 1, 0}, {0, 0, 1}, 1e-4f);
    float p[3] = {0, 1, 0}, q[3];
    Apply(r, p, q);
    EXPECT_EQ(q[1], c);  // the small cosine shows, not a clean 0

    // SetRotateX takes +y to +z, the right-handed sense. The signs for Y (+z to -x) and Z (+x to
    // -y) turn the other way round, so the three setters don't share one sign pattern.
    r.SetRotateY(90);
    EXPECT_EQ(*r.M(0, 2), s);
    EXPECT_EQ(*r.M(2, 0), -s);
    ExpectPoint(r, {0, 0, 1}, {-1, 0, 0}, 1e-4f);

    r.SetRotateZ(90);
    EXPECT_EQ(*r.M(1, 0), s);
    EXPECT_EQ(*r.M(0, 1), -s);
    ExpectPoint(r, {1, 0, 0}, {0, -1, 0}, 1e-4f);

    r.SetRotateZ(30);
    EXPECT_EQ(*r.M(0, 0), cosf(30.0f * 0.017452778f));
    EXPECT_NE(*r.M(0, 0), cosf(30.0f * 3.14159265f / 180.0f));
}

TEST(Matrix, MultiplyOrder)
{
    FXMatrix t, s, ts, st;
    t.SetMoveF(1, 0, 0);
    s.SetScaleF(2, 2, 2);
    // The right operand acts on the point first: x = 1 gives 1 * 2 + 1 = 3 through ts and (1 + 1)
    // * 2 = 4 through st.
    ts.Multiply(&t, &s);
    st.Multiply(&s, &t);
    ExpectPoint(ts, {1, 0, 0}, {3, 0, 0}, 0);  // scale first, then move
    ExpectPoint(st, {1, 0, 0}, {4, 0, 0}, 0);  // move first, then scale

    // A general product against the formula written out: (i, j) = sum_k a(k, j) * b(i, k).
    FXMatrix a, b, r;
    for (int k = 0; k < 16; k++) {
        a.m[k] = static_cast<float>(k + 1);
        b.m[k] = static_cast<float>((k * 7) % 11) - 5.0f;
    }
    r.Multiply(&a, &b);
    // Column 0 of the product: a times column 0 of b (b.m[0..3] = -5, 2, -2, 5).
    EXPECT_EQ(r.m[0], 1 * -5 + 5 * 2 + 9 * -2 + 13 * 5);
    EXPECT_EQ(r.m[1], 2 * -5 + 6 * 2 + 10 * -2 + 14 * 5);
    EXPECT_EQ(r.m[3], 4 * -5 + 8 * 2 + 12 * -2 + 16 * 5);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float want = 0;
            for (int k = 0; k < 4; k++) want += *a.M(k, j) * *b.M(i, k);
            EXPECT_EQ(*r.M(i, j), want);
        }

    // Rotations compose: about x by 90 after a move along y.
    FXMatrix rx, my, p;
    // The move acts first: y = 1 becomes 3, and the turn takes that to z = 3. About 3 * 4.6e-5 =
    // 1.4e-4 is left in y, too much for the 1e-4 tolerance used above.
    rx.SetRotateX(90);
    my.SetMoveF(0, 2, 0);
    p.Multiply(&rx, &my);
    ExpectPoint(p, {0, 1, 0}, {0, 0, 3}, 1e-3f);
}

TEST(Matrix, Compare)
{
    FXMatrix a, b;
    a.SetMoveF(1, 2, 3);
    b.Copy(&a);
    EXPECT_TRUE(a.Compare(&b));
    // 0.0f and -0.0f differ in their bits but are equal as numbers, so Compare works on values.
    // The 1e-7f below shows that it allows no tolerance.
    b.m[4] = -0.0f;
    EXPECT_TRUE(a.Compare(&b));
    b.m[7] = 1e-7f;
    EXPECT_FALSE(a.Compare(&b));
    b.Copy(&a);
    // NaN is not equal to itself, so two matrices with the same bytes can still compare as
    // different.
    a.m[2] = b.m[2] = __builtin_nanf("");
    EXPECT_FALSE(a.Compare(&b));
}

TEST(Matrix, FileAndRecordForms)
{
    FXMatrix m, back;
    m.SetRotateY(33);
    m.m[12] = 7.25f;
    std::string path = fxtest::ScratchPath("m.bin");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    m.Save(f);
    fclose(f);
    auto bytes = fxtest::ReadFile(path);
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(memcmp(bytes.data(), m.m, 64), 0);
    f = fopen(path.c_str(), "rb");
    back.Clear(9);
    EXPECT_TRUE(back.Load(f));
    EXPECT_TRUE(back.Compare(&m));
    back.Clear(9);
    EXPECT_FALSE(back.Load(f));  // at the end: the matrix stays as it was
    EXPECT_EQ(back.m[0], 9.0f);
    fclose(f);

    // Room for one whole matrix and 63 of the 64 bytes a second one needs, so the second LoadC is
    // a single byte short.
    unsigned char rec[64 + 63];
    memcpy(rec, m.m, 64);
    memset(rec + 64, 0xAB, 63);
    FXPackageData d;
    d.InitData(rec, sizeof rec);
    back.Clear(0);
    back.LoadC(nullptr, &d);
    EXPECT_TRUE(back.Compare(&m));
    EXPECT_EQ(d.remaining, 63);
    back.Clear(5);
    // Unlike Load at the end of a file, a short LoadC doesn't keep the old values: it sets the
    // identity and leaves the cursor where it was.
    back.LoadC(nullptr, &d);  // only 63 bytes left
    FXMatrix id;
    id.SetIdentity();
    EXPECT_TRUE(back.Compare(&id));
    EXPECT_EQ(d.remaining, 63);
    EXPECT_EQ(d.cur, rec + 64);
}

TEST(Vector, CombineAndBlend)
{
    // The blend is a + (b - a) * t, here 2 + 2 * 0.25 = 2.5. t is not clamped, so 2 and -1 run
    // past the ends to 6 and 0.
    EXPECT_EQ(fxVec1fCombineP(2, 4, 0.25f), 2.5f);
    EXPECT_EQ(fxVec1fCombineP(2, 4, 0), 2.0f);
    EXPECT_EQ(fxVec1fCombineP(2, 4, 1), 4.0f);
    EXPECT_EQ(fxVec1fCombineP(2, 4, 2), 6.0f);
    EXPECT_EQ(fxVec1fCombineP(2, 4, -1), 0.0f);
    EXPECT_EQ(fxVec1fCombineP(3, 3, 0.7f), 3.0f);
    // t = 1 gives b exactly, even where (b - a) * 1 + a would round.
    EXPECT_EQ(fxVec1fCombineP(1e8f, 1.0f, 1), 1.0f);

    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 2, -3, 8};
    float out[4] = {9, 9, 9, 9};
    fxVec2fCombine(out, a, b);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 9);  // untouched
    fxVec3fCombine(out, a, b);
    EXPECT_EQ(out[2], -9);
    EXPECT_EQ(out[3], 9);
    fxVec4fCombine(out, a, b);
    EXPECT_EQ(out[3], 32);

    float o[4] = {0, 0, 0, 42};
    fxVec3fCombineP(o, a, b, 0.5f);
    EXPECT_EQ(o[0], 3);
    EXPECT_EQ(o[1], 2);
    EXPECT_EQ(o[2], 0);
    EXPECT_EQ(o[3], 42);
    fxVec4fCombineP(o, a, b, 0);
    EXPECT_EQ(memcmp(o, a, 16), 0);
    fxVec4fCombineP(o, a, b, 1);
    EXPECT_EQ(memcmp(o, b, 16), 0);
    fxVec2fCombineP(o, a, b, 0.25f);
    EXPECT_EQ(o[0], 2);
    EXPECT_EQ(o[1], 2);
}

}  // namespace
