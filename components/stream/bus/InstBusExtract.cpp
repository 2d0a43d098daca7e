/*
 * Splits the text of input 0 into names, keeps an output for each and answers requests on an
 * output by asking the bus at input 1 for the name with the same index. ReadNames has to come
 * before MatchOutputs, which makes, parks, labels and types the outputs from m_names. Notices
 * travel the other way: one that arrives for a name is passed to the outputs carrying it. Outputs
 * move between m_outputs and m_spareOutputs as the names and links change, so a connector belongs
 * to one of the two lists at a time.
 */
#include "components/stream/bus/InstBusExtract.h"

#include "components/shared/PinAccess.h"
#include "gui_base/GdipHelpers.h"
#include "model/SharedRecords.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/SpareConnectors.h"
#include "platform/Archive.h"
#include "symbols/ConnType.h"

namespace {

const char kNotApplicable[] = "*not applicable";
// Outputs stand on the right edge of the symbol, two grid squares apart.
constexpr BYTE kOutputX = 7;
// Output i stands at row 3 + 2 * i. The last of 126 names has index 125 and row 253, which still
// fits in a byte.
constexpr int kFirstOutputY = 3;
// Output pins beyond this row would leave the 8-bit offsets: the list stops there.
constexpr int kMaxOutputs = 126;

}  // namespace

CInstBusExtract::~CInstBusExtract()
{
    for (int k = 0; k < m_spareOutputs.GetSize(); ++k)
        delete m_spareOutputs[k];
    m_spareOutputs.RemoveAll();
}

// ----- names and outputs -----

void CInstBusExtract::ReadNames(int callId)
{
    m_names.RemoveAll();
    SplitCommaList(InputText(this, 0, callId), m_names);
    // Names are cut from the end, so those that remain keep their index and with it their output.
    while (m_names.GetSize() > kMaxOutputs)
        m_names.RemoveAt(m_names.GetSize() - 1);
}

CConnOut* CInstBusExtract::MakeOutput(int i)
{
    auto* output = new CConnOut(this, kOutputX, BYTE(kFirstOutputY + 2 * i));
    output->SetType(CT_TEMPLATE);
    output->SetIndex(BYTE(i));
    return output;
}

// Asks under a new call id, so a guard that remembers the previous request does not swallow this
// one. An answer of 0 means that no type was found.
void CInstBusExtract::Retype(int i)
{
    CConnOut* output = GetOutput(i);
    if (!output)
        return;
    const int type = output->L2R_GetInputType(NewCallId());
    output->SetType(type != 0 ? type : CT_TEMPLATE);
}

void CInstBusExtract::MatchOutputs(bool remove)
{
    // Changing connectors can bring link notices back to OutputLinksChanged, which would start
    // this work again halfway through; while the flag is set it stops after the base call.
    m_matching = true;
    const int n = m_names.GetSize();
    // With two names, four outputs and a link on output 2, removing parks output 3 and stops;
    // output 2 stays and is labelled as not applicable below.
    MatchConnectorCount(m_outputs, m_spareOutputs, n, remove, [this](int i) { return MakeOutput(i); },
                        [](CConnOut* c, int index) {
                            c->SetIndex(BYTE(index));
                            c->SetOffset(kOutputX, BYTE(kFirstOutputY + 2 * index));
                        });
    for (int i = 0; i < m_outputs.GetSize(); ++i) {
        if (i < n) {
            m_outputs[i]->SetLabel(m_names[i]);
            Retype(i);
        } else {
            m_outputs[i]->SetLabel(kNotApplicable);
            m_outputs[i]->SetType(CT_TEMPLATE);
        }
    }
    m_matching = false;
}

// Nothing is parked here, so outputs made by LoadBinData survive the first evaluation even if they
// carry no link.
void CInstBusExtract::Evaluate()
{
    ReadNames(NewCallId());
    MatchOutputs(false);
}

// A trigger on input 0 means new names, so the outputs are matched before anything is sent. One on
// input 1 leaves the names alone and is just passed on, under the same call id.
void CInstBusExtract::L2R_TriggerId(int callId, short i)
{
    if (i == 0) {
        ReadNames(callId);
        MatchOutputs(true);
    } else if (i != 1) {
        return;
    }
    for (int k = 0; k < m_names.GetSize(); ++k)
        SendFromOutput(this, k, callId);
}

void CInstBusExtract::OutputLinksChanged(short i)
{
    CInstCustom::OutputLinksChanged(i);
    if (m_matching)
        return;
    if (i < m_names.GetSize())
        Retype(i);
    MatchOutputs(true);
}

void CInstBusExtract::LoadBinData(CArchive& ar, int version)
{
    // The count covers the surplus outputs too, so a link saved on one of them finds its
    // connector.
    BYTE count = 0;
    ar >> count;
    // The outputs the saved links attach to; names and labels come with the first evaluation.
    for (int k = 0; k < m_spareOutputs.GetSize(); ++k)
        delete m_spareOutputs[k];
    m_spareOutputs.RemoveAll();
    while (m_outputs.GetSize() < count)
        m_outputs.Add(MakeOutput(m_outputs.GetSize()));
}

void CInstBusExtract::SaveBinData(CArchive& ar)
{
    ar << BYTE(m_outputs.GetSize());
}

void CInstBusExtract::Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip)
{
    CInstCustom::Draw(graphics, zoom, positionSource, clip);
    if (!graphics || !m_pSymbol || zoom <= 0.0f)
        return;
    const float size = zoom * 1.2f;
    const float width = 5.5f * zoom;
    for (int i = 0; i < m_outputs.GetSize(); ++i) {
        CString text = i < m_names.GetSize() ? m_names[i] : CString("*n/a");
        // Shortened with "..." until it fits beside the pin.
        if (GdipMeasureText(graphics, text, "Arial", size, 0, 1000.0f).Width > width) {
            // At least one character goes before the dots are added: "Gain" becomes "Gai...", then
            // "Ga...". The loop ends with "..." alone if nothing shorter fits.
            CString base = text;
            do {
                base = base.Left(base.GetLength() - 1);
                text = base + "...";
            } while (base.GetLength() > 0 && GdipMeasureText(graphics, text, "Arial", size, 0, 1000.0f).Width > width);
        }
        const CConnOut* out = m_outputs[i];
        // The text ends half a square left of the pin and is centred on its row. At zoom 10, with
        // the pin at square 27, it spans 210 to 265 pixels.
        const gdip::RectF layout(float(m_x + out->GetOffsetX()) * zoom - width - 0.5f * zoom,
                                 (float(m_y + out->GetOffsetY()) - 1.0f) * zoom, width, 2.0f * zoom);
        GdipDrawText(graphics, text, "Arial", size, 0xFF000000, gdip::StringAlignmentFar,
                     gdip::StringAlignmentCenter, &layout, 0, true);
    }
}

// ----- requests on the outputs -----

CConnIn* CInstBusExtract::BusFor(short i) const
{
    // Gives null for a surplus output or an index out of range; the requests below then answer 0,
    // an empty text or null. A non-null result also means that m_names[i] may be read.
    return i >= 0 && i < m_names.GetSize() ? GetInput(1) : nullptr;
}

void CInstBusExtract::R2L_AllocateOffsets(int callId, int* cursor, short i)
{
    if (CConnIn* bus = BusFor(i))
        bus->R2L_BusAllocateOffsets(m_names[i], callId, cursor);
}

int CInstBusExtract::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusCompile(m_names[i], callId, dataBlock, stage, buffer, pos) : 0;
}

void CInstBusExtract::R2L_InitData(int callId, CCompileInstList* record, short i)
{
    if (CConnIn* bus = BusFor(i))
        bus->R2L_InitSound(m_names[i], callId, record);
}

void CInstBusExtract::R2L_InitLane(int callId, CSoundProcess* process, int lane, short i)
{
    if (CConnIn* bus = BusFor(i))
        bus->R2L_BusInitLane(m_names[i], callId, process, lane);
}

int CInstBusExtract::R2L_GetOffset(short i)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusGetOffset(m_names[i]) : 0;
}

float CInstBusExtract::R2L_GetFloat(int callId, short i)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusGetFloat(m_names[i], callId) : 0.0f;
}

int CInstBusExtract::R2L_GetInt(int callId, short i)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusGetInt(m_names[i], callId) : 0;
}

CString CInstBusExtract::R2L_GetString(int callId, short i, CInstCustom* context)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusGetString(m_names[i], callId) : CString();
}

gdip::RectF* CInstBusExtract::R2L_GetArea(int callId, short i)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusGetArea(m_names[i], callId) : nullptr;
}

DWORD* CInstBusExtract::R2L_GetColor(int callId, short i)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusGetColor(m_names[i], callId) : nullptr;
}

gdip::Pen* CInstBusExtract::R2L_GetPen(int callId, float scale, short i)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusGetPen(m_names[i], callId, scale) : nullptr;
}

CValueArray* CInstBusExtract::R2L_GetGraph(int callId, short i)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusGetGraph(m_names[i], callId) : nullptr;
}

float* CInstBusExtract::R2L_GetColourMatrix(int callId, short i)
{
    CConnIn* bus = BusFor(i);
    return bus ? bus->R2L_BusGetColourMatrix(m_names[i], callId) : nullptr;
}

// ----- bus notices -----

template <class Fn>
void CInstBusExtract::ForEachNamed(const CString& name, Fn fn)
{
    // Both counts are tested because a notice can arrive after ReadNames and before MatchOutputs,
    // when there may be more names than outputs. The search does not stop at a match, so a name
    // listed twice reaches both outputs.
    for (int k = 0; k < m_names.GetSize() && k < m_outputs.GetSize(); ++k) {
        if (m_names[k] == name)
            fn(m_outputs[k]);
    }
}

void CInstBusExtract::L2R_BusTriggerId(CString name, int callId, short i)
{
    ForEachNamed(name, [callId](CConnOut* out) { out->SendTrigger(callId); });
}

void CInstBusExtract::L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list, short i)
{
    ForEachNamed(name, [callId, list](CConnOut* out) { out->L2R_GetCompileInsts(callId, list); });
}

void CInstBusExtract::L2R_BusReLink(CString name, int callId, short i)
{
    ForEachNamed(name, [callId](CConnOut* out) { out->L2R_ReLink(callId); });
}

void CInstBusExtract::L2R_BusOffsetChange(CInstCustom* changed, CString name, short i)
{
    ForEachNamed(name, [changed](CConnOut* out) { out->L2R_OffsetChange(changed); });
}
