// The code unit record: round trips, the record as an independent reader sees it, records of
// older versions written by an independent encoder, and damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "code/CodeUnit.h"
#include "platform/Arena.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "code/WaveTables.h"
#include "tests/support/TestSupport.h"

namespace {

using zvtest::WordAt;

DWORD Bits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

std::vector<BYTE> SaveUnit(const CCodeUnit& unit)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        unit.Save(ar);
    }
    return file.Detach();
}

// Loads bytes into a unit made as an owner's loader makes it (capacities 0); answers the
// bytes the record left unread.
long long LoadUnit(CCodeUnit& unit, const std::vector<BYTE>& bytes, int version)
{
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    unit.Load(ar, version);
    return ar.BytesLeft();
}

// The unit's content in the line form the independent reader prints.
std::string Canonical(const CCodeUnit& unit)
{
    std::string out;
    for (int i = 0; i < unit.GetInputCount(); ++i)
        out += FormatString("in %d %s\n", unit.GetInputType(i), unit.GetInputName(i).c_str()).str();
    for (int i = 0; i < unit.GetOutputCount(); ++i)
        out += FormatString("out %d %s\n", unit.GetOutputType(i), unit.GetOutputName(i).c_str()).str();
    for (int v = 0; v < unit.GetVarCount(); ++v) {
        const CVar* var = unit.GetVar(v);
        DWORD value = 0;
        if (var->GetKind() == kVarFloat)
            value = Bits(static_cast<const CVarFloat*>(var)->GetValue());
        else if (var->GetKind() == kVarInt)
            value = DWORD(static_cast<const CVarInt*>(var)->GetValue());
        else
            value = DWORD(static_cast<const CVarArray*>(var)->GetCount());
        out += FormatString("var %d %s %08x %d refs=", var->GetKind(), var->GetName().c_str(), value,
                            var->GetDataOffset()).str();
        for (int r = 0; r < var->GetRefCount(); ++r)
            out += FormatString("%d/%d/%d,", var->GetRefLocation(r), var->GetRefStage(r),
                                var->GetRefElement(r)).str();
        if (var->GetKind() == kVarArray) {
            const CVarArray* a = static_cast<const CVarArray*>(var);
            out += FormatString(" fill=%d", a->GetInitMode()).str();
            if (a->GetInitMode() == CVarArray::initConstant)
                out += FormatString(" %08x", Bits(a->GetConstant())).str();
            if (a->GetInitMode() == CVarArray::initRandom)
                out += FormatString(" %08x %08x", Bits(a->GetMin()), Bits(a->GetMax())).str();
        }
        out += "\n";
    }
    for (int stage = 0; stage < kCodeStageCount; ++stage) {
        out += FormatString("stage %d %d ", stage, unit.GetStageSize(stage)).str();
        for (int i = 0; i < unit.GetStageSize(stage); ++i)
            out += FormatString("%02x", unit.GetStageCode(stage)[i]).str();
        out += "\n";
    }
    for (int i = 0; i < unit.GetWaveTableCount(); ++i) {
        // The kind byte of a stage-1 request is the plain kind, as older readers expect.
        int stage = unit.GetWaveTableStage(i);
        int raw = stage == stage1 ? unit.GetWaveTableKind(i) : 0x80 | stage << 4 | unit.GetWaveTableKind(i);
        out += FormatString("wt %d %d %d raw=%02x\n", unit.GetWaveTableKind(i), stage,
                            unit.GetWaveTablePosition(i), raw).str();
    }
    return out;
}

// Reads a saved unit record with nothing but the record's description.
const char* kRecordReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from('<' + fmt, data, pos)
    pos += struct.calcsize('<' + fmt)
    return v if len(v) > 1 else v[0]
def string():
    global pos
    n = take('B')
    if n == 0xFF:
        n = take('H')
        if n == 0xFFFF:
            n = take('I')
    s = data[pos:pos + n]
    pos += n
    return s.decode('latin-1')
out = []
for word in ('in', 'out'):
    for _ in range(take('B')):
        t = take('B')
        out.append('%s %d %s' % (word, t, string()))
for _ in range(take('h')):
    kind = take('B')
    name = string()
    value = take('I')
    offset = take('i')
    refs = ''.join('%d/%d/%d,' % take('iBB') for _ in range(take('h')))
    line = 'var %d %s %08x %d refs=%s' % (kind, name, value, offset, refs)
    if kind == 2:
        mode = take('B')
        line += ' fill=%d' % mode
        if mode == 1:
            line += ' %08x' % take('I')
        elif mode == 2:
            line += ' %08x %08x' % take('II')
    out.append(line)
for stage in range(4):
    size = take('i')
    out.append('stage %d %d %s' % (stage, size, data[pos:pos + size].hex()))
    pos += size
for _ in range(take('B')):
    raw, position = take('BH')
    kind, stage = (raw & 0x0F, (raw >> 4) & 3) if raw & 0x80 else (raw, 1)
    out.append('wt %d %d %d raw=%02x' % (kind, stage, position, raw))
assert pos == len(data), 'trailing bytes'
print('\n'.join(out))
)";

// Writes unit records of the older layouts: below 36 no kind bytes, below 37 no stage-0
// part, below 39 16-bit reference locations, below 26 no wave-table part.
const char* kOldRecordWriter = R"(
import struct, sys
def s(text):
    b = text.encode('latin-1')
    return struct.pack('<B', len(b)) + b
def record(version):
    r = struct.pack('<B', 1) + struct.pack('<B', 5) + s('freq')
    r += struct.pack('<B', 1) + struct.pack('<B', 6) + s('level')
    r += struct.pack('<h', 2)
    r += s('a') + struct.pack('<fih', 1.5, 0x1040, 2) + struct.pack('<hBB', 3, 1, 0) + struct.pack('<hBB', 1, 2, 1)
    r += s('b') + struct.pack('<fih', -2.0, 0, 0)
    r += struct.pack('<i', 8) + bytes(range(0x20, 0x28))
    r += struct.pack('<i', 2) + bytes([0xC3, 0xC3])
    r += struct.pack('<i', 0)
    if version >= 26:
        r += struct.pack('<B', 1) + struct.pack('<BH', 2, 2)
    return r
for version in (25, 30):
    open('%s/v%d.bin' % (sys.argv[1], version), 'wb').write(record(version))
)";

// Stand-ins for the engine's tables, in the arena as the engine's are.
class CodeUnitRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved[0] = g_sineTable;
        m_saved[1] = g_sawTable;
        m_saved[2] = g_triTable;
        g_sineTable = static_cast<float*>(ArenaAllocData(64));
        g_sawTable = static_cast<float*>(ArenaAllocData(64));
        g_triTable = static_cast<float*>(ArenaAllocData(64));
    }
    void TearDown() override
    {
        ArenaFree(g_sineTable);
        ArenaFree(g_sawTable);
        ArenaFree(g_triTable);
        g_sineTable = m_saved[0];
        g_sawTable = m_saved[1];
        g_triTable = m_saved[2];
    }

    // A unit as the assembler and the owner leave it: declarations, the three kinds of
    // variable with patched references, code in three stages and table requests in three.
    std::unique_ptr<CCodeUnit> MakeUnit()
    {
        auto unit = std::make_unique<CCodeUnit>(nullptr, 8, 24, 12, 4);
        const int sizes[] = {6, 20, 10, 0};
        for (int stage = 0; stage < kCodeStageCount; ++stage) {
            for (int i = 0; i < sizes[stage]; ++i)
                unit->GetStageCode(stage)[i] = BYTE(0x40 * stage + i);
            unit->SetStageSize(stage, sizes[stage]);
        }
        unit->AddInput("freq", 5);
        unit->AddInput("gate", 25);
        unit->AddOutput("level", 6);
        CVar* f = unit->AddVar(std::make_unique<CVarFloat>("f", 0.5f));
        f->AddReference(7, 0, stage1);
        f->AddReference(12, 3, stage1);
        auto array = std::make_unique<CVarArray>("t", 8);
        array->SetFill(CVarArray::initRandom, 0.0f, -1.0f, 1.0f);
        array->AddReference(0, 0, stage2);
        unit->AddVar(std::move(array));
        auto constant = std::make_unique<CVarArray>("k", 2);
        constant->SetFill(CVarArray::initConstant, 0.25f, 1.0f, 1.0f);
        unit->AddVar(std::move(constant));
        CVar* i = unit->AddVar(std::make_unique<CVarInt>("i", -3));
        i->AddReference(2, 1, stageInit);
        unit->PatchVar("f", 0x1040);
        unit->PatchVar("t", 0x1050);
        unit->PatchVar("i", 0x10D0);

        unit->AddWaveTable("sine", 1, stage1);
        unit->AddWaveTable("sawtooth", 4, stage2);
        unit->AddWaveTable("square", 16, stage1);
        unit->AddWaveTable("triangle", 1, stageInit);
        return unit;
    }

    float* m_saved[3];
};

}  // namespace

TEST_F(CodeUnitRecord, SaveThenLoadReproducesTheUnitWithTableAddressesRewritten)
{
    std::unique_ptr<CCodeUnit> unit = MakeUnit();
    std::vector<BYTE> bytes = SaveUnit(*unit);

    CCodeUnit loaded(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(LoadUnit(loaded, bytes, 80), 0);

    // Each request's stage now holds the table's current address at its position.
    EXPECT_EQ(WordAt(loaded.GetStageCode(stage1) + 1), Addr32(g_sineTable));
    EXPECT_EQ(WordAt(loaded.GetStageCode(stage2) + 4), Addr32(g_sawTable));
    EXPECT_EQ(WordAt(loaded.GetStageCode(stageInit) + 1), Addr32(g_triTable));
    // A request of kind 0 writes nothing; stage 1 at position 4 is not touched by the stage-2
    // request.
    EXPECT_EQ(WordAt(loaded.GetStageCode(stage1) + 16), WordAt(unit->GetStageCode(stage1) + 16));
    EXPECT_EQ(WordAt(loaded.GetStageCode(stage1) + 5), WordAt(unit->GetStageCode(stage1) + 5));

    // Everything else is as saved: put the addresses into the original and compare whole.
    std::memcpy(unit->GetStageCode(stage1) + 1, loaded.GetStageCode(stage1) + 1, 4);
    std::memcpy(unit->GetStageCode(stage2) + 4, loaded.GetStageCode(stage2) + 4, 4);
    std::memcpy(unit->GetStageCode(stageInit) + 1, loaded.GetStageCode(stageInit) + 1, 4);
    EXPECT_EQ(Canonical(loaded), Canonical(*unit));
    EXPECT_EQ(loaded.Dump().str(), unit->Dump().str());
    for (int stage = 0; stage < kCodeStageCount; ++stage)
        EXPECT_EQ(loaded.GetStageCapacity(stage), loaded.GetStageSize(stage));

    // Load replaces what the unit held before.
    EXPECT_EQ(LoadUnit(loaded, bytes, 80), 0);
    EXPECT_EQ(loaded.GetVarCount(), 4);
    EXPECT_EQ(loaded.GetInputCount(), 2);
    EXPECT_EQ(loaded.GetWaveTableCount(), 4);
}

TEST_F(CodeUnitRecord, AnIndependentReaderReadsTheSavedRecord)
{
    std::unique_ptr<CCodeUnit> unit = MakeUnit();
    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("unit.bin"), SaveUnit(*unit));
    std::string read = zvtest::RunPython(kRecordReader, {dir.File("unit.bin")});
    EXPECT_EQ(read, Canonical(*unit));
}

TEST_F(CodeUnitRecord, RecordsOfVersions30And25LoadThroughTheirGates)
{
    zvtest::TempDir dir;
    zvtest::RunPython(kOldRecordWriter, {dir.Path()});

    for (int version : {30, 25}) {
        SCOPED_TRACE(version);
        std::vector<BYTE> bytes = zvtest::ReadAll(dir.File("v" + std::to_string(version) + ".bin"));
        CCodeUnit unit(nullptr, 0, 0, 0, 0);
        EXPECT_EQ(LoadUnit(unit, bytes, version), 0);

        EXPECT_EQ(unit.GetInputName(0).str(), "freq");
        EXPECT_EQ(unit.GetOutputType(0), 6);
        ASSERT_EQ(unit.GetVarCount(), 2);
        // No kind bytes: every variable is a float variable.
        EXPECT_EQ(unit.GetVar(0)->GetString().str(), "a=1.500000\r\n  1.3,2.1,\r\n");
        EXPECT_EQ(unit.GetVar(0)->GetDataOffset(), 0x1040);
        EXPECT_EQ(unit.GetVar(0)->GetRefElement(1), 1);
        EXPECT_EQ(unit.GetVar(1)->GetString().str(), "b=-2.000000\r\n");
        EXPECT_EQ(unit.GetVar(1)->GetKind(), kVarFloat);
        // No stage-0 part: the init stage keeps what the unit had.
        EXPECT_EQ(unit.GetStageSize(stageInit), 0);
        EXPECT_EQ(unit.GetStageSize(stage1), 8);
        EXPECT_EQ(unit.GetStageSize(stage2), 2);
        EXPECT_EQ(unit.GetStageCode(stage2)[1], 0xC3);
        EXPECT_EQ(unit.GetStageSize(stage3), 0);
        if (version == 30) {
            ASSERT_EQ(unit.GetWaveTableCount(), 1);
            EXPECT_EQ(unit.GetWaveTableStage(0), stage1);
            EXPECT_EQ(WordAt(unit.GetStageCode(stage1) + 2), Addr32(g_sawTable));
        } else {
            EXPECT_EQ(unit.GetWaveTableCount(), 0);
            EXPECT_EQ(WordAt(unit.GetStageCode(stage1) + 2), 0x25242322u);
        }
    }
}

TEST_F(CodeUnitRecord, TableAddressesAreOnlyEverArenaAddresses)
{
    std::unique_ptr<CCodeUnit> unit = MakeUnit();
    std::vector<BYTE> bytes = SaveUnit(*unit);

    // A set not yet requested gives 0; so does a block that is not arena memory.
    static float notInArena[16];
    ArenaFree(g_sawTable);
    g_sawTable = nullptr;
    float* triangle = g_triTable;
    g_triTable = notInArena;
    CCodeUnit loaded(nullptr, 0, 0, 0, 0);
    LoadUnit(loaded, bytes, 80);
    EXPECT_EQ(WordAt(loaded.GetStageCode(stage2) + 4), 0u);
    EXPECT_EQ(WordAt(loaded.GetStageCode(stageInit) + 1), 0u);
    EXPECT_EQ(WordAt(loaded.GetStageCode(stage1) + 1), Addr32(g_sineTable));
    g_triTable = triangle;

    EXPECT_EQ(CCodeUnit::WaveTableAddress(kWaveTableNone), 0u);
    EXPECT_EQ(CCodeUnit::WaveTableAddress(kWaveTableSine), Addr32(g_sineTable));
    EXPECT_LT(CCodeUnit::WaveTableAddress(kWaveTableSine), 0x80000000u);
}

TEST_F(CodeUnitRecord, DamagedRecordsStayWithinTheUnitsBlocks)
{
    // Hand-made tails after an empty head (no inputs, outputs or variables).
    auto record = [](std::vector<int> sizes, std::vector<std::pair<int, int>> requests) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << BYTE(0) << BYTE(0) << short(0);
            for (int size : sizes) {
                ar << size;
                for (int i = 0; i < size; ++i)
                    ar << BYTE(0x90);
            }
            ar << BYTE(requests.size());
            for (auto r : requests)
                ar << BYTE(r.first) << WORD(r.second);
        }
        return file.Detach();
    };

    // Positions outside their stage's code, or negative as the reader takes them: recorded,
    // nothing written.
    CCodeUnit unit(nullptr, 0, 0, 0, 0);
    std::vector<BYTE> bytes = record({0, 10, 4, 0}, {{1, 7}, {1, 0xFFFE}, {0x80 | 0x20 | 2, 1}, {0x80 | 0x30 | 3, 0}});
    EXPECT_EQ(LoadUnit(unit, bytes, 80), 0);
    EXPECT_EQ(unit.GetWaveTableCount(), 4);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(unit.GetStageCode(stage1)[i], 0x90);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(unit.GetStageCode(stage2)[i], 0x90);
    EXPECT_EQ(unit.GetWaveTableStage(3), stage3);
    EXPECT_EQ(unit.GetWaveTableKind(3), kWaveTableTri);

    // A negative stage size, and one larger than the bytes left, are refused without
    // allocating; the stages read before stay consistent.
    for (int bad : {-5, 1 << 30}) {
        SCOPED_TRACE(bad);
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << BYTE(0) << BYTE(0) << short(0) << int(2) << BYTE(1) << BYTE(2) << int(bad);
        }
        std::vector<BYTE> damaged = file.Detach();
        CCodeUnit u(nullptr, 0, 0, 0, 0);
        EXPECT_THROW(LoadUnit(u, damaged, 80), CArchiveException);
        EXPECT_EQ(u.GetStageSize(stageInit), 2);
        EXPECT_EQ(u.GetStageSize(stage1), 0);
        EXPECT_LE(u.GetStageSize(stage1), u.GetStageCapacity(stage1));
    }

    // A variable of a kind no writer makes: the rest of the record cannot be found, so the
    // record is refused instead of reading stage code from the wrong place.
    {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << BYTE(0) << BYTE(0) << short(2);
            CVarFloat("a", 1.0f).Store(ar);
            ar << BYTE(4) << CString("b") << int(0) << int(0) << short(0);
            ar << int(0) << int(0) << int(0) << int(0) << BYTE(0);
        }
        std::vector<BYTE> unknown = file.Detach();
        CCodeUnit u(nullptr, 0, 0, 0, 0);
        EXPECT_THROW(LoadUnit(u, unknown, 80), CArchiveException);
        EXPECT_EQ(u.GetVarCount(), 1);
    }

    // A record cut short: what was read before stays.
    std::unique_ptr<CCodeUnit> full = MakeUnit();
    std::vector<BYTE> cut = SaveUnit(*full);
    cut.resize(40);
    CCodeUnit partial(nullptr, 0, 0, 0, 0);
    EXPECT_THROW(LoadUnit(partial, cut, 80), CArchiveException);
    EXPECT_EQ(partial.GetInputCount(), 2);
    EXPECT_EQ(partial.GetOutputCount(), 1);
    EXPECT_EQ(partial.GetVarCount(), 0);
}
