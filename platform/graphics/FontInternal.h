// Font services of the drawing model's text engine (Text.cpp), for Font.cpp.
#pragma once

#include <vector>

#include "platform/String.h"

namespace gdip {

// Families installed on this machine (fontconfig's, without its generic aliases), in
// their own spelling; computed once.
const std::vector<CString>& InstalledFaces();

// Ascent, descent and line spacing of a face, as fractions of the em.
struct FaceMetrics {
    double ascent = 0.905, descent = 0.212, lineSpacing = 1.15;
};
FaceMetrics MetricsOfFace(const CString& face, bool bold);

}  // namespace gdip
