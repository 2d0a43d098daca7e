// The records of the Preset Manager and of both members, read through their version gates
// from bytes an independent Python struct encoder writes, written back at the current version,
// and refused (before anything is sized) when a count exceeds the bytes that follow.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "tests/components/stream/presets/PresetTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace presettest;

namespace {

// One record per line, in the order the tests take them.
const char kEncoder[] = R"(
P = struct.pack
rows = [
    # Preset Manager: versions 23, 63, 64
    P('<i', 2) + cstr(b'Lead') + cstr(b'Pad'),
    P('<i', 2) + cstr(b'Lead') + cstr(b'Pad') + P('<B', 1),
    P('<i', 2) + cstr(b'Lead') + cstr(b'Pad') + P('<B', 1) + P('<i', 5),
    # VST Parameter: versions 22, 23 (and 71), 72
    P('<i', 3) + P('<3f', 0.5, 1.5, 2.5),
    P('<i', 3) + P('<3f', 0.5, 1.5, 2.5) + P('<B', 1),
    P('<i', 3) + P('<3f', 0.5, 1.5, 2.5) + P('<B', 1) + P('<f', 7.25),
    # VST Parameter Array: versions 22, 23, 71 (one form), 72
    P('<ii', 2, 3) + P('<6f', 1, 2, 3, 4, 5, 6) + P('<B', 1),
    P('<ii', 2, 3) + P('<6f', 1, 2, 3, 4, 5, 6) + P('<B', 1) + P('<3f', -1, -2, -3),
    # damaged: counts past the bytes that follow
    P('<i', 0x7fffffff) + cstr(b'x'),
    P('<i', -1),
    P('<i', 100000) + P('<2f', 1, 2),
    P('<ii', 1000, 1000) + P('<4f', 1, 2, 3, 4) + P('<B', 0),
    P('<ii', 50000, 0) + P('<B', 0),
    P('<ii', 0, 1000000) + P('<B', 0),
    # a negative parameter count: none
    P('<ii', 2, -4) + P('<B', 0),
]
for r in rows:
    sys.stdout.write(r.hex() + '\n')
)";

// Fixture that runs the encoder once per test and keeps its output as byte rows. The tests pick
// rows by index, so a row added in the middle of kEncoder shifts the numbers in each case table
// after it.
class PresetRecordTest : public PresetFixture {
protected:
    void SetUp() override
    {
        if (!zvtest::HavePythonModule("struct"))
            GTEST_SKIP() << "python3 is missing";
        // kEncoder uses cstr, struct and sys without defining them, so the PythonArchive text has
        // to come first in the script.
        rows = FromHexLines(zvtest::RunPython(std::string(PythonArchive()) + kEncoder), true);
        // A fatal failure here keeps the test body from running, so no test indexes past the end
        // of a short list.
        ASSERT_EQ(rows.size(), 15u);
    }

    template <class T>
    long long Read(T* c, const std::vector<BYTE>& bytes, int version)
    {
        // The version comes from the caller and not from the bytes, so one row can be read at
        // several versions, as row 4 is at 23 and 71.
        return Load(bytes, [&](CArchive& ar) { c->LoadBinData(ar, version); });
    }
    template <class T>
    std::vector<BYTE> Written(T* c)
    {
        // SaveBinData takes no version: a record read in an old form is written in the current
        // one.
        return Store([&](CArchive& ar) { c->SaveBinData(ar); });
    }
    // A fresh component of the kind reads what c writes at the current version and writes
    // the same bytes again.
    template <class T>
    void ExpectRoundTrip(T* c, int typeId)
    {
        const std::vector<BYTE> bytes = Written(c);
        // The copy has to be a new component, so that equal bytes can only come from what the
        // record carried and not from state c already had.
        T* copy = Make<T>(typeId);
        EXPECT_EQ(Read(copy, bytes, GetFileVersion()), 0);
        EXPECT_EQ(zvtest::Hex(Written(copy)), zvtest::Hex(bytes));
    }

    std::vector<std::vector<BYTE>> rows;
};

std::vector<std::string> Names(CInstPresetManager* m)
{
    std::vector<std::string> names;
    for (int k = 0; k < m->GetProgramNames().GetSize(); ++k)
        names.push_back(std::string(m->GetProgramNames()[k]));
    return names;
}

}  // namespace

TEST_F(PresetRecordTest, TheManagerReadsItsVersionGates)
{
    struct Case {
        int row, version;
        bool locked;
        int programs;
    };
    // Each gate adds a field at the end: row 0 has names only and reads as unlocked with one
    // program, row 1 adds the lock byte, row 2 the program count 5. Version 80 reads row 2 again
    // to show that nothing changes after 64.
    const Case cases[] = {{0, 23, false, 1}, {1, 63, true, 1}, {2, 64, true, 5}, {2, 80, true, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CInstPresetManager* m = Manager();
        EXPECT_EQ(Read(m, rows[size_t(c.row)], c.version), 0);
        EXPECT_EQ(Names(m), (std::vector<std::string>{"Lead", "Pad"}));
        EXPECT_EQ(m->IsLocked(), c.locked);
        EXPECT_EQ(m->GetProgramCount(), c.programs);
        EXPECT_EQ(m->GetCurrentProgram(), 0);
    }
    // More programs than names: the list fills the gap.
    CInstPresetManager* m = Manager();
    Read(m, rows[2], 64);
    EXPECT_EQ(Text(m, 3), "Lead\r\nPad\r\nProgram 3\r\nProgram 4\r\nProgram 5");
    // The three filled names appear in the text only. The record still starts with a name count of
    // 2 and ends with the program count 5, as row 2 does.
    EXPECT_EQ(zvtest::Hex(Written(m)), zvtest::Hex(rows[2]));
    ExpectRoundTrip(m, TypeId::PresetManager);

    // A count of no programs stored from the input writes no names, and reads back.
    CRecorder* count = Feed(m, 0);
    Send(count, 0);
    Send(count, -7);
    const std::vector<BYTE> bytes = Written(m);
    // The first word of the record is the name count, so 0 here means that neither 0 nor -7 left a
    // name or a negative count behind.
    EXPECT_EQ(zvtest::WordAt(bytes.data()), 0u);
    ExpectRoundTrip(m, TypeId::PresetManager);
}

TEST_F(PresetRecordTest, TheParameterReadsItsVersionGates)
{
    struct Case {
        int row, version;
        bool locked;
        float value;
    };
    // Below version 72 the record has no value of its own and the first program's 0.5 is expected.
    // Row 5 ends with 7.25, which is none of the program values, so it can only come from that
    // last field.
    const Case cases[] = {{3, 22, false, 0.5f}, {4, 23, true, 0.5f}, {4, 71, true, 0.5f}, {5, 72, true, 7.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CInstVstParameter* p = Param();
        EXPECT_EQ(Read(p, rows[size_t(c.row)], c.version), 0);
        EXPECT_EQ(p->GetProgramCount(), 3);
        EXPECT_EQ(p->GetProgramValue(2), 2.5f);
        EXPECT_EQ(p->IsLocked(), c.locked);
        EXPECT_EQ(p->GetValue(), c.value);
        // Only row 5 has the full current form. The older rows lack the trailing value, so their
        // bytes could not match what is written.
        if (c.version == 72) {
            EXPECT_EQ(zvtest::Hex(Written(p)), zvtest::Hex(rows[5]));
            ExpectRoundTrip(p, TypeId::VstParameter);
        }
    }
}

TEST_F(PresetRecordTest, TheArrayReadsItsVersionGates)
{
    struct Case {
        int row, version;
        std::vector<float> values;
    };
    // The six floats are stored program by program: 2 programs of 3 parameters give {1, 2, 3} and
    // {4, 5, 6}. Up to version 71 the current values are those of the first program; from 72 three
    // more floats follow the lock byte, negative here to tell them apart.
    const Case cases[] = {{6, 22, {1, 2, 3}}, {6, 23, {1, 2, 3}}, {6, 71, {1, 2, 3}}, {7, 72, {-1, -2, -3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CInstVstParameterArray* a = ParamArray();
        EXPECT_EQ(Read(a, rows[size_t(c.row)], c.version), 0);
        EXPECT_EQ(a->GetPrograms(), (std::vector<std::vector<float>>{{1, 2, 3}, {4, 5, 6}}));
        EXPECT_TRUE(a->IsLocked());
        EXPECT_EQ(a->GetValues(), c.values);
        EXPECT_EQ(a->GetParameterCount(), 3);
        if (c.version == 72) {
            EXPECT_EQ(zvtest::Hex(Written(a)), zvtest::Hex(rows[7]));
            ExpectRoundTrip(a, TypeId::VstParameterArray);
        }
    }
    // A negative parameter count reads as none.
    CInstVstParameterArray* a = ParamArray();
    // With no parameters neither program values nor current values follow, so the lock byte ends
    // the record. The two programs are kept, each of them empty.
    EXPECT_EQ(Read(a, rows[14], 80), 0);
    EXPECT_EQ(a->GetProgramCount(), 2);
    EXPECT_EQ(a->GetParameterCount(), 0);
    EXPECT_EQ(a->GetCurrentIndex(), -1);
}

TEST_F(PresetRecordTest, CountsPastTheBytesLeftAreRefused)
{
    struct Case {
        int row;
        int typeId;
    };
    // Row 9 shows that a negative name count is refused, unlike a negative parameter count. Row 11
    // asks for 1000 * 1000 floats with 17 bytes left. In rows 12 and 13 one count is 0, so the
    // product is 0 as well and a check of the product alone would let 50000 programs or 1000000
    // parameters through.
    const Case cases[] = {{8, TypeId::PresetManager},     {9, TypeId::PresetManager},
                          {10, TypeId::VstParameter},     {11, TypeId::VstParameterArray},
                          {12, TypeId::VstParameterArray}, {13, TypeId::VstParameterArray}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CInstCustom* component = Make<CInstCustom>(c.typeId);
        try {
            Read(component, rows[size_t(c.row)], 80);
            // Reached only when the read returns normally, which means that a damaged count was
            // accepted.
            ADD_FAILURE() << "read";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badCount);
        }
    }
}
