// Geometry shared by the implementation of the drawing model (not for model users).
#pragma once

#include <vector>

#include "platform/graphics/GdipTypes.h"

namespace gdip {

// Replaces the Bezier pieces of a point/type list by lines no further than flatness
// from the curve; figure starts and close marks are kept.
void FlattenPoints(const std::vector<PointF>& points, const std::vector<BYTE>& types, REAL flatness,
                   std::vector<PointF>* outPoints, std::vector<BYTE>* outTypes);

// Whether (x, y) lies inside a flattened path (every figure taken as closed).
bool PointInFlatPath(const std::vector<PointF>& points, const std::vector<BYTE>& types, FillMode mode,
                     double x, double y);

}  // namespace gdip
