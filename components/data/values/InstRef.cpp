#include "components/data/values/InstRef.h"

#include <algorithm>
#include <vector>

#include "components/data/values/NamedString.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "symbols/ConnType.h"

namespace {

// A connector index is one byte: inputs 0 to 255 (input 0 and at most 255 after it), outputs
// 0 to 254 (at most 255 of them), so that the record's counts stay within 255.
constexpr int kMaxInputs = 256;
constexpr int kMaxOutputs = 255;
constexpr int kMaxRecordCount = 255;
constexpr BYTE kOutputOffsetX = 6;

// The connector types of one side of the record, refused whole when damaged.
std::vector<int> ReadTypes(CArchive& ar, const char* side)
{
    int count = 0;
    ar >> count;
    // Counts checked against the bytes left and the connector index: a damaged record must
    // neither allocate without bound nor make connectors no index can number.
    if (count < 0 || count > kMaxRecordCount)
        throw CArchiveException(CArchiveException::badCount, std::string("Ref record holds too many ") + side);
    ar.CheckCount(count, 4);
    std::vector<int> types(size_t(count), 0);
    for (int& type : types) {
        ar >> type;
        if (type != CT_NONE && !IsDefinedConnType(type))
            throw CArchiveException(CArchiveException::badClass,
                                    std::string("Ref record names an unknown connector type for its ") + side);
    }
    return types;
}

}  // namespace

CInstRef::~CInstRef()
{
    DeleteItems();
}

CNamedString* CInstRef::GetItem(int index) const
{
    if (index < 0 || index >= m_items.GetSize())
        return nullptr;
    return static_cast<CNamedString*>(m_items[index]);
}

CInstCustom* CInstRef::GetReferenced()
{
    CConnIn* in = GetInput(0);
    return in ? in->R2L_GetInstCustom(NewCallId()) : nullptr;
}

void CInstRef::DeleteItems()
{
    for (int k = 0; k < m_items.GetSize(); ++k)
        delete static_cast<CNamedString*>(m_items[k]);
    m_items.RemoveAll();
}

void CInstRef::RefreshItems()
{
    DeleteItems();
    if (m_pReferenced)
        m_pReferenced->CollectItems(&m_items);
}

void CInstRef::AppendInput(int y)
{
    CConnIn* in = new CConnIn(this, 0, short(y));
    in->SetType(CT_TEMPLATE);
    in->SetIndex(BYTE(m_inputs.GetSize()));
    m_inputs.Add(in);
}

void CInstRef::AppendOutput(int y)
{
    CConnOut* out = new CConnOut(this, kOutputOffsetX, BYTE(y));
    out->SetType(CT_TEMPLATE);
    out->SetIndex(BYTE(m_outputs.GetSize()));
    m_outputs.Add(out);
}

// ----- record -----

void CInstRef::LoadBinData(CArchive& ar, int version)
{
    // Read and checked whole before any connector changes, so that a refused record leaves
    // the Ref as it was.
    const std::vector<int> inputTypes = ReadTypes(ar, "inputs");
    const std::vector<int> outputTypes = ReadTypes(ar, "outputs");

    for (int k = 0; k < m_outputs.GetSize(); ++k)
        delete m_outputs[k];
    m_outputs.RemoveAll();
    while (m_inputs.GetSize() > 1) {
        delete m_inputs[m_inputs.GetSize() - 1];
        m_inputs.RemoveAt(m_inputs.GetSize() - 1);
    }
    for (int type : inputTypes) {
        const int k = m_inputs.GetSize();
        AppendInput(2 * k + 1);
        m_inputs[k]->SetType(type);
    }
    for (int type : outputTypes) {
        const int k = m_outputs.GetSize();
        AppendOutput(2 * k + 3);
        m_outputs[k]->SetType(type);
    }
}

void CInstRef::SaveBinData(CArchive& ar)
{
    const int inputs = std::max(0, m_inputs.GetSize() - 1);
    ar << inputs;
    for (int k = 1; k < m_inputs.GetSize(); ++k)
        ar << m_inputs[k]->GetTypeId();
    ar << m_outputs.GetSize();
    for (int k = 0; k < m_outputs.GetSize(); ++k)
        ar << m_outputs[k]->GetTypeId();
}

// ----- the component's answers -----

void CInstRef::Evaluate()
{
    // The reference is taken anew: the one stored may have gone since.
    m_pReferenced = GetReferenced();
    RefreshItems();
}

void CInstRef::AfterCompile()
{
    const int inputs = m_inputs.GetSize();
    if (inputs > 0 && inputs < kMaxInputs && m_inputs[inputs - 1]->GetLinkCount() > 0)
        AppendInput(2 * inputs + 1);
    auto freeTemplateIn = [](const CConnIn* c) { return c->GetLinkCount() == 0 && c->GetTypeId() == CT_TEMPLATE; };
    while (m_inputs.GetSize() >= 3 && freeTemplateIn(m_inputs[m_inputs.GetSize() - 1]) &&
           freeTemplateIn(m_inputs[m_inputs.GetSize() - 2])) {
        delete m_inputs[m_inputs.GetSize() - 1];
        m_inputs.RemoveAt(m_inputs.GetSize() - 1);
    }

    const int outputs = m_outputs.GetSize();
    if (outputs > 0 && outputs < kMaxOutputs && m_outputs[outputs - 1]->GetLinkCount() > 0)
        AppendOutput(2 * outputs + 3);
    auto freeTemplateOut = [](const CConnOut* c) { return c->GetLinkCount() == 0 && c->GetTypeId() == CT_TEMPLATE; };
    while (m_outputs.GetSize() >= 2 && freeTemplateOut(m_outputs[m_outputs.GetSize() - 1]) &&
           freeTemplateOut(m_outputs[m_outputs.GetSize() - 2])) {
        delete m_outputs[m_outputs.GetSize() - 1];
        m_outputs.RemoveAt(m_outputs.GetSize() - 1);
    }
}

// ----- drawing -----

void CInstRef::Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip)
{
    CInstCustom* referenced = GetReferenced();
    if (referenced != m_pReferenced) {
        m_pReferenced = referenced;
        if (referenced)
            RefreshItems();
    }
    if (referenced) {
        // Inputs 1 onwards stand for the referenced component's inputs, with their types.
        const int wanted = std::min(referenced->GetInputCount() + 1, kMaxInputs);
        while (m_inputs.GetSize() < wanted)
            AppendInput(2 * m_inputs.GetSize() + 3);
        for (int k = 0; k + 1 < wanted; ++k) {
            if (CConnIn* source = referenced->GetInput(k))
                m_inputs[k + 1]->SetType(source->GetTypeId());
        }
        m_baseIndex = 0;
        referenced->Draw(graphics, zoom, this, clip);
        DrawConnectors(graphics, zoom);
        return;
    }
    // Pins made for a reference stay when it goes; they only lose their types.
    for (int k = 1; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->SetType(CT_TEMPLATE);
    CInstCustom::Draw(graphics, zoom, positionSource, clip);
}

void CInstRef::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    const int rows = std::max({m_inputs.GetSize(), m_outputs.GetSize() + 1, 3});
    x = int((float(m_x) - 1.0f) * zoom);
    y = int(float(m_y) * zoom);
    width = int(8.0f * zoom);
    height = int(float(2 * rows) * zoom);
}
