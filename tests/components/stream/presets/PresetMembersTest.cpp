// The preset members under a real Preset Manager: values per program, the lock and save,
// programs that grow with the Default and come back after a shrink, the Preset and Auto
// inputs, the array's index, size and graph, and the host's sets.
#include <gtest/gtest.h>

#include "components/shared/ArrayBound.h"
#include "model/SharedRecords.h"
#include "tests/components/stream/presets/PresetTestSupport.h"

using namespace presettest;

namespace {

// Logs the triggers reaching its inputs, by input, in order.
class CTriggerOrder : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<int> inputs;
    void L2R_TriggerId(int, short i) override { inputs.push_back(i); }
};

// Names each element of an array after the index its Int input reads when output 2 fires:
// "P<index>" on its String output.
class CIndexNamer : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    CInstVstParameterArray* array = nullptr;
    CString text;
    void L2R_TriggerId(int callId, short) override { text = FormatString("P%d", array->R2L_GetInt(callId, 2)); }
    CString R2L_GetString(int, short, CInstCustom*) override { return text; }
};

class PresetMembersTest : public PresetFixture {
protected:
    PresetMembersTest()
        : orderSymbol(MakeSymbol(973, {{CT_TRIGGER, 0, 1}, {CT_TRIGGER, 0, 2}, {CT_TRIGGER, 0, 3}}, {})),
          namerSymbol(MakeSymbol(974, {{CT_INT, 0, 1}}, {{CT_STRING, 4, 1}}))
    {
        Send(count, 2);
    }

    CInstPresetManager* manager = Manager();
    CRecorder* count = Feed(manager, 0);
    CRecorder* program = Feed(manager, 1);
    CRecorder* lock = Feed(manager, 3, kBoolPin);
    CRecorder* save = Feed(manager, 4);
    std::unique_ptr<CSymbol> orderSymbol;
    std::unique_ptr<CSymbol> namerSymbol;
};

}  // namespace

TEST_F(PresetMembersTest, WithTheLockOnANewValueIsPlayedButStoredOnlyBySave)
{
    CInstVstParameter* p = Param();
    Wire(manager, 0, p, 0);
    CRecorder* value = Feed(p, 1);
    Send(value, 0.25f);
    EXPECT_EQ(p->GetProgramValue(0), 0.25f);

    SendFlag(lock, true);
    EXPECT_TRUE(p->IsLocked());
    Send(value, 0.75f);
    EXPECT_EQ(p->R2L_GetFloat(p->NewCallId(), 0), 0.75f);
    EXPECT_EQ(p->GetProgramValue(0), 0.25f);
    Fire(save);
    EXPECT_EQ(p->GetProgramValue(0), 0.75f);

    // Programs keep their values across a change while unlocked.
    SendFlag(lock, false);
    Send(program, 1);
    Send(value, 0.5f);
    Send(program, 0);
    EXPECT_EQ(p->GetValue(), 0.75f);
    Send(program, 1);
    EXPECT_EQ(p->GetValue(), 0.5f);
}

TEST_F(PresetMembersTest, GrownProgramsTakeTheDefaultAndARegrowBringsOldValuesBack)
{
    CInstVstParameter* p = Param();
    CInstVstParameterArray* a = ParamArray();
    Wire(manager, 0, p, 0);
    Wire(manager, 0, a, 0);
    Send(Feed(a, 1), 2);
    CRecorder* def = Feed(p, 7);
    CRecorder* arrayDef = Feed(a, 9);
    def->m_floatAnswer = 0.5f;
    arrayDef->m_floatAnswer = -1.0f;
    Send(count, 4);
    EXPECT_EQ(p->GetProgramCount(), 4);
    for (int k : {2, 3}) {
        EXPECT_EQ(p->GetProgramValue(k), 0.5f) << k;
        EXPECT_EQ(a->GetPrograms()[size_t(k)], (std::vector<float>{-1.0f, -1.0f})) << k;
    }
    CRecorder* value = Feed(p, 1);
    Send(program, 3);
    Send(value, 3.0f);

    def->m_floatAnswer = 9.0f;
    Send(count, 2);
    EXPECT_EQ(p->GetProgramCount(), 2);
    EXPECT_EQ(p->GetProgramValue(3), 0.0f);  // not a program now
    Send(count, 4);
    EXPECT_EQ(p->GetProgramValue(2), 0.5f);
    EXPECT_EQ(p->GetProgramValue(3), 3.0f);
}

TEST_F(PresetMembersTest, PresetFalseIgnoresProgramsAndAutoFalseNeverReports)
{
    CInstVstParameter* p = Param();
    Wire(manager, 0, p, 0);
    CRecorder* presetFlag = Feed(p, 6, kBoolPin);
    CRecorder* autoFlag = Feed(p, 5, kBoolPin);
    autoFlag->m_boolAnswer = false;
    presetFlag->m_boolAnswer = false;
    Send(count, 5);
    Send(program, 3);
    EXPECT_EQ(p->GetProgramCount(), 2);
    EXPECT_EQ(p->GetCurrentProgram(), 0);

    int notices = 0;
    engine.m_hostPresetSink = [&](int kind, int, float) { notices += kind == 2; };
    manager->BuildParameterTable();
    EXPECT_EQ(p->GetFirstParamIndex(), -1);
    Send(Feed(p, 1), 0.5f);
    EXPECT_EQ(notices, 0);
}

TEST_F(PresetMembersTest, TheArrayIndexIsClampedIntoItsParameters)
{
    CInstVstParameterArray* a = ParamArray();
    Wire(manager, 0, a, 0);
    CRecorder* n = Feed(a, 1);
    CRecorder* index = Feed(a, 2);
    CRecorder* value = Feed(a, 3);

    // No parameters: no index, no graph, Value 0.0; a Value trigger changes nothing.
    Send(index, 7);
    EXPECT_EQ(a->GetCurrentIndex(), -1);
    EXPECT_EQ(a->R2L_GetGraph(a->NewCallId(), 0), nullptr);
    EXPECT_EQ(a->R2L_GetFloat(a->NewCallId(), 1), 0.0f);
    Send(value, 2.0f);
    EXPECT_TRUE(a->GetValues().empty());

    Send(n, 4);
    Send(index, 7);
    EXPECT_EQ(a->GetCurrentIndex(), 3);
    Send(value, 2.0f);
    EXPECT_EQ(a->GetValues(), (std::vector<float>{0, 0, 0, 2.0f}));
    CValueArray* graph = a->R2L_GetGraph(a->NewCallId(), 0);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(std::vector<float>(graph->m_pCells, graph->m_pCells + graph->m_nCount), a->GetValues());
    Send(index, -2);
    EXPECT_EQ(a->GetCurrentIndex(), 0);

    // A shrink below the index takes the index with it: the next Value lands inside.
    Send(index, 3);
    Send(n, 2);
    EXPECT_EQ(a->GetCurrentIndex(), 1);
    Send(value, 5.0f);
    EXPECT_EQ(a->GetValues(), (std::vector<float>{0, 5.0f}));
    // A negative count is none.
    Send(n, -3);
    EXPECT_EQ(a->GetParameterCount(), 0);
    EXPECT_EQ(a->GetCurrentIndex(), -1);
    EXPECT_EQ(a->R2L_GetGraph(a->NewCallId(), 0), nullptr);
}

TEST_F(PresetMembersTest, TheArraysNInputResizesEveryProgram)
{
    CInstVstParameterArray* a = ParamArray();
    Wire(manager, 0, a, 0);
    Send(count, 3);
    ASSERT_EQ(a->GetProgramCount(), 3);
    CRecorder* def = Feed(a, 9);
    def->m_floatAnswer = 0.5f;
    Send(Feed(a, 1), 3);
    for (const std::vector<float>& row : a->GetPrograms())
        EXPECT_EQ(row, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(a->GetValues().size(), 3u);
}

// Every program of the array holds its count of values: a count, or a program count, that
// would take programs x count past the array bound is refused (nothing changes, nothing is
// sent); a negative count is none. Without the bound 2000000000 asks each of the four rows for
// 8 GB.
TEST_F(PresetMembersTest, TheArraysProgramsTimesItsCountStayWithinTheArrayBound)
{
    CInstVstParameterArray* a = ParamArray();
    Wire(manager, 0, a, 0);
    Send(count, 4);
    ASSERT_EQ(a->GetProgramCount(), 4);
    CRecorder* n = Feed(a, 1);
    auto* order = AddOwn<CTriggerOrder>(orderSymbol.get());
    Wire(a, 3, order, 0);
    Wire(a, 1, order, 1);
    Wire(a, 4, order, 2);
    // The programs' and the current values' lengths, all equal to count.
    auto heldAt = [&](int parameters) {
        EXPECT_EQ(a->GetParameterCount(), parameters);
        EXPECT_EQ(a->GetValues().size(), size_t(parameters));
        for (const std::vector<float>& row : a->GetPrograms())
            EXPECT_EQ(row.size(), size_t(parameters));
    };
    const int most = kMaxArrayElements / 4;
    struct Case {
        float count;
        int held;  // the parameter count after it, -1: refused, the count before stays
    };
    const Case cases[] = {{2.0f, 2}, {float(most + 1), -1}, {2000000000.0f, -1}, {float(most), most},
                          {2000000000.0f, -1}, {-3.0f, 0}, {-2000000000.0f, 0}, {100.0f, 100}};
    int before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        order->inputs.clear();
        Send(n, c.count);
        const int expected = c.held < 0 ? before : c.held;
        heldAt(expected);
        EXPECT_EQ(order->inputs, c.held < 0 ? std::vector<int>{} : (std::vector<int>{0, 1, 2}));
        before = expected;
    }

    // 9999 programs of 100 values are within the bound; 105 values more than it holds.
    Send(count, 9999);
    EXPECT_EQ(a->GetProgramCount(), 9999);
    Send(n, 105);
    heldAt(100);
    // From one program: a count at the bound is taken, and then no second program is.
    CInstVstParameterArray* b = ParamArray();
    Send(Feed(b, 1), float(kMaxArrayElements));
    EXPECT_EQ(b->GetParameterCount(), kMaxArrayElements);
    b->L2R_SetNProgs(2, 0);
    EXPECT_EQ(b->GetProgramCount(), 1);
}

TEST_F(PresetMembersTest, HostSetsFireBeforeAndAfterAndAreNotReportedBack)
{
    CInstVstParameter* p = Param();
    CInstVstParameterArray* a = ParamArray();
    Wire(manager, 0, p, 0);
    Wire(manager, 0, a, 0);
    Send(Feed(a, 1), 3);
    manager->BuildParameterTable();
    auto* pOrder = AddOwn<CTriggerOrder>(orderSymbol.get());
    auto* aOrder = AddOwn<CTriggerOrder>(orderSymbol.get());
    Wire(p, 1, pOrder, 0);
    Wire(p, 0, pOrder, 1);
    Wire(p, 2, pOrder, 2);
    Wire(a, 3, aOrder, 0);
    Wire(a, 1, aOrder, 1);
    Wire(a, 4, aOrder, 2);
    int notices = 0;
    engine.m_hostPresetSink = [&](int kind, int, float) { notices += kind == 2; };

    pOrder->inputs.clear();
    aOrder->inputs.clear();
    p->SetParamValue(0, 0.3f);
    a->SetParamValue(3, 0.6f);  // element 2 of the array (its first index is 1)
    EXPECT_EQ(pOrder->inputs, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(aOrder->inputs, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(p->GetParamValue(0), 0.3f);
    EXPECT_EQ(p->GetProgramValue(0), 0.3f);
    EXPECT_EQ(a->GetParamValue(3), 0.6f);
    EXPECT_EQ(a->GetPrograms()[0], (std::vector<float>{0, 0, 0.6f}));
    EXPECT_EQ(notices, 0);

    // Locked, a host set is played but not stored; an index outside the array is ignored.
    SendFlag(lock, true);
    a->SetParamValue(2, 0.9f);
    EXPECT_EQ(a->GetValues(), (std::vector<float>{0, 0.9f, 0.6f}));
    EXPECT_EQ(a->GetPrograms()[0], (std::vector<float>{0, 0, 0.6f}));
    a->SetParamValue(4, 1.0f);
    a->SetParamValue(0, 1.0f);
    EXPECT_EQ(a->GetValues(), (std::vector<float>{0, 0.9f, 0.6f}));
}

TEST_F(PresetMembersTest, TheArraysTextsFollowTheElementAsked)
{
    CInstVstParameterArray* a = ParamArray();
    Wire(manager, 0, a, 0);
    Send(Feed(a, 1), 4);
    CRecorder* index = Feed(a, 2);
    Send(index, 1);
    auto* namer = AddOwn<CIndexNamer>(namerSymbol.get());
    namer->array = a;
    Wire(a, 2, namer, 0);
    Wire(namer, 0, a, 4);
    manager->BuildParameterTable();
    EXPECT_EQ(a->GetParamName(0), "P0");
    EXPECT_EQ(a->GetParamName(3), "P3");
    EXPECT_EQ(a->GetCurrentIndex(), 1);  // put back
    EXPECT_EQ(a->GetParamIndex(), 1);
}
