/*
 * Turns triggers and requests into computed values: a trigger at an input pulls the data it needs
 * through the links, the result is kept in a member, and a send announces it so that receivers can
 * ask for it back. Graph results are handed out as pointers to the component's own member, so the
 * cells behind such a pointer change with a later trigger. Replacement graphs are built in a local
 * first and swapped in once their allocation has succeeded, which leaves the earlier result
 * standing on failure. The point array and the biquad responses can also compute while answering a
 * request, the latter using call ids to avoid repeating work.
 */
#include "components/stream/graphs/GraphComponents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/shared/ArrayBound.h"
#include "components/shared/PinAccess.h"
#include "components/shared/Spectrum.h"
#include "model/links/ConnIn.h"
#include "platform/Archive.h"

namespace {

// The first link's graph on input k, asked with the call id; null without one.
CValueArray* InputGraph(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetGraph(callId) : nullptr;
}

// Replaces graph by a copy of source; false (graph as it was) when the cells cannot be had.
bool CopyGraph(CValueArray& graph, const CValueArray& source)
{
    CValueArray copy;
    if (!copy.AllocZeroed(source.m_nCount))
        return false;
    // memcpy must not be given null pointers even for zero bytes, so an empty source skips it.
    if (source.m_nCount > 0)
        std::memcpy(copy.m_pCells, source.m_pCells, size_t(source.m_nCount) * sizeof(float));
    // The old cells move into the local and leave with it; graph's cells and count have to change
    // together.
    std::swap(graph.m_pCells, copy.m_pCells);
    std::swap(graph.m_nCount, copy.m_nCount);
    return true;
}

}  // namespace

// ----- Graph to Float -----

void CInstGraphToFloat::L2R_TriggerId(int, short)
{
    // Both inputs lead here, and each is asked again whichever one was triggered. A missing graph
    // or an index outside it keeps the last value, and an unchanged value is not sent, which
    // spares the receivers needless work.
    const CValueArray* graph = InputGraph(this, 0, NewCallId());
    const int index = InputInt(this, 1, NewCallId());
    if (!graph || index < 0 || index >= graph->m_nCount || graph->m_pCells[index] == m_value)
        return;
    m_value = graph->m_pCells[index];
    SendFromOutput(this, 0, NewCallId());
}

float CInstGraphToFloat::R2L_GetFloat(int, short)
{
    return m_value;
}

// ----- Graph Create -----

CInstGraphCreate::CInstGraphCreate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    // The starting graph is a ramp from 0 to 15/16 in steps of 1/16, so 1.0 itself is not reached.
    if (m_graph.AllocZeroed(16))
        for (int i = 0; i < 16; ++i)
            m_graph.m_pCells[i] = float(i) / 16.0f;
}

// Only inputs 0 and 3 act. Triggers at the index and value inputs change nothing; both are read
// when input 3 fires.
void CInstGraphCreate::L2R_TriggerId(int, short i)
{
    if (i == 0) {
        const int n = InputInt(this, 0, NewCallId());
        if (n < 1 || n > kMaxCount || n == m_graph.m_nCount)
            return;
        CValueArray fresh;
        if (!fresh.AllocZeroed(n))
            return;
        // The common leading part survives a resize: going from 16 to 20 keeps all 16 values and
        // leaves cells 16 to 19 at 0, while going to 8 drops the last 8.
        const int kept = std::min(n, m_graph.m_nCount);
        if (kept > 0)
            std::memcpy(fresh.m_pCells, m_graph.m_pCells, size_t(kept) * sizeof(float));
        std::swap(m_graph.m_pCells, fresh.m_pCells);
        std::swap(m_graph.m_nCount, fresh.m_nCount);
        SendFromOutput(this, 0, NewCallId());
    } else if (i == 3) {
        const int index = InputInt(this, 1, NewCallId());
        const float value = InputFloat(this, 2, NewCallId());
        if (index < 0 || index >= m_graph.m_nCount)
            return;
        // The old value is taken before the store, because the comparison that decides on sending
        // needs it.
        const float old = m_graph.m_pCells[index];
        m_graph.m_pCells[index] = value;
        if (old != value)
            SendFromOutput(this, 0, NewCallId());
    }
}

CValueArray* CInstGraphCreate::R2L_GetGraph(int, short)
{
    return &m_graph;
}

void CInstGraphCreate::Evaluate()
{
    SendFromOutput(this, 0, NewCallId());
}

// The order, count first and then the values, must match LoadBinData.
void CInstGraphCreate::SaveBinData(CArchive& ar)
{
    ar << m_graph.m_nCount;
    for (int i = 0; i < m_graph.m_nCount; ++i)
        ar << m_graph.m_pCells[i];
}

void CInstGraphCreate::LoadBinData(CArchive& ar, int)
{
    int count = 0;
    ar >> count;
    // A damaged count must not make the reader allocate more than the record holds.
    ar.CheckCount(count, 4);
    CValueArray loaded;
    // At least one cell is allocated, so a stored count of 0 loads as a graph holding a single 0.
    if (!loaded.AllocZeroed(std::max(count, 1)))
        return;
    for (int i = 0; i < count; ++i)
        ar >> loaded.m_pCells[i];
    std::swap(m_graph.m_pCells, loaded.m_pCells);
    std::swap(m_graph.m_nCount, loaded.m_nCount);
}

// ----- Graph Max -----

void CInstGraphMax::L2R_TriggerId(int callId, short)
{
    const CValueArray* graph = InputGraph(this, 0, NewCallId());
    if (!graph)
        return;
    // The search starts from 0 with a strict comparison. Equal peaks therefore report the first
    // one, {0.2, 0.9, 0.9} giving index 1, and a graph without a value above 0 reports index 0 and
    // maximum 0.
    m_index = 0;
    m_max = 0.0f;
    for (int i = 0; i < graph->m_nCount; ++i) {
        if (graph->m_pCells[i] > m_max) {
            m_max = graph->m_pCells[i];
            m_index = i;
        }
    }
    // Both results are complete before the first send, since a receiver may ask for either one
    // while it is being triggered.
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
}

float CInstGraphMax::R2L_GetFloat(int, short i)
{
    return i == 0 ? float(m_index) : i == 1 ? m_max : 0.0f;
}

// The maximum is cut toward zero here, so 0.9 reads as 0; R2L_GetFloat gives it whole.
int CInstGraphMax::R2L_GetInt(int, short i)
{
    return i == 0 ? m_index : i == 1 ? int(m_max) : 0;
}

// ----- Log and Norm -----

void CInstGraphTransform::L2R_TriggerId(int, short)
{
    // Transform works in place on a fresh copy, so the source component's graph is left untouched
    // and repeated triggers do not transform an already transformed result.
    const CValueArray* graph = InputGraph(this, 0, NewCallId());
    if (!graph || !CopyGraph(m_graph, *graph))
        return;
    Transform(m_graph.m_pCells, m_graph.m_nCount);
    SendFromOutput(this, 0, NewCallId());
}

// Null until a trigger has produced cells, so receivers must allow for having no graph.
CValueArray* CInstGraphTransform::R2L_GetGraph(int, short)
{
    return m_graph.m_pCells ? &m_graph : nullptr;
}

void CInstGraphLog::Transform(float* values, int count)
{
    ToDecibels(values, count);
}

void CInstNorm::Transform(float* values, int count)
{
    float minimum = 1000000.0f;
    float maximum = -1000000.0f;
    for (int i = 0; i < count; ++i) {
        minimum = std::min(minimum, values[i]);
        maximum = std::max(maximum, values[i]);
    }
    // All values equal: every value maps to 0 rather than 0 / 0.
    const float range = maximum - minimum;
    const float s = range != 0.0f ? 1.0f / range : 0.0f;
    for (int i = 0; i < count; ++i)
        values[i] = (values[i] - minimum) * s;
}

// ----- Graph Section -----

void CInstGraphSection::L2R_TriggerId(int, short i)
{
    // A trigger at input 0 skips both branches and rebuilds with the stored N and First. An
    // unchanged or refused setting returns early, so nothing is rebuilt or sent.
    if (i == 1) {
        const int n = InputInt(this, 1, NewCallId());
        if (n == m_n || !SectionMayHold(n))
            return;
        m_n = std::max(n, 1);
    } else if (i == 2) {
        const int f = InputInt(this, 2, NewCallId());
        if (f == m_first)
            return;
        m_first = f;
    }
    Update();
}

// Takes over N and First without building a section or sending; the cells come with a later
// trigger. A refused N leaves the previous one in place.
void CInstGraphSection::Evaluate()
{
    const int n = InputInt(this, 1, NewCallId());
    if (SectionMayHold(n))
        m_n = n;
    m_first = InputInt(this, 2, NewCallId());
}

bool CInstGraphSection::SectionMayHold(int n) const
{
    // The clamp to 1 matches the one in Update, so the size checked is the size allocated.
    return ArrayMayGrowToCount(std::max(n, 1), size_t(std::max(m_graph.m_nCount, 0)));
}

void CInstGraphSection::Update()
{
    if (!GetTopLevel())
        return;
    const CValueArray* graph = InputGraph(this, 0, NewCallId());
    if (!graph)
        return;
    CValueArray section;
    if (!section.AllocZeroed(std::max(m_n, 1)))
        return;
    // Only input indexes that exist are copied: a negative First leaves the leading values 0.
    const long long first = m_first;
    // With 10 input values and N 5, First -2 gives end 3 and copies inputs 0 to 2 into cells 2 to
    // 4; First 8 gives end 10 and fills cells 0 and 1, the rest staying 0.
    const long long end = std::min<long long>(graph->m_nCount, first + section.m_nCount);
    for (long long i = std::max<long long>(first, 0); i < end; ++i)
        section.m_pCells[i - first] = graph->m_pCells[i];
    std::swap(m_graph.m_pCells, section.m_pCells);
    std::swap(m_graph.m_nCount, section.m_nCount);
    SendFromOutput(this, 0, NewCallId());
}

CValueArray* CInstGraphSection::R2L_GetGraph(int, short)
{
    return m_graph.m_pCells ? &m_graph : nullptr;
}

// ----- Graph Sum and Graph Sort -----

void CInstGraphSum::L2R_TriggerId(int callId, short)
{
    if (const CValueArray* graph = InputGraph(this, 0, callId)) {
        // Summing in the wider type narrows to float once, at the end, so small values are not
        // lost against a large running total.
        long double sum = 0;
        for (int i = 0; i < graph->m_nCount; ++i)
            sum += graph->m_pCells[i];
        m_sum = float(sum);
    }
    // Sent even without a graph; the receivers then get the previous sum.
    SendFromOutput(this, 0, callId);
}

float CInstGraphSum::R2L_GetFloat(int, short)
{
    return m_sum;
}

void CInstGraphSort::L2R_TriggerId(int callId, short)
{
    if (const CValueArray* graph = InputGraph(this, 0, callId)) {
        // Sorts the copy in ascending order, leaving the input's order alone. If the copy fails,
        // the earlier sorted graph stays and is still announced below.
        if (CopyGraph(m_graph, *graph))
            std::sort(m_graph.m_pCells, m_graph.m_pCells + m_graph.m_nCount);
    }
    SendFromOutput(this, 0, callId);
}

CValueArray* CInstGraphSort::R2L_GetGraph(int, short)
{
    return m_graph.m_pCells ? &m_graph : nullptr;
}

// ----- Graph To Point Array -----

CHeapCellArray* CInstGraphToPointArray::R2L_GetPointArray(int callId, short)
{
    const CValueArray* x = InputGraph(this, 0, callId);
    const CValueArray* y = InputGraph(this, 1, callId);
    if (x && y) {
        // The shorter graph sets the count: x {1, 2, 3} with y {4, 5} gives two points, stored as
        // 1, 4, 2, 5.
        const int count = std::min(x->m_nCount, y->m_nCount);
        // The buffer is reused while the count is unchanged; m_made stays false after a failed
        // allocation, so the next request tries again.
        if (!m_made || m_points.GetCount() != count)
            m_made = m_points.Alloc(count);
        if (m_made) {
            float* cells = m_points.GetCells();
            for (int i = 0; i < count; ++i) {
                cells[2 * i] = x->m_pCells[i];
                cells[2 * i + 1] = y->m_pCells[i];
            }
        }
    }
    return m_made ? &m_points : nullptr;
}

// ----- Float Array -----

void CInstFloatContainer::L2R_TriggerId(int callId, short i)
{
    // One call id is handled once, so a trigger that reaches several inputs under the same id acts
    // only at the first it arrives at.
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    const int count = GetCount();
    if (i == 0) {
        const int n = std::max(InputInt(this, 0, NewCallId()), 0);
        if (n == count || !ArrayMayGrowToCount(n, m_cells.size()))
            return;
        // Cells gained by growing start at 0.
        m_cells.resize(size_t(n), 0.0f);
    } else if (i == 1) {
        // An index past the end is remembered though nothing is sent. With 4 cells and index 7,
        // storing is ignored until Size has grown to at least 8.
        m_index = std::max(InputInt(this, 1, NewCallId()), 0);
        if (m_index < count) {
            m_value = m_cells[m_index];
            SendFromOutput(this, 0, callId);
        }
    } else if (i == 2) {
        // Shrinking does not adjust m_index, so the bound is tested again before each store.
        if (m_index >= count)
            return;
        m_value = InputFloat(this, 2, NewCallId());
        m_cells[m_index] = m_value;
        SendFromOutput(this, 0, callId);
    }
}

float CInstFloatContainer::R2L_GetFloat(int, short)
{
    return m_value;
}

// Reads Index but neither Size nor Value, so the cells already held are not altered.
void CInstFloatContainer::Evaluate()
{
    if (!GetTopLevel())
        return;
    m_index = std::max(InputInt(this, 1, NewCallId()), 0);
    if (m_index < GetCount()) {
        m_value = m_cells[m_index];
        SendFromOutput(this, 0, NewCallId());
    }
}

void CInstFloatContainer::SaveBinData(CArchive& ar)
{
    const int count = GetCount();
    ar << count;
    for (float v : m_cells)
        ar << v;
}

void CInstFloatContainer::LoadBinData(CArchive& ar, int)
{
    int count = 0;
    ar >> count;
    if (count <= 0) {
        m_cells.clear();
        return;
    }
    ar.CheckCount(count, 4);
    // Values are read into a local, and the present cells are replaced only after the last one has
    // arrived.
    std::vector<float> cells(size_t(count), 0.0f);
    for (float& v : cells)
        ar >> v;
    m_cells.swap(cells);
}

// ----- Biquad responses -----

void CInstBiquadResponseBase::L2R_TriggerId(int callId, short)
{
    // A change that arrives at several inputs under one call id is computed and sent once. The id
    // is stored before Compute, so a trigger coming back with the same id meanwhile ends here.
    if (callId == m_lastTrigger)
        return;
    m_lastTrigger = callId;
    Compute(callId);
    SendFromOutput(this, 0, callId);
}

std::vector<float>* CInstBiquadResponseBase::R2L_GetFloatArray(int callId, short)
{
    // -2 means that nothing has been computed yet, so the first request computes regardless of
    // IsRunning. Later ones recompute only for a new id that the last trigger did not already
    // serve, and only while running; otherwise the kept values are returned.
    if (m_lastTrigger == -2) {
        m_lastTrigger = callId;
        m_lastRequest = callId;
        Compute(callId);
    } else if (callId != m_lastRequest) {
        m_lastRequest = callId;
        if (callId != m_lastTrigger && IsRunning())
            Compute(callId);
    }
    return &m_values;
}

void CInstBiquadResponseBase::Compute(int callId)
{
    ++m_computations;
    SCoefs c;
    c.a0 = InputFloat(this, 0, callId);
    c.a1 = InputFloat(this, 1, callId);
    c.a2 = InputFloat(this, 2, callId);
    c.b0 = InputFloat(this, 3, callId);
    c.b1 = InputFloat(this, 4, callId);
    c.b2 = InputFloat(this, 5, callId);
    const double start = InputFloat(this, 6, callId);
    const double end = InputFloat(this, 7, callId);
    const int n = InputInt(this, 8, callId);
    const double sr = InputFloat(this, 9, callId);
    // Has to come before the loop: the frequency response stores its decibel flag here, and Value
    // uses it.
    const bool logF = ReadFlags(callId);
    // Swapping with an empty vector releases the storage too, so a count of 0 or less leaves an
    // empty response.
    std::vector<float>().swap(m_values);
    if (n <= 0)
        return;
    m_values.reserve(size_t(n));
    const double logStart = std::log10(start);
    const double logEnd = std::log10(end);
    for (int i = 0; i < n; ++i) {
        // The end frequency is not part of the grid. From 0 to 100 with n 4 the linear points are
        // 0, 25, 50 and 75; from 10 to 1000 the log points are about 10, 31.6, 100 and 316.
        const double f = logF ? std::pow(10.0, logStart + i * (logEnd - logStart) / n) : start + i * (end - start) / n;
        // Converts hertz to radians per sample, so half the sample rate becomes pi.
        const double w = f * (1.0 / sr) * 6.283185307179586;
        m_values.push_back(float(Value(c, w)));
    }
}

bool CInstBiquadFrequencyResponse::ReadFlags(int callId)
{
    m_logA = InputBoolean(this, 10, callId);
    return InputBoolean(this, 11, callId);
}

double CInstBiquadFrequencyResponse::Value(const SCoefs& c, double w) const
{
    const double c1 = std::cos(w);
    const double c2 = std::cos(2 * w);
    // The squared magnitude of a0 + a1/z + a2/z² on the unit circle, expanded into cosines so that
    // no complex arithmetic is needed; den does the same for b. With a = 1, 1, 0, b = 1, 0, 0 and
    // w = 0, num is 4 and den is 1.
    const double num = 2 * (c.a1 * (c.a0 + c.a2) * c1 + c.a0 * c.a2 * c2) + c.a0 * c.a0 + c.a1 * c.a1 + c.a2 * c.a2;
    const double den = 2 * (c.b1 * (c.b0 + c.b2) * c1 + c.b0 * c.b2 * c2) + c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2;
    const double p = num / den;
    // p is a power ratio, hence the factor 10 rather than 20: a p of 4 gives about 6.02 dB.
    return m_logA ? 10 * std::log10(p) : p;
}

bool CInstBiquadPhaseResponse::ReadFlags(int callId)
{
    // The grid flag sits at input 10 here, but at 11 in the frequency response, where 10 selects
    // decibels.
    return InputBoolean(this, 10, callId);
}

double CInstBiquadPhaseResponse::Value(const SCoefs& c, double w) const
{
    const double c1 = std::cos(w);
    const double c2 = std::cos(2 * w);
    // The denominator's squared magnitude, the same expansion as den in the frequency response.
    const double d = c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2 + 2 * c.b1 * (c.b0 + c.b2) * c1 + 2 * c.b0 * c.b2 * c2;
    const double y = (c.a0 * c.b0 + c.a1 * c.b1 + c.a2 * c.b2 + (c.a0 * c.b1 + c.a1 * c.b0 + c.a1 * c.b2 + c.a2 * c.b1) * c1 +
                      (c.a0 * c.b2 + c.a2 * c.b0) * c2) /
                     d;
    const double x = std::sin(w) * (2 * (c.a2 * c.b0 - c.a0 * c.b2) * c1 + (c.a1 * c.b0 - c.a0 * c.b1 + c.a2 * c.b1 - c.a1 * c.b2)) / d;
    return std::atan2(y, x);
}
