// The components whose code reads tables or fills a cell lane by lane gather the four lanes in
// one register and store the cell once; those that write lane 0 alone store the whole cell. What they compute must not change: every lane of every
// output, every sample, has the bits of the text each wrote before (kept below as the oracle,
// compiled as a plain code component into the same engine), over inputs that reach the
// wrap, negative and huge frequencies, ties of the rounding, zeros of both signs, subnormals,
// infinities and NaN. Both forms of the index conversion (SSE2 and x87) are run. The voice
// section's part is in PolySectionTest; the whole renders are in the app's render test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "code/CpuFeatures.h"
#include "code/WaveTables.h"
#include "components/stream/filters/InstBiquadFilters.h"
#include "components/stream/maths/StreamMaths.h"
#include "components/stream/oscillators/InstGenerators.h"
#include "components/stream/oscillators/InstWaveOscillators.h"
#include "components/stream/timing/InstDelay.h"
#include "engine/Tables.h"
#include "platform/Arena.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// ----- the texts as the components wrote them before they gathered their lanes -----

const char* const kWrap = "movaps xmm1,xmm0;cmpps xmm1,one,5;andps xmm1,one;subps xmm0,xmm1;movaps var,xmm0;";
// Skips the body unless the low two bits of ecx are zero, so it runs at counts 0, 4, 8 and so on.
// A text that starts with it must supply the label end; between runs its outputs and variables
// keep their last values.
const char* const kEveryFourth = "mov eax,ecx;and eax,3;cmp eax,0;jnz end;";

// Repeats the pattern for lanes 0 to 3, handing the lane number to each %d. Six arguments are
// passed and the patterns here use two to four of them. A pattern that also needs a name, such as
// a table's, can't go through here and has its own loop.
CString PerLane(const char* pattern)
{
    CString text;
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString(pattern, lane, lane, lane, lane, lane, lane);
    return text;
}

// Expects out0 to hold the phase already scaled by 65536, and uses it as scratch: each lane
// becomes an integer, then the table value. The mask wraps the index both ways: 65537 reads entry
// 1 and -1 reads entry 65535. The shift by 2 turns the entry into a byte offset of a float.
CString OldSineLaneBlocks()
{
    return PerLane("fld out0[%d];fistp out0[%d];mov eax,out0[%d];and eax,65535;shl eax,2;add eax,sine;fld [eax];"
                   "fstp out0[%d];");
}

// The phase is kept in var between samples; in1 is added after var is stored, so a phase offset
// shifts the lookup without building up. The SSE2 form writes the address of g_sineTable into the
// text as a number, so the table must exist before this is called.
CString OldSineText(bool sse2)
{
    CString text = "float var=0.0;float one=1.0;float mult=65536;float half=0.5;";
    if (sse2)
        text += FormatString("int mask=65535;int psine=%d;", int(Addr32(g_sineTable)));
    // The step is half of in0: a frequency of 0.5 moves the phase by 0.25 a sample.
    text += "movaps xmm0,in0;mulps xmm0,half;addps xmm0,var;";
    // Compare 5 is "not less than", so one is subtracted where the phase has reached 1, and a NaN
    // takes that branch too. It subtracts once at most: 1.3 becomes 0.3, but 2.5 becomes 1.5. A
    // negative phase is left as it is, and the index mask folds it later.
    text += kWrap;
    text += "addps xmm0,in1;mulps xmm0,mult;movaps out0,xmm0;";
    if (!sse2)
        return text + OldSineLaneBlocks();
    // Does the four lookups' address work at once: round, mask to 65535, scale to bytes, add the
    // table's base. It leaves four complete addresses in xmm2.
    text += "cvtps2dq xmm2,xmm0;pand xmm2,mask;pslld xmm2,2;paddd xmm2,psine;";
    for (int lane = 0; lane < 4; ++lane) {
        // The shuffle by 57 rotates the register down one lane, so that movd, which takes the
        // lowest lane, finds the next address. Lane 0 is in place from the start and needs no
        // turn.
        if (lane > 0)
            text += "shufps xmm2,xmm2,57;";
        text += FormatString("movd eax,xmm2;fld [eax];fstp out0[%d];", lane);
    }
    return text;
}

// Runs at every fourth count and so steps by four times in0: an input of 0.01 moves the phase by
// 0.04 per run. One text serves as the oracle for both conversion forms.
CString OldSineLfoText()
{
    CString text = "float var=0.0;float one=1.0;float four=4.0;float mult=65536;";
    text += kEveryFourth;
    text += "movaps xmm0,in0;mulps xmm0,four;addps xmm0,var;";
    text += kWrap;
    text += "addps xmm0,in1;mulps xmm0,mult;movaps out0,xmm0;";
    return text + OldSineLaneBlocks() + "end:";
}

// No phase is kept here: in0 itself picks the table entry. Kinds 0 and 1 run at every fourth count
// and cap the input; kind 2 runs every sample with no cap.
CString OldPolySineText(int kind)  // 0 sine, 1 cosine, 2 tangent
{
    // An input of 1 would reach entry 16384, a quarter of the 65536 entries; the cap at 0.997
    // stops at 16335. minps answers its second operand when either is NaN, so a NaN input becomes
    // the cap, and swapping the operands would change the bits. There is no lower cap: negative
    // inputs go through the mask.
    if (kind == 0)
        return CString("float max=0.997;float mult=65536;float four=0.25;mov eax,ecx;and eax,3;cmp eax,0;jnz end;"
                       "movaps xmm0,in0;minps xmm0,max;mulps xmm0,mult;mulps xmm0,four;movaps out0,xmm0;") +
               OldSineLaneBlocks() + "end:";
    // The same index moved on by a quarter of the table: 0.5 gives 8192 + 16384 = 24576.
    if (kind == 1)
        return CString("float max=0.997;float four=0.25;float mult=65536;float add=16384;"
                       "mov eax,ecx;and eax,3;cmp eax,0;jnz end;"
                       "movaps xmm0,in0;minps xmm0,max;mulps xmm0,mult;mulps xmm0,four;addps xmm0,add;"
                       "movaps out0,xmm0;") +
               OldSineLaneBlocks() + "end:";
    // The input is not divided by four here, so 0.25 moves the index by 16384 and reads entry
    // 32768.
    return CString("float mult=65536;float add=16384;movaps xmm0,in0;mulps xmm0,mult;addps xmm0,add;movaps out0,xmm0;") +
           OldSineLaneBlocks();
}

// Works in two halves. The frequency picks one of 256 table rows through its reciprocal, and the
// phase picks a place among the row's 2048 floats. The NI kind reads the nearest entry; the others
// blend two neighbours.
CString OldWaveText(EWaveOscKind kind, bool sse2)
{
    const bool ni = kind == kOscSawNI;
    // The plain sawtooth alone has an SSE2 oracle; the other kinds are checked against their x87
    // text in both forms.
    sse2 = sse2 && kind == kOscSaw;
    CString text;
    text += "float var=0.0;float one=1.0;float waveIndex=0.0;float mult=2048;float half=-0.5;";
    if (kind == kOscSaw || kind == kOscSawHB)
        text += "float h=0.5;";
    else if (kind == kOscSawDB)
        text += "float over2=0.5;";
    text += "float max=255;float two=2.0;";
    if (!ni)
        text += "float iLower=0.0;float iUpper=0.0;float fRest=0.0;float fUpper=0.0;float fLower=0.0;";
    if (sse2)
        text += "int tff=255;int iOne=1;";
    text += "movaps xmm0,in0;";
    // Doubling before the reciprocal halves the row number, while the DB kind doubles after it.
    // For a frequency of 0.1 the value is about 10 for the plain sawtooth, 5 for HB, NI and
    // triangle, and 20 for DB.
    if (kind == kOscSawHB || ni || kind == kOscTriangle)
        text += "mulps xmm0,two;";
    // rcpps is an approximation, so its bits differ from those of a true division; the oracle has
    // to use the same instruction. A frequency of +0 gives infinity, which the minps below brings
    // down to 255.
    text += "rcpps xmm0,xmm0;";
    if (kind == kOscSawDB)
        text += "mulps xmm0,two;";
    // Taking off a half before rounding to nearest comes close to rounding down: 9.8 becomes 9.3
    // and picks row 9.
    text += "minps xmm0,max;addps xmm0,half;";
    if (sse2) {
        // A row is 2048 floats, 8192 bytes, hence the shift by 13: row 3 starts at byte 24576.
        // From here on waveIndex holds integer byte offsets, not floats.
        text += "cvtps2dq xmm2,xmm0;pand xmm2,tff;pslld xmm2,13;movaps waveIndex,xmm2;";
    } else {
        text += "movaps waveIndex,xmm0;";
        // The x87 registers are a stack: lane 3 is loaded last and comes off first, so the stores
        // must run in reverse order.
        if (ni)
            text += "fld waveIndex[0];fld waveIndex[1];fld waveIndex[2];fld waveIndex[3];"
                    "fistp waveIndex[3];fistp waveIndex[2];fistp waveIndex[1];fistp waveIndex[0];";
        else
            text += PerLane("fld waveIndex[%d];fistp waveIndex[%d];");
        text += PerLane("mov eax,waveIndex[%d];and eax,255;shl eax,13;mov waveIndex[%d],eax;");
    }
    // xmm0 held the row number until now, so the frequency is loaded afresh for the phase step.
    text += "movaps xmm0,in0;";
    // Three kinds step by half the frequency; NI and triangle step by the whole of it.
    if (kind == kOscSaw || kind == kOscSawHB)
        text += "mulps xmm0,h;";
    else if (kind == kOscSawDB)
        text += "mulps xmm0,over2;";
    // The same single wrap as kWrap, then the scale of one table row: a phase of 0.25 with no
    // offset gives place 512.
    text += "addps xmm0,var;movaps xmm1,xmm0;cmpps xmm1,one,5;andps xmm1,one;subps xmm0,xmm1;"
            "movaps var,xmm0;addps xmm0,in1;mulps xmm0,mult;movaps out0,xmm0;";
    const char* table = kind == kOscTriangle ? "triangle" : "sawtooth";
    // No blending: the place is rounded and read directly, so 512.4 gives entry 512.
    if (ni) {
        text += "fld out0[0];fld out0[1];fld out0[2];fld out0[3];"
                "fistp out0[3];fistp out0[2];fistp out0[1];fistp out0[0];";
        for (int lane = 0; lane < 4; ++lane)
            text += FormatString("mov eax,out0[%d];and eax,2047;shl eax,2;add eax,%s;add eax,waveIndex[%d];"
                                 "fld [eax];fstp out0[%d];",
                                 lane, table, lane, lane);
        return text;
    }
    // The lower index is the rounded place and the upper one the next entry. Neither is masked
    // yet; that happens at the lookup, so that after 2047 the upper index 2048 folds to entry 0 of
    // the same row.
    if (sse2)
        text += "cvtps2dq xmm2,xmm0;movaps iLower,xmm2;paddd xmm2,iOne;movaps iUpper,xmm2;";
    else
        text += PerLane("fld out0[%d];fistp iLower[%d];mov eax,iLower[%d];add eax,1;mov iUpper[%d],eax;");
    // Keeps the distance between the place and its rounded value, at most a half in size. For
    // 512.3 the distance is 0.3, for 512.7 it is 0.3 on the other side of 513.
    text += PerLane("fld out0[%d];fist fRest[%d];fild fRest[%d];fxch;fsub;fstp fRest[%d];");
    for (int lane = 0; lane < 4; ++lane) {
        text += FormatString("mov eax,iLower[%d];and eax,2047;shl eax,2;add eax,%s;add eax,waveIndex[%d];"
                             "fld [eax];fstp fLower[%d];",
                             lane, table, lane, lane);
        text += FormatString("mov eax,iUpper[%d];and eax,2047;shl eax,2;add eax,%s;add eax,waveIndex[%d];"
                             "fld [eax];fstp fUpper[%d];",
                             lane, table, lane, lane);
        // Blends as lower + (upper - lower) * distance. This fsub and the one that made fRest take
        // their operands the same way round, so the sign cancels in the product; turning round one
        // of them alone would break the blend.
        text += FormatString("fld fLower[%d];fld fLower[%d];fld fUpper[%d];fsub;fld fRest[%d];fmul;fadd;"
                             "fstp out0[%d];",
                             lane, lane, lane, lane, lane);
    }
    return text;
}

// The callers name the cells, so the results can go to variables or straight to outputs. Mind the
// order of the parameters: a0, a2, a1. With t for the sin entry over the cos entry, the results
// are a0 = a2 = t²/n, a1 = 2·a0, b1 = 2(t² - 1)/n and b2 = (t² + 1 - t/res)/n, where n = t² + 1 +
// t/res. For t = 1 and res = 1 they are about 1/3, 1/3, 2/3, 0 and 1/3.
CString OldCoefficientText(const char* cutoff, const char* res, const char* a0, const char* a2, const char* a1,
                           const char* b1, const char* b2)
{
    CString text = "mov eax,ecx;and eax,3;cmp eax,0;jnz end;";
    for (const char* name : {"sin", "cos"}) {
        // The cap comes first, so a NaN cutoff turns into vmax and the result always lies between
        // vmin and vmax.
        text += FormatString("movaps xmm0,%s;minps xmm0,vmax;maxps xmm0,vmin;mulps xmm0,mult;mulps xmm0,four;",
                             cutoff);
        // The cosine is read from the same table a quarter further on. With the cutoff capped at
        // 0.99 its index ends near 32604, short of 32768.
        if (name[0] == 'c')
            text += "addps xmm0,add;";
        text += FormatString("movaps %s,xmm0;", name);
        for (int lane = 0; lane < 4; ++lane)
            text += FormatString("fld %s[%d];fistp %s[%d];mov eax,%s[%d];and eax,65535;shl eax,2;add eax,sine;"
                                 "fld [eax];fstp %s[%d];",
                                 name, lane, name, lane, name, lane, name, lane);
    }
    // Forms t in xmm7 by multiplying with the approximate reciprocal of cos, and t² in xmm0. Both
    // stay in registers for the steps below, so no step between may overwrite them.
    text += "movaps xmm0,cos;rcpps xmm0,xmm0;movaps cos,xmm0;movaps xmm7,sin;movaps xmm1,cos;mulps xmm7,xmm1;"
            "movaps xmm0,xmm7;mulps xmm0,xmm0;";
    // The floor keeps the reciprocal finite for a resonance of zero or less: with rmin at 0.01 the
    // result is about 100.
    text += FormatString("movaps xmm1,%s;maxps xmm1,rmin;rcpps xmm1,xmm1;", res);
    text += "mulps xmm1,xmm7;movaps xmm2,xmm0;addps xmm2,one;movaps xmm3,xmm2;addps xmm3,xmm1;rcpps xmm3,xmm3;"
            "movaps xmm4,xmm3;mulps xmm4,xmm0;";
    text += FormatString("movaps %s,xmm4;movaps %s,xmm4;mulps xmm4,two;movaps %s,xmm4;", a0, a2, a1);
    text += FormatString("movaps xmm5,xmm0;addps xmm5,mone;mulps xmm5,two;mulps xmm5,xmm3;movaps %s,xmm5;", b1);
    text += FormatString("movaps xmm6,xmm1;mulps xmm6,mone;addps xmm6,xmm2;mulps xmm6,xmm3;movaps %s,xmm6;", b2);
    // A skipped run lands here, and the coefficient cells still hold the values of the last run.
    return text + "end:";
}

// One second-order section with two state cells. First w = x - b1·s1 - b2·s2, then the output a0·w
// + a1·s1 + a2·s2, then s2 takes the old s1 and s1 takes w. With x = 1, s1 = 0.5, s2 = 0 and b1 =
// 0.2, w is 0.9. The order of the additions is part of the oracle, as float sums round differently
// in another order.
CString OldSectionText(const char* x, const char* a0, const char* a1, const char* a2, const char* b1, const char* b2,
                       const char* s1, const char* s2, const char* minus, bool flush)
{
    CString text = FormatString("movaps xmm3,%s;mulps xmm3,%s;movaps xmm7,%s;mulps xmm7,%s;", b1, minus, b2, minus);
    text += FormatString("movaps xmm2,%s;mulps xmm2,xmm7;movaps xmm1,%s;mulps xmm1,xmm3;addps xmm1,xmm2;addps xmm1,%s;",
                         s2, s1, x);
    text += FormatString("movaps xmm4,%s;mulps xmm4,%s;movaps xmm5,%s;mulps xmm5,%s;", s1, a1, s2, a2);
    text += FormatString("movaps xmm6,xmm1;mulps xmm6,%s;addps xmm6,xmm5;addps xmm6,xmm4;movaps xmm3,%s;", a0, s1);
    // Adds 1e-18 and takes it off again. A tiny state such as 1e-40 is lost in the sum and comes
    // out as zero, while 0.5 passes unchanged; this keeps subnormals out of s2.
    if (flush)
        text += "addps xmm3,aa;addps xmm3,ss;";
    // s1 was copied to xmm3 above, before it is overwritten here. out0 is written last, so a
    // section may also take out0 as its input x.
    return text + FormatString("movaps %s,xmm1;movaps %s,xmm3;movaps out0,xmm6;", s1, s2);
}

// What the two coefficient texts share; each adds its own vmax and vmin, since those limits
// differ.
const char* const kOldCoefficientVars = "float one=1.0;float mone=-1.0;float two=2.0;float sin=0.0;float cos=0.0;";
const char* const kOldTableVars = "float four=0.25;float mult=65536;float add=16384;float rmin=0.01;";

// Two sections in series: the second reads the first one's out0 and uses the same coefficients,
// but has its own state, e1 and e2. The coefficients change at every fourth count, the sections
// run every sample.
CString OldLowPassText()
{
    return CString("float aa=1e-18;float ss=-1e-18;") + kOldCoefficientVars + "float vmax=0.99;float vmin=0.005;" +
           kOldTableVars +
           "float a0=0.0;float a1=0.0;float a2=0.0;float b1=0.0;float b2=0.0;float d1=0.0;float d2=0.0;float e1=0.0;"
           "float e2=0.0;" +
           OldCoefficientText("in1", "in2", "a0", "a2", "a1", "b1", "b2") +
           OldSectionText("in0", "a0", "a1", "a2", "b1", "b2", "d1", "d2", "mone", true) +
           OldSectionText("out0", "a0", "a1", "a2", "b1", "b2", "e1", "e2", "mone", true);
}

// The outputs come in the order a0, a1, a2, b1, b2, although the call names out2 before out1 to
// match the parameters of OldCoefficientText.
CString OldFilterCoefficientsText()
{
    return CString(kOldCoefficientVars) + "float vmax=0.997;float vmin=0.01;" + kOldTableVars +
           OldCoefficientText("in0", "in1", "out0", "out2", "out1", "out3", "out4");
}

// Takes its coefficients from in1 to in5 in the order in which the text above puts them out. The
// state passes without the flush.
CString OldLowPassCoeffsText()
{
    return CString("float d1=0.0;float d2=0.0;float minus1=-1.0;") +
           OldSectionText("in0", "in1", "in2", "in3", "in4", "in5", "d1", "d2", "minus1", false);
}

// addressCell is the address of a cell that holds the table's address, so the text loads twice:
// the cell's number, then its content. The integer index is masked to 2048 entries, and -1 reads
// entry 2047. ebx is used as scratch and restored.
CString OldGraphToPolyText(DWORD addressCell)
{
    CString text = "push ebx;\r\n";
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString("mov eax,in1[%d];\r\nand eax,2047;\r\nshl eax,2;\r\nmov ebx,eax;\r\n"
                             "mov eax,%d;\r\nmov eax,[eax];\r\nadd eax,ebx;\r\nfld [eax];\r\nfstp out0[%d];\r\n",
                             lane, int(addressCell), lane);
    return text + "pop ebx;\r\n";
}

// Takes lane 0 of each input: input k becomes lane k of the output.
CString OldPackText()
{
    CString text;
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString("fld in%d[0];\r\nfstp out0[%d];\r\n", lane, lane);
    return text;
}

// The pair of instructions decides the conversion: fild with fstp turns integers into floats, fld
// with fistp rounds floats to integers.
CString OldX87LaneCopy(const char* load, const char* store)
{
    CString text;
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString("%s in0[%d];\r\n%s out0[%d];\r\n", load, lane, store, lane);
    return text;
}

// Writes lane 0 of each output. Lanes 1 to 3 keep the values Run put there, and those are compared
// as well.
CString OldUnpackText()
{
    CString text;
    for (int lane = 0; lane < 4; ++lane)
        text += FormatString("fld in0[%d];\r\nfstp out%d[0];\r\n", lane, lane);
    return text;
}

// The delay's text on the ring, position and length of state (another delay's block).
CString OldDelayText(const CInstDelay::SState* state)
{
    // These addresses go into the text as numbers, so the state block must outlive the code built
    // from it.
    const int position = int(Addr32(&state->position));
    const int length = int(Addr32(&state->length));
    const int ring = int(Addr32(state->ring));
    // Reads the slot at position. The mask limits the index to 131072 slots of four bytes each.
    CString text = FormatString("stage 2;mov eax,%d;\r\nmov eax,[eax];\r\nand eax,131071;\r\nshl eax,2;\r\n"
                                "add eax,%d;\r\nfld [eax];\r\nfstp out0[0];\r\n",
                                position, ring);
    // Stores the input into the slot that stage 2 reads. With the read first, the value comes back
    // when position returns to the slot, which takes length samples.
    text += FormatString("stage 3;mov eax,%d;\r\nmov eax,[eax];\r\nand eax,131071;\r\nshl eax,2;\r\n"
                         "add eax,%d;\r\nfld in0[0];\r\nfstp [eax];\r\n",
                         position, ring);
    // Moves position on and sets it back to 0 when it equals length: with a length of 5 it runs 0,
    // 1, 2, 3, 4, 0. The label sits on the pop, so ebx is restored on both paths.
    text += FormatString("mov eax,%d;\r\ninc [eax];\r\nmov eax,%d;\r\npush ebx;\r\nmov ebx,[eax];\r\n"
                         "mov eax,%d;\r\nmov eax,[eax];\r\ncmp eax,ebx;\r\njnz end;mov eax,%d;\r\n"
                         "mov [eax],0;\r\nend:pop ebx;\r\n",
                         position, length, position, position);
    return text;
}

// ----- inputs -----

// Values that reach the edges: zeros of both signs, subnormals, ties of the rounding at the
// scales the components use, the wrap, the clamps, huge values, infinities and NaN.
const float kSpecial[] = {0.0f,
                          -0.0f,
                          1e-40f,
                          -1e-40f,
                          0.5f,
                          1.0f,
                          -1.0f,
                          2.5f / 65536.0f,
                          0.5f / 2048.0f,
                          0.99f,
                          0.005f,
                          0.01f,
                          255.5f,
                          1.0f - 1.0f / 16777216.0f,
                          3e9f,
                          -3e9f,
                          1e30f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN()};

// A reproducible value for (frame, input, lane) in [lo, hi]; one in `specialEvery` is taken
// from kSpecial instead (never, with 0).
float Probe(int frame, int input, int lane, float lo, float hi, int specialEvery)
{
    // Mixes the three numbers with unsigned arithmetic, where overflow simply wraps. The value
    // depends on nothing else, so component and oracle get identical inputs in separate runs.
    uint32_t h = uint32_t(frame) * 2654435761u ^ uint32_t(input + 1) * 40503u ^ uint32_t(lane + 7) * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // The test for zero comes first, as it also guards the remainder against a division by zero.
    if (specialEvery > 0 && h % uint32_t(specialEvery) == 0)
        return kSpecial[(h >> 8) % (sizeof kSpecial / sizeof kSpecial[0])];
    // The upper 24 bits fit a float exactly, so the fraction is even over the range: 8388608 gives
    // 0.5, the middle between lo and hi.
    return lo + (hi - lo) * float(h >> 8) / float(1u << 24);
}

// The bounds of one input; its place in the list passed to Run is the input's number.
struct SRange {
    float lo, hi;
};

// An int32 from a probe value, without the undefined conversions of huge values and NaN.
int32_t ProbeInt(float v, double scale)
{
    // Values that don't fit become 0x80000001, that is -2147483647; others are cut towards zero.
    // With a scale of 3000, 0.5 gives 1500.
    const double x = double(v) * scale;
    return std::isfinite(x) && std::fabs(x) < 2e9 ? int32_t(x) : int32_t(0x80000001);
}

// The component under test and its oracle on the same inputs: sources -> component -> the
// output device (the oracle has a device of its own); the inputs are set per frame and lane.
class GatheredLanesTest : public CodeBuildFixture {
protected:
    // Forms leaves the flag at 0 and some tests set it directly, so it is put back here. The list
    // of class units must match the one in Forms.
    ~GatheredLanesTest() override
    {
        g_hasSse2 = m_savedSse2;
        CInstDynBase2::FreeClassUnit(&CInstSine::s_classUnit);
        CInstDynBase2::FreeClassUnit(&CInstSawtooth::s_classUnit);
        CInstDynBase2::FreeClassUnit(&CInstSawtoothHB::s_classUnit);
        CInstDynBase2::FreeClassUnit(&CInstTriangle::s_classUnit);
    }

    // A symbol with `inputs` Mono inputs and `outputs` Mono outputs.
    const CSymbol* Symbol(int inputs, int outputs)
    {
        // The symbols belong to the fixture, and the pointer returned stays good while the list
        // grows, because the list moves the owners and not the symbols.
        std::vector<modeltest::PinDef> in, out;
        for (int k = 0; k < inputs; ++k)
            in.push_back({CT_MONO, 0, float(1 + 2 * k)});
        for (int k = 0; k < outputs; ++k)
            out.push_back({CT_MONO, 4, float(1 + 2 * k)});
        symbols.push_back(modeltest::MakeSymbol(970 + int(symbols.size()), in, out));
        return symbols.back().get();
    }

    // Runs the component: answers the bytes of every output cell, frame after frame.
    std::vector<BYTE> Run(CInstDynBase2* component, const std::vector<SRange>& ranges, int frames, int specialEvery,
                          const std::function<void(int, float*)>& inputOverride = nullptr)
    {
        // Each input gets a source with an empty text, so nothing but the loop below writes its
        // cell.
        std::vector<CCodeComponent*> sources;
        for (size_t k = 0; k < ranges.size(); ++k) {
            sources.push_back(AddCode("", sourceSymbol.get()));
            Connect(sources.back(), 0, component, int(k));
        }
        CTestOutput* output = AddOutput();
        Connect(component, 0, output, 0);
        FullCompile(output);
        EXPECT_GT(output->GetSampleCodeLength(), 0);
        // The cells' places are asked for after the compile, which lays out the data they are in.
        BYTE* data = output->GetSoundProcess()->GetData();
        // The output cells start with values of their own in every lane (a component that
        // writes some lanes keeps the others; the oracle's cells start the same).
        for (int k = 0; k < component->GetOutputCount(); ++k) {
            float* cell = reinterpret_cast<float*>(data + component->R2L_GetOffset(short(k)));
            for (int lane = 0; lane < 4; ++lane)
                cell[lane] = 0.75f + float(k) - 1.5f * float(lane);
        }
        std::vector<BYTE> out;
        for (int n = 0; n < frames; ++n) {
            for (size_t k = 0; k < ranges.size(); ++k) {
                float* cell = reinterpret_cast<float*>(data + sources[k]->R2L_GetOffset(0));
                for (int lane = 0; lane < 4; ++lane)
                    cell[lane] = Probe(n, int(k), lane, ranges[k].lo, ranges[k].hi, specialEvery);
                // Runs after the probe values are in, so an override can turn them into integers
                // in place.
                if (inputOverride)
                    inputOverride(int(k), cell);
            }
            output->RunSampleRoutine(n);
            // Stores 16 bytes per output, outputs in order, frame after frame. The comparison
            // relies on this layout to name the place of a difference.
            for (int k = 0; k < component->GetOutputCount(); ++k) {
                const BYTE* cell = data + component->R2L_GetOffset(short(k));
                out.insert(out.end(), cell, cell + 16);
            }
        }
        return out;
    }

    // The component made by make and the oracle text, each run on the same inputs, plain and
    // with special values, compared bit for bit.
    void ExpectTheOraclesBits(const std::function<CInstDynBase2*()>& make, const CString& oracleText, int outputs,
                              const std::vector<SRange>& ranges,
                              const std::function<void(int, float*)>& inputOverride = nullptr)
    {
        ExpectTheOraclesBits(make, [&](CInstDynBase2*) { return oracleText; }, outputs, ranges, inputOverride);
    }
    // The same with an oracle text that depends on the component made (addresses of its own).
    void ExpectTheOraclesBits(const std::function<CInstDynBase2*()>& make,
                              const std::function<CString(CInstDynBase2*)>& oracleOf, int outputs,
                              const std::vector<SRange>& ranges,
                              const std::function<void(int, float*)>& inputOverride = nullptr)
    {
        const int frames = 400;
        // Each round makes a new component and a new oracle, so state left by special values such
        // as NaN can't reach another round.
        for (int specialEvery : {0, 7}) {
            SCOPED_TRACE(specialEvery ? "with special values" : "plain values");
            CInstDynBase2* component = make();
            const std::vector<BYTE> got = Run(component, ranges, frames, specialEvery, inputOverride);
            // The oracle gets as many pins as the component, so that Run can wire both alike. Its
            // text is asked for after the component has run.
            auto* oracle = Add(new CCodeComponent(&engine, Root(), Symbol(int(ranges.size()), outputs),
                                                  oracleOf(component).c_str()));
            const std::vector<BYTE> expected = Run(oracle, ranges, frames, specialEvery, inputOverride);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t at = 0; at < got.size(); at += 4) {
                // Compares bytes, not numbers: two NaNs with the same bits agree, while +0 and -0
                // differ.
                if (std::memcmp(&got[at], &expected[at], 4) != 0) {
                    // Turns a byte offset back into a place. With 5 outputs a frame has 80 bytes,
                    // so offset 100 is frame 1, output 1, lane 1.
                    const size_t perFrame = size_t(outputs) * 16;
                    float g, e;
                    std::memcpy(&g, &got[at], 4);
                    std::memcpy(&e, &expected[at], 4);
                    // Leaves this helper alone, so the caller goes on to its remaining cases.
                    FAIL() << "frame " << at / perFrame << " output " << at % perFrame / 16 << " lane " << at % 16 / 4
                           << ": " << g << " where the oracle gives " << e;
                }
            }
        }
    }

    // Sets the flag before it frees the class units and before the body makes any component, so
    // that what the body builds sees the form under test.
    void Forms(const std::function<void(bool)>& body)
    {
        for (bool sse2 : {true, false}) {
            SCOPED_TRACE(sse2 ? "SSE2 form" : "x87 form");
            g_hasSse2 = sse2 ? 1 : 0;
            CInstDynBase2::FreeClassUnit(&CInstSine::s_classUnit);
            CInstDynBase2::FreeClassUnit(&CInstSawtooth::s_classUnit);
            CInstDynBase2::FreeClassUnit(&CInstSawtoothHB::s_classUnit);
            CInstDynBase2::FreeClassUnit(&CInstTriangle::s_classUnit);
            body(sse2);
        }
    }

    std::vector<std::unique_ptr<CSymbol>> symbols;
    // Taken when the fixture is made, before any test body changes the flag.
    BYTE m_savedSse2 = g_hasSse2;
};

// Goes below zero and above 1 on purpose: for the LFO a value of 1.3 is a step of 5.2, more than a
// single wrap takes off.
const SRange kFreq{-0.2f, 1.3f};
const SRange kPhase{-2.5f, 2.5f};
const SRange kAudio{-1.5f, 1.5f};
// Passes both clamps of the coefficient texts, just as kRes goes below their floor of 0.01.
const SRange kCutoff{-0.1f, 1.2f};
const SRange kRes{-0.5f, 6.0f};

}  // namespace

TEST_F(GatheredLanesTest, SineAndTheSineTableReadersGiveTheBitsOfTheirTextsBefore)
{
    // Stops here without the table, since its address goes into the SSE2 oracle text.
    ASSERT_NE(g_sineTable, nullptr);
    Forms([&](bool sse2) {
        {
            SCOPED_TRACE("Sine");
            ExpectTheOraclesBits([&] { return Add(new CInstSine(&engine, Root(), Symbol(2, 1), 0, 0)); },
                                 OldSineText(sse2), 1, {kFreq, kPhase});
        }
        {
            SCOPED_TRACE("Sine LFO");
            ExpectTheOraclesBits([&] { return Add(new CInstSineLFO(&engine, Root(), Symbol(2, 1), 0, 0)); },
                                 OldSineLfoText(), 1, {kFreq, kPhase});
        }
        {
            SCOPED_TRACE("Poly Sine");
            ExpectTheOraclesBits([&] { return Add(new CInstPolySine(&engine, Root(), Symbol(1, 1), 0, 0)); },
                                 OldPolySineText(0), 1, {{-3.0f, 3.0f}});
        }
        {
            SCOPED_TRACE("Poly Cosine");
            ExpectTheOraclesBits([&] { return Add(new CInstPolyCosine(&engine, Root(), Symbol(1, 1), 0, 0)); },
                                 OldPolySineText(1), 1, {{-3.0f, 3.0f}});
        }
        {
            SCOPED_TRACE("Poly Tangent");
            ExpectTheOraclesBits([&] { return Add(new CInstPolyTangent(&engine, Root(), Symbol(1, 1), 0, 0)); },
                                 OldPolySineText(2), 1, {{-3.0f, 3.0f}});
        }
    });
}

TEST_F(GatheredLanesTest, TheWaveTableOscillatorsGiveTheBitsOfTheirTextsBefore)
{
    // Both tables are requested and waited for before any code that reads them runs.
    CSynth::RequestSawTable();
    CSynth::RequestTriTable();
    WaitForWaveTables();
    struct Case {
        const char* name;
        EWaveOscKind kind;
        // Takes the symbol as an argument, because each round needs a new component with a symbol
        // of its own.
        std::function<CInstDynBase2*(const CSymbol*)> make;
    };
    const Case cases[] = {
        {"Sawtooth", kOscSaw, [&](const CSymbol* s) { return new CInstSawtooth(&engine, Root(), s, 0, 0); }},
        {"Sawtooth DB", kOscSawDB, [&](const CSymbol* s) { return new CInstSawtoothDB(&engine, Root(), s, 0, 0); }},
        {"Sawtooth HB", kOscSawHB, [&](const CSymbol* s) { return new CInstSawtoothHB(&engine, Root(), s, 0, 0); }},
        {"Sawtooth NI", kOscSawNI, [&](const CSymbol* s) { return new CInstSawtoothNI(&engine, Root(), s, 0, 0); }},
        {"Triangle", kOscTriangle, [&](const CSymbol* s) { return new CInstTriangle(&engine, Root(), s, 0, 0); }},
    };
    Forms([&](bool sse2) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ExpectTheOraclesBits([&] { return Add(c.make(Symbol(2, 1))); }, OldWaveText(c.kind, sse2), 1,
                                 {{-0.05f, 0.6f}, kPhase});
        }
    });
}

TEST_F(GatheredLanesTest, TheBiquadFiltersGiveTheBitsOfTheirTextsBefore)
{
    // The oracle texts are the same for both forms, so the flag is not passed on.
    Forms([&](bool) {
        {
            SCOPED_TRACE("Low Pass Filter");
            ExpectTheOraclesBits([&] { return Add(new CInstLowPassFilter(&engine, Root(), Symbol(3, 1), 0, 0)); },
                                 OldLowPassText(), 1, {kAudio, kCutoff, kRes});
        }
        {
            SCOPED_TRACE("Filter Coefficients");
            ExpectTheOraclesBits(
                [&] { return Add(new CInstFilterCoefficients(&engine, Root(), Symbol(2, 5), 0, 0)); },
                OldFilterCoefficientsText(), 5, {kCutoff, kRes});
        }
        {
            SCOPED_TRACE("Low Pass Filter with coefficient inputs");
            ExpectTheOraclesBits(
                [&] { return Add(new CInstLowPassFilterCoeffs(&engine, Root(), Symbol(6, 1), 0, 0)); },
                OldLowPassCoeffsText(), 1, {kAudio, {-0.5f, 0.5f}, {-1.0f, 1.0f}, {-0.5f, 0.5f}, {-2.0f, 2.0f}, {-1.0f, 1.0f}});
        }
    });
}

TEST_F(GatheredLanesTest, TheLaneCopiesGiveTheBitsOfTheirTextsBefore)
{
    {
        SCOPED_TRACE("Graph to Poly");
        // The index input holds integers; the table is the component's own, which the oracle
        // reads through the same address cell.
        const auto integers = [](int input, float* cell) {
            if (input != 1)
                return;
            for (int lane = 0; lane < 4; ++lane) {
                // Probe values up to 1.5 in size give indices up to about 4500 either way, which
                // passes the 2048 entries at both ends.
                const int32_t index = ProbeInt(cell[lane], 3000.0);
                std::memcpy(&cell[lane], &index, 4);
            }
        };
        ExpectTheOraclesBits([&] { return Add(new CInstGraphToPoly(&engine, Root(), Symbol(2, 1), 0, 0)); },
                             [](CInstDynBase2* made) {
                                 // The cell that holds the table's address lies 16 bytes before
                                 // the address GetTable answers.
                                 return OldGraphToPolyText(Addr32(static_cast<CInstGraphToPoly*>(made)->GetTable()) -
                                                           16);
                             },
                             1, {kAudio, kAudio}, integers);
    }
    {
        SCOPED_TRACE("Pack");
        ExpectTheOraclesBits([&] { return Add(new CInstPack(&engine, Root(), Symbol(4, 1), 0, 0)); }, OldPackText(), 1,
                             {kAudio, kAudio, kAudio, kAudio});
    }
    {
        SCOPED_TRACE("Unpack");
        ExpectTheOraclesBits([&] { return Add(new CInstUnpack(&engine, Root(), Symbol(1, 4), 0, 0)); },
                             OldUnpackText(), 4, {kAudio});
    }
    {
        SCOPED_TRACE("Delay");
        // A delay of 5 samples, so that the 400 frames pass the ring's wrap many times; the
        // oracle runs on the fresh ring of a second delay.
        const auto delayOf = [&] {
            // The state is open to reading only, hence the cast to shorten the length. It is set
            // before the first sample runs, while position has not yet moved.
            auto* delay = Add(new CInstDelay(&engine, Root(), Symbol(1, 1), 0, 0));
            EXPECT_NE(delay->GetState(), nullptr);
            if (delay->GetState())
                const_cast<CInstDelay::SState*>(delay->GetState())->length = 5;
            return delay;
        };
        // The second delay is made for its state block alone; it is not wired to an output, so the
        // oracle is what moves its position.
        ExpectTheOraclesBits([&] { return delayOf(); },
                             [&](CInstDynBase2*) { return OldDelayText(delayOf()->GetState()); }, 1, {kAudio});
    }
    // Set directly, since the two cases below have an oracle for the x87 form alone.
    g_hasSse2 = 0;
    {
        SCOPED_TRACE("PolyInt to Poly, x87 form");
        const auto integers = [](int, float* cell) {
            for (int lane = 0; lane < 4; ++lane) {
                const int32_t v = ProbeInt(cell[lane], 1e6);
                std::memcpy(&cell[lane], &v, 4);
            }
        };
        ExpectTheOraclesBits([&] { return Add(new CInstPolyIntToPoly(&engine, Root(), Symbol(1, 1), 0, 0)); },
                             OldX87LaneCopy("fild", "fstp"), 1, {kAudio}, integers);
    }
    {
        SCOPED_TRACE("Poly to PolyInt, x87 form");
        // The range goes past what an int32 holds on both sides, so the result of fistp on
        // overflow is compared as well.
        ExpectTheOraclesBits([&] { return Add(new CInstPolyToPolyInt(&engine, Root(), Symbol(1, 1), 0, 0)); },
                             OldX87LaneCopy("fld", "fistp"), 1, {{-3e9f, 3e9f}});
    }
}
