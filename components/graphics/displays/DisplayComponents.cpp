/*
 * Draws signals inside component bodies and prepares the data for that drawing. For the wave and
 * spectrum displays a trigger fetches a graph from input 0, scales a private copy and swaps it in
 * under the points lock; the painter holds the same lock while it draws guides and curve, so both
 * belong to one trigger. The envelope keeps its own copy under its own lock. The poly display
 * instead emits assembler text that writes a state block; when a sound process ends, the block is
 * copied into a spare graph, and the GUI thread then redraws and fires output 1.
 */
#include "components/graphics/displays/DisplayComponents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "code/GlueAssembler.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "components/shared/PinAccess.h"
#include "components/shared/Spectrum.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "platform/Archive.h"
#include "platform/Threads.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Pen.h"
#include "symbols/Symbol.h"

namespace {

// Colours are ARGB with alpha in the top byte: the box is opaque, while the axes and guides at
// 0x80 are about half transparent.
const gdip::ARGB kBoxColour = 0xFF000000;
const gdip::ARGB kAxisColour = 0x80808080;
const gdip::ARGB kGuideColour = 0x80808080;
const gdip::ARGB kGuideHighlight = 0x80FF8080;
const gdip::ARGB kCurveColour = 0xDC6060FF;
const gdip::ARGB kDotColour = 0xDCFFFF60;
const gdip::ARGB kCaptionColour = 0x80FFFFFF;
const gdip::ARGB kLineColour = 0x80FFFF00;

// The least box the geometry draws (a plot area 9 squares narrower than the box and a guide
// band 4 squares lower, neither of them negative) and the largest (beyond it the pixel sizes
// stop meaning anything).
const float kMinWidth = 9.0f;
const float kMinHeight = 4.0f;
const float kMaxSize = 250.0f;

// For a width, 3 gives 9, 40 stays 40, and 300 or plus infinity gives 250, so the callers can
// multiply by the zoom without checking again.
float DrawableSize(float size, float least)
{
    if (!(size >= least))  // a NaN from a damaged record too
        return least;
    return std::min(size, kMaxSize);
}

// A plotted value with no finite place (a NaN or an infinity from the source) sits on the
// zero line: the drawing layer never sees a non-finite coordinate.
float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// A pixel coordinate truncated to an integer as the line drawing wants it; clamped first,
// since the value behind it comes from a graph and may be anything.
int TruncPixel(float v)
{
    // NaN is the one value unequal to itself. It needs its own answer because converting it, or a
    // float beyond the int range, to int is undefined behaviour.
    if (!(v == v))
        return 0;
    return int(std::max(-1.0e7f, std::min(1.0e7f, v)));
}

// The values filled in at construction and after a load, until the first trigger.
std::unique_ptr<float[]> SineTable(int count, float periodsTimesTwoPi)
{
    std::unique_ptr<float[]> values(new float[count]);
    // The argument stops one step short of the full span, since i / count never reaches 1; the
    // first value of the next period is therefore not repeated at the end.
    for (int i = 0; i < count; ++i)
        values[i] = std::sin(float(i) / float(count) * periodsTimesTwoPi);
    return values;
}

}  // namespace

// ===== the display base =====

CInstDisplayBase::CInstDisplayBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_points(new float[256]())
{
}

// ----- record -----

void CInstDisplayBase::LoadBinData(CArchive& ar, int)
{
    // Kept as stored, whatever it is, so that the design saves back as it came; only the
    // drawing keeps to the sizes it can draw.
    ar >> m_width >> m_height;
}

void CInstDisplayBase::SaveBinData(CArchive& ar)
{
    // The order must match LoadBinData, width before height: nothing in the record tells the two
    // floats apart.
    ar << m_width << m_height;
}

// ----- geometry -----

void CInstDisplayBase::SetEditWidth(float width, float height)
{
    // Unlike a load, a resize overwrites the stored size with the clamped one, so this is what the
    // next save writes.
    m_width = DrawableSize(width, kMinWidth);
    m_height = DrawableSize(height, kMinHeight);
}

float CInstDisplayBase::DrawnWidth() const
{
    return DrawableSize(m_width, kMinWidth);
}

float CInstDisplayBase::DrawnHeight() const
{
    return DrawableSize(m_height, kMinHeight);
}

void CInstDisplayBase::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    float bx = 0.0f, by = 0.0f;
    // The symbol's bounds shift the rectangle's corner; without a symbol it starts at the grid
    // position itself.
    if (m_pSymbol) {
        bx = float(m_pSymbol->GetBounds().x);
        by = float(m_pSymbol->GetBounds().y);
    }
    x = int((float(m_x) + bx) * zoom);
    y = int((float(m_y) + by) * zoom);
    width = int(DrawnWidth() * zoom);
    height = int(DrawnHeight() * zoom);
}

std::vector<float> CInstDisplayBase::GetPoints() const
{
    std::lock_guard<std::mutex> hold(m_pointsLock);
    // Without a buffer the count is taken as 0, so both ends of the range are null and the result
    // is empty.
    return std::vector<float>(m_points.get(), m_points.get() + (m_points ? m_count : 0));
}

void CInstDisplayBase::RedrawIfShown()
{
    CSynth* engine = GetTopLevel();
    // The separate test of m_pParent matters: without it a component with no parent would match an
    // engine that shows no module, null being equal to null.
    if (engine && m_pParent && m_pParent == engine->m_pCurrentModule)
        engine->RequestRedraw(this, false, 0, 0, 0, 0, false);
}

// ----- drawing -----

float CInstDisplayBase::PlotX(float px, float s, float t) const
{
    // On the log axis the ten octaves below t = 1 fill the width: t = 1 gives 1, t = 0.5 gives 0.9
    // and t = 1/1024 gives 0. Smaller t falls left of the plot, and t = 0 goes to minus infinity.
    const float f = m_logX ? std::log2(t) / 10.0f + 1.0f : t;
    return px + 5.0f * s + (DrawnWidth() - 9.0f) * s * f;
}

float CInstDisplayBase::PlotY(float py, float s, float v) const
{
    const float y0 = py + s, h = (DrawnHeight() - 2.0f) * s;
    // Bipolar, 1 lies at the top, 0 in the middle and -1 at the bottom; otherwise 0 lies at the
    // bottom and 1 at the top. Values outside these ranges are not clamped here; DrawSnapped clips
    // them.
    return m_bipolar ? y0 + h / 2.0f - v * h / 2.0f : y0 + h - v * h;
}

void CInstDisplayBase::Draw(gdip::Graphics* graphics, float zoom, CInstCustom*, gdip::RectF*)
{
    // The corner is truncated to whole pixels, while the caption below keeps the fractional
    // position.
    DrawSnapped(graphics, int(float(m_x) * zoom), int(float(m_y) * zoom), zoom);
    const gdip::ARGB colour = kCaptionColour;
    const float bodyWidth = m_pSymbol ? float(m_pSymbol->GetBounds().width) : DrawnWidth();
    GdipTextLabel(graphics, &colour, m_caption, float(m_x) * zoom, (float(m_y) - 1.5f) * zoom, 1.1f * zoom,
                  int(bodyWidth * zoom));
}

void CInstDisplayBase::DrawSnapped(gdip::Graphics* graphics, int pxi, int pyi, float s)
{
    // Written as a negation so that a NaN zoom is turned away as well; the division by s at the
    // end relies on this test.
    if (!graphics || !(s > 0.0f))
        return;
    const float px = float(pxi), py = float(pyi);
    // DrawOverlay is not given the position, so the guide methods read it from here. It must be
    // set before the overlay is drawn.
    m_drawX = px;
    m_drawY = py;

    const float width = DrawnWidth(), height = DrawnHeight();
    gdip::GraphicsPath outline;
    GdipAddRoundRectFigure(&outline, px, py, (width - 2.0f) * s, height * s, s);
    gdip::SolidBrush box{gdip::Color(kBoxColour)};
    graphics->FillPath(&box, &outline);

    // The plot runs from 5 squares to width - 4: with the default width of 40 it covers 5 to 36,
    // inside an outline 38 squares wide.
    const float x0 = px + 5.0f * s, w = (width - 9.0f) * s;
    const float y0 = py + s, h = (height - 2.0f) * s;
    gdip::Pen axis{gdip::Color(kAxisColour), 1.0f};
    if (m_bipolar)
        graphics->DrawLine(&axis, x0, y0 + h / 2.0f, x0 + w, y0 + h / 2.0f);
    graphics->DrawLine(&axis, x0, y0, x0, y0 + h);
    graphics->DrawLine(&axis, x0 + w, y0, x0 + w, y0 + h);

    {
        // Held over the overlay and the curve, so the extremes that the guides show fit the
        // points. An overlay must not call GetPoints or SwapPoints: they lock the same mutex,
        // which is not recursive.
        std::lock_guard<std::mutex> hold(m_pointsLock);
        DrawOverlay(graphics, s);

        // The clip comes after the overlay and is undone before the connectors, because guide
        // labels and pins may lie outside the plot area. Vertically it spans the whole box height,
        // not just the plot.
        const gdip::GraphicsState saved = graphics->Save();
        graphics->IntersectClip(gdip::RectF(x0, py, w, height * s));
        if (m_points && m_count > 0) {
            // With the log axis point 0 lies at minus infinity, far outside to the left: the
            // curve starts at point 1.
            const int first = m_logX ? 1 : 0;
            std::vector<gdip::PointF> curve;
            curve.reserve(size_t(m_count));
            // The x fraction i / m_count stays below 1, so the last point falls one step short of
            // the right edge. With 256 points on the log axis, point 1 lies at log2(1/256) / 10 +
            // 1 = 0.2.
            for (int i = first; i < m_count; ++i)
                curve.emplace_back(PlotX(px, s, float(i) / float(m_count)), PlotY(py, s, Finite(m_points[i])));
            gdip::Pen line{gdip::Color(kCurveColour), 0.1f * s};
            // A line needs two points; a single value, or two on the log axis, leaves the curve
            // with fewer.
            if (curve.size() > 1)
                graphics->DrawLines(&line, curve.data(), int(curve.size()));
            gdip::SolidBrush dot{gdip::Color(kDotColour)};
            const float d = 0.16f * s;
            // The last point gets no dot. Writing k + 1 < size, rather than k < size - 1, keeps an
            // empty curve from wrapping the unsigned size around.
            for (size_t k = 0; k + 1 < curve.size(); ++k)
                graphics->FillEllipse(&dot, curve[k].X - d / 2.0f, curve[k].Y - d / 2.0f, d, d);
        }
        graphics->Restore(saved);
    }
    // Dividing the snapped pixels by the zoom gives the grid position the box was really drawn at,
    // so the connectors follow the truncated corner.
    DrawPins(graphics, s, px / s, py / s);
}

void CInstDisplayBase::DrawOverlay(gdip::Graphics*, float) {}

void CInstDisplayBase::DrawVerticalGuide(gdip::Graphics* graphics, float s, float fraction, const CString& label,
                                         bool highlighted)
{
    // Reached by an infinite frequency, for instance: its logarithm has no pixel position.
    if (!std::isfinite(fraction))
        return;
    // This is the formula of PlotX without the log step: a caller with a log axis must pass the
    // fraction already converted.
    const float x = m_drawX + 5.0f * s + (DrawnWidth() - 9.0f) * s * fraction;
    const float top = m_drawY + 2.0f * s, h = (DrawnHeight() - 4.0f) * s;
    gdip::Pen pen{gdip::Color(highlighted ? kGuideHighlight : kGuideColour), 1.0f};
    graphics->DrawLine(&pen, x, top, x, top + h);
    GdipRoundRectCaption(graphics, label, x, top + h, s, highlighted);
}

void CInstDisplayBase::DrawLevelGuide(gdip::Graphics* graphics, float s, float fraction, const CString& label,
                                      bool highlighted)
{
    if (!std::isfinite(fraction))
        return;
    const float y = m_drawY + 2.0f * s + (DrawnHeight() - 4.0f) * s * fraction;
    const float left = m_drawX + 2.0f * s;
    gdip::Pen pen{gdip::Color(highlighted ? kGuideHighlight : kGuideColour), 1.0f};
    // Starting 2 squares in and running width - 6 squares, the line ends at width - 4, exactly on
    // the right edge of the plot.
    graphics->DrawLine(&pen, left, y, left + (DrawnWidth() - 6.0f) * s, y);
    GdipRoundRectCaption(graphics, label, m_drawX + 3.0f * s, y - s / 2.0f, s, highlighted);
}

// ===== "Wave Display" =====

CInstWaveDisplay::CInstWaveDisplay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDisplayBase(engine, parent, symbol, x, y)
{
    // 12.56636 is four pi, so the display shows two sine periods until its first trigger.
    SwapPoints(SineTable(512, 12.56636f), 512, [] {});
}

void CInstWaveDisplay::L2R_TriggerId(int callId, short)
{
    CConnIn* in = GetInput(0);
    const CValueArray* graph = in ? in->R2L_GetGraph(callId) : nullptr;
    // Without a usable graph the points on show stay as they were.
    if (!graph || !graph->m_pCells || graph->m_nCount < 1)
        return;
    const int count = graph->m_nCount;
    // Scaling works on a copy, so the source's graph keeps its values, and the lock is not held
    // during the loops.
    std::unique_ptr<float[]> points(new float[count]);
    std::memcpy(points.get(), graph->m_pCells, sizeof(float) * size_t(count));
    float max = -1000.0f, min = 1000.0f;
    for (int k = 0; k < count; ++k) {
        // The running value is the first argument on purpose: a NaN loses the comparison, so it
        // cannot get into the scale. It stays in the points and is drawn on the middle line.
        max = std::max(max, points[k]);
        min = std::min(min, points[k]);
    }
    CConnIn* maxIn = GetInput(1);
    if (maxIn && maxIn->GetLinkCount() > 0) {
        // A linked "Max" replaces the measured maximum, and the minimum of 0 takes the graph's
        // negative values out of the choice of divisor. A negative "Max" is then smaller than 0,
        // which makes the divisor 0 and the curve flat.
        max = InputFloat(this, 1, NewCallId());
        min = 0.0f;
    }
    // Values from -0.5 to 0.25 give the divisor 0.5 and the factor 2, so they plot from -1 to 0.5:
    // the larger side touches the edge and zero stays in the middle.
    const float divisor = max < std::fabs(min) ? std::fabs(min) : max;
    // No range to scale by (every value 0, "Max" 0): the middle line, not infinities.
    const float factor = divisor != 0.0f && std::isfinite(1.0f / divisor) ? 1.0f / divisor : 0.0f;
    for (int k = 0; k < count; ++k)
        points[k] *= factor;
    SwapPoints(std::move(points), count, [] {});
    RedrawIfShown();
}

// ===== "FFT Display" and "FFT Display (logged)" =====

CInstFFTDisplay::CInstFFTDisplay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDisplayBase(engine, parent, symbol, x, y)
{
    // Spectrum points run from 0 to 1, so they are measured from the bottom edge and no middle
    // line is drawn.
    m_bipolar = false;
    std::unique_ptr<float[]> test = SineTable(2048, 6.28318f);
    Analyse(test.get(), 2048);
}

float CInstFFTDisplay::Nyquist()
{
    return GetTopLevel() ? float(GetSampleRate() / 2.0) : 22050.0f;
}

bool CInstFFTDisplay::Analyse(const float* values, int n)
{
    if (n < 2)
        return false;
    int samples = 1;
    // Finds the largest power of two within n, up to 4096: 3000 values give 2048 samples and 1024
    // points, 5000 give 4096 and 2048.
    while (samples * 2 <= n && samples < 4096)
        samples *= 2;
    const int count = samples / 2;
    // Allocated for all samples because the transform works in place; the display later takes the
    // whole buffer but counts just its first half.
    std::unique_ptr<float[]> points(new float[samples]);
    std::memcpy(points.get(), values, sizeof(float) * size_t(samples));

    float inMax = -1000.0f, inMin = 1000.0f;
    for (int k = 0; k < samples; ++k) {
        inMax = std::max(inMax, points[k]);
        inMin = std::min(inMin, points[k]);
    }
    const bool flatInput = !(inMax > inMin);
    // Stretches the input to a span of 1 while its minimum stays put: -2 to 2 becomes -2 to -1. A
    // flat input is skipped, as it would divide by zero.
    if (m_normaliseInput && !flatInput)
        for (int k = 0; k < samples; ++k)
            points[k] = inMin + (points[k] - inMin) / (inMax - inMin);

    MagnitudeSpectrum(points.get(), samples);
    ToDecibels(points.get(), count);
    const float maxDb = ArrayMax(points.get(), count);
    const float minDb = ArrayMin(points.get(), count);
    // Bin k stands for k / count of the axis: bin 10 of 1024 at a Nyquist of 22050 is about 215.3
    // Hz.
    const float peakHz = float(ArrayMaxIndex(points.get(), count)) / float(count) * Nyquist();
    // Every input value equal, or a spectrum without a finite range (a bin of silence gives
    // minus infinity): the bottom line, not undefined points.
    const float range = maxDb - minDb;
    const bool flat = flatInput || !(range > 0.0f) || !std::isfinite(range);
    for (int k = 0; k < count; ++k)
        points[k] = flat ? 0.0f : (points[k] - minDb) / range;
    // The extremes are stored even when the points were flattened, so their difference may be zero
    // or not finite; DrawDbGuide tests for that. The lambda may capture locals by reference
    // because SwapPoints runs it before returning.
    SwapPoints(std::move(points), count, [&] {
        m_maxDb = maxDb;
        m_minDb = minDb;
        m_peakHz = peakHz;
    });
    return true;
}

void CInstFFTDisplay::L2R_TriggerId(int callId, short i)
{
    if (i != 0)
        return;
    CConnIn* in = GetInput(0);
    const CValueArray* graph = in ? in->R2L_GetGraph(callId) : nullptr;
    if (!graph || !graph->m_pCells)
        return;
    // With fewer than two values Analyse changes nothing, so no repaint is requested.
    if (Analyse(graph->m_pCells, graph->m_nCount))
        RedrawIfShown();
}

void CInstFFTDisplay::DrawOverlay(gdip::Graphics* graphics, float scale)
{
    // The axis is linear here, so the middle is half the Nyquist frequency: 11025 Hz at a rate of
    // 44100.
    DrawVerticalGuide(graphics, scale, 0.5f, CString(), false);
}

CInstFFTDisplayLogged::CInstFFTDisplayLogged(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                             BYTE y)
    : CInstFFTDisplay(engine, parent, symbol, x, y)
{
    // Both flags must be set before Analyse below: the base constructor has already run with the
    // plain display's settings, and m_normaliseInput changes the result.
    m_logX = true;
    m_normaliseInput = false;
    // Its own test signal replaces the one of the plain display's constructor.
    std::unique_ptr<float[]> test = SineTable(512, 6.28318f);
    Analyse(test.get(), 512);
}

CString CInstFFTDisplayLogged::FrequencyLabel(float hz, bool highlighted)
{
    if (highlighted)
        return FormatString("%.3f", double(hz));
    // 220 Hz reads "220" and 1760 Hz reads "1.8K"; the peak, being highlighted, keeps its
    // decimals, as in "440.000".
    if (hz >= 1000.0f)
        return FormatString("%.1fK", double(hz * 0.001f));
    return FormatString("%.0f", double(hz));
}

void CInstFFTDisplayLogged::DrawFrequencyGuide(gdip::Graphics* graphics, float scale, float hz, bool highlighted)
{
    if (!(hz > 0.0f))
        return;
    // Same mapping as PlotX with t = hz / Nyquist, so the peak's guide meets its point on the
    // curve. At a Nyquist of 22050, 55 Hz lies at about 0.135, and each doubling adds 0.1. A peak
    // in bin 0 is 0 Hz and has been turned away above.
    const float fraction = std::log2(hz / Nyquist()) / 10.0f + 1.0f;
    DrawVerticalGuide(graphics, scale, fraction, FrequencyLabel(hz, highlighted), highlighted);
}

void CInstFFTDisplayLogged::DrawDbGuide(gdip::Graphics* graphics, float scale, float level)
{
    // NaN extremes fail these comparisons too, so the division below has a positive, finite range.
    if (!(m_minDb <= level && level <= m_maxDb) || !(m_maxDb > m_minDb) || !std::isfinite(m_maxDb - m_minDb))
        return;
    // The guide counts from the top and dB from the bottom, hence the 1 minus: in a range of -100
    // to 0, level -24 lies at 0.24.
    const float fraction = 1.0f - (level - m_minDb) / (m_maxDb - m_minDb);
    DrawLevelGuide(graphics, scale, fraction, FormatString("%.0f", double(level)), false);
}

void CInstFFTDisplayLogged::DrawOverlay(gdip::Graphics* graphics, float scale)
{
    // Nine guides an octave apart, from 55 Hz to 14080 Hz.
    for (int i = 0; i <= 8; ++i)
        DrawFrequencyGuide(graphics, scale, 55.0f * float(1 << i), false);
    DrawFrequencyGuide(graphics, scale, m_peakHz, true);
    // The two extremes have fixed places, top and bottom, so their labels appear even for a
    // spectrum without a range.
    DrawLevelGuide(graphics, scale, 0.0f, FormatString("%.2f", double(m_maxDb)), false);
    DrawLevelGuide(graphics, scale, 1.0f, FormatString("%.2f", double(m_minDb)), false);
    static const float kLevels[] = {0, -3, -12, -24, -36, -48, -60, -72, -84, -96, -108, -120};
    for (float level : kLevels)
        DrawDbGuide(graphics, scale, level);
}

// ===== "Envelope" =====

void CInstEnvelope::L2R_TriggerId(int callId, short)
{
    CConnIn* in = GetInput(0);
    const CValueArray* graph = in ? in->R2L_GetGraph(callId) : nullptr;
    if (!graph || !graph->m_pCells || graph->m_nCount < 1)
        return;
    CValueArray copy;
    // If the allocation fails, the previous copy stays and is still drawn.
    if (!copy.Alloc(graph->m_nCount))
        return;
    std::memcpy(copy.m_pCells, graph->m_pCells, sizeof(float) * size_t(graph->m_nCount));
    // Declared after copy, so it is destroyed first: the previous graph, swapped into copy, goes
    // away once the lock is released.
    std::lock_guard<std::mutex> hold(m_lock);
    std::swap(copy.m_pCells, m_copy.m_pCells);
    std::swap(copy.m_nCount, m_copy.m_nCount);
}

int CInstEnvelope::GetCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_copy.m_nCount;
}

void CInstEnvelope::Draw(gdip::Graphics* graphics, float s, CInstCustom* positionSource, gdip::RectF* clip)
{
    CInstCustom::Draw(graphics, s, positionSource, clip);
    std::lock_guard<std::mutex> hold(m_lock);
    // A graph of 512 values draws 128 points. Fewer than 8 values leave less than the two points a
    // line needs, and then just the component body shows.
    const int q = m_copy.m_nCount / 4;
    if (!graphics || !m_copy.m_pCells || q < 2)
        return;
    const float x = float(m_x), y = float(m_y);
    // In squares below the component's corner, 1 lies at 1, 0 at 4 and -1 at 7. At zoom 10 with
    // m_y = 0 that is pixel 10, 40 and 70.
    auto pointAt = [&](int i) {
        return gdip::PointF(float(TruncPixel((float(i) / float(q) * 80.0f + x + 1.0f) * s)),
                            float(TruncPixel((y + 1.0f) * s + 3.0f * s - 3.0f * s * Finite(m_copy.m_pCells[i]))));
    };
    std::vector<gdip::PointF> curve;
    curve.reserve(size_t(q));
    for (int i = 0; i < q; ++i)
        curve.push_back(pointAt(i));
    gdip::Pen pen{gdip::Color(kLineColour), 2.0f};
    graphics->DrawLines(&pen, curve.data(), int(curve.size()));
}

// ===== "Poly Display" =====

namespace {
// How often the GUI thread looks for recordings ended on a real-time thread, in ms.
const UINT kRecordingPollMs = 50;
}  // namespace

CInstPolyDisplay::CInstPolyDisplay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMonoTest(engine, parent, symbol, x, y), m_notice([this] { DeliverRecording(); })
{
    // Room for 16 processes, so that listing a starting voice does not allocate while no more than
    // that are playing.
    m_toldBy.reserve(16);
    m_graphs[0].AllocZeroed(kCells);
    m_graphs[1].AllocZeroed(kCells);
    SPolyDisplayState* s = m_state.Get();
    if (!s)
        return;  // the arena is exhausted: no code
    // These addresses go into the code text as constants, so the state block must stay where it is
    // as long as the code can run.
    const int cells = int(m_state.Address());
    const int counter = int(m_state.AddressOf(&s->counter));
    // The block "jg" skips, measured by assembling it.
    const CString skipped = FormatString("mov eax,%d;", counter) + "inc [eax];inc [eax];inc [eax];inc [eax];";
    BYTE scratch[64];
    int length = 0;
    CStringArray names;
    CDWordArray offsets;
    // The same string is measured here and appended below, so the jump distance and the skipped
    // block cannot drift apart.
    RunAssembler(skipped, &names, &offsets, scratch, &length, int(sizeof(scratch)));
    m_skipLength = length;

    CString& t = m_stage1Text;
    t += "movaps xmm0,in0;";
    t += "push ebp;";
    t += FormatString("mov ebp,%d;", cells);
    t += FormatString("mov eax,%d;", counter);
    t += "mov eax,[eax];";
    // The counter counts floats, so eax*4 is a byte offset: 4 gives byte 16, which is cell 1. It
    // moves in steps of 4, which keeps the address on the 16-byte boundary movaps requires.
    t += "movaps dword ptr [ebp + eax*4 +0],xmm0;";
    t += FormatString("mov eax,%d;", counter);
    t += "mov eax,[eax];\n";
    // At 2044 the frame goes to cell 511 and the counter becomes 2048. From then on the increments
    // are skipped and each new frame overwrites cell 512, so the counter never runs past the
    // buffer.
    t += FormatString("cmp eax,%d;\n", kCells - 1);
    t += FormatString("jg %d;", m_skipLength);
    t += skipped;
    // The jump lands here, so ebp is restored on both paths.
    t += "pop ebp;";
    t += "movaps out0,xmm0;";

    m_notice.StartPolling(kRecordingPollMs);
}

CInstPolyDisplay::~CInstPolyDisplay()
{
    {
        // Taking this component off the listener lists has to come before stopping the notice, as
        // a process that ends would otherwise still mark it.
        CEngineLockGuard lock;  // a process may be going on the audio thread
        for (CSoundProcess* process : m_toldBy) {
            std::vector<CInstCustom*>& listeners = process->m_listeners.Vector();
            listeners.erase(std::remove(listeners.begin(), listeners.end(), static_cast<CInstCustom*>(this)),
                            listeners.end());
        }
        m_toldBy.clear();
    }
    // The notice calls DeliverRecording on this object, so it is stopped while the members are
    // still alive.
    m_notice.Stop();
}

void CInstPolyDisplay::StartRecording(int callId, CSoundProcess* process)
{
    // A pass may reach this method for several lanes; the first one clears the buffer and the rest
    // must not wipe what follows.
    if (callId == m_lastInitCallId)
        return;
    m_lastInitCallId = callId;
    if (SPolyDisplayState* s = m_state.Get()) {
        // Lane 0 is the one lane that is drawn or copied to a graph, so the other three keep their
        // old values.
        for (int k = 0; k < kCells; ++k)
            s->cells[k][0] = 0.0f;
        s->counter = 0;
    }
    if (process) {
        // m_toldBy mirrors the processes' listener lists for the destructor; the search keeps a
        // process from being entered twice when it starts again.
        process->AddListener(this);
        if (std::find(m_toldBy.begin(), m_toldBy.end(), process) == m_toldBy.end())
            m_toldBy.push_back(process);
    }
}

void CInstPolyDisplay::R2L_InitLane(int callId, CSoundProcess* process, int lane, short i)
{
    StartRecording(callId, process);
    CInstMonoTest::R2L_InitLane(callId, process, lane, i);
}

void CInstPolyDisplay::R2L_InitData(int callId, CCompileInstList* record, short i)
{
    // Compared before the base call, after which m_initDataPass may already hold this call id. The
    // component thus enters the record once per pass.
    const bool first = callId != m_initDataPass;
    CInstMonoTest::R2L_InitData(callId, record, i);
    if (first && record)
        record->Add(this);
}

void CInstPolyDisplay::OnLaneStart(int callId, CSoundProcess* process, int)
{
    StartRecording(callId, process);
}

void CInstPolyDisplay::OnProcessRemoved(CSoundProcess* process)
{
    // Erasing frees nothing: the room stays for the next voices.
    m_toldBy.erase(std::remove(m_toldBy.begin(), m_toldBy.end(), process), m_toldBy.end());
    SPolyDisplayState* s = m_state.Get();
    if (!s)
        return;
    // The graph not being answered takes the recording; one store publishes it.
    const int back = m_front.load() == 0 ? 1 : 0;
    CValueArray& graph = m_graphs[back];
    if (graph.m_pCells && graph.m_nCount >= kCells) {
        for (int k = 0; k < kCells; ++k)
            graph.m_pCells[k] = s->cells[k][0];
        // Stored after the cells are filled, so a reader that sees the new index also sees the
        // finished recording. The index goes from -1 to 0 and then alternates between 1 and 0.
        m_front.store(back);
    }
    // The cells themselves are left alone, so the curve stays visible until StartRecording clears
    // them.
    s->counter = 0;
    // The mark must come first: DeliverRecording does nothing without one.
    m_notice.Mark();
    if (IsGuiThread())
        DeliverRecording();
    else
        m_notice.Wake();
}

bool CInstPolyDisplay::DeliverRecording()
{
    // Both the wake-up and the polling timer can lead here; taking the mark keeps one recording
    // from firing twice.
    if (!m_notice.TakeMark())
        return false;
    CSynth* engine = GetTopLevel();
    if (engine && m_pParent && m_pParent == engine->m_pCurrentModule)
        engine->RequestRedraw(nullptr, false, 0, 0, 0, 0, false);
    // Fires whether or not the module is on show; the redraw above is the part that depends on it.
    SendFromOutput(this, 1, NewCallId());
    return true;
}

CValueArray* CInstPolyDisplay::R2L_GetGraph(int, short i)
{
    // Loaded once, so the test and the array access use the same index even if a recording is
    // published in between.
    const int front = m_front.load();
    return i == 1 && front >= 0 ? &m_graphs[front] : nullptr;
}

void CInstPolyDisplay::Draw(gdip::Graphics* graphics, float s, CInstCustom* positionSource, gdip::RectF* clip)
{
    CInstCustom::Draw(graphics, s, positionSource, clip);
    // Paints the state block rather than the graph of output 1, so a recording is visible while
    // its voice still plays.
    const SPolyDisplayState* state = m_state.Get();
    if (!graphics || !state)
        return;
    const float left = (float(m_x) + 2.0f) * s, top = (float(m_y) + 2.0f) * s;
    gdip::PointF curve[100];
    // Shows the first 100 cells one pixel apart, with 20 pixels per unit, at any zoom: 1 lies at
    // top, 0 lies 20 pixels lower and -1 lies 40 lower. The zoom moves just the starting corner.
    for (int k = 0; k < 100; ++k)
        curve[k] = gdip::PointF(left + float(k), top + 20.0f - 20.0f * Finite(state->cells[k][0]));
    gdip::Pen pen{gdip::Color(kLineColour), 2.0f};
    graphics->DrawLines(&pen, curve, 100);
}
