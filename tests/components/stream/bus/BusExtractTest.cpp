// "Bus Extract": outputs grown, kept, parked and brought back as the name list and the links
// change; requests and notices routed by name to and from the bus; a stream element compiled
// through the bus into a routine run in the arena; the record's outputs restored before the
// links are read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "components/stream/bus/InstBusExtract.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "symbols/SymbolLibrary.h"
#include "tests/components/stream/bus/BusTestSupport.h"
#include "tests/components/stream/midi/MidiTestSupport.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace miditest;

namespace {

// A bus whose elements are values the test sets (Float and Int by name) and whose stream
// element "sig" is its input 0: every bus form for that name goes on through the input, as a
// bus maker does.
class CTestBus : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::map<std::string, float> values;
    std::vector<std::string> asked;
    float R2L_BusGetFloat(CString name, int, short) override
    {
        asked.push_back(name.str());
        auto it = values.find(name.str());
        return it == values.end() ? 0.0f : it->second;
    }
    int R2L_BusGetInt(CString name, int callId, short i) override { return int(R2L_BusGetFloat(name, callId, i)); }
    void R2L_BusAllocateOffsets(CString name, int callId, int* cursor, short) override
    {
        if (CConnIn* in = Element(name))
            in->R2L_AllocateOffsets(callId, cursor);
    }
    int R2L_BusGetOffset(CString name, short) override
    {
        CConnIn* in = Element(name);
        return in ? in->R2L_GetOffset() : 0;
    }
    int R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short) override
    {
        CConnIn* in = Element(name);
        return in ? in->R2L_Compile(callId, dataBlock, stage, buffer, pos) : 0;
    }
    void R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane, short) override
    {
        if (CConnIn* in = Element(name))
            in->R2L_InitLane(callId, process, lane);
    }
    void R2L_InitSound(CString name, int callId, CCompileInstList* record, short) override
    {
        if (CConnIn* in = Element(name))
            in->R2L_InitData(callId, record);
    }

private:
    CConnIn* Element(const CString& name) { return name == "sig" ? GetInput(0) : nullptr; }
};

class BusExtractTest : public MidiFixture {
protected:
    BusExtractTest()
        : busSymbol(modeltest::MakeSymbol(972, {{CT_MONO, 0, 1}}, {{CT_BUS, 4, 1}})),
          readerSymbol(modeltest::MakeSymbol(973, {{CT_FLOAT, 0, 1}, {CT_INT, 0, 2}}, {}))
    {
    }
    // Bus Extract with a name source and a test bus.
    void Build()
    {
        extract = Make<CInstBusExtract>(TypeId::BusExtract);
        names = Feed(extract, 0, kStringPin);
        bus = new CTestBus(&engine, module, busSymbol.get(), 0, 0);
        Schematic().AddComponent(bus);
        Connect(bus, 0, extract, 1);
    }
    void SetNames(const char* text)
    {
        names->m_string = text;
        extract->L2R_TriggerId(NewRequestId(), 0);
    }
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (int k = 0; k < extract->GetOutputCount(); ++k)
            labels.push_back(extract->GetOutput(k)->GetLabel().str());
        return labels;
    }
    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (int k = 0; k < extract->GetOutputCount(); ++k)
            types.push_back(extract->GetOutput(k)->GetTypeId());
        return types;
    }
    CInstCustom* Reader()
    {
        auto* r = new modeltest::CValueSource(&engine, module, readerSymbol.get(), 0, 0);
        Schematic().AddComponent(r);
        return r;
    }

    std::unique_ptr<CSymbol> busSymbol;
    std::unique_ptr<CSymbol> readerSymbol;
    CInstBusExtract* extract = nullptr;
    modeltest::CValueSource* names = nullptr;
    CTestBus* bus = nullptr;
};

TEST_F(BusExtractTest, NamesGiveOutputsAndLinkedOnesStayAsNotApplicable)
{
    Build();
    SetNames("freq, gate,vel");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"freq", "gate", "vel"}));
    EXPECT_EQ(Types(), (std::vector<int>{CT_TEMPLATE, CT_TEMPLATE, CT_TEMPLATE}));
    // A link from the third output to a Float input types it.
    Connect(extract, 2, Reader(), 0);
    EXPECT_EQ(Types(), (std::vector<int>{CT_TEMPLATE, CT_TEMPLATE, CT_FLOAT}));
    CConnOut* third = extract->GetOutput(2);
    SetNames("gate");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"gate", "*not applicable", "*not applicable"}));
    EXPECT_EQ(Types(), (std::vector<int>{CT_TEMPLATE, CT_TEMPLATE, CT_TEMPLATE}));
    EXPECT_EQ(extract->GetOutput(2), third);
    EXPECT_EQ(extract->GetSpareCount(), 0);
    // Requests beyond the names answer the neutral value and never reach the bus.
    bus->values["gate"] = 0.5f;
    bus->asked.clear();
    EXPECT_EQ(extract->R2L_GetFloat(NewRequestId(), 0), 0.5f);
    EXPECT_EQ(extract->R2L_GetFloat(NewRequestId(), 2), 0.0f);
    EXPECT_EQ(bus->asked, (std::vector<std::string>{"gate"}));
}

TEST_F(BusExtractTest, UnlinkedOutputsAreParkedAndComeBackTheSame)
{
    Build();
    SetNames("a,b,c");
    CConnOut* b = extract->GetOutput(1);
    CConnOut* c = extract->GetOutput(2);
    SetNames("a");
    EXPECT_EQ(extract->GetOutputCount(), 1);
    ASSERT_EQ(extract->GetSpareCount(), 2);
    EXPECT_EQ(extract->GetSpareAt(0), b);  // parked at the front, the last removed first
    EXPECT_EQ(extract->GetSpareAt(1), c);
    SetNames("x, y, z, w");
    EXPECT_EQ(extract->GetOutput(1), b);
    EXPECT_EQ(extract->GetOutput(2), c);
    EXPECT_EQ(extract->GetSpareCount(), 0);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"x", "y", "z", "w"}));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(extract->GetOutput(k)->GetIndex(), k);
    SetNames("");
    EXPECT_EQ(extract->GetOutputCount(), 0);
    EXPECT_EQ(extract->GetSpareCount(), 4);
}

TEST_F(BusExtractTest, RequestsAndNoticesTravelByName)
{
    Build();
    SetNames("freq,gate,vel,gate2");
    bus->values = {{"freq", 440.0f}, {"gate", 1.0f}, {"vel", 0.75f}};
    EXPECT_EQ(extract->R2L_GetFloat(NewRequestId(), 0), 440.0f);
    EXPECT_EQ(extract->R2L_GetFloat(NewRequestId(), 2), 0.75f);
    EXPECT_EQ(extract->R2L_GetInt(NewRequestId(), 0), 440);
    EXPECT_EQ(extract->R2L_GetFloat(NewRequestId(), 3), 0.0f) << "an element the bus lacks";
    CMidiLog* log = Watch(extract, 0, 1);
    for (int k = 1; k < 4; ++k)
        Watch(extract, k, k + 1, log);
    const int id = NewRequestId();
    extract->L2R_BusTriggerId("gate", id, 1);
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"trigger 2"}));
    EXPECT_EQ(log->ids, (std::vector<int>{id}));
    log->Clear();
    extract->L2R_BusTriggerId("Gate", NewRequestId(), 1);  // case counts
    EXPECT_TRUE(log->Log().empty());
    // A trigger on the bus input fires every named output with its id.
    extract->L2R_TriggerId(77, 1);
    EXPECT_EQ(log->Log(), (std::vector<std::string>{"trigger 1", "trigger 2", "trigger 3", "trigger 4"}));
    EXPECT_EQ(log->ids, (std::vector<int>{77, 77, 77, 77}));
}

TEST_F(BusExtractTest, TheRecordRestoresItsOutputsBeforeTheLinks)
{
    Build();
    SetNames("p,q,r");
    const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { extract->SaveBinData(ar); });
    EXPECT_EQ(bytes, (std::vector<BYTE>{3}));
    auto* copy = new CInstBusExtract(&engine, module, GetSymbol(TypeId::BusExtract), 0, 0);
    Schematic().AddComponent(copy);
    EXPECT_EQ(copy->GetOutputCount(), 0);
    EXPECT_EQ(modeltest::Load(bytes, [&](CArchive& ar) { copy->LoadBinData(ar, GetFileVersion()); }), 0);
    ASSERT_EQ(copy->GetOutputCount(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(copy->GetOutput(k)->GetTypeId(), CT_TEMPLATE);
    // A saved link attaches to the third output; the first evaluation names them.
    Connect(copy, 2, Reader(), 1);
    Connect(names, kStringPin, copy, 0);
    copy->Evaluate();
    EXPECT_EQ(copy->GetOutput(2)->GetLabel().str(), "r");
    EXPECT_EQ(copy->GetOutput(2)->GetTypeId(), CT_INT);
}

// The names drawn beside the outputs: the component drawn with and without them (the base's
// drawing) differs only in a band left of each output pin, and in every such band; a long name
// is shortened so that it stays inside the symbol.
TEST_F(BusExtractTest, DrawsEachNameBesideItsOutput)
{
    Build();
    SetNames("freq,averyveryverylongelementname");
    Connect(extract, 1, Reader(), 0);
    SetNames("freq");  // the second output stays, unnamed ("*n/a")
    ASSERT_EQ(extract->GetOutputCount(), 2);
    const float zoom = 8.0f;
    const int width = 160, height = 120;
    gdip::Bitmap named(width, height), plain(width, height);
    {
        gdip::Graphics g(&named);
        g.Clear(0xFFFFFFFF);
        extract->Draw(&g, zoom, nullptr, nullptr);
    }
    {
        gdip::Graphics g(&plain);
        g.Clear(0xFFFFFFFF);
        extract->CInstCustom::Draw(&g, zoom, nullptr, nullptr);
    }
    std::vector<int> changedPerOutput(2, 0);
    int outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            gdip::Color a, b;
            named.GetPixel(x, y, &a);
            plain.GetPixel(x, y, &b);
            if (a.GetValue() == b.GetValue())
                continue;
            bool inBand = false;
            for (int k = 0; k < 2; ++k) {
                const CConnOut* out = extract->GetOutput(k);
                const float pinX = float(extract->GetGridX() + out->GetOffsetX()) * zoom;
                const float pinY = float(extract->GetGridY() + out->GetOffsetY()) * zoom;
                if (x >= pinX - 6.0f * zoom - 1 && x < pinX && y >= pinY - zoom - 1 && y <= pinY + zoom + 1) {
                    ++changedPerOutput[k];
                    inBand = true;
                }
            }
            outside += inBand ? 0 : 1;
        }
    }
    EXPECT_GT(changedPerOutput[0], 10);
    EXPECT_GT(changedPerOutput[1], 10);
    EXPECT_EQ(outside, 0);
}

class BusExtractCompileTest : public codebuildtest::CodeBuildFixture {
protected:
    BusExtractCompileTest()
        : busSymbol(modeltest::MakeSymbol(972, {{CT_MONO, 0, 1}}, {{CT_BUS, 4, 1}})),
          textSymbol(modeltest::MakeSymbol(974, {}, {{CT_STRING, 4, 1}}))
    {
    }
    std::unique_ptr<CSymbol> busSymbol;
    std::unique_ptr<CSymbol> textSymbol;
};

TEST_F(BusExtractCompileTest, AStreamElementCompilesThroughTheBus)
{
    // source cell -> bus "sig" -> Bus Extract "other, sig" output 1 -> doubler -> output.
    auto* source = AddCode("");
    auto* busComp = Add(new CTestBus(&engine, Root(), busSymbol.get(), 0, 0));
    auto* extract = dynamic_cast<CInstBusExtract*>(Root()->CreateInst(&engine, Root(), TypeId::BusExtract, 0, 0));
    ASSERT_NE(extract, nullptr);
    Add(extract);
    auto* names = Add(new modeltest::CValueSource(&engine, Root(), textSymbol.get(), 0, 0));
    names->m_string = "other, sig";
    auto* doubler = AddCode("movaps xmm0,in0;addps xmm0,in0;movaps out0,xmm0;");
    auto* out = AddOutput();
    Connect(source, 0, busComp, 0);
    Connect(busComp, 0, extract, 1);
    Connect(names, 0, extract, 0);
    extract->Evaluate();
    ASSERT_EQ(extract->GetOutputCount(), 2);
    Connect(extract, 1, doubler, 0);
    Connect(doubler, 0, out, 0);
    FullCompile(out);
    ASSERT_EQ(extract->R2L_GetOffset(1), source->R2L_GetOffset(0));
    ASSERT_NE(source->R2L_GetOffset(0), 0) << "laid out through the bus";
    bustest::ExpectDoubledThroughTheBus(out, source, doubler);
    EXPECT_EQ(extract->R2L_GetOffset(0), 0) << "an element the bus lacks reads the zero cell";
}

}  // namespace
