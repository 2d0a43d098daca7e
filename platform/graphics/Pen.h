// Pens of the drawing model. The width is in world units (it scales with the world
// transform); a pen thinner than one device pixel draws one pixel wide. Dash patterns
// are in multiples of the width: Dash {3,1}, Dot {1,1}, DashDot {3,1,1,1},
// DashDotDot {3,1,1,1,1,1}, or a custom pattern.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Brush.h"
#include "platform/graphics/GdipTypes.h"

namespace gdip {

class Pen {
public:
    explicit Pen(const Color& color, REAL width = 1.0f);
    // The pen paints with a copy of the brush (a texture brush gives a textured line).
    explicit Pen(const Brush* brush, REAL width = 1.0f);
    ~Pen();
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;
    Pen* Clone() const;

    Status SetWidth(REAL width);
    REAL GetWidth() const { return m_width; }
    Status SetColor(const Color& color);
    // The pen's colour; WrongState when the pen paints with a non-solid brush.
    Status GetColor(Color* color) const;
    Status SetBrush(const Brush* brush);
    const Brush* GetBrush() const { return m_brush.get(); }

    Status SetDashStyle(DashStyle style);
    DashStyle GetDashStyle() const { return m_dashStyle; }
    // Lengths in multiples of the width; sets the style to DashStyleCustom.
    Status SetDashPattern(const REAL* pattern, int count);
    int GetDashPatternCount() const;
    Status GetDashPattern(REAL* pattern, int count) const;
    std::vector<REAL> DashPattern() const;
    Status SetDashOffset(REAL offset) { m_dashOffset = offset; return Ok; }
    REAL GetDashOffset() const { return m_dashOffset; }
    Status SetDashCap(DashCap cap);
    DashCap GetDashCap() const { return m_dashCap; }

    Status SetStartCap(LineCap cap);
    Status SetEndCap(LineCap cap);
    LineCap GetStartCap() const { return m_startCap; }
    LineCap GetEndCap() const { return m_endCap; }
    Status SetLineCap(LineCap startCap, LineCap endCap, DashCap dashCap);
    Status SetLineJoin(LineJoin join) { m_lineJoin = join; return Ok; }
    LineJoin GetLineJoin() const { return m_lineJoin; }
    Status SetMiterLimit(REAL limit) { m_miterLimit = limit < 1 ? 1 : limit; return Ok; }
    REAL GetMiterLimit() const { return m_miterLimit; }
    Status SetAlignment(PenAlignment alignment) { m_alignment = alignment; return Ok; }
    PenAlignment GetAlignment() const { return m_alignment; }
    Unit GetUnit() const { return UnitWorld; }

    Status GetLastStatus() { Status s = m_lastStatus; m_lastStatus = Ok; return s; }

private:
    Status SetStatus(Status s) { if (s != Ok) m_lastStatus = s; return s; }

    std::unique_ptr<Brush> m_brush;
    REAL m_width;
    DashStyle m_dashStyle = DashStyleSolid;
    std::vector<REAL> m_customDash;
    REAL m_dashOffset = 0;
    DashCap m_dashCap = DashCapFlat;
    LineCap m_startCap = LineCapFlat, m_endCap = LineCapFlat;
    LineJoin m_lineJoin = LineJoinMiter;
    REAL m_miterLimit = 10;
    PenAlignment m_alignment = PenAlignmentCenter;
    Status m_lastStatus = Ok;
};

}  // namespace gdip
