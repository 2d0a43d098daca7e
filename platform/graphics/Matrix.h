// 3 x 2 affine matrix of the drawing model. A point is a row vector:
//   x' = x * m11 + y * m21 + dx,   y' = x * m12 + y * m22 + dy.
// Prepend (the default order) applies the new operation before the existing matrix,
// Append after it. Rotation angles are degrees, clockwise on screen (y down).
#pragma once

#include "platform/graphics/GdipTypes.h"

namespace gdip {

class Matrix {
public:
    Matrix() = default;
    Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);

    Matrix* Clone() const { return new Matrix(*this); }

    // m11, m12, m21, m22, dx, dy.
    Status GetElements(REAL* m) const;
    Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
    REAL OffsetX() const { return REAL(m_[4]); }
    REAL OffsetY() const { return REAL(m_[5]); }

    Status Reset();
    Status Multiply(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status Translate(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status Scale(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status Rotate(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status RotateAt(REAL angle, const PointF& centre, MatrixOrder order = MatrixOrderPrepend);
    Status Shear(REAL shearX, REAL shearY, MatrixOrder order = MatrixOrderPrepend);
    // InvalidParameter (matrix unchanged) when it cannot be inverted.
    Status Invert();

    Status TransformPoints(PointF* points, int count = 1) const;
    Status TransformPoints(Point* points, int count = 1) const;
    // Without the translation.
    Status TransformVectors(PointF* points, int count = 1) const;

    bool IsInvertible() const;
    bool IsIdentity() const;
    bool Equals(const Matrix* other) const;
    Status GetLastStatus() { Status s = m_lastStatus; m_lastStatus = Ok; return s; }

    // Double-precision access for the implementation of the model.
    const double* Elements() const { return m_; }
    void SetElementsD(const double* m);
    void Transform(double& x, double& y) const;

private:
    Status SetStatus(Status s) { if (s != Ok) m_lastStatus = s; return s; }
    void Combine(const double* op, MatrixOrder order);

    double m_[6] = {1, 0, 0, 1, 0, 0};
    Status m_lastStatus = Ok;
};

}  // namespace gdip
