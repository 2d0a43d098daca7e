#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "code/Var.h"
#include "platform/Arena.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/Numbers.h"
#include "platform/Threads.h"
#include "tests/support/TestSupport.h"

namespace {

float FloatAt(const BYTE* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

using zvtest::WordAt;

// A data block in the arena, filled with a marker byte so that untouched bytes show.
struct DataBlock {
    explicit DataBlock(size_t bytes) : size(bytes), p(static_cast<BYTE*>(ArenaAllocData(bytes)))
    {
        std::memset(p, 0xAA, bytes);
    }
    ~DataBlock() { ArenaFree(p); }
    size_t size;
    BYTE* p;
};

std::vector<BYTE> StoreVar(const CVar& var)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        var.Store(ar);
    }
    return file.Detach();
}

// Loads a record whose kind byte the caller has already checked (as the code unit does).
template <class V>
void LoadVar(V& var, const std::vector<BYTE>& bytes, int version, bool skipKind)
{
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    if (skipKind) {
        BYTE kind;
        ar >> kind;
    }
    var.Load(ar, version);
    EXPECT_EQ(ar.BytesLeft(), 0);
}

// Little-endian record bytes built by hand for the older layouts.
struct Bytes {
    std::vector<BYTE> v;
    Bytes& u8(int x) { v.push_back(BYTE(x)); return *this; }
    Bytes& u16(int x) { u8(x & 0xFF); return u8((x >> 8) & 0xFF); }
    Bytes& u32(DWORD x) { u16(int(x & 0xFFFF)); return u16(int(x >> 16)); }
    Bytes& f32(float f) { DWORD d; std::memcpy(&d, &f, 4); return u32(d); }
    Bytes& str(const char* s) { u8(int(std::strlen(s))); v.insert(v.end(), s, s + std::strlen(s)); return *this; }
};

}  // namespace

TEST(CodeVar, TextsOfEveryKind)
{
    CVarInt x("x", 7);
    x.AddReference(12, 0, 1);
    x.AddReference(40, 0, 1);
    CVarFloat f("f", 0.5f);
    CVarFloat g("g ", -2.25f);
    g.AddReference(3, 2, 0);
    CVarArray zero("a", 4);
    CVarArray constant("b", 4);
    constant.SetFill(CVarArray::initConstant, 0.5f, 1.0f, 1.0f);
    CVarArray random("c", 8);
    random.SetFill(CVarArray::initRandom, 0.0f, 2.0f, 3.0f);
    CVarArray other("d", 1);
    other.SetFill(7, 0.0f, 0.0f, 0.0f);

    struct Case {
        const CVar* var;
        const char* text;
    } cases[] = {
        {&x, "x=7\r\n  1.12,1.40,\r\n"},
        {&f, "f=0.500000\r\n"},
        {&g, "g =-2.250000\r\n  0.3,\r\n"},
        {&zero, "a[4]=Zero\r\n"},
        {&constant, "b[4]=0.500000\r\n"},
        {&random, "c[8]=rand(2.000000,3.000000)\r\n"},
        {&other, "d[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.var->GetString().str(), c.text);
    }
}

TEST(CodeVar, SizesAndReferences)
{
    EXPECT_EQ(CVarArray("a", 10).GetSize(), 160);
    EXPECT_EQ(CVarArray("a", 0).GetSize(), 0);
    EXPECT_EQ(CVarArray("a", -5).GetSize(), 0);
    EXPECT_EQ(CVarArray("a", 0x7FFFFFFF).GetSize(), 16 * CVarArray::kMaxElements);
    EXPECT_EQ(CVarFloat("f", 1).GetSize(), 16);
    EXPECT_EQ(CVarInt("i", 1).GetSize(), 16);

    CVarFloat v("v", 0);
    EXPECT_TRUE(v.AddReference(3, 2, 1));
    EXPECT_EQ(v.GetRefCount(), 1);
    EXPECT_EQ(v.GetRefLocation(0), 3);
    EXPECT_EQ(v.GetRefElement(0), 2);
    EXPECT_EQ(v.GetRefStage(0), 1);
    EXPECT_THROW(v.GetRefLocation(1), CIndexException);
    EXPECT_THROW(v.GetRefStage(-1), CIndexException);

    // What the record cannot carry is refused when the reference is made.
    EXPECT_FALSE(v.AddReference(-1, 0, 1));
    EXPECT_FALSE(v.AddReference(0, 256, 1));
    EXPECT_FALSE(v.AddReference(0, 0, 256));
    for (int i = 1; i < kMaxVarReferences; ++i)
        ASSERT_TRUE(v.AddReference(i, 0, 1));
    EXPECT_FALSE(v.AddReference(0, 0, 1));
    EXPECT_EQ(v.GetRefCount(), kMaxVarReferences);
}

TEST(CodeVar, InitDataWritesOneLaneOfEachCell)
{
    DataBlock block(256);
    BYTE* d = block.p + 16;

    CVarFloat f("f", 0.75f);
    f.InitData(d);
    EXPECT_EQ(FloatAt(d), 0.75f);
    EXPECT_EQ(d[4], 0xAA);
    EXPECT_EQ(d[-1], 0xAA);

    CVarInt i("i", -3);
    i.InitData(d + 4);
    EXPECT_EQ(WordAt(d + 4), DWORD(-3));
    EXPECT_EQ(d[8], 0xAA);

    CVarArray constant("a", 4);
    constant.SetFill(CVarArray::initConstant, 0.5f, 1.0f, 1.0f);
    constant.InitData(d + 8);
    for (int e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(FloatAt(d + 8 + 16 * e), 0.5f);
        for (int b = 4; b < 16 && 8 + 16 * e + b < 16 * 4; ++b)
            EXPECT_EQ(d[8 + 16 * e + b], 0xAA) << "byte " << b << " of the cell";
    }
    EXPECT_EQ(d[8 + 16 * 3 + 4], 0xAA);

    CVarArray zeros("z", 3);
    zeros.InitData(d + 12);
    for (int e = 0; e < 3; ++e)
        EXPECT_EQ(WordAt(d + 12 + 16 * e), 0u);
    EXPECT_EQ(d[12 + 16 * 2 + 4], 0xAA);

    // An unknown fill mode and a negative count write nothing.
    DataBlock untouched(64);
    CVarArray other("o", 2);
    other.SetFill(9, 1.0f, 1.0f, 1.0f);
    other.InitData(untouched.p);
    CVarArray negative("n", -4);
    negative.SetFill(CVarArray::initConstant, 1.0f, 1.0f, 1.0f);
    negative.InitData(untouched.p);
    for (size_t b = 0; b < untouched.size; ++b)
        ASSERT_EQ(untouched.p[b], 0xAA);
}

TEST(CodeVar, RandomFillUsesTheRunTimeGeneratorSeededFromTheClock)
{
    const int count = 64;
    DataBlock block(16 * count);
    CVarArray a("a", count);
    a.SetFill(CVarArray::initRandom, 0.0f, 2.0f, 3.0f);

    CUtcTime before, after;
    GetUtcTime(&before);
    a.InitData(block.p);
    GetUtcTime(&after);

    std::vector<float> got;
    for (int e = 0; e < count; ++e) {
        float v = FloatAt(block.p + 16 * e);
        EXPECT_GE(v, 2.0f);
        EXPECT_LE(v, 3.0f);
        got.push_back(v);
    }

    // One of the milliseconds between the two clock readings seeded the generator:
    // seed = (minute * 100 + second) * 1000 + millisecond, value = rand * (1/32767) * range + min.
    auto msOfHour = [](const CUtcTime& t) { return t.wMinute * 60000 + t.wSecond * 1000 + t.wMilliseconds; };
    int from = msOfHour(before), to = msOfHour(after);
    if (to < from)
        to += 3600000;
    bool matched = false;
    for (int t = from; t <= to && !matched; ++t) {
        int ms = t % 3600000;
        unsigned seed = unsigned((ms / 60000 * 100 + ms / 1000 % 60) * 1000 + ms % 1000);
        CrtSrand(seed);
        bool same = true;
        for (int e = 0; e < count && same; ++e)
            same = float(CrtRand()) * (1.0f / 32767.0f) * 1.0f + 2.0f == got[size_t(e)];
        matched = same;
    }
    EXPECT_TRUE(matched);

    // Extreme draws stay within the bounds for other ranges too.
    const float ranges[][2] = {{-1.0f, 1.0f}, {-3.3f, 7.1f}, {0.001f, 1e7f}, {5.0f, 5.0f}, {3.0f, -2.0f}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r[0]);
        a.SetFill(CVarArray::initRandom, 0.0f, r[0], r[1]);
        a.InitData(block.p);
        float low = std::min(r[0], r[1]), high = std::max(r[0], r[1]);
        for (int e = 0; e < count; ++e) {
            float v = FloatAt(block.p + 16 * e);
            EXPECT_GE(v, low);
            EXPECT_LE(v, high);
        }
    }
}

TEST(CodeVar, RecordsRoundTripAtTheCurrentVersion)
{
    CVarFloat f("level", 0.5f);
    f.SetDataOffset(0x1040);
    f.AddReference(3, 0, 1);
    f.AddReference(70000, 2, 0);
    CVarInt i("count", -12);
    i.SetDataOffset(0x1050);
    i.AddReference(11, 1, 3);
    CVarArray a("t", 8);
    a.SetDataOffset(0x2000);
    a.SetFill(CVarArray::initRandom, 0.0f, -1.0f, 1.0f);
    a.AddReference(4, 0, 2);
    CVarArray c("k", 2);
    c.SetFill(CVarArray::initConstant, 0.25f, 1.0f, 1.0f);

    // Float: kind 1, name, value bits, offset, 2 references (location, stage, element).
    std::vector<BYTE> bytes = StoreVar(f);
    Bytes expected;
    expected.u8(1).str("level").f32(0.5f).u32(0x1040).u16(2).u32(3).u8(1).u8(0).u32(70000).u8(0).u8(2);
    EXPECT_EQ(bytes, expected.v);

    CVarFloat f2("load", 0);
    LoadVar(f2, bytes, 80, true);
    EXPECT_EQ(f2.GetString().str(), f.GetString().str());
    EXPECT_EQ(f2.GetDataOffset(), 0x1040);
    EXPECT_EQ(f2.GetRefLocation(1), 70000);

    CVarInt i2("load", 0);
    LoadVar(i2, StoreVar(i), 80, true);
    EXPECT_EQ(i2.GetValue(), -12);
    EXPECT_EQ(i2.GetDataOffset(), 0x1050);
    EXPECT_EQ(i2.GetString().str(), "count=-12\r\n  3.11,\r\n");
    EXPECT_EQ(i2.GetRefElement(0), 1);

    CVarArray a2("load", 0);
    LoadVar(a2, StoreVar(a), 80, true);
    EXPECT_EQ(a2.GetString().str(), a.GetString().str());
    EXPECT_EQ(a2.GetDataOffset(), 0x2000);
    EXPECT_EQ(a2.GetInitMode(), CVarArray::initRandom);
    EXPECT_EQ(a2.GetMin(), -1.0f);
    EXPECT_EQ(a2.GetMax(), 1.0f);

    // Array: fill mode byte, then the constant only for mode 1.
    std::vector<BYTE> cb = StoreVar(c);
    Bytes ce;
    ce.u8(2).str("k").u32(2).u32(0).u16(0).u8(1).f32(0.25f);
    EXPECT_EQ(cb, ce.v);
}

TEST(CodeVar, OlderRecordsLoadThroughTheirGates)
{
    // Version 35: a reference's location is a signed 16-bit number.
    Bytes v35;
    v35.str("v").f32(1.5f).u32(0x1040).u16(2).u16(12).u8(1).u8(0).u16(0x8001).u8(0).u8(3);
    CVarFloat f("load", 0);
    f.AddReference(99, 0, 1);  // replaced by the record's references
    LoadVar(f, v35.v, 35, false);
    EXPECT_EQ(f.GetString().str(), "v=1.500000\r\n  1.12,0.-32767,\r\n");
    EXPECT_EQ(f.GetRefElement(1), 3);

    // Version 37: 16-bit locations still, and an array record has no fill part: the array
    // keeps the constructor's zeros.
    Bytes v37;
    v37.str("t").u32(4).u32(0x1100).u16(1).u16(7).u8(1).u8(0);
    CVarArray a("load", 0);
    LoadVar(a, v37.v, 37, false);
    EXPECT_EQ(a.GetString().str(), "t[4]=Zero\r\n  1.7,\r\n");
    EXPECT_EQ(a.GetSize(), 64);

    // A negative reference count reads no references.
    Bytes negative;
    negative.str("n").u32(5).u32(0).u16(0xFFFF);
    CVarInt n("load", 0);
    LoadVar(n, negative.v, 80, false);
    EXPECT_EQ(n.GetRefCount(), 0);
    EXPECT_EQ(n.GetValue(), 5);
}

TEST(CodeVar, DamagedRecordsAreRefused)
{
    // An element count beyond any data block.
    Bytes huge;
    huge.str("t").u32(0x10000000).u32(0).u16(0).u8(0);
    CVarArray a("load", 0);
    CMemFile file(huge.v.data(), UINT(huge.v.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_THROW(a.Load(ar, 80), CArchiveException);
    EXPECT_EQ(a.GetSize(), 0);

    // A record cut short: the references read before the end stay.
    Bytes cut;
    cut.str("v").f32(1).u32(0).u16(3).u32(5).u8(1).u8(0).u32(9);
    CVarFloat f("load", 0);
    CMemFile cutFile(cut.v.data(), UINT(cut.v.size()));
    CArchive cutAr(&cutFile, CArchive::load);
    EXPECT_THROW(f.Load(cutAr, 80), CArchiveException);
    EXPECT_EQ(f.GetRefCount(), 1);
}

TEST(CodeVar, CopiesKeepReferencesAndArraysLoseTheirFill)
{
    CVarFloat f("f", 0.5f);
    f.SetDataOffset(64);
    f.AddReference(3, 0, 1);
    f.AddReference(11, 2, 0);
    CVarFloat fc(f);
    EXPECT_EQ(fc.GetString().str(), f.GetString().str());
    EXPECT_EQ(fc.GetDataOffset(), 64);
    f.AddReference(20, 0, 1);
    EXPECT_EQ(fc.GetRefCount(), 2);

    CVarArray a("a", 4);
    a.SetDataOffset(128);
    a.SetFill(CVarArray::initRandom, 0.5f, 2.0f, 3.0f);
    a.AddReference(7, 0, 2);
    CVarArray ac(a);
    EXPECT_EQ(ac.GetCount(), 4);
    EXPECT_EQ(ac.GetDataOffset(), 128);
    EXPECT_EQ(ac.GetRefLocation(0), 7);
    EXPECT_EQ(ac.GetInitMode(), CVarArray::initZero);
    EXPECT_EQ(ac.GetConstant(), 0.0f);
    EXPECT_EQ(ac.GetMin(), 1.0f);
    EXPECT_EQ(ac.GetMax(), 1.0f);
}
