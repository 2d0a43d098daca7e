#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Matrix.h"

using namespace gdip;

namespace {

PointF Apply(const Matrix& m, PointF p)
{
    m.TransformPoints(&p, 1);
    return p;
}

}  // namespace

// Prepend applies the new operation first, Append last; a point is a row vector.
TEST(Matrix, OrderOfOperations)
{
    struct Case {
        const char* name;
        MatrixOrder order;
        PointF expected;  // (1, 1) after translate (10, 0) and a later scale by 2
    } cases[] = {
        {"prepend: scale first", MatrixOrderPrepend, PointF(12, 2)},
        {"append: scale last", MatrixOrderAppend, PointF(22, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m;
        m.Translate(10, 0);
        m.Scale(2, 2, c.order);
        PointF p = Apply(m, PointF(1, 1));
        EXPECT_FLOAT_EQ(p.X, c.expected.X);
        EXPECT_FLOAT_EQ(p.Y, c.expected.Y);
    }
}

// Positive angles turn clockwise on screen (y down); quarter turns are exact.
TEST(Matrix, RotationIsClockwiseOnScreen)
{
    Matrix m;
    m.Rotate(90);
    PointF p = Apply(m, PointF(1, 0));
    EXPECT_EQ(p.X, 0.0f);
    EXPECT_EQ(p.Y, 1.0f);

    Matrix r;
    r.Rotate(30);
    p = Apply(r, PointF(10, 0));
    EXPECT_NEAR(p.X, 10 * std::cos(M_PI / 6), 1e-5);
    EXPECT_NEAR(p.Y, 10 * std::sin(M_PI / 6), 1e-5);

    Matrix about;
    about.RotateAt(180, PointF(5, 5));
    p = Apply(about, PointF(0, 0));
    EXPECT_NEAR(p.X, 10, 1e-5);
    EXPECT_NEAR(p.Y, 10, 1e-5);
}

TEST(Matrix, InvertMultiplyAndElements)
{
    Matrix m(2, 1, -1, 3, 5, -7);
    REAL e[6];
    ASSERT_EQ(m.GetElements(e), Ok);
    EXPECT_EQ(e[0], 2);
    EXPECT_EQ(e[3], 3);
    EXPECT_EQ(m.OffsetX(), 5);
    EXPECT_EQ(m.OffsetY(), -7);

    Matrix inv = m;
    ASSERT_EQ(inv.Invert(), Ok);
    PointF p = Apply(inv, Apply(m, PointF(3, 4)));
    EXPECT_NEAR(p.X, 3, 1e-5);
    EXPECT_NEAR(p.Y, 4, 1e-5);

    Matrix product = m;
    product.Multiply(&inv, MatrixOrderAppend);
    product.GetElements(e);
    const REAL identity[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(e[i], identity[i], 1e-5) << "element " << i;

    // A matrix that collapses the plane stays as it was and reports the failure.
    Matrix flat(1, 2, 2, 4, 0, 0);
    EXPECT_FALSE(flat.IsInvertible());
    EXPECT_EQ(flat.Invert(), InvalidParameter);
    EXPECT_EQ(flat.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(flat.GetLastStatus(), Ok);
    flat.GetElements(e);
    EXPECT_EQ(e[1], 2);

    // Vectors ignore the translation.
    PointF v(1, 0);
    m.TransformVectors(&v, 1);
    EXPECT_EQ(v.X, 2);
    EXPECT_EQ(v.Y, 1);
}
