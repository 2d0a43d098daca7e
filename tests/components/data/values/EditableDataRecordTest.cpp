// The editable data components' records against an independent Python struct encoder: every
// type at versions 3, 52, 53 and 80 (edit width, Properties flag, has-Properties with the
// helper's layout record), the value after them, a Boolean byte 2 reading as True, and a
// saved record matching the encoder's bytes; the edit width's lower bound from a file and from
// resizing, with the outputs placed after the field.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "model/factory/TypeIds.h"
#include "model/panels/PropertiesHelper.h"
#include "tests/components/data/EditableDataTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

namespace {

// One record per line: (version, edit width, flag, has-Properties, layout entries, value kind,
// value) encoded as the component's data after the common header.
const char* kEncoder = R"(
def data(version, width, flag, has, entries, kind, value):
    out = b''
    if version > 3:
        out += struct.pack('<f', width)
    if version > 52:
        out += struct.pack('<B', flag)
    if version > 53:
        out += struct.pack('<B', has)
        if has == 1:
            out += struct.pack('<i', len(entries))
            for e in entries:
                out += struct.pack('<ffiiff', *e)
            out += struct.pack('<i', 0)
    if kind == 'f':
        out += struct.pack('<f', value)
    elif kind == 'i':
        out += struct.pack('<i', value)
    elif kind == 'b':
        out += struct.pack('<B', value)
    else:
        out += cstr(value.encode('latin-1'))
    return out
L = [(1.0, 2.0, 3, 4, 5.0, 6.0)]
recs = [
    data(3, 0, 0, 0, [], 'f', 2.5),
    data(52, 7.5, 0, 0, [], 'f', -0.25),
    data(53, 12.0, 1, 0, [], 'i', -7),
    data(80, 8.0, 1, 1, L, 'i', 123456),
    data(80, 3.0, 0, 0, [], 'b', 2),
    data(53, 5.0, 0, 0, [], 'b', 1),
    data(80, 20.0, 0, 1, [], 's', 'hello, world'),
    data(52, 0.5, 0, 0, [], 's', ''),
    data(80, 6.0, 1, 1, L, 'f', 1e-5),
    data(80, -3.0, 0, 0, [], 'b', 0),
]
for r in recs:
    print(r.hex())
)";

struct Case {
    int typeId;
    int version;
    float width;        // the edit width after loading
    bool flag;
    bool hasProperties;
    int entries;        // layout entries the helper read
    const char* text;   // the value text after loading
    float outputX;      // output offset
    bool savesBack;     // saving gives the encoder's bytes again
};

}  // namespace

class EditableDataRecordTest : public DataFixture {};

TEST_F(EditableDataRecordTest, RecordsOfEveryVersionLoadAndSaveBack)
{
    if (!zvtest::HavePythonModule("struct"))
        GTEST_SKIP() << "no Python";
    const auto records = FromHexLines(zvtest::RunPython(std::string(PythonArchive()) + kEncoder), true);
    const Case cases[] = {
        {TypeId::Float, 3, 10.0f, false, false, 0, "2.5", 12, false},
        {TypeId::FloatVar, 52, 7.5f, false, false, 0, "-0.25", 9, false},
        {TypeId::Int, 53, 12.0f, true, true, 0, "-7", 14, false},         // flag alone makes a helper
        {TypeId::IntVar, 80, 8.0f, true, true, 1, "123456", 10, true},
        {TypeId::Boolean, 80, 3.0f, false, false, 0, "True", 5, false},   // byte 2 reads as True
        {TypeId::Boolean, 53, 5.0f, false, false, 0, "True", 7, false},
        {TypeId::String, 80, 20.0f, false, true, 0, "hello, world", 22, true},
        {TypeId::StringVar, 52, 1.0f, false, false, 0, "", 3, false},     // width 0.5 becomes 1
        {TypeId::Float, 80, 6.0f, true, true, 1, "1e-005", 8, true},
        {TypeId::Boolean, 80, 1.0f, false, false, 0, "False", 3, false},  // width -3 becomes 1
    };
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t k = 0; k < records.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << "record " << k << " type " << c.typeId << " version " << c.version);
        CInstEditBase* e = Make(c.typeId);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(Load(records[k], [&](CArchive& ar) { e->LoadBinData(ar, c.version); }), 0);
        EXPECT_EQ(e->GetEditWidth(), c.width);
        EXPECT_EQ(e->GetFlag(), c.flag);
        EXPECT_EQ(e->GetProperties() != nullptr, c.hasProperties);
        if (e->GetProperties()) {
            EXPECT_EQ(e->GetProperties()->GetEntryCount(), c.entries);
            EXPECT_EQ(e->GetProperties()->GetPanel(), nullptr);
        }
        EXPECT_EQ(e->GetValueText(), c.text);
        EXPECT_EQ(e->GetOutput(0)->GetOffsetX(), c.outputX);
        // A record of this program's version saves back byte for byte.
        if (c.savesBack) {
            EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { e->SaveBinData(ar); })), zvtest::Hex(records[k]));
        }
    }
}

// A Boolean's byte 2 is saved back as 1; the rest of a record survives a round trip.
TEST_F(EditableDataRecordTest, SavingThenLoadingReproducesTheBytes)
{
    for (int typeId : {TypeId::Float, TypeId::Int, TypeId::String, TypeId::Boolean, TypeId::StringVar, TypeId::FloatVar,
                       TypeId::IntVar}) {
        SCOPED_TRACE(typeId);
        CInstEditBase* a = Make(typeId);
        a->SetEditWidth(11.5f, 4.0f);
        a->ToggleFlag();
        CStringArray texts;
        texts.Add(typeId == TypeId::Boolean ? "True" : "42.5");
        a->SetTextFromArray(&texts);
        const auto bytes = Store([&](CArchive& ar) { a->SaveBinData(ar); });
        CInstEditBase* b = Make(typeId);
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) { b->LoadBinData(ar, 80); }), 0);
        EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { b->SaveBinData(ar); })), zvtest::Hex(bytes));
        EXPECT_EQ(b->GetEditWidth(), 7.5f);
        EXPECT_TRUE(b->GetFlag());
    }
}

// Resizing: width - 4 with a lower bound of 1; the outputs then sit whole(edit width + 2)
// squares right of the position.
TEST_F(EditableDataRecordTest, ResizingKeepsTheFieldAtLeastOneSquare)
{
    struct Resize {
        float width;
        float editWidth;
        int outputX;
    };
    const Resize cases[] = {{14.0f, 10.0f, 12}, {4.5f, 1.0f, 3}, {2.0f, 1.0f, 3}, {-8.0f, 1.0f, 3},
                            {9.75f, 5.75f, 7}, {std::nanf(""), 1.0f, 3}};
    CInstEditBase* e = Make(TypeId::Int);
    for (const Resize& r : cases) {
        SCOPED_TRACE(r.width);
        e->SetEditWidth(r.width, 99.0f);
        EXPECT_EQ(e->GetEditWidth(), r.editWidth);
        EXPECT_EQ(e->GetOutput(0)->GetOffsetX(), r.outputX);
        EXPECT_EQ(e->GetOutput(0)->GetOffsetY(), 1);
        EXPECT_EQ(e->GetOutput(0)->GetIndex(), 0);
        int left = 0, top = 0, width = 0, height = 0;
        e->GetRect(left, top, width, height, 8.0f);
        EXPECT_EQ(left, 8);   // (2 - 1) x 8
        EXPECT_EQ(top, 16);   // (3 - 1) x 8
        EXPECT_EQ(width, int((r.editWidth + 4.0f) * 8.0f));
        EXPECT_EQ(height, 32);
    }
}

// Fresh components: empty texts, "Boolean" shows False on a narrower field.
TEST_F(EditableDataRecordTest, FreshComponents)
{
    struct Fresh {
        int typeId;
        const char* text;
        float width;
        int varFlag;
        const char* name;
    };
    const Fresh cases[] = {{TypeId::Float, "", 10.0f, 0, "Float"},       {TypeId::Int, "", 10.0f, 0, "Int"},
                           {TypeId::String, "", 10.0f, 0, "String"},     {TypeId::Boolean, "False", 6.0f, 0, "Boolean"},
                           {TypeId::StringVar, "", 10.0f, 1, "String"},  {TypeId::FloatVar, "", 10.0f, 1, "Float"},
                           {TypeId::IntVar, "", 10.0f, 1, "Int"}};
    for (const Fresh& f : cases) {
        SCOPED_TRACE(f.typeId);
        CInstEditBase* e = Make(f.typeId);
        EXPECT_EQ(e->GetValueText(), f.text);
        EXPECT_EQ(e->GetEditWidth(), f.width);
        EXPECT_EQ(e->IsFlagged(), f.varFlag);
        EXPECT_EQ(e->GetName(), f.name);
        EXPECT_FALSE(e->GetFlag());
        EXPECT_EQ(e->GetProperties(), nullptr);
        EXPECT_TRUE(e->IsResizable());
        EXPECT_TRUE(e->IsTabStop());
        EXPECT_TRUE(e->IsEditableData());
    }
}

// A copy through the common record (as a module stores and reloads its components) keeps the
// value exactly, the position, caption and edit width, and the Var flag of the type id.
TEST_F(EditableDataRecordTest, ComponentsReloadExactly)
{
    struct Case {
        int typeId;
        const char* typed;
    };
    const Case cases[] = {{TypeId::Float, "0.1"},
                          {TypeId::Float, "1.17549435e-38"},
                          {TypeId::FloatVar, "-3.40282347e38"},
                          {TypeId::Int, "-2147483648"},
                          {TypeId::IntVar, "2147483647"},
                          {TypeId::Boolean, "True"},
                          {TypeId::String, "a, b\tc"},
                          {TypeId::StringVar, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " " << c.typed);
        CInstEditBase* a = Make(c.typeId, 7, 9);
        a->SetCaption("Cutoff");
        a->SetEditWidth(9.0f, 4.0f);
        Type(a, c.typed);
        auto* b = dynamic_cast<CInstEditBase*>(a->Clone(module));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetGridX(), 7);
        EXPECT_EQ(b->GetGridY(), 9);
        EXPECT_EQ(b->GetCaption(), "Cutoff");
        EXPECT_EQ(b->GetEditWidth(), 5.0f);
        EXPECT_EQ(b->IsFlagged(), a->IsFlagged());
        if (auto* f = dynamic_cast<CInstFloat*>(a)) {
            EXPECT_EQ(static_cast<CInstFloat*>(b)->GetValue(), f->GetValue());
        } else if (auto* i = dynamic_cast<CInstInt*>(a)) {
            EXPECT_EQ(static_cast<CInstInt*>(b)->GetValue(), i->GetValue());
        } else if (auto* t = dynamic_cast<CInstBoolean*>(a)) {
            EXPECT_EQ(static_cast<CInstBoolean*>(b)->GetValue(), t->GetValue());
        } else {
            EXPECT_EQ(static_cast<CInstString*>(b)->GetValue(), c.typed);
        }
    }
}
