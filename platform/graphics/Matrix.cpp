/*
 * Does the affine arithmetic behind drawing transforms, and also compares CLSIDs and intersects
 * and unites rectangles. Translate, Scale, Rotate, RotateAt and Shear each describe their
 * operation as six doubles and pass it to Combine, which multiplies it before or after the stored
 * elements through Product. The elements stay in double between operations, so long chains don't
 * pile up single-precision rounding. Multiply and Invert record a refusal through SetStatus for
 * GetLastStatus, while the const methods only return it.
 */
#include "platform/graphics/Matrix.h"

#include <cmath>

namespace gdip {

namespace {

// c = a then b (row vectors: p * a * b).
void Product(const double* a, const double* b, double* c)
{
    // The result is gathered in r because Combine passes m_ both as an input and as c; writing
    // straight to c would overwrite elements still to be read.
    double r[6];
    r[0] = a[0] * b[0] + a[1] * b[2];
    r[1] = a[0] * b[1] + a[1] * b[3];
    r[2] = a[2] * b[0] + a[3] * b[2];
    r[3] = a[2] * b[1] + a[3] * b[3];
    // The offset of a passes through the linear part of b before the offset of b is added.
    // Translating by 10 and then scaling by 2 gives dx = 10 * 2 + 0 = 20; scaling first gives dx =
    // 10.
    r[4] = a[4] * b[0] + a[5] * b[2] + b[4];
    r[5] = a[4] * b[1] + a[5] * b[3] + b[5];
    for (int i = 0; i < 6; i++)
        c[i] = r[i];
}

}  // namespace

bool CLSID::operator==(const CLSID& o) const
{
    for (int i = 0; i < 8; i++) {
        if (Data4[i] != o.Data4[i])
            return false;
    }
    return Data1 == o.Data1 && Data2 == o.Data2 && Data3 == o.Data3;
}

bool RectF::Intersect(RectF& out, const RectF& a, const RectF& b)
{
    REAL l = a.X > b.X ? a.X : b.X;
    REAL t = a.Y > b.Y ? a.Y : b.Y;
    REAL r = a.GetRight() < b.GetRight() ? a.GetRight() : b.GetRight();
    REAL btm = a.GetBottom() < b.GetBottom() ? a.GetBottom() : b.GetBottom();
    // The edges are all computed before out is written, so out may be the same object as a or b.
    // {0, 0, 10, 10} and {5, 5, 10, 10} give {5, 5, 5, 5}.
    out = RectF(l, t, r - l, btm - t);
    if (out.IsEmptyArea()) {
        out = RectF();
        return false;
    }
    return true;
}

bool RectF::Union(RectF& out, const RectF& a, const RectF& b)
{
    REAL l = a.X < b.X ? a.X : b.X;
    REAL t = a.Y < b.Y ? a.Y : b.Y;
    REAL r = a.GetRight() > b.GetRight() ? a.GetRight() : b.GetRight();
    REAL btm = a.GetBottom() > b.GetBottom() ? a.GetBottom() : b.GetBottom();
    out = RectF(l, t, r - l, btm - t);
    // Unlike Intersect, this leaves the computed box in out even when it returns false.
    return !out.IsEmptyArea();
}

Matrix::Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
    : m_{m11, m12, m21, m22, dx, dy}
{
}

Status Matrix::GetElements(REAL* m) const
{
    if (!m)
        return InvalidParameter;
    for (int i = 0; i < 6; i++)
        m[i] = REAL(m_[i]);
    return Ok;
}

Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy)
{
    m_[0] = m11;
    m_[1] = m12;
    m_[2] = m21;
    m_[3] = m22;
    m_[4] = dx;
    m_[5] = dy;
    return Ok;
}

void Matrix::SetElementsD(const double* m)
{
    for (int i = 0; i < 6; i++)
        m_[i] = m[i];
}

Status Matrix::Reset()
{
    static const double identity[6] = {1, 0, 0, 1, 0, 0};
    SetElementsD(identity);
    return Ok;
}

// Append keeps the stored matrix as the first factor, so op acts on its results. Any other order
// value is treated as prepend.
void Matrix::Combine(const double* op, MatrixOrder order)
{
    if (order == MatrixOrderAppend)
        Product(m_, op, m_);
    else
        Product(op, m_, m_);
}

Status Matrix::Multiply(const Matrix* matrix, MatrixOrder order)
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    // Passing this matrix itself is fine, since Product reads both operands before it stores.
    Combine(matrix->m_, order);
    return Ok;
}

Status Matrix::Translate(REAL dx, REAL dy, MatrixOrder order)
{
    const double op[6] = {1, 0, 0, 1, dx, dy};
    Combine(op, order);
    return Ok;
}

Status Matrix::Scale(REAL sx, REAL sy, MatrixOrder order)
{
    const double op[6] = {sx, 0, 0, sy, 0, 0};
    Combine(op, order);
    return Ok;
}

Status Matrix::Rotate(REAL angle, MatrixOrder order)
{
    double rad = double(angle) * M_PI / 180.0;
    double c = std::cos(rad), s = std::sin(rad);
    // Quarter turns exactly, so that rotated rectangles stay on whole pixels.
    if (std::fmod(double(angle), 90.0) == 0) {
        // In double, the cosine of 90 degrees comes out near 6e-17 instead of 0; rounding makes
        // both values exactly 0, 1 or -1.
        c = std::round(c);
        s = std::round(s);
    }
    // At 90 degrees c = 0 and s = 1, so (1, 0) goes to (0, 1).
    const double op[6] = {c, s, -s, c, 0, 0};
    Combine(op, order);
    return Ok;
}

Status Matrix::RotateAt(REAL angle, const PointF& centre, MatrixOrder order)
{
    // The three steps are appended to a separate matrix, so that order applies to the whole turn
    // and not to each step. With centre (10, 10) and 90 degrees, op maps (x, y) to (20 - y, x),
    // which leaves the centre in place.
    Matrix op;
    op.Translate(-centre.X, -centre.Y, MatrixOrderAppend);
    op.Rotate(angle, MatrixOrderAppend);
    op.Translate(centre.X, centre.Y, MatrixOrderAppend);
    Combine(op.m_, order);
    return Ok;
}

Status Matrix::Shear(REAL shearX, REAL shearY, MatrixOrder order)
{
    const double op[6] = {1, shearY, shearX, 1, 0, 0};
    Combine(op, order);
    return Ok;
}

bool Matrix::IsInvertible() const
{
    // A zero determinant means that the matrix flattens the plane to a line or a point, so no
    // inverse exists.
    double det = m_[0] * m_[3] - m_[1] * m_[2];
    return std::isfinite(det) && det != 0;
}

Status Matrix::Invert()
{
    double det = m_[0] * m_[3] - m_[1] * m_[2];
    if (!std::isfinite(det) || det == 0)
        return SetStatus(InvalidParameter);
    double r[6];
    r[0] = m_[3] / det;
    r[1] = -m_[1] / det;
    r[2] = -m_[2] / det;
    r[3] = m_[0] / det;
    // The inverse offset is the old offset, negated and sent through the inverse linear part, so
    // r[0] to r[3] must come first. A scale of 2 with dx = 10 inverts to a scale of 0.5 with dx =
    // -5.
    r[4] = -(m_[4] * r[0] + m_[5] * r[2]);
    r[5] = -(m_[4] * r[1] + m_[5] * r[3]);
    SetElementsD(r);
    return Ok;
}

void Matrix::Transform(double& x, double& y) const
{
    // Both results are computed before x is overwritten, because ny needs the old x.
    double nx = x * m_[0] + y * m_[2] + m_[4];
    double ny = x * m_[1] + y * m_[3] + m_[5];
    x = nx;
    y = ny;
}

Status Matrix::TransformPoints(PointF* points, int count) const
{
    if (!points || count < 0)
        return InvalidParameter;
    for (int i = 0; i < count; i++) {
        double x = points[i].X, y = points[i].Y;
        Transform(x, y);
        points[i] = PointF(REAL(x), REAL(y));
    }
    return Ok;
}

Status Matrix::TransformPoints(Point* points, int count) const
{
    if (!points || count < 0)
        return InvalidParameter;
    for (int i = 0; i < count; i++) {
        double x = points[i].X, y = points[i].Y;
        Transform(x, y);
        // lround takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        points[i] = Point(int(std::lround(x)), int(std::lround(y)));
    }
    return Ok;
}

Status Matrix::TransformVectors(PointF* points, int count) const
{
    if (!points || count < 0)
        return InvalidParameter;
    for (int i = 0; i < count; i++) {
        double x = points[i].X, y = points[i].Y;
        points[i] = PointF(REAL(x * m_[0] + y * m_[2]), REAL(x * m_[1] + y * m_[3]));
    }
    return Ok;
}

bool Matrix::IsIdentity() const
{
    // The comparison is exact in double, so a matrix that is off by a rounding error is not an
    // identity here. Equals is looser, as it narrows both sides to REAL first.
    return m_[0] == 1 && m_[1] == 0 && m_[2] == 0 && m_[3] == 1 && m_[4] == 0 && m_[5] == 0;
}

bool Matrix::Equals(const Matrix* other) const
{
    if (!other)
        return false;
    for (int i = 0; i < 6; i++) {
        if (REAL(m_[i]) != REAL(other->m_[i]))
            return false;
    }
    return true;
}

}  // namespace gdip
