// Assembled code run in the low-address arena, as the engine runs it (EDI = data block,
// ECX = frame counter, in our 64-bit process), against a plain float32 reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "platform/Arena.h"
#include "platform/Format.h"
#include "tests/code/AssemblerTestSupport.h"

using zvasmtest::CArenaRoutine;
using zvasmtest::kFirstCell;

namespace {

DWORD Bits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// x87 results are rounded from extended precision, the reference from double: allow a few
// units in the last place of a float. The transcendental instructions (fsin, fptan, f2xm1,
// fyl2x) are documented within one unit of the 64-bit significand and their last bits differ
// between processors; rounded to a float, that moves a result by at most one step.
void ExpectClose(float got, double reference, const char* what, int lane)
{
    double tolerance = std::fabs(reference) * 4e-7 + 1e-30;
    EXPECT_NEAR(got, reference, tolerance) << what << " lane " << lane;
}

// Statements for each lane k, with "%d" standing for k.
std::string PerLane(const char* statements)
{
    std::string text;
    for (int k = 0; k < 4; ++k)
        text += FormatString(statements, k, k, k, k, k, k).str();
    return text;
}

}  // namespace

TEST(AssemblerRun, SseFormsGiveTheFloat32Results)
{
    CArenaRoutine routine(
        "movaps xmm0,a; addps xmm0,b; movaps sum,xmm0;"
        "movaps xmm1,a; movaps xmm2,b; addps xmm1,xmm2; movaps sum2,xmm1;"
        "movaps xmm1,a; mulps xmm1,b; movaps prod,xmm1;"
        "movaps xmm2,a; subps xmm2,b; movaps diff,xmm2;"
        "movaps xmm3,a; divps xmm3,b; movaps quot,xmm3;"
        "movaps xmm4,a; maxps xmm4,b; movaps mx,xmm4;"
        "movaps xmm5,a; minps xmm5,b; movaps mn,xmm5;"
        "movaps xmm6,a; movaps xmm7,b; maxps xmm7,xmm6; movaps mx2,xmm7;"
        "movaps xmm6,a; movaps xmm7,b; minps xmm6,xmm7; movaps mn2,xmm6;"
        "movaps xmm0,a; cmpps xmm0,b,1; movaps lt,xmm0;"
        "movaps xmm1,a; movaps xmm2,b; cmpps xmm1,xmm2,2; movaps le,xmm1;"
        "movaps xmm2,a; cmpps xmm2,b,4; movaps ne,xmm2;"
        "movaps xmm3,a; andps xmm3,lt; movaps masked,xmm3;"
        "movaps xmm0,a; cvtps2dq xmm1,xmm0; movaps ia,xmm1; cvtdq2ps xmm2,ia; movaps fa,xmm2;"
        "cvtps2dq xmm3,b; cvtdq2ps xmm4,xmm3; movaps fb,xmm4;"
        "movaps xmm5,pos; sqrtps xmm5,xmm5; movaps root,xmm5;"
        "movaps xmm6,a; shufps xmm6,xmm6,27; movaps rev,xmm6;"
        "movaps xmm7,ia; pslld xmm7,2; paddd xmm7,ia; movaps five,xmm7;");
    const float a[4] = {1.5f, -2.25f, 1e6f, 0.1f};
    const float b[4] = {2.5f, -2.25f, -3.75f, 0.7f};
    const float pos[4] = {2.0f, 9.0f, 0.25f, 1e-4f};
    routine.Set("a", a);
    routine.Set("b", b);
    routine.Set("pos", pos);
    routine.Run();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(routine.Floats("sum")[k], a[k] + b[k]);
        EXPECT_EQ(routine.Floats("sum2")[k], a[k] + b[k]);
        EXPECT_EQ(routine.Floats("prod")[k], a[k] * b[k]);
        EXPECT_EQ(routine.Floats("diff")[k], a[k] - b[k]);
        EXPECT_EQ(routine.Floats("quot")[k], a[k] / b[k]);
        EXPECT_EQ(routine.Floats("mx")[k], a[k] > b[k] ? a[k] : b[k]);
        EXPECT_EQ(routine.Floats("mn")[k], a[k] < b[k] ? a[k] : b[k]);
        EXPECT_EQ(routine.Floats("mx2")[k], a[k] > b[k] ? a[k] : b[k]);
        EXPECT_EQ(routine.Floats("mn2")[k], a[k] < b[k] ? a[k] : b[k]);
        EXPECT_EQ(Bits(routine.Floats("lt")[k]), a[k] < b[k] ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(Bits(routine.Floats("le")[k]), a[k] <= b[k] ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(Bits(routine.Floats("ne")[k]), a[k] != b[k] ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(routine.Floats("masked")[k], a[k] < b[k] ? a[k] : 0.0f);
        int32_t rounded = int32_t(std::nearbyint(a[k]));
        EXPECT_EQ(routine.Ints("ia")[k], rounded);
        EXPECT_EQ(routine.Floats("fa")[k], float(rounded));
        EXPECT_EQ(routine.Floats("fb")[k], float(std::nearbyint(b[k])));
        EXPECT_EQ(routine.Floats("root")[k], std::sqrt(pos[k]));
        EXPECT_EQ(routine.Floats("rev")[k], a[3 - k]);
        EXPECT_EQ(routine.Ints("five")[k], rounded * 5);
    }
}

TEST(AssemblerRun, X87FormsGiveTheReferenceResults)
{
    std::string text = PerLane("fld x[%d]; fsin; fstp s[%d];"
                               "fld x[%d]; fcos; fstp c[%d];");
    text += PerLane("fld x[%d]; fsincos; fstp cc[%d]; fst ss[%d]; fstp st(0);");
    text += PerLane("fld x[%d]; fptan; fstp st(0); fstp t[%d];");
    // 2^x by its integer and fraction parts: f2xm1 takes |f| <= 0.5, fscale the integer.
    text += PerLane("fld x[%d]; fld st(0); frndint; fxch; fld st(1); fsub; f2xm1; fld1; fadd; fscale;"
                    "fstp p2[%d]; fstp st(0);");
    text += PerLane("fld1; fld pos[%d]; fyl2x; fstp l2[%d];"
                    "fldlg2; fld pos[%d]; fyl2x; fstp lg[%d];");
    // The partial remainder with the sign of the dividend: fld divisor, fld dividend, fprem.
    text += PerLane("fld d[%d]; fld n[%d]; fprem; fstp r[%d]; fstp st(0);");
    text += PerLane("fild i[%d]; fld1; fadd; fld1; fmul; fistp j[%d];"
                    "fild i[%d]; fist k[%d]; fstp st(0);");
    CArenaRoutine routine(text);
    const float x[4] = {0.5f, -1.25f, 3.0f, 2.6f};
    const float pos[4] = {8.0f, 0.3f, 1000.0f, 1.5f};
    const float n[4] = {8.0f, -7.0f, 7.5f, 100.0f};
    const float d[4] = {3.0f, 3.0f, 2.0f, 7.0f};
    const int32_t i[4] = {0, -5, 41, 2147483646};
    routine.Set("x", x);
    routine.Set("pos", pos);
    routine.Set("n", n);
    routine.Set("d", d);
    routine.SetInts("i", i);
    routine.Run();
    const float remainders[4] = {2.0f, -1.0f, 1.5f, 2.0f};
    for (int k = 0; k < 4; ++k) {
        ExpectClose(routine.Floats("s")[k], std::sin(double(x[k])), "sin", k);
        ExpectClose(routine.Floats("c")[k], std::cos(double(x[k])), "cos", k);
        ExpectClose(routine.Floats("ss")[k], std::sin(double(x[k])), "sincos sin", k);
        ExpectClose(routine.Floats("cc")[k], std::cos(double(x[k])), "sincos cos", k);
        ExpectClose(routine.Floats("t")[k], std::tan(double(x[k])), "tan", k);
        ExpectClose(routine.Floats("p2")[k], std::exp2(double(x[k])), "2^x", k);
        ExpectClose(routine.Floats("l2")[k], std::log2(double(pos[k])), "log2", k);
        ExpectClose(routine.Floats("lg")[k], std::log10(double(pos[k])), "log10", k);
        EXPECT_EQ(routine.Floats("r")[k], remainders[k]) << k;
        EXPECT_EQ(routine.Floats("r")[k], std::fmod(n[k], d[k])) << k;
        EXPECT_EQ(routine.Ints("j")[k], i[k] + 1) << k;
        EXPECT_EQ(routine.Ints("k")[k], i[k]) << k;
    }
}

TEST(AssemblerRun, GeneralRegistersJumpsAndTablesRun)
{
    // Memory of the program that code reaches through addresses: a counter and, 16 bytes on,
    // four floats.
    BYTE* block = static_cast<BYTE*>(ArenaAllocData(32));
    int32_t* counter = reinterpret_cast<int32_t*>(block);
    float* vec = reinterpret_cast<float*>(block + 16);
    *counter = 41;
    const float vecStart[4] = {1.0f, 5.0f, -2.0f, 8.0f};
    std::memcpy(vec, vecStart, 16);
    std::string text = FormatString(
        // ebx belongs to the caller.
        "push ebx;"
        // A loop of five rounds, its counter on the stack around the body.
        "mov eax,5; top: push eax; movaps xmm0,acc; addps xmm0,one; movaps acc,xmm0; pop eax;"
        "add eax,-1; cmp eax,0; jnz top;"
        // Forward jumps taken and not taken.
        "mov eax,3; cmp eax,2; jg over; fld1; fstp bad[0]; over:"
        "cmp eax,4; jnl skip; fld1; fstp good[0]; skip:"
        "cmp eax,3; jz same; fld1; fstp bad[1]; same:"
        "cmp eax,3; jng le; fld1; fstp bad[2]; le:"
        "mov ebx,eax; cmp ebx,eax; jl never; fld1; fstp good[1]; never:"
        // The frame counter arrives in ecx.
        "mov eax,ecx; mov frame[0],eax;"
        // A cell of the program through its address, and a data slot by its displacement.
        "mov eax,%u; inc [eax]; mov ebx,[eax]; mov eax,[eax]; mov got[1],eax;"
        "mov eax,[ebp+%d]; and eax,-256; shr eax,16; shl eax,1; sub eax,1; mov slot[0],eax;"
        // The sine table's entry at a quarter period (65536 / 4 entries of 4 bytes).
        "mov eax,sine; add eax,65536; fld [eax]; fstp quarter[0];"
        "mov eax,sine; add eax,quarterIndex[0]; fld [eax]; fstp quarter[1];"
        // movd, and xmm loads and stores through registers.
        "movaps xmm1,one; movd eax,xmm1; mov bits[0],eax;"
        "mov eax,%u; movaps xmm2,[eax]; movaps copy,xmm2;"
        "mov eax,%u; mov ebx,eax; movaps xmm3,limit; minps xmm3,[eax]; movaps [ebx],xmm3;"
        "mov eax,%u; mov ebx,eax; mov [ebx],eax;"
        // Element 2 of an array is 32 bytes in.
        "mov eax,32; fld arr[eax]; fstp elem[0]; fld1; fstp arr[eax]; movaps xmm4,arr[eax]; movaps row,xmm4;"
        "pop ebx;",
        unsigned(Addr32(counter)), kFirstCell, unsigned(Addr32(counter)), unsigned(Addr32(vec)),
        unsigned(Addr32(counter) + 4)).str();
    text = "float arr[4]=2.5; int quarterIndex=65536; float one=1.0; float limit=3.0;" + text;
    CArenaRoutine routine(text);
    routine.Run(7);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(routine.Floats("acc")[k], 5.0f) << k;
        EXPECT_EQ(vec[k], std::min(vecStart[k], 3.0f)) << k;
    }
    EXPECT_EQ(routine.Floats("bad")[0], 0.0f);
    EXPECT_EQ(routine.Floats("bad")[1], 0.0f);
    EXPECT_EQ(routine.Floats("bad")[2], 0.0f);
    EXPECT_EQ(routine.Floats("good")[0], 1.0f);
    EXPECT_EQ(routine.Floats("good")[1], 1.0f);
    EXPECT_EQ(routine.Ints("frame")[0], 7);
    EXPECT_EQ(counter[0], 42);
    EXPECT_EQ(routine.Ints("got")[1], 42);
    EXPECT_EQ(DWORD(counter[1]), Addr32(counter) + 4);
    // The first cell holds the array's first element, 2.5f = 0x40200000.
    EXPECT_EQ(routine.Ints("slot")[0], ((0x40200000 >> 16) << 1) - 1);
    EXPECT_EQ(routine.Floats("quarter")[0], 1.0f);
    EXPECT_EQ(routine.Floats("quarter")[1], 1.0f);
    EXPECT_EQ(DWORD(routine.Ints("bits")[0]), Bits(1.0f));
    EXPECT_EQ(routine.Ints("copy")[0], 42);
    EXPECT_EQ(routine.Floats("elem")[0], 2.5f);
    EXPECT_EQ(routine.Floats("row")[0], 1.0f);
    EXPECT_EQ(routine.Floats("row")[1], 2.5f);
    EXPECT_EQ(routine.Floats("arr")[4 * 2], 1.0f);
    ArenaFree(block);
}
