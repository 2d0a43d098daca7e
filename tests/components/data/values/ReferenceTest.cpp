// The reference components through the factory: "Pointer" answers its module, "Child" finds a
// sub-module by exact caption, "Ref" grows typed pins like its referenced module, keeps one
// free pin per side after a compile, keeps its own items per Ref, raises its item base
// through the modules a draw enters, sizes its body, and reads its record (also one written by
// an independent encoder) refusing damaged ones whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/data/values/InstPointer.h"
#include "components/data/values/InstRef.h"
#include "components/data/values/NamedString.h"
#include "model/factory/TypeIds.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "symbols/SymbolLibrary.h"
#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

namespace {

// A Var component: counts one item and collects its value as a new item.
class CVarProbe : public CInstCustom {
public:
    CVarProbe(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, const char* value)
        : CInstCustom(engine, parent, symbol, 0, 0), m_value(value)
    {
    }
    int IsFlagged() override { return 1; }
    void SetListIndex(int index) override { m_listIndex = index; }
    void CollectItems(CPtrArray* items) override { items->Add(new CNamedString(m_value)); }

    CString m_value;
    int m_listIndex = -1;
};

// Keeps the item base of the Ref that each draw through its View input carries.
class CDrawProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_Draw(int, gdip::Graphics*, float, float, float, short, CInstCustom* context, gdip::RectF*) override
    {
        CRefContext* ref = CRefContext::Of(context);
        bases.push_back(ref ? ref->m_baseIndex : -1);
    }
    std::vector<int> bases;
};

class ReferenceTest : public ModuleFixture {
protected:
    ReferenceTest()
        : stringSymbol(MakeSymbol(901, {}, {{CT_STRING, 4, 1}})),
          viewSymbol(MakeSymbol(902, {{CT_VIEW, 0, 1}}, {})),
          pointerSymbol(MakeSymbol(903, {}, {{CT_POINTER, 4, 1}})),
          picture(200, 200, gdip::PixelFormat32bppPARGB),
          graphics(&picture)
    {
        engine.m_pCurrentModule = module;
    }

    // A component of the type id made by the factory in the module m (the top one by default).
    template <class T = CInstCustom>
    T* Make(int typeId, CInstModule* m = nullptr, int x = 0, int y = 0)
    {
        m = m ? m : module;
        CInstCustom* c = m->CreateInst(&engine, m, typeId, x, y);
        EXPECT_NE(c, nullptr) << "type " << typeId;
        if (c)
            m->GetSchematic()->AddComponent(c);
        return dynamic_cast<T*>(c);
    }

    CInstModule* SubModule(const char* caption, CInstModule* in = nullptr)
    {
        CInstModule* sub = Make<CInstModule>(TypeId::Module, in);
        sub->SetCaption(caption);
        return sub;
    }

    CRecorder* StringSource(const char* text)
    {
        auto* c = new CRecorder(&engine, module, stringSymbol.get(), 0, 0);
        c->m_stringAnswer = text;
        Schematic().AddComponent(c);
        return c;
    }

    // A Ref whose input 0 is fed by Pointer -> Child(name): the sub-module of the top module
    // captioned name.
    CInstRef* RefTo(const char* name)
    {
        auto* pointer = Make<CInstPointer>(TypeId::Pointer);
        auto* child = Make<CInstChild>(TypeId::Child);
        auto* ref = Make<CInstRef>(TypeId::Ref, nullptr, 20, 4);
        Connect(pointer, 0, child, 0);
        Connect(StringSource(name), 0, child, 1);
        Connect(child, 0, ref, 0);
        return ref;
    }

    static std::vector<int> InputTypes(CInstCustom* c)
    {
        std::vector<int> types;
        for (int k = 0; k < c->GetInputCount(); ++k)
            types.push_back(c->GetInput(k)->GetTypeId());
        return types;
    }

    static std::vector<int> OutputTypes(CInstCustom* c)
    {
        std::vector<int> types;
        for (int k = 0; k < c->GetOutputCount(); ++k)
            types.push_back(c->GetOutput(k)->GetTypeId());
        return types;
    }

    static std::vector<std::string> Items(const CInstRef* ref)
    {
        std::vector<std::string> texts;
        for (int k = 0; k < ref->GetItemCount(); ++k)
            texts.push_back(std::string(ref->GetItem(k)->GetName()));
        return texts;
    }

    void Unlink(CLink* link)
    {
        link->Detach(true);
        delete link;
    }

    void Compile() { engine.Recompile(false, false, true); }

    std::unique_ptr<CSymbol> stringSymbol;
    std::unique_ptr<CSymbol> viewSymbol;
    std::unique_ptr<CSymbol> pointerSymbol;
    gdip::Bitmap picture;
    gdip::Graphics graphics;
};

}  // namespace

// "Pointer" answers its module; "Child" the sub-module captioned exactly with the name, and
// null for any other name, without a reference, or for a reference that is not a Module.
TEST_F(ReferenceTest, PointerAndChild)
{
    auto* pointer = Make<CInstPointer>(TypeId::Pointer);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->R2L_GetInstCustom(1, 0), module);

    auto* notAModule = Add("Filter");  // a plain component with the caption comes first
    CInstModule* lower = SubModule("filter");
    CInstModule* filter = SubModule("Filter");
    CInstModule* second = SubModule("Filter");  // the first in schematic order wins
    (void)second;

    auto* child = Make<CInstChild>(TypeId::Child);
    ASSERT_NE(child, nullptr);
    CRecorder* name = StringSource("");
    Connect(name, 0, child, 1);
    EXPECT_EQ(child->R2L_GetInstCustom(2, 0), nullptr);  // input 0 unlinked
    Connect(pointer, 0, child, 0);

    struct Case {
        const char* name;
        CInstCustom* expected;
    };
    const Case cases[] = {{"Filter", filter}, {"filter", lower}, {"FILTER", nullptr}, {"Filt", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        name->m_stringAnswer = c.name;
        EXPECT_EQ(child->R2L_GetInstCustom(3, 0), c.expected);
    }

    // A Child in a sub-module finds inside the module its Pointer answers.
    CInstModule* inner = SubModule("Inner", filter);
    auto* innerPointer = Make<CInstPointer>(TypeId::Pointer, filter);
    auto* innerChild = Make<CInstChild>(TypeId::Child, filter);
    auto* innerName = new CRecorder(&engine, filter, stringSymbol.get(), 0, 0);
    innerName->m_stringAnswer = "Inner";
    filter->GetSchematic()->AddComponent(innerName);
    auto link = [&](CInstCustom* a, CInstCustom* b, int in) {
        CLink* l = new CLink(filter);
        l->SetStartConnector(a->GetOutput(0));
        l->SetEndConnector(b->GetInput(in));
        filter->GetSchematic()->AddLink(l);
    };
    link(innerPointer, innerChild, 0);
    link(innerName, innerChild, 1);
    EXPECT_EQ(innerPointer->R2L_GetInstCustom(4, 0), filter);
    EXPECT_EQ(innerChild->R2L_GetInstCustom(5, 0), inner);

    // Children of children: a Child fed by a Child.
    auto* chained = Make<CInstChild>(TypeId::Child);
    Connect(child, 0, chained, 0);
    CRecorder* innerName2 = StringSource("Inner");
    Connect(innerName2, 0, chained, 1);
    name->m_stringAnswer = "Filter";
    EXPECT_EQ(chained->R2L_GetInstCustom(6, 0), inner);
    name->m_stringAnswer = "nothing";
    EXPECT_EQ(chained->R2L_GetInstCustom(7, 0), nullptr);

    // A reference to a component that is not a Module finds nothing, whatever its name.
    auto* pointsAt = new CPointsAt(&engine, module, pointerSymbol.get(), 0, 0);
    pointsAt->target = notAModule;
    Schematic().AddComponent(pointsAt);
    auto* ofPlain = Make<CInstChild>(TypeId::Child);
    Connect(pointsAt, 0, ofPlain, 0);
    Connect(StringSource("Filter"), 0, ofPlain, 1);
    EXPECT_EQ(ofPlain->R2L_GetInstCustom(8, 0), nullptr);
    pointsAt->target = module;
    EXPECT_EQ(ofPlain->R2L_GetInstCustom(9, 0), filter);
}

// A Ref linked to a module with three inputs shows inputs 1 to 3 with their types; a compile
// after its last input is linked adds a free one, and after unlinking trims the free Template
// pins back to one; outputs keep one free pin the same way.
TEST_F(ReferenceTest, RefPinsFollowTheModuleAndKeepOneFreePin)
{
    CInstModule* target = SubModule("Target");
    for (int pinId : {int(TypeId::FloatInPin), TypeId::IntInPin, TypeId::StringInPin})
        target->GetSchematic()->AddComponent(target->CreateInst(&engine, target, pinId, 0, 0));
    ASSERT_EQ(InputTypes(target), (std::vector<int>{CT_FLOAT, CT_INT, CT_STRING}));

    CInstRef* ref = RefTo("Target");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(InputTypes(ref), (std::vector<int>{CT_POINTER, CT_TEMPLATE}));
    ref->Draw(&graphics, 8.0f, nullptr, nullptr);
    EXPECT_EQ(InputTypes(ref), (std::vector<int>{CT_POINTER, CT_FLOAT, CT_INT, CT_STRING}));
    EXPECT_EQ(ref->GetInput(2)->GetOffsetY(), 7);  // pins made while drawing: 2k + 3
    EXPECT_EQ(ref->GetInput(3)->GetOffsetY(), 9);
    for (int k = 0; k < ref->GetInputCount(); ++k)
        EXPECT_EQ(ref->GetInput(k)->GetIndex(), k);

    // Linking the last input: the next compile adds a free Template input after it.
    CRecorder* source = Add();
    CLink* toLast = Connect(source, 0, ref, 3);
    Compile();
    EXPECT_EQ(InputTypes(ref), (std::vector<int>{CT_POINTER, CT_FLOAT, CT_INT, CT_STRING, CT_TEMPLATE}));
    EXPECT_EQ(ref->GetInput(4)->GetOffsetY(), 9);  // pins made by a compile: 2k + 1
    Compile();  // nothing more while the free pin stays free
    EXPECT_EQ(ref->GetInputCount(), 5);

    CLink* toSpare = Connect(source, 0, ref, 4);
    Compile();
    EXPECT_EQ(ref->GetInputCount(), 6);
    Unlink(toSpare);
    Unlink(toLast);
    Compile();
    // Back to one free Template pin; the typed ones stay.
    EXPECT_EQ(InputTypes(ref), (std::vector<int>{CT_POINTER, CT_FLOAT, CT_INT, CT_STRING, CT_TEMPLATE}));

    // Outputs: a linked last output gets a free one; unlinked, the surplus goes.
    CLink* fromOut = Connect(ref, 0, Add(), 0);
    Compile();
    EXPECT_EQ(OutputTypes(ref), (std::vector<int>{CT_TEMPLATE, CT_TEMPLATE}));
    EXPECT_EQ(ref->GetOutput(1)->GetOffsetX(), 6);
    EXPECT_EQ(ref->GetOutput(1)->GetOffsetY(), 5);
    Unlink(fromOut);
    Compile();
    EXPECT_EQ(OutputTypes(ref), (std::vector<int>{CT_TEMPLATE}));

    // The reference goes: the pins stay and turn into Template pins.
    Unlink(ref->GetInput(0)->GetLink(0));
    ref->Draw(&graphics, 8.0f, nullptr, nullptr);
    EXPECT_EQ(InputTypes(ref), (std::vector<int>{CT_POINTER, CT_TEMPLATE, CT_TEMPLATE, CT_TEMPLATE, CT_TEMPLATE}));
    EXPECT_TRUE(ref->IsComponentProxy());
}

// Each Ref keeps its own items, in the order of the module's schematic with a sub-module's
// items where the sub-module stands; a module without Var components gives none.
TEST_F(ReferenceTest, EachRefKeepsItsOwnItems)
{
    CInstModule* target = SubModule("Target");
    auto addVar = [&](CInstModule* m, const char* value) {
        m->GetSchematic()->AddComponent(new CVarProbe(&engine, m, floatSymbol.get(), value));
    };
    addVar(target, "a");
    CInstModule* inner = SubModule("Inner", target);
    addVar(inner, "b");
    addVar(target, "c");
    SubModule("Empty");

    CInstRef* first = RefTo("Target");
    CInstRef* second = RefTo("Target");
    CInstRef* empty = RefTo("Empty");
    for (CInstRef* ref : {first, second, empty})
        ref->Draw(&graphics, 8.0f, nullptr, nullptr);
    EXPECT_EQ(Items(first), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Items(second), (std::vector<std::string>{"a", "b", "c"}));

    first->GetItem(1)->SetName("first's b");
    EXPECT_EQ(Items(first), (std::vector<std::string>{"a", "first's b", "c"}));
    EXPECT_EQ(Items(second), (std::vector<std::string>{"a", "b", "c"}));
    // Drawing again with the same reference keeps the edited items.
    first->Draw(&graphics, 8.0f, nullptr, nullptr);
    EXPECT_EQ(first->GetItem(1)->GetName(), "first's b");

    EXPECT_EQ(empty->GetItemCount(), 0);
    for (int index : {-1, 0, 1, 3}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(empty->GetItem(index), nullptr);
    }
    EXPECT_EQ(first->GetItem(-1), nullptr);
    EXPECT_EQ(first->GetItem(3), nullptr);

    // The reference goes: the items stay until the next refresh (Evaluate), which empties
    // them.
    Unlink(second->GetInput(0)->GetLink(0));
    EXPECT_EQ(second->GetItemCount(), 3);
    second->Evaluate();
    EXPECT_EQ(second->GetItemCount(), 0);
    EXPECT_EQ(second->GetItem(0), nullptr);
    first->Evaluate();  // a refresh collects anew
    EXPECT_EQ(Items(first), (std::vector<std::string>{"a", "b", "c"}));
}

// A draw with a Ref as context raises its item base by the list base of each module it enters
// and lowers it again on the way out; other contexts pass unchanged.
TEST_F(ReferenceTest, ModulesRaiseTheItemBaseWhileTheDrawIsInside)
{
    CInstModule* target = SubModule("Target");
    target->GetSchematic()->AddComponent(new CVarProbe(&engine, target, floatSymbol.get(), "x"));
    CInstModule* panel = SubModule("Panel", target);
    panel->GetSchematic()->AddComponent(new CVarProbe(&engine, panel, floatSymbol.get(), "y"));
    CInstCustom* pin = panel->CreateInst(&engine, panel, TypeId::ViewInPin, 0, 0);
    panel->GetSchematic()->AddComponent(pin);
    auto* probe = new CDrawProbe(&engine, panel, viewSymbol.get(), 0, 0);
    panel->GetSchematic()->AddComponent(probe);
    CLink* l = new CLink(panel);
    l->SetStartConnector(pin->GetOutput(0));
    l->SetEndConnector(probe->GetInput(0));
    panel->GetSchematic()->AddLink(l);

    EXPECT_EQ(target->IsFlagged(), 2);  // numbers its Var components: x 0, the panel from 1
    EXPECT_EQ(panel->GetListBase(), 1);

    CInstRef* ref = RefTo("Target");
    ref->m_baseIndex = 5;
    panel->L2R_Draw(1, &graphics, 0.0f, 0.0f, 8.0f, 0, ref, nullptr);
    panel->L2R_Draw(2, &graphics, 0.0f, 0.0f, 8.0f, 0, nullptr, nullptr);
    panel->L2R_Draw(3, &graphics, 0.0f, 0.0f, 8.0f, 0, probe, nullptr);
    EXPECT_EQ(probe->bases, (std::vector<int>{6, -1, -1}));
    EXPECT_EQ(ref->m_baseIndex, 5);
}

// The body: one square left of the position, 8 squares wide, two squares per pin row with at
// least three rows.
TEST_F(ReferenceTest, BodyRectangle)
{
    struct Case {
        int inputsAfterPointer, outputs;
        int heightSquares;
    };
    const Case cases[] = {{0, 1, 6}, {4, 1, 10}, {1, 4, 10}, {0, 0, 6}, {2, 2, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputsAfterPointer) + " " + std::to_string(c.outputs));
        auto* ref = Make<CInstRef>(TypeId::Ref, nullptr, 10, 4);
        const std::vector<BYTE> record = Store([&](CArchive& ar) {
            ar << c.inputsAfterPointer;
            for (int k = 0; k < c.inputsAfterPointer; ++k)
                ar << int(CT_FLOAT);
            ar << c.outputs;
            for (int k = 0; k < c.outputs; ++k)
                ar << int(CT_TEMPLATE);
        });
        Load(record, [&](CArchive& ar) { ref->LoadBinData(ar, 80); });
        int x = 0, y = 0, w = 0, h = 0;
        ref->GetRect(x, y, w, h, 10.0f);
        EXPECT_EQ(x, 90);
        EXPECT_EQ(y, 40);
        EXPECT_EQ(w, 80);
        EXPECT_EQ(h, c.heightSquares * 10);
        ref->GetRect(x, y, w, h, 2.5f);  // whole pixels, truncated
        EXPECT_EQ(x, 22);
        EXPECT_EQ(w, 20);
    }
}

// The record round-trips the pin types; a schematic written by an independent encoder gets
// the Ref's extra inputs typed Float and Int before its links are read, so that they attach.
TEST_F(ReferenceTest, RecordRoundTripsAndTypesPinsBeforeTheLinks)
{
    auto* ref = Make<CInstRef>(TypeId::Ref);
    const std::vector<BYTE> record = Store([&](CArchive& ar) {
        ar << 2 << int(CT_FLOAT) << int(CT_INT) << 3 << int(CT_TEMPLATE) << int(CT_STRING) << int(CT_NONE);
    });
    EXPECT_EQ(Load(record, [&](CArchive& ar) { ref->LoadBinData(ar, 80); }), 0);
    EXPECT_EQ(InputTypes(ref), (std::vector<int>{CT_POINTER, CT_FLOAT, CT_INT}));
    EXPECT_EQ(OutputTypes(ref), (std::vector<int>{CT_TEMPLATE, CT_STRING, CT_NONE}));
    EXPECT_EQ(ref->GetInput(2)->GetOffsetY(), 5);
    EXPECT_EQ(ref->GetOutput(2)->GetOffsetY(), 7);
    EXPECT_EQ(Store([&](CArchive& ar) { ref->SaveBinData(ar); }), record);

    if (!zvtest::HavePythonModule("struct"))
        GTEST_SKIP() << "no Python";
    // Slot 0: a Ref with inputs Float, Int after its Pointer and no output; slot 1: a Ref
    // with outputs Float, Int; links from slot 1's outputs to slot 0's inputs 1 and 2.
    const std::string encoder = std::string(PythonArchive()) + R"(
def ref(x, y, caption, ins, outs):
    out = struct.pack('<hBB', 120, x, y) + cstr(caption)
    out += struct.pack('<i', len(ins)) + b''.join(struct.pack('<i', t) for t in ins)
    out += struct.pack('<i', len(outs)) + b''.join(struct.pack('<i', t) for t in outs)
    return out
def link(ss, oi, es, ii):
    return struct.pack('<B', 0) + struct.pack('<hBhB', ss, oi, es, ii) + struct.pack('<BB', 0, 0)
out = struct.pack('<B', 2) + ref(3, 4, b'user', [2, 3], []) + ref(30, 4, b'maker', [], [2, 3])
out += struct.pack('<h', 2) + link(1, 0, 0, 1) + link(1, 1, 0, 2)
print(out.hex())
)";
    const std::vector<BYTE> bytes = FromHex(zvtest::RunPython(encoder));
    CInstModule* holder = SubModule("Holder");
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { holder->GetSchematic()->LoadBin(ar, 80); }), 0);
    CSchematic* s = holder->GetSchematic();
    ASSERT_EQ(s->GetComponentCount(), 2);
    auto* user = dynamic_cast<CInstRef*>(s->GetComponent(0));
    auto* maker = dynamic_cast<CInstRef*>(s->GetComponent(1));
    ASSERT_NE(user, nullptr);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(user->GetCaption(), "user");
    EXPECT_EQ(InputTypes(user), (std::vector<int>{CT_POINTER, CT_FLOAT, CT_INT}));
    EXPECT_EQ(OutputTypes(maker), (std::vector<int>{CT_FLOAT, CT_INT}));
    ASSERT_EQ(s->GetLinkCount(), 2);
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        ASSERT_EQ(user->GetInput(k)->GetLinkCount(), 1);
        EXPECT_EQ(user->GetInput(k)->GetLink(0)->GetStart(), maker->GetOutput(k - 1));
    }
}

// A damaged record is refused whole as an archive error and leaves the Ref's pins as they
// were: counts beyond the bytes left or a connector index, and unknown type ids.
TEST_F(ReferenceTest, DamagedRecordsAreRefusedWhole)
{
    struct Case {
        const char* name;
        std::vector<int> words;
        CArchiveException::Cause cause;
    };
    const Case cases[] = {
        {"negative input count", {-1, 0}, CArchiveException::badCount},
        {"input count past a byte index", {256}, CArchiveException::badCount},
        {"input count past the bytes left", {3, CT_FLOAT, CT_FLOAT}, CArchiveException::badCount},
        {"record cut short", {2, CT_FLOAT, CT_FLOAT}, CArchiveException::endOfFile},
        {"huge input count", {0x7FFFFFFF, 0}, CArchiveException::badCount},
        {"unknown input type", {1, 44, 0}, CArchiveException::badClass},
        {"negative input type", {1, -3, 0}, CArchiveException::badClass},
        {"output count past a byte index", {0, 300}, CArchiveException::badCount},
        {"output count past the bytes left", {0, 2, CT_FLOAT}, CArchiveException::badCount},
        {"unknown output type", {0, 1, 99}, CArchiveException::badClass},
    };
    auto* ref = Make<CInstRef>(TypeId::Ref);
    const std::vector<int> inputsBefore = InputTypes(ref);
    const std::vector<int> outputsBefore = OutputTypes(ref);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> bytes = Store([&](CArchive& ar) {
            for (int w : c.words)
                ar << w;
        });
        try {
            Load(bytes, [&](CArchive& ar) { ref->LoadBinData(ar, 80); });
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
        EXPECT_EQ(InputTypes(ref), inputsBefore);
        EXPECT_EQ(OutputTypes(ref), outputsBefore);
    }
    // The largest counts a byte index allows are read.
    const std::vector<BYTE> widest = Store([&](CArchive& ar) {
        ar << 255;
        for (int k = 0; k < 255; ++k)
            ar << int(CT_INT);
        ar << 255;
        for (int k = 0; k < 255; ++k)
            ar << int(CT_FLOAT);
    });
    Load(widest, [&](CArchive& ar) { ref->LoadBinData(ar, 80); });
    EXPECT_EQ(ref->GetInputCount(), 256);
    EXPECT_EQ(ref->GetOutputCount(), 255);
    EXPECT_EQ(ref->GetInput(255)->GetIndex(), 255);
}
