/*
 * Stores what a line is drawn with: a brush, a width, a dash pattern, caps and joins. The pen is
 * the sole owner of its brush, which it clones from the caller's or creates from a colour.
 * GetColor uses m_brush without a null check, so code that assigns it must supply a brush. Setters
 * that refuse a value also record the status for GetLastStatus.
 */
#include "platform/graphics/Pen.h"

#include <cmath>

namespace gdip {

namespace {

// Drawn and skipped lengths alternate. With a pen 2 units wide, kDashDot means 6 on, 2 off, 2 on,
// 2 off.
const REAL kDash[] = {3, 1};
const REAL kDot[] = {1, 1};
const REAL kDashDot[] = {3, 1, 1, 1};
const REAL kDashDotDot[] = {3, 1, 1, 1, 1, 1};

}  // namespace

Pen::Pen(const Color& color, REAL width) : m_brush(new SolidBrush(color)), m_width(width) {}

Pen::Pen(const Brush* brush, REAL width) : m_width(width)
{
    if (brush) {
        m_brush.reset(brush->Clone());
    } else {
        // A null brush still leaves a usable black pen; the error shows up only through
        // GetLastStatus.
        m_brush.reset(new SolidBrush(Color(Color::Black)));
        m_lastStatus = InvalidParameter;
    }
}

Pen::~Pen() = default;

Pen* Pen::Clone() const
{
    // The constructor copies the brush and width. Other settings are copied one by one, so a new
    // field must be added here too. The last status is not carried over.
    Pen* p = new Pen(m_brush.get(), m_width);
    p->m_dashStyle = m_dashStyle;
    p->m_customDash = m_customDash;
    p->m_dashOffset = m_dashOffset;
    p->m_dashCap = m_dashCap;
    p->m_startCap = m_startCap;
    p->m_endCap = m_endCap;
    p->m_lineJoin = m_lineJoin;
    p->m_miterLimit = m_miterLimit;
    p->m_alignment = m_alignment;
    return p;
}

Status Pen::SetWidth(REAL width)
{
    if (!std::isfinite(width))
        return SetStatus(InvalidParameter);
    m_width = width;
    return Ok;
}

Status Pen::SetColor(const Color& color)
{
    m_brush.reset(new SolidBrush(color));
    return Ok;
}

Status Pen::GetColor(Color* color) const
{
    if (!color)
        return InvalidParameter;
    if (m_brush->GetType() != BrushTypeSolidColor)
        return WrongState;
    return static_cast<const SolidBrush*>(m_brush.get())->GetColor(color);
}

Status Pen::SetBrush(const Brush* brush)
{
    if (!brush)
        return SetStatus(InvalidParameter);
    // The clone is made before reset frees the old brush, so the pen's own GetBrush() may be
    // passed in.
    m_brush.reset(brush->Clone());
    return Ok;
}

Status Pen::SetDashStyle(DashStyle style)
{
    if (style < DashStyleSolid || style > DashStyleCustom)
        return SetStatus(InvalidParameter);
    // The custom style needs a pattern, so {3, 1} is filled in if none was set. A pattern set
    // earlier survives a change to another style and is used again here.
    if (style == DashStyleCustom && m_customDash.empty())
        m_customDash.assign(std::begin(kDash), std::end(kDash));
    m_dashStyle = style;
    return Ok;
}

Status Pen::SetDashPattern(const REAL* pattern, int count)
{
    if (!pattern || count <= 0)
        return SetStatus(InvalidParameter);
    for (int i = 0; i < count; i++) {
        // Written as !(x > 0) so that NaN is refused along with zero and negatives. The whole
        // pattern is checked before m_customDash changes, so a refused one leaves the old pattern
        // in place.
        if (!(pattern[i] > 0) || !std::isfinite(pattern[i]))
            return SetStatus(InvalidParameter);
    }
    m_customDash.assign(pattern, pattern + count);
    m_dashStyle = DashStyleCustom;
    return Ok;
}

std::vector<REAL> Pen::DashPattern() const
{
    switch (m_dashStyle) {
    case DashStyleDash:
        return std::vector<REAL>(std::begin(kDash), std::end(kDash));
    case DashStyleDot:
        return std::vector<REAL>(std::begin(kDot), std::end(kDot));
    case DashStyleDashDot:
        return std::vector<REAL>(std::begin(kDashDot), std::end(kDashDot));
    case DashStyleDashDotDot:
        return std::vector<REAL>(std::begin(kDashDotDot), std::end(kDashDotDot));
    case DashStyleCustom:
        return m_customDash;
    default:
        return std::vector<REAL>();
    }
}

int Pen::GetDashPatternCount() const
{
    return int(DashPattern().size());
}

Status Pen::GetDashPattern(REAL* pattern, int count) const
{
    std::vector<REAL> p = DashPattern();
    // A buffer larger than the pattern is accepted and its extra entries stay untouched.
    if (!pattern || count < int(p.size()))
        return InvalidParameter;
    for (size_t i = 0; i < p.size(); i++)
        pattern[i] = p[i];
    return Ok;
}

Status Pen::SetDashCap(DashCap cap)
{
    if (cap != DashCapFlat && cap != DashCapRound && cap != DashCapTriangle)
        return SetStatus(InvalidParameter);
    m_dashCap = cap;
    return Ok;
}

Status Pen::SetStartCap(LineCap cap)
{
    m_startCap = cap;
    return Ok;
}

Status Pen::SetEndCap(LineCap cap)
{
    m_endCap = cap;
    return Ok;
}

Status Pen::SetLineCap(LineCap startCap, LineCap endCap, DashCap dashCap)
{
    m_startCap = startCap;
    m_endCap = endCap;
    return SetDashCap(dashCap);
}

}  // namespace gdip
