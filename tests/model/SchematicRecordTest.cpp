// The schematic record against an independent encoder: round trips, the link-count width of
// versions 77 and 78, empty slots and their compaction, dropped links, export filtering, the
// unknown type that abandons the load, damaged records, and the records that cannot be written.
#include <gtest/gtest.h>

#include "model/factory/TypeIds.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "tests/model/SchematicTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// argv[1]: JSON list of records {"version": v, "slots": [...], "links": [...]}. A slot is null
// (written as -1) or {"type", "x", "y", "caption", "own"}; a link is {"bends": [[x, y], ...],
// "ss", "oi", "es", "ii", "sp", "ep"}. Prints the hex of each record on its own line.
const char* kSchematicEncoder = R"(
import json
def component(s):
    if s is None:
        return struct.pack('<h', -1)
    return (struct.pack('<hBB', s['type'], s['x'], s['y']) + cstr(s['caption'].encode('latin-1'))
            + struct.pack('<i', s['own']))
def link(r, version):
    out = struct.pack('<B', len(r['bends']))
    for x, y in r['bends']:
        out += struct.pack('<BB', x, y)
    out += struct.pack('<hBhB', r['ss'], r['oi'], r['es'], r['ii'])
    if version >= 62:
        out += struct.pack('<BB', r['sp'], r['ep'])
    return out
for rec in json.loads(sys.argv[1]):
    v = rec['version']
    out = struct.pack('<B', len(rec['slots']))
    for s in rec['slots']:
        out += component(s)
    links = rec['links']
    out += struct.pack('<B' if v < 78 else '<h', len(links))
    for r in links:
        out += link(r, v)
    print(out.hex())
)";

std::vector<std::vector<BYTE>> Encode(const std::string& json)
{
    return FromHexLines(zvtest::RunPython(std::string(PythonArchive()) + kSchematicEncoder, {json}), true);
}

std::string Slot(int type, int x, int y, const std::string& caption, int own)
{
    return "{\"type\": " + std::to_string(type) + ", \"x\": " + std::to_string(x) + ", \"y\": " +
           std::to_string(y) + ", \"caption\": \"" + caption + "\", \"own\": " + std::to_string(own) + "}";
}

std::string LinkJson(const std::string& bends, int ss, int oi, int es, int ii, int sp, int ep)
{
    return "{\"bends\": " + bends + ", \"ss\": " + std::to_string(ss) + ", \"oi\": " + std::to_string(oi) +
           ", \"es\": " + std::to_string(es) + ", \"ii\": " + std::to_string(ii) + ", \"sp\": " +
           std::to_string(sp) + ", \"ep\": " + std::to_string(ep) + "}";
}

std::string Record(int version, const std::vector<std::string>& slots, const std::vector<std::string>& links)
{
    auto join = [](const std::vector<std::string>& parts) {
        std::string s;
        for (size_t k = 0; k < parts.size(); ++k)
            s += (k ? ", " : "") + parts[k];
        return s;
    };
    return "{\"version\": " + std::to_string(version) + ", \"slots\": [" + join(slots) + "], \"links\": [" +
           join(links) + "]}";
}

std::string List(const std::vector<std::string>& records)
{
    std::string s = "[";
    for (size_t k = 0; k < records.size(); ++k)
        s += (k ? ", " : "") + records[k];
    return s + "]";
}

// Holds a module of its own and reads that module's schematic inside its record, as a
// sub-module's record does.
class CNest : public CProbe {
public:
    CNest(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CProbe(engine, parent, symbol, x, y), m_inner(new CInstModule(engine, this, nullptr, 0, 0))
    {
    }
    ~CNest() override { delete m_inner; }
    void SaveBinData(CArchive& ar) override { m_inner->GetSchematic()->SaveBin(ar); }
    void LoadBinData(CArchive& ar, int version) override { m_inner->GetSchematic()->LoadBin(ar, version); }

    CInstModule* m_inner;
};

// A record of schematics nested levels deep (levels + 1 schematics in all), one CNest of the
// given type id in each but the innermost, which is empty.
std::vector<BYTE> Nested(int levels, int typeId)
{
    const BYTE head[] = {1, BYTE(typeId), BYTE(typeId >> 8), 0, 0, 0};  // count, type, x, y, caption
    std::vector<BYTE> bytes;
    for (int k = 0; k < levels; ++k)
        bytes.insert(bytes.end(), std::begin(head), std::end(head));
    bytes.push_back(0);  // the innermost count
    for (int k = 0; k <= levels; ++k) {
        bytes.push_back(0);  // link count
        bytes.push_back(0);
    }
    return bytes;
}

class SchematicRecordTest : public SchematicFixture {
protected:
    // Start and end slot, output and input index of link k.
    void ExpectLink(int k, int startSlot, int out, int endSlot, int in)
    {
        SCOPED_TRACE("link " + std::to_string(k));
        CLink* link = Schematic().GetLink(k);
        ASSERT_NE(link, nullptr);
        ASSERT_NE(link->GetStart(), nullptr);
        ASSERT_NE(link->GetEnd(), nullptr);
        EXPECT_EQ(link->GetStart()->GetOwner(), Schematic().GetComponent(startSlot));
        EXPECT_EQ(link->GetStart()->GetIndex(), out);
        EXPECT_EQ(link->GetEnd()->GetOwner(), Schematic().GetComponent(endSlot));
        EXPECT_EQ(link->GetEnd()->GetIndex(), in);
    }

    void ExpectProbe(int slot, int typeId, int x, int y, const char* caption, int own)
    {
        SCOPED_TRACE("slot " + std::to_string(slot));
        CProbe* p = Probe(slot);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetTypeId(), typeId);
        EXPECT_EQ(p->GetSchematicIndex(), slot);
        EXPECT_EQ(p->GetGridX(), x);
        EXPECT_EQ(p->GetGridY(), y);
        EXPECT_EQ(p->GetCaption(), caption);
        EXPECT_EQ(p->m_own, own);
        EXPECT_EQ(p->GetParent(), module);
        EXPECT_EQ(p->m_engine, &engine);
    }
};

}  // namespace

TEST_F(SchematicRecordTest, WritesWhatTheEncoderWritesAndReadsItBack)
{
    CProbe* a = AddProbe(TypeId::FloatAdd, 3, 4, "first", -7);
    CProbe* b = AddProbe(TypeId::FloatSubtract, 250, 1, "", 70000);
    CProbe* c = AddProbe(TypeId::FloatMult, 0, 255, "third", 0);
    CLink* ab = Connect(a, 0, b, 1);
    Connect(b, 0, c, 0);
    Connect(a, 0, c, 1);
    ab->EnsurePoints()->Append(9, 8);
    ab->EnsurePoints()->Append(255, 0);
    const std::string record =
        Record(80,
               {Slot(TypeId::FloatAdd, 3, 4, "first", -7), Slot(TypeId::FloatSubtract, 250, 1, "", 70000),
                Slot(TypeId::FloatMult, 0, 255, "third", 0)},
               {LinkJson("[[9, 8], [255, 0]]", 0, 0, 1, 1, 0, 0), LinkJson("[]", 1, 0, 2, 0, 0, 0),
                LinkJson("[]", 0, 0, 2, 1, 1, 0)});
    std::vector<BYTE> expected = Encode(List({record}))[0];
    EXPECT_EQ(zvtest::Hex(SaveSchematic()), zvtest::Hex(expected));

    // Read into a fresh module: the old contents go first.
    EXPECT_EQ(LoadSchematic(expected, 80), 0);
    ASSERT_EQ(Schematic().GetComponentCount(), 3);
    ExpectProbe(0, TypeId::FloatAdd, 3, 4, "first", -7);
    ExpectProbe(1, TypeId::FloatSubtract, 250, 1, "", 70000);
    ExpectProbe(2, TypeId::FloatMult, 0, 255, "third", 0);
    EXPECT_EQ(CProbe::s_alive, 3);
    ASSERT_EQ(Schematic().GetLinkCount(), 3);
    ExpectLink(0, 0, 0, 1, 1);
    ExpectLink(1, 1, 0, 2, 0);
    ExpectLink(2, 0, 0, 2, 1);
    ASSERT_NE(Schematic().GetLink(0)->GetPoints(), nullptr);
    EXPECT_EQ(Schematic().GetLink(0)->GetPoints()->GetX(1), 255);
    EXPECT_EQ(zvtest::Hex(SaveSchematic()), zvtest::Hex(expected));
}

TEST_F(SchematicRecordTest, LinkCountWidthByVersionAndEmptySlotsCompacted)
{
    // The same schematic stored by older writers: slots 1 and 3 empty, links naming the
    // stored slot numbers; 77 counts links in one byte, 78 in two, 61 has no list positions.
    const std::vector<std::string> slots = {Slot(TypeId::FloatAdd, 1, 1, "A", 1), "null",
                                            Slot(TypeId::FloatSubtract, 2, 2, "B", 2), "null",
                                            Slot(TypeId::FloatMult, 3, 3, "C", 3)};
    const std::vector<std::string> links = {LinkJson("[]", 0, 0, 2, 0, 0, 0), LinkJson("[[1, 2]]", 2, 0, 4, 1, 0, 0),
                                            LinkJson("[]", 4, 0, 0, 1, 0, 0)};
    const std::vector<int> versions = {61, 77, 78, 80};
    std::vector<std::string> records;
    for (int v : versions)
        records.push_back(Record(v, slots, links));
    // What every one of them is written back as: compacted, slots renumbered.
    records.push_back(Record(
        80,
        {Slot(TypeId::FloatAdd, 1, 1, "A", 1), Slot(TypeId::FloatSubtract, 2, 2, "B", 2),
         Slot(TypeId::FloatMult, 3, 3, "C", 3)},
        {LinkJson("[]", 0, 0, 1, 0, 0, 0), LinkJson("[[1, 2]]", 1, 0, 2, 1, 0, 0), LinkJson("[]", 2, 0, 0, 1, 0, 0)}));
    std::vector<std::vector<BYTE>> encoded = Encode(List(records));
    ASSERT_EQ(encoded.size(), versions.size() + 1);
    // Version 77 and 78 differ only in the width of the link count.
    EXPECT_EQ(encoded[2].size(), encoded[1].size() + 1);

    for (size_t k = 0; k < versions.size(); ++k) {
        SCOPED_TRACE(versions[k]);
        EXPECT_EQ(LoadSchematic(encoded[k], versions[k]), 0);
        ASSERT_EQ(Schematic().GetComponentCount(), 3);
        ExpectProbe(0, TypeId::FloatAdd, 1, 1, "A", 1);
        ExpectProbe(1, TypeId::FloatSubtract, 2, 2, "B", 2);
        ExpectProbe(2, TypeId::FloatMult, 3, 3, "C", 3);
        ASSERT_EQ(Schematic().GetLinkCount(), 3);
        ExpectLink(0, 0, 0, 1, 0);
        ExpectLink(1, 1, 0, 2, 1);
        ExpectLink(2, 2, 0, 0, 1);
        EXPECT_EQ(zvtest::Hex(SaveSchematic()), zvtest::Hex(encoded.back()));
    }
}

TEST_F(SchematicRecordTest, LinksThatDoNotResolveAreDroppedAndTheRestCloseUp)
{
    CMessageRecorder messages;
    // Link 1 names input 5 of a two-input component, link 2 an empty slot, link 3 a slot
    // past the end; links 0 and 4 are kept in consecutive positions.
    const std::string record = Record(
        80, {Slot(TypeId::FloatAdd, 0, 0, "A", 0), Slot(TypeId::FloatSubtract, 0, 0, "B", 0), "null"},
        {LinkJson("[]", 0, 0, 1, 0, 0, 0), LinkJson("[]", 0, 0, 1, 5, 0, 0), LinkJson("[]", 0, 0, 2, 0, 0, 0),
         LinkJson("[]", 0, 0, 9, 0, 0, 0), LinkJson("[]", 1, 0, 0, 1, 0, 0)});
    EXPECT_EQ(LoadSchematic(Encode(List({record}))[0], 80), 0);
    EXPECT_EQ(Schematic().GetComponentCount(), 2);
    ASSERT_EQ(Schematic().GetLinkCount(), 2);
    ExpectLink(0, 0, 0, 1, 0);
    ExpectLink(1, 1, 0, 0, 1);
    EXPECT_EQ(Probe(1)->GetInput(0)->GetLinkCount(), 1);
    EXPECT_EQ(Probe(1)->GetInput(1)->GetLinkCount(), 0);
    // The link reader reports the two unresolved slots.
    EXPECT_EQ(messages.Count(), 2);
}

TEST_F(SchematicRecordTest, AnUnknownTypeAbandonsTheLoad)
{
    // Behind the refused slot lie bytes that would read as a valid record of a known type:
    // none of it may become a component.
    const std::string follower = Slot(TypeId::FloatAdd, 5, 5, "ghost", 99);
    const std::vector<int> refused = {14, 39, 377, 449, 0, 500};
    std::vector<std::string> records;
    for (int typeId : refused)
        records.push_back(
            Record(80, {Slot(TypeId::FloatAdd, 1, 2, "A", 1), Slot(typeId, 0, 0, "", 0), follower, follower}, {}));
    std::vector<std::vector<BYTE>> encoded = Encode(List(records));
    ASSERT_EQ(encoded.size(), refused.size());
    for (size_t k = 0; k < refused.size(); ++k) {
        SCOPED_TRACE(refused[k]);
        CMessageRecorder messages;
        AddProbe(TypeId::FloatMult, 1, 1, "old");
        EXPECT_THROW(LoadSchematic(encoded[k], 80), CArchiveException);
        EXPECT_EQ(messages.Texts(), std::vector<CString>({"Schematic Load: Type not found"}));
        EXPECT_EQ(Schematic().GetComponentCount(), 0);
        EXPECT_EQ(Schematic().GetLinkCount(), 0);
        EXPECT_EQ(CProbe::s_alive, 0);
    }
}

TEST_F(SchematicRecordTest, ADamagedRecordLeavesAnEmptySchematic)
{
    const std::string record =
        Record(80, {Slot(TypeId::FloatAdd, 0, 0, "A", 0), Slot(TypeId::FloatSubtract, 0, 0, "B", 0)},
               {LinkJson("[]", 0, 0, 1, 0, 0, 0), LinkJson("[]", 0, 0, 1, 1, 0, 0)});
    std::vector<BYTE> whole = Encode(List({record}))[0];
    // Cut inside each component, inside the link count and inside the last link; and a
    // link count far beyond the bytes left (the count sits after the two 10-byte slots).
    std::vector<std::vector<BYTE>> damaged;
    for (size_t cut : {size_t(10), size_t(15), size_t(22), whole.size() - 3})
        damaged.emplace_back(whole.begin(), whole.begin() + long(cut));
    std::vector<BYTE> huge(whole);
    huge[21] = 0xFF;
    huge[22] = 0x7F;
    damaged.push_back(huge);
    for (size_t k = 0; k < damaged.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_THROW(LoadSchematic(damaged[k], 80), CArchiveException);
        EXPECT_EQ(Schematic().GetComponentCount(), 0);
        EXPECT_EQ(Schematic().GetLinkCount(), 0);
        EXPECT_EQ(CProbe::s_alive, 0);
    }
}

TEST_F(SchematicRecordTest, NestingIsBoundedSoAHostileRecordCannotExhaustTheStack)
{
    CMakerOverride nest(TypeId::FloatMult, MakePlain<CNest>);
    // The deepest record accepted round-trips.
    std::vector<BYTE> deepest = Nested(kMaxSchematicDepth - 1, TypeId::FloatMult);
    EXPECT_EQ(LoadSchematic(deepest, 80), 0);
    EXPECT_EQ(CProbe::s_alive, kMaxSchematicDepth - 1);
    EXPECT_EQ(zvtest::Hex(SaveSchematic()), zvtest::Hex(deepest));

    EXPECT_THROW(LoadSchematic(Nested(kMaxSchematicDepth, TypeId::FloatMult), 80), CArchiveException);
    EXPECT_EQ(Schematic().GetComponentCount(), 0);
    EXPECT_EQ(CProbe::s_alive, 0);
    // The depth count unwinds with the exception: a shallow record reads again.
    EXPECT_EQ(LoadSchematic(Nested(3, TypeId::FloatMult), 80), 0);
    EXPECT_EQ(CProbe::s_alive, 3);
}

TEST_F(SchematicRecordTest, ExportLeavesOutAnExcludedModuleAndItsLinks)
{
    CProbe* a = AddProbe(TypeId::FloatAdd, 1, 1, "A", 1);
    // A sub-module with connectors of its own (the fixture's Float symbol), left out of exports.
    CInstModule* excluded = new CInstModule(&engine, module, floatSymbol.get(), 2, 2);
    excluded->SetModuleFlags(CInstModule::kFlagExcludeFromExport);
    Schematic().AddComponent(excluded);
    CProbe* b = AddProbe(TypeId::FloatSubtract, 3, 3, "B", 3);
    Connect(a, 0, excluded, 0);
    Connect(a, 0, b, 0);
    Connect(excluded, 0, b, 1);
    Connect(b, 0, a, 1);

    const std::string exported = Record(
        80, {Slot(TypeId::FloatAdd, 1, 1, "A", 1), "null", Slot(TypeId::FloatSubtract, 3, 3, "B", 3)},
        {LinkJson("[]", 0, 0, 2, 0, 1, 0), LinkJson("[]", 2, 0, 0, 1, 0, 0)});
    // The kept links keep their stored list positions.
    const std::string readBack =
        Record(80, {Slot(TypeId::FloatAdd, 1, 1, "A", 1), Slot(TypeId::FloatSubtract, 3, 3, "B", 3)},
               {LinkJson("[]", 0, 0, 1, 0, 1, 0), LinkJson("[]", 1, 0, 0, 1, 0, 0)});
    std::vector<std::vector<BYTE>> encoded = Encode(List({exported, readBack}));

    // Outside export mode the module is written whole.
    EXPECT_EQ(SaveSchematic().size() > encoded[0].size(), true);
    engine.m_exporting = 1;
    EXPECT_EQ(zvtest::Hex(SaveSchematic()), zvtest::Hex(encoded[0]));
    engine.m_exporting = 0;

    EXPECT_EQ(LoadSchematic(encoded[0], 80), 0);
    EXPECT_EQ(Schematic().GetComponentCount(), 2);
    EXPECT_EQ(zvtest::Hex(SaveSchematic()), zvtest::Hex(encoded[1]));
}

TEST_F(SchematicRecordTest, RecordsThatCouldNotBeReadBackAreRefusedBeforeTheFirstByte)
{
    // A component without symbol writes no type id.
    AddProbe(TypeId::FloatAdd, 0, 0);
    Schematic().AddComponent(new CProbe(&engine, module, nullptr, 0, 0));
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        EXPECT_THROW(Schematic().SaveBin(ar), CArchiveException);
        ar.Close();
    }
    std::vector<BYTE> written = file.Detach();
    EXPECT_TRUE(written.empty());
}

TEST_F(SchematicRecordTest, AFullSchematicRoundTripsAndRefusesOneMore)
{
    for (int k = 0; k < kMaxSchematicComponents; ++k)
        AddProbe(TypeId::FloatAdd, k, 255 - k, "", k);
    EXPECT_TRUE(Schematic().IsFull());
    std::unique_ptr<CInstCustom> extra(module->CreateInst(&engine, module, TypeId::FloatAdd, 0, 0));
    EXPECT_FALSE(Schematic().AddComponent(extra.get()));
    EXPECT_EQ(extra->GetSchematicIndex(), -1);
    // A clone into the full schematic makes nothing and leaves nothing behind.
    EXPECT_EQ(Probe(0)->Clone(module), nullptr);
    EXPECT_EQ(CProbe::s_alive, kMaxSchematicComponents + 1);
    extra.reset();

    std::vector<BYTE> bytes = SaveSchematic();
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(LoadSchematic(bytes, 80), 0);
    ASSERT_EQ(Schematic().GetComponentCount(), kMaxSchematicComponents);
    EXPECT_EQ(Probe(254)->m_own, 254);
    EXPECT_EQ(Probe(254)->GetGridY(), 1);
}

TEST_F(SchematicRecordTest, MoreLinksThanTheCountHoldsAreRefused)
{
    // Each of 128 components feeds both inputs of all 128: 32768 links, one more than an
    // s16 counts (every output holds 256 links, the most a connector numbers).
    std::vector<CProbe*> probes;
    for (int k = 0; k < 128; ++k)
        probes.push_back(AddProbe(TypeId::FloatAdd, 0, 0));
    for (CProbe* s : probes) {
        for (CProbe* t : probes) {
            Connect(s, 0, t, 0);
            Connect(s, 0, t, 1);
        }
    }
    ASSERT_EQ(Schematic().GetLinkCount(), 32768);
    EXPECT_THROW(SaveSchematic(), CArchiveException);
    CLink* one = Schematic().GetLink(0);
    one->Detach(false);
    delete one;
    EXPECT_NO_THROW(SaveSchematic());
}
