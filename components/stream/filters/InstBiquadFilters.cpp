// The biquad filters: coefficient and section code texts, and their classes.
#include "components/stream/filters/InstBiquadFilters.h"

#include "code/CpuFeatures.h"
#include "components/stream/LaneCode.h"

namespace {

// Every fourth sample: the low-pass coefficients of the cutoff and resonance cells into the
// "store" cells: a0 = a2, a1, b1 and b2. Needs the variables one, mone, two, sin, cos, vmax,
// vmin, four, mult, add, rmin, and with sse2 the int variable mask (SineTableLanes). Changes
// xmm0 to xmm5.
CString CoefficientText(bool sse2, const char* cutoff, const char* res, const char* storeA0, const char* storeA2,
                        const char* storeA1, const char* storeB1, const char* storeB2)
{
    CString text = "mov eax,ecx;and eax,3;cmp eax,0;jnz end;";
    // s = sin(pi w / 2) and c = cos(pi w / 2) from the 65536-point sine table: entries
    // nearest(w x 16384) and nearest(w x 16384 + 16384); s waits in sin while c is read.
    text += FormatString("movaps xmm0,%s;minps xmm0,vmax;maxps xmm0,vmin;mulps xmm0,mult;mulps xmm0,four;", cutoff);
    text += "movaps cos,xmm0;";
    text += SineTableLanes(sse2, "sin");
    text += "movaps sin,xmm0;movaps xmm0,cos;addps xmm0,add;";
    text += SineTableLanes(sse2, "cos");
    // K = s r(c) in xmm0; K^2 in xmm1; q = r(max(Res, 0.01)) K in xmm2; K^2 + 1 in xmm3;
    // n = r(K^2 + 1 + q) in xmm4.
    text += "rcpps xmm1,xmm0;movaps xmm0,sin;mulps xmm0,xmm1;movaps xmm1,xmm0;mulps xmm1,xmm1;";
    text += FormatString("movaps xmm2,%s;maxps xmm2,rmin;rcpps xmm2,xmm2;mulps xmm2,xmm0;", res);
    text += "movaps xmm3,xmm1;addps xmm3,one;movaps xmm4,xmm3;addps xmm4,xmm2;rcpps xmm4,xmm4;";
    // a0 = a2 = n K^2; a1 = 2 n K^2; b1 = 2 (K^2 - 1) n; b2 = (K^2 + 1 - q) n.
    text += FormatString("movaps xmm5,xmm4;mulps xmm5,xmm1;movaps %s,xmm5;movaps %s,xmm5;mulps xmm5,two;movaps %s,xmm5;",
                         storeA0, storeA2, storeA1);
    text += FormatString("movaps xmm5,xmm1;addps xmm5,mone;mulps xmm5,two;mulps xmm5,xmm4;movaps %s,xmm5;", storeB1);
    text += FormatString("mulps xmm2,mone;addps xmm2,xmm3;mulps xmm2,xmm4;movaps %s,xmm2;", storeB2);
    text += "end:";
    return text;
}

// One direct-form-II section from input cell x with states s1, s2 into out0; flush adds and
// removes 1e-18 on the way to s2 (variables aa and ss). Each state is read once; the products
// and sums are those of u = x + s1 (-b1) + s2 (-b2), y = a0 u + a2 s2 + a1 s1, in that order.
// Changes xmm0 to xmm4.
CString SectionText(const char* x, const char* a0, const char* a1, const char* a2, const char* b1, const char* b2,
                    const char* s1, const char* s2, const char* minus, bool flush)
{
    CString text = FormatString("movaps xmm0,%s;movaps xmm2,%s;", s1, s2);
    text += FormatString("movaps xmm3,%s;mulps xmm3,%s;movaps xmm4,%s;mulps xmm4,%s;", b1, minus, b2, minus);
    text += FormatString("movaps xmm1,xmm2;mulps xmm1,xmm4;movaps xmm4,xmm0;mulps xmm4,xmm3;addps xmm4,xmm1;"
                         "addps xmm4,%s;",
                         x);
    text += FormatString("movaps %s,xmm4;mulps xmm4,%s;mulps xmm2,%s;addps xmm4,xmm2;", s1, a0, a2);
    if (flush)
        text += FormatString("movaps xmm1,xmm0;mulps xmm1,%s;addps xmm4,xmm1;addps xmm0,aa;addps xmm0,ss;"
                             "movaps %s,xmm0;",
                             a1, s2);
    else
        text += FormatString("movaps %s,xmm0;mulps xmm0,%s;addps xmm4,xmm0;", s2, a1);
    return text + "movaps out0,xmm4;";
}

const char* const kCoefficientVars =
    "float one=1.0;float mone=-1.0;float two=2.0;float sin=0.0;float cos=0.0;";
const char* const kTableVars = "float four=0.25;float mult=65536;float add=16384;float rmin=0.01;";

// The table's index mask of the SSE2 form.
CString MaskVar(bool sse2)
{
    return sse2 ? "int mask=65535;" : "";
}

}  // namespace

CInstLowPassFilter::CInstLowPassFilter(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    m_programForms = true;
    const bool sse2 = g_hasSse2 != 0;
    m_codeText = "float aa=1e-18;float ss=-1e-18;";
    m_codeText += kCoefficientVars;
    m_codeText += "float vmax=0.99;float vmin=0.005;";
    m_codeText += kTableVars;
    m_codeText += MaskVar(sse2);
    m_codeText += "float a0=0.0;float a1=0.0;float a2=0.0;float b1=0.0;float b2=0.0;"
                  "float d1=0.0;float d2=0.0;float e1=0.0;float e2=0.0;";
    m_codeText += CoefficientText(sse2, "in1", "in2", "a0", "a2", "a1", "b1", "b2");
    m_codeText += SectionText("in0", "a0", "a1", "a2", "b1", "b2", "d1", "d2", "mone", true);
    m_codeText += SectionText("out0", "a0", "a1", "a2", "b1", "b2", "e1", "e2", "mone", true);
    CompileCode();
}

CInstFilterCoefficients::CInstFilterCoefficients(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                                 BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    m_programForms = true;
    const bool sse2 = g_hasSse2 != 0;
    m_codeText = kCoefficientVars;
    m_codeText += "float vmax=0.997;float vmin=0.01;";
    m_codeText += kTableVars;
    m_codeText += MaskVar(sse2);
    m_codeText += CoefficientText(sse2, "in0", "in1", "out0", "out2", "out1", "out3", "out4");
    CompileCode();
}

CInstLowPassFilterCoeffs::CInstLowPassFilterCoeffs(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                                   BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    // No variables named like the inputs' labels "a0".."b2": an input's offset change would
    // patch such a variable instead of the input's cell.
    m_codeText = "float d1=0.0;float d2=0.0;float minus1=-1.0;";
    m_codeText += SectionText("in0", "in1", "in2", "in3", "in4", "in5", "d1", "d2", "minus1", false);
    CompileCode();
}
