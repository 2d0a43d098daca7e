/*
 * Checks a CCodeUnit through its public calls: building its declarations, filling its four code
 * stages, patching variable offsets into the code, running events, cloning and dumping. Most tests
 * build a unit with the stage capacities they need, add variables or sections, make one call and
 * read the result back. FillStage gives each code byte a value that follows from its position, so
 * a stray or missing write shows up as a wrong byte. No test supplies a real owner object: units
 * are built with a null owner, and the one clone gets a placeholder pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "code/CodeUnit.h"
#include "tests/support/TestSupport.h"

namespace {

using zvtest::WordAt;

// Fills a stage with count bytes 0x10, 0x11, ... and records the size.
void FillStage(CCodeUnit& unit, int stage, int count)
{
    // The bytes go straight into the stage's block before its size is recorded, so count must not
    // exceed the capacity the unit was constructed with.
    BYTE* code = unit.GetStageCode(stage);
    for (int i = 0; i < count; ++i)
        code[i] = BYTE(0x10 + i);
    // A failed ASSERT leaves just this helper; the calling test carries on after it.
    ASSERT_TRUE(unit.SetStageSize(stage, count));
}

}  // namespace

TEST(CodeUnit, PatchVarWritesOffsetPlusElementAtEachReferenceOfItsStage)
{
    // The four numbers are the stage capacities in the order init, 1, 2, 3. Stage 3 gets 8 bytes
    // so that a four-byte reference at 6 runs over its end while one at 4 still fits.
    CCodeUnit unit(nullptr, 16, 16, 8, 8);
    FillStage(unit, stageInit, 16);
    FillStage(unit, stage1, 16);
    FillStage(unit, stage2, 8);
    FillStage(unit, stage3, 8);
    std::vector<BYTE> before3(unit.GetStageCode(stage3), unit.GetStageCode(stage3) + 8);

    CVar* v = unit.AddVar(std::make_unique<CVarFloat>("v", 0.0f));
    v->AddReference(3, 0, stage1);
    // Element 2 lies 2 * 4 = 8 bytes after the start of the variable, so the word at bytes 11 to
    // 14 of the init stage must become p + 8.
    v->AddReference(11, 2, stageInit);
    v->AddReference(0, 0, 5);        // no such stage: skipped
    v->AddReference(6, 0, stage3);   // 6 + 4 > 8: outside the stage's code, skipped
    v->AddReference(4, 1, stage3);   // the last four bytes: written
    CVar* w = unit.AddVar(std::make_unique<CVarInt>("w", 1));
    // A second variable with its own reference shows that patching by name leaves the code of
    // other variables alone.
    w->AddReference(0, 0, stage2);

    const int p = 0x1040;
    unit.PatchVar("v", p);
    EXPECT_EQ(v->GetDataOffset(), p);
    EXPECT_EQ(WordAt(unit.GetStageCode(stage1) + 3), DWORD(p));
    EXPECT_EQ(WordAt(unit.GetStageCode(stageInit) + 11), DWORD(p + 8));
    EXPECT_EQ(WordAt(unit.GetStageCode(stage3) + 4), DWORD(p + 4));
    EXPECT_EQ(unit.GetStageCode(stage3)[3], before3[3]);
    // Bytes 2 and 7 lie on either side of the patched bytes 3 to 6. They keep their fill values
    // 0x10 + 2 and 0x10 + 7, which proves that exactly four bytes were written.
    EXPECT_EQ(unit.GetStageCode(stage1)[2], 0x12);
    EXPECT_EQ(unit.GetStageCode(stage1)[7], 0x17);
    // The untouched fill bytes 10 11 12 13, read as a little-endian word.
    EXPECT_EQ(WordAt(unit.GetStageCode(stage2)), 0x13121110u);  // w untouched

    // A name that no variable has changes nothing.
    std::vector<BYTE> stage2Before(unit.GetStageCode(stage2), unit.GetStageCode(stage2) + 8);
    unit.PatchVar("x", 0x2000);
    // Names match by exact case, so "W" does not reach the variable w, whose data offset also
    // stays at 0 below.
    unit.PatchVar("W", 0x2000);
    EXPECT_EQ(std::vector<BYTE>(unit.GetStageCode(stage2), unit.GetStageCode(stage2) + 8), stage2Before);
    EXPECT_EQ(w->GetDataOffset(), 0);
}

TEST(CodeUnit, FindVarAnswersTheFirstOfThatName)
{
    // Variables take no room in the stages, so a unit with four empty stages is enough here.
    CCodeUnit unit(nullptr, 0, 0, 0, 0);
    CVar* first = unit.AddVar(std::make_unique<CVarFloat>("a", 1.5f));
    unit.AddVar(std::make_unique<CVarFloat>("a", 2.5f));
    // The trailing space makes this a different name; lookup does not trim.
    unit.AddVar(std::make_unique<CVarFloat>("a ", 3.5f));
    // Duplicate names are accepted and stay in the list. Comparing pointers, not values, shows
    // that the earliest one added is the one found.
    EXPECT_EQ(unit.FindVar("a"), first);
    EXPECT_EQ(static_cast<CVarFloat*>(unit.FindVar("a "))->GetValue(), 3.5f);
    EXPECT_EQ(unit.FindVar("A"), nullptr);
    EXPECT_EQ(unit.GetVarCount(), 3);
}

TEST(CodeUnit, BuildingRefusesWhatTheRecordCannotCarry)
{
    CCodeUnit unit(nullptr, 0, 40000, 0, 0);
    // Each list is filled to its limit of 255 with the same name repeated, so the limit counts
    // entries and not distinct names.
    for (int i = 0; i < kMaxUnitInputs; ++i) {
        ASSERT_TRUE(unit.AddInput("in", 5));
        ASSERT_TRUE(unit.AddOutput("out", 6));
        ASSERT_TRUE(unit.AddWaveTable("sine", i, stage1));
    }
    EXPECT_FALSE(unit.AddInput("in", 5));
    EXPECT_FALSE(unit.AddOutput("out", 6));
    EXPECT_FALSE(unit.AddWaveTable("sine", 0, stage1));
    EXPECT_EQ(unit.GetInputCount(), 255);
    EXPECT_EQ(unit.GetOutputCount(), 255);
    EXPECT_EQ(unit.GetWaveTableCount(), 255);

    // Emptying the list removes the count limit as a cause, so the refusals that follow come from
    // the position or the stage alone.
    unit.ClearWaveTables();
    EXPECT_TRUE(unit.AddWaveTable("sawtooth", kMaxWaveTablePosition, stage3));
    EXPECT_FALSE(unit.AddWaveTable("sawtooth", kMaxWaveTablePosition + 1, stage1));
    EXPECT_FALSE(unit.AddWaveTable("sawtooth", -1, stage1));
    EXPECT_FALSE(unit.AddWaveTable("sawtooth", 0, 4));
    // A table name without a kind of its own is still accepted: "square" is stored with
    // kWaveTableNone. An unknown name therefore does not show in the result of AddWaveTable.
    EXPECT_TRUE(unit.AddWaveTable("square", 8, stage2));
    EXPECT_TRUE(unit.AddWaveTable("triangle", 9, stageInit));
    ASSERT_EQ(unit.GetWaveTableCount(), 3);
    // The three refused calls left no entry behind, so the indices 0 to 2 follow the accepted
    // calls in order.
    const int kinds[] = {kWaveTableSaw, kWaveTableNone, kWaveTableTri};
    const int stages[] = {stage3, stage2, stageInit};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(unit.GetWaveTableKind(i), kinds[i]);
        EXPECT_EQ(unit.GetWaveTableStage(i), stages[i]);
    }

    for (int i = 0; i < kMaxUnitVars; ++i)
        ASSERT_NE(unit.AddVar(std::make_unique<CVarInt>("v", i)), nullptr);
    // A full list is reported by a null pointer, so callers must test the result before they use
    // the variable.
    EXPECT_EQ(unit.AddVar(std::make_unique<CVarInt>("v", 0)), nullptr);
    EXPECT_EQ(unit.GetVarCount(), kMaxUnitVars);

    // A stage size never exceeds the block.
    EXPECT_FALSE(unit.SetStageSize(stage1, 40001));
    // After the refused 40001 the size reads 40000, the whole block, so code that trusts the size
    // stays inside the allocation.
    EXPECT_EQ(unit.GetStageSize(stage1), 40000);
    EXPECT_FALSE(unit.SetStageSize(stage2, 1));
    EXPECT_EQ(unit.GetStageSize(stage2), 0);
    // Size 0 would fit any block; the stage number alone makes this fail.
    EXPECT_FALSE(unit.SetStageSize(7, 0));
    EXPECT_EQ(unit.GetStageCode(7), nullptr);
}

TEST(CodeUnit, SectionsAndNamedValues)
{
    CCodeUnit unit(nullptr, 0, 0, 0, 0);
    unit.AppendCommonText("floatin a;");
    unit.AppendCommonText("monoout b;");
    unit.AddSection("a", "trigger", "b = 1; b.trigger();");
    // The same name and event a second time adds another section instead of replacing the first.
    // The dump shows both, while FindSectionText answers the earlier one.
    unit.AddSection("a", "trigger", "b = 2;");
    unit.AddSection("in", "midievent", "out.midievent(noteon);");
    EXPECT_EQ(unit.GetSectionCount(), 3);
    EXPECT_EQ(unit.FindSectionText("a", "trigger").str(), "b = 1; b.trigger();");
    EXPECT_EQ(unit.FindSectionText("in", "midievent").str(), "out.midievent(noteon);");
    // Name and event must both match: "in" exists, but only with midievent. A miss gives an empty
    // text.
    EXPECT_EQ(unit.FindSectionText("in", "trigger").str(), "");
    EXPECT_EQ(unit.FindSectionText("A", "trigger").str(), "");
    // Common text comes first, joined without separators, then the sections in the order they were
    // added, each under its own header.
    EXPECT_EQ(unit.DumpSections().str(),
              "floatin a;monoout b;"
              "\r\n***** a.trigger *****\r\nb = 1; b.trigger();"
              "\r\n***** a.trigger *****\r\nb = 2;"
              "\r\n***** in.midievent *****\r\nout.midievent(noteon);");
    // Common text is kept apart from the sections and survives clearing them.
    unit.ClearSections();
    EXPECT_EQ(unit.GetSectionCount(), 0);
    EXPECT_EQ(unit.DumpSections().str(), "floatin a;monoout b;");

    EXPECT_EQ(unit.GetNamedValue("level"), 0.0f);
    unit.SetNamedValue("level", 1.0f);
    unit.SetNamedValue("level", 2.0f);
    unit.SetNamedValue("", 3.0f);
    // Setting "level" twice overwrites one entry, and the empty name counts as a name of its own,
    // which makes two.
    EXPECT_EQ(unit.GetNamedValueCount(), 2);
    EXPECT_EQ(unit.GetNamedValue("level"), 2.0f);
    EXPECT_EQ(unit.GetNamedValue("Level"), 0.0f);
    EXPECT_EQ(unit.GetNamedValue(""), 3.0f);
}

TEST(CodeUnit, EventRunsKeepTheMidiBytesOfTheLastMessage)
{
    CCodeUnit unit(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(unit.GetMidiStatus(), 0);
    unit.AddSection("gate", "trigger", "level = 0.5;");
    // No section handles "pitch", yet the four bytes are still recorded.
    unit.RunMidiEvent("pitch", 0x90, 3, 60, 127);
    EXPECT_EQ(unit.GetMidiStatus(), 0x90);
    EXPECT_EQ(unit.GetMidiChannel(), 3);
    EXPECT_EQ(unit.GetMidiData1(), 60);
    EXPECT_EQ(unit.GetMidiData2(), 127);
    // Neither a trigger with a section nor one without resets the recorded MIDI bytes.
    unit.RunTrigger("gate");
    unit.RunTrigger("none");
    EXPECT_EQ(unit.GetMidiStatus(), 0x90);
    EXPECT_EQ(unit.GetMidiData1(), 60);

    // Without an owner the sends do nothing.
    unit.SendTrigger("out");
    unit.SendMidi("out", 144);
}

TEST(CodeUnit, CloneCopiesDeclarationsVariablesAndStagesOnly)
{
    // Init and stage 1 get more capacity than is filled (4 against 2, 20 against 12), so the
    // copy's capacities can show that only the used bytes are allocated.
    CCodeUnit unit(nullptr, 4, 20, 0, 3);
    FillStage(unit, stageInit, 2);
    FillStage(unit, stage1, 12);
    FillStage(unit, stage3, 3);
    unit.AddInput("freq", 5);
    unit.AddOutput("level", 6);
    CVar* f = unit.AddVar(std::make_unique<CVarFloat>("f", 0.5f));
    f->AddReference(3, 0, stage1);
    f->AddReference(8, 1, stage1);
    // The offset is set directly and not through PatchVar, so the code bytes keep their fill
    // values for the independence check at the end.
    f->SetDataOffset(0x1040);
    auto array = std::make_unique<CVarArray>("t", 8);
    array->SetFill(CVarArray::initRandom, 0.0f, -1.0f, 1.0f);
    unit.AddVar(std::move(array));
    unit.AddVar(std::make_unique<CVarInt>("i", 9));
    unit.AddWaveTable("sine", 1, stage1);
    unit.AddSection("a", "trigger", "x = 1;");
    unit.SetNamedValue("x", 1.0f);
    unit.SetSourceText("floatin a;");
    unit.AppendCommonText("floatin a;");
    unit.RunMidiEvent("a", 0x90, 1, 2, 3);

    int owner;
    // The address of an int stands in for an owner. This works just as long as cloning stores the
    // pointer and never reads through it.
    CInstCustom* newOwner = reinterpret_cast<CInstCustom*>(&owner);
    std::unique_ptr<CCodeUnit> copy(unit.Clone(newOwner));
    EXPECT_EQ(copy->GetOwner(), newOwner);
    EXPECT_EQ(copy->GetInputName(0).str(), "freq");
    EXPECT_EQ(copy->GetInputType(0), 5);
    EXPECT_EQ(copy->GetOutputName(0).str(), "level");
    EXPECT_EQ(copy->GetOutputType(0), 6);
    ASSERT_EQ(copy->GetVarCount(), 3);
    const CVarFloat* fc = static_cast<const CVarFloat*>(copy->FindVar("f"));
    EXPECT_NE(fc, f);
    EXPECT_EQ(fc->GetValue(), 0.5f);
    EXPECT_EQ(fc->GetDataOffset(), 0x1040);
    ASSERT_EQ(fc->GetRefCount(), 2);
    EXPECT_EQ(fc->GetRefLocation(1), 8);
    EXPECT_EQ(fc->GetRefElement(1), 1);
    const CVarArray* tc = static_cast<const CVarArray*>(copy->FindVar("t"));
    EXPECT_EQ(tc->GetCount(), 8);
    // The array keeps its count but not its fill mode: initRandom on the original reads back as
    // initZero.
    EXPECT_EQ(tc->GetInitMode(), CVarArray::initZero);
    EXPECT_EQ(static_cast<const CVarInt*>(copy->FindVar("i"))->GetValue(), 9);

    const int sizes[] = {2, 12, 0, 3};
    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(copy->GetStageSize(stage), sizes[stage]);
        EXPECT_EQ(copy->GetStageCapacity(stage), sizes[stage]);
        EXPECT_EQ(std::memcmp(copy->GetStageCode(stage), unit.GetStageCode(stage), size_t(sizes[stage])), 0);
    }
    EXPECT_EQ(copy->GetWaveTableCount(), 0);
    EXPECT_EQ(copy->GetSectionCount(), 0);
    EXPECT_EQ(copy->GetNamedValueCount(), 0);
    EXPECT_EQ(copy->GetSourceText().str(), "");
    EXPECT_EQ(copy->GetCommonText().str(), "");
    EXPECT_EQ(copy->GetMidiStatus(), 0);

    // The copy is independent of the original.
    copy->PatchVar("f", 0x2000);
    // The original still holds its fill bytes 13 14 15 16 at position 3, while the copy has the
    // new offset there, so the two own separate code blocks.
    EXPECT_EQ(WordAt(unit.GetStageCode(stage1) + 3), 0x16151413u);
    EXPECT_EQ(WordAt(copy->GetStageCode(stage1) + 3), 0x2000u);
    EXPECT_EQ(f->GetDataOffset(), 0x1040);
}

TEST(CodeUnit, DumpText)
{
    CCodeUnit unit(nullptr, 0, 12, 0, 1);
    FillStage(unit, stage1, 12);
    unit.GetStageCode(stage1)[0] = 0x0F;
    unit.GetStageCode(stage1)[11] = 0xC3;
    FillStage(unit, stage3, 1);
    unit.AddInput("freq", 5);
    unit.AddOutput("level", 6);
    unit.AddOutput("gate", 25);
    CVar* x = unit.AddVar(std::make_unique<CVarInt>("x", 7));
    // Location 12 is one past the stage's 12 bytes and 40 is far outside. AddReference stores both
    // unchecked and the dump lists them as stage.location.
    x->AddReference(12, 0, 1);
    x->AddReference(40, 0, 1);
    unit.AddVar(std::make_unique<CVarFloat>("f", 0.5f));

    // Code is dumped ten bytes to a row behind a decimal offset, so 12 bytes take two rows and the
    // second starts at 010 with 0x1A. The variable f has no references and gets no reference line.
    EXPECT_EQ(unit.Dump().str(),
              "----- inputs -----\r\n"
              "type=5 name=freq\r\n"
              "----- outputs -----\r\n"
              "type=6 name=level\r\n"
              "type=25 name=gate\r\n"
              "----- vars -----\r\n"
              "x=7\r\n"
              "  1.12,1.40,\r\n"
              "f=0.500000\r\n"
              "----- stageInit -----\r\n"
              "size=0"
              "\r\n----- stage1 -----\r\n"
              "size=12"
              "\r\n000--0F 11 12 13 14 15 16 17 18 19 "
              "\r\n010--1A C3 "
              "\r\n----- stage2 -----\r\n"
              "size2=0"
              "\r\n----- stage3 -----\r\n"
              "size3=1"
              "\r\n000--10 ");

    CCodeUnit empty(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(empty.Dump().str(),
              "----- inputs -----\r\n----- outputs -----\r\n----- vars -----\r\n"
              "----- stageInit -----\r\nsize=0\r\n----- stage1 -----\r\nsize=0"
              "\r\n----- stage2 -----\r\nsize2=0\r\n----- stage3 -----\r\nsize3=0");
}
