// The records of the module pins against an independent encoder: what the generic pins write,
// the version gates their readers apply, typed pins that store nothing of their own, and stored
// connector types that select no pin prototype.
#include <gtest/gtest.h>

#include "model/factory/TypeIds.h"
#include "platform/MessageBox.h"
#include "tests/model/module/ModuleTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// argv[1]: JSON list of records {"kind": "in" | "out" | "typed", "id", "x", "y", "caption",
// "version", "conn", "flags", "label"}: the common record (s16 type id, u8 x, u8 y, caption),
// then the pin's own data as the version stores it. Prints the hex of each record on a line.
const char* kPinEncoder = R"(
import json
for r in json.loads(sys.argv[1]):
    v = r['version']
    out = struct.pack('<hBB', r['id'], r['x'], r['y']) + cstr(r['caption'].encode('latin-1'))
    if r['kind'] == 'in':
        out += struct.pack('<B', r['conn'])
        if v >= 6:
            out += struct.pack('<B', r['flags'])
        if v >= 11:
            out += cstr(r['label'].encode('latin-1'))
    elif r['kind'] == 'out':
        out += struct.pack('<i', r['conn'])
        if v >= 6:
            out += struct.pack('<B', r['flags'])
    print(out.hex())
)";

// One row of test data for the Python encoder. Which members end up in the bytes depends on kind
// and version: conn is one byte for an input and four for an output, flags are written from
// version 6, the label only for inputs from version 11, and a typed pin stores none of them.
struct PinRecord {
    const char* kind;
    int id;
    int version;
    int conn;
    int flags;
    const char* label;
    // Rows that leave the caption out get this default. The struct holds bare pointers, so a
    // caption taken from a std::string must outlive the call to Encode.
    const char* caption = "pin";
};

// The position is fixed at x 7 and y 9, so a pin compared with these bytes must be placed there.
// The strings are pasted in without escaping, so labels and captions must hold no quotes or
// backslashes.
std::string Json(const std::vector<PinRecord>& records)
{
    std::string json = "[";
    for (const PinRecord& r : records) {
        // The text starts as a single bracket, so a size above 1 means a record is already there
        // and a comma is due.
        if (json.size() > 1)
            json += ",";
        json += std::string("{\"kind\":\"") + r.kind + "\",\"id\":" + std::to_string(r.id) + ",\"x\":7,\"y\":9" +
                ",\"caption\":\"" + r.caption + "\",\"version\":" + std::to_string(r.version) +
                ",\"conn\":" + std::to_string(r.conn) + ",\"flags\":" + std::to_string(r.flags) +
                ",\"label\":\"" + r.label + "\"}";
    }
    return json + "]";
}

std::vector<std::vector<BYTE>> Encode(const std::vector<PinRecord>& records)
{
    // The archive helpers must come first in the script, because the encoder uses cstr, struct and
    // sys without defining them. Each printed line becomes one byte vector, in the order of the
    // records.
    return FromHexLines(zvtest::RunPython(std::string(PythonArchive()) + kPinEncoder, {Json(records)}), true);
}

class ModulePinRecordTest : public ModulePinFixture {};

}  // namespace

TEST_F(ModulePinRecordTest, PinsWriteWhatTheEncoderWrites)
{
    // A length of 300 does not fit in one byte, so this caption also checks the longer form of the
    // string's length prefix.
    std::string longCaption(300, 'c');
    std::vector<PinRecord> records = {
        {"in", 138, 80, CT_POLY, 2, "gain", longCaption.c_str()},
        {"in", 138, 80, CT_TEMPLATE, 0, ""},
        {"out", 139, 80, CT_MONO4, 3, ""},
        {"typed", 3, 80, 0, 0, ""},
        {"typed", 5, 80, 0, 0, ""},
    };
    std::vector<std::vector<BYTE>> expected = Encode(records);
    ASSERT_EQ(expected.size(), records.size());

    CInstAllIn* poly = AddIn(TypeId::ModuleInPin, 7, 9);
    // The type is set on the connector directly and the flags by hand. Choosing it through
    // SetOutputType would set flags of its own, and the record could not show Poly together with
    // flags 2.
    poly->GetOutput(0)->SetType(CT_POLY);
    poly->SetTypeFlags(2);
    poly->SetLabel("gain");
    poly->SetCaption(longCaption);
    CInstAllIn* blank = AddIn(TypeId::ModuleInPin, 7, 9);
    CInstAllOut* mono4 = AddOut(TypeId::ModuleOutPin, 7, 9);
    mono4->GetInput(0)->SetType(CT_MONO4);
    mono4->SetTypeFlags(3);
    // The order must match the records above, since both lists are walked with the same index. The
    // last two are typed pins, which must write just the common part.
    CInstCustom* pins[] = {poly, blank, mono4, AddIn(TypeId::FloatInPin, 7, 9), AddOut(TypeId::FloatOutPin, 7, 9)};
    for (size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(k);
        // The first pin keeps its 300-character caption; the others get the default that the
        // encoder used for them.
        if (k > 0)
            pins[k]->SetCaption("pin");
        std::vector<BYTE> written = Store([&](CArchive& ar) { pins[k]->SaveBin(ar); });
        EXPECT_EQ(zvtest::Hex(written), zvtest::Hex(expected[k]));
    }
}

// Old records must load with what their version stored and sensible values for the rest. Input and
// output rows sit on both sides of the gates, and each expected row belongs to the record at the
// same index.
TEST_F(ModulePinRecordTest, ReadersApplyTheVersionGates)
{
    struct Expect {
        int type;
        int flags;
        const char* label;
    };
    const std::vector<PinRecord> records = {
        {"in", 138, 80, CT_POLY, 2, "gain"},    {"in", 138, 60, CT_STREAM, 3, "s"},
        {"in", 138, 59, CT_MONO, 3, "m"},       {"in", 138, 11, CT_FLOAT, 1, "x"},
        {"in", 138, 10, CT_FLOAT, 5, "unread"}, {"in", 138, 5, CT_INT, 0, ""},
        {"out", 139, 80, CT_MONO4, 2, ""},      {"out", 139, 60, CT_STREAM, 3, ""},
        {"out", 139, 59, CT_STREAM, 3, ""},     {"out", 139, 5, CT_MONO, 0, ""},
        {"typed", 3, 80, 0, 0, ""},
    };
    // Flags are absent before version 6 and read as 0. Versions 6 to 59 yield only 0 or 1, so a
    // stored 3 at version 59 and a stored 5 at version 10 both become 1, while version 60 keeps
    // the 3. The label appears from version 11, so the one given for version 10 comes back empty.
    const Expect expect[] = {
        {CT_POLY, 2, "gain"}, {CT_STREAM, 3, "s"}, {CT_MONO, 1, "m"},    {CT_FLOAT, 1, "x"},
        {CT_FLOAT, 1, ""},    {CT_INT, 0, ""},     {CT_MONO4, 2, ""},    {CT_STREAM, 3, ""},
        {CT_STREAM, 1, ""},   {CT_MONO, 0, ""},    {CT_FLOAT, 0, ""},
    };
    std::vector<std::vector<BYTE>> encoded = Encode(records);
    ASSERT_EQ(encoded.size(), records.size());
    for (size_t k = 0; k < records.size(); ++k) {
        const PinRecord& r = records[k];
        SCOPED_TRACE(testing::Message() << r.kind << " version " << r.version);
        CInstCustom* pin = r.kind == std::string("out") ? static_cast<CInstCustom*>(AddOut(r.id))
                                                        : static_cast<CInstCustom*>(AddIn(r.id));
        long long left = Load(encoded[k], [&](CArchive& ar) {
            short typeId = 0;
            ar >> typeId;  // consumed by the schematic reader
            pin->LoadBin(ar, r.version);
        });
        // Zero bytes left proves that the reader took exactly the fields of that version. One
        // field too many or too few would put every later component of a schematic out of step.
        EXPECT_EQ(left, 0);
        EXPECT_EQ(pin->GetGridX(), 7);
        EXPECT_EQ(pin->GetCaption(), "pin");
        if (r.kind == std::string("out")) {
            auto* out = static_cast<CInstAllOut*>(pin);
            EXPECT_EQ(out->GetInput(0)->GetTypeId(), expect[k].type);
            EXPECT_EQ(out->GetTypeFlags(), expect[k].flags);
        } else {
            auto* in = static_cast<CInstAllIn*>(pin);
            EXPECT_EQ(in->GetOutput(0)->GetTypeId(), expect[k].type);
            EXPECT_EQ(in->GetTypeFlags(), expect[k].flags);
            EXPECT_EQ(in->GetLabel(), expect[k].label);
        }
    }
}

// The values cover what each field width can hold: an input stores one byte, so 255 is its largest
// value, while an output stores a signed 32-bit number and can also deliver -1 or 100000.
TEST_F(ModulePinRecordTest, AStoredTypeWithoutPinPrototypeReadsAsAFreeTemplatePin)
{
    const std::vector<PinRecord> records = {
        {"in", 138, 80, 0, 1, "a"},  {"in", 138, 80, 44, 1, "b"}, {"in", 138, 80, 255, 3, "c"},
        {"out", 139, 80, -1, 1, ""}, {"out", 139, 80, 100000, 3, ""},
    };
    std::vector<std::vector<BYTE>> encoded = Encode(records);
    ASSERT_EQ(encoded.size(), records.size());
    for (size_t k = 0; k < records.size(); ++k) {
        const PinRecord& r = records[k];
        SCOPED_TRACE(r.conn);
        // A new recorder for each record means the count of one below belongs to this load alone.
        CMessageRecorder messages;
        CInstCustom* pin = r.kind == std::string("out") ? static_cast<CInstCustom*>(AddOut(r.id))
                                                        : static_cast<CInstCustom*>(AddIn(r.id));
        long long left = Load(encoded[k], [&](CArchive& ar) {
            short typeId = 0;
            ar >> typeId;
            pin->LoadBin(ar, r.version);
        });
        EXPECT_EQ(left, 0);  // the whole record is read: what follows stays in step
        ASSERT_EQ(messages.Count(), 1);
        if (r.kind == std::string("out")) {
            auto* out = static_cast<CInstAllOut*>(pin);
            EXPECT_EQ(out->GetInput(0)->GetTypeId(), CT_TEMPLATE);
            // The stored flags of 1 or 3 are dropped together with the type. Keeping them would
            // mark a Template pin as one whose type was chosen.
            EXPECT_EQ(out->GetTypeFlags(), 0);
            EXPECT_EQ(messages.Texts()[0],
                      FormatString("CInstAllOut::LoadBinData> unknown connector type %d, Template used", r.conn));
        } else {
            auto* in = static_cast<CInstAllIn*>(pin);
            EXPECT_EQ(in->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
            EXPECT_EQ(in->GetTypeFlags(), 0);
            // Only the type and flags are replaced; the label that follows them in the record is
            // still read and kept.
            EXPECT_EQ(in->GetLabel(), r.label);
            EXPECT_EQ(messages.Texts()[0],
                      FormatString("CInstAllIn::LoadBinData> unknown connector type %d, Template used", r.conn));
        }
    }
}

TEST_F(ModulePinRecordTest, AModuleWithPinsRoundTripsThroughItsSchematicRecord)
{
    CInstAllIn* in = AddIn(TypeId::ModuleInPin, 3, 2);
    // Choosing the types this way also sets the flags: 1 for Poly and 3 for Stream. The copy must
    // show the same values, so the record has to carry them.
    in->SetOutputType(0, CT_POLY);
    in->SetLabel("voices");
    CInstAllOut* out = AddOut(TypeId::ModuleOutPin, 12, 2);
    out->SetInputType(0, CT_STREAM);
    std::vector<BYTE> bytes = Store([&](CArchive& ar) { sub->GetSchematic()->SaveBin(ar); });

    CInstModule* copy = static_cast<CInstModule*>(top->CreateInst(&engine, top, TypeId::Module, 0, 0));
    top->GetSchematic()->AddComponent(copy);
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { copy->GetSchematic()->LoadBin(ar, 80); }), 0);
    ASSERT_EQ(copy->GetInputPinCount(), 1);
    ASSERT_EQ(copy->GetOutputPinCount(), 1);
    EXPECT_EQ(copy->GetInputPin(0)->GetOutput(0)->GetTypeId(), CT_POLY);
    EXPECT_EQ(copy->GetInputPin(0)->GetTypeFlags(), 1);
    EXPECT_EQ(copy->GetInputPin(0)->GetLabel(), "voices");
    EXPECT_EQ(copy->GetOutputPin(0)->GetTypeFlags(), 3);
    EXPECT_EQ(copy->GetOutputPin(0)->GetGridX(), 12);
    // The outer connectors are typed by the resolution that follows a load.
    copy->ArrangeConnectors();
    copy->ResolveInputTypes();
    copy->ResolveOutputTypes();
    EXPECT_EQ(copy->GetInput(0)->GetTypeId(), CT_POLY);
    EXPECT_EQ(copy->GetOutput(0)->GetTypeId(), CT_STREAM);
}
