// The biquad filters: coefficient and section code texts, and their classes.
#include "components/stream/filters/InstBiquadFilters.h"

namespace {

// Every fourth sample: the low-pass coefficients of the cutoff and resonance cells, left in
// xmm4 (a0 = a2), xmm4 doubled (a1), xmm5 (b1) and xmm6 (b2); the "store" cells take them. Needs the variables one, mone, two, sin, cos, vmax, vmin, four, mult, add, rmin.
CString CoefficientText(const char* cutoff, const char* res, const char* storeA0, const char* storeA2,
                        const char* storeA1, const char* storeB1, const char* storeB2)
{
    CString text = "mov eax,ecx;and eax,3;cmp eax,0;jnz end;";
    // s = sin(pi w / 2) and c = cos(pi w / 2) from the 65536-point sine table.
    for (const char* name : {"sin", "cos"}) {
        text += FormatString("movaps xmm0,%s;minps xmm0,vmax;maxps xmm0,vmin;mulps xmm0,mult;mulps xmm0,four;",
                             cutoff);
        if (name[0] == 'c')
            text += "addps xmm0,add;";
        text += FormatString("movaps %s,xmm0;", name);
        for (int lane = 0; lane < 4; ++lane)
            text += FormatString("fld %s[%d];fistp %s[%d];mov eax,%s[%d];and eax,65535;shl eax,2;add eax,sine;"
                                 "fld [eax];fstp %s[%d];",
                                 name, lane, name, lane, name, lane, name, lane);
    }
    // K = s r(c); q = r(max(Res, 0.01)) K; n = r(K^2 + 1 + q).
    text += "movaps xmm0,cos;rcpps xmm0,xmm0;movaps cos,xmm0;movaps xmm7,sin;movaps xmm1,cos;mulps xmm7,xmm1;"
            "movaps xmm0,xmm7;mulps xmm0,xmm0;";
    text += FormatString("movaps xmm1,%s;maxps xmm1,rmin;rcpps xmm1,xmm1;", res);
    text += "mulps xmm1,xmm7;movaps xmm2,xmm0;addps xmm2,one;movaps xmm3,xmm2;addps xmm3,xmm1;rcpps xmm3,xmm3;"
            "movaps xmm4,xmm3;mulps xmm4,xmm0;";
    // a0 = a2 = n K^2; a1 = 2 n K^2; b1 = 2 (K^2 - 1) n; b2 = (K^2 + 1 - q) n.
    text += FormatString("movaps %s,xmm4;movaps %s,xmm4;mulps xmm4,two;movaps %s,xmm4;", storeA0, storeA2,
                         storeA1);
    text += FormatString("movaps xmm5,xmm0;addps xmm5,mone;mulps xmm5,two;mulps xmm5,xmm3;movaps %s,xmm5;", storeB1);
    text += FormatString("movaps xmm6,xmm1;mulps xmm6,mone;addps xmm6,xmm2;mulps xmm6,xmm3;movaps %s,xmm6;", storeB2);
    text += "end:";
    return text;
}

// One direct-form-II section from input cell x with states s1, s2 into out0; flush adds and
// removes 1e-18 on the way to s2 (variables aa and ss).
CString SectionText(const char* x, const char* a0, const char* a1, const char* a2, const char* b1, const char* b2,
                    const char* s1, const char* s2, const char* minus, bool flush)
{
    CString text = FormatString("movaps xmm3,%s;mulps xmm3,%s;movaps xmm7,%s;mulps xmm7,%s;", b1, minus, b2, minus);
    text += FormatString("movaps xmm2,%s;mulps xmm2,xmm7;movaps xmm1,%s;mulps xmm1,xmm3;addps xmm1,xmm2;addps xmm1,%s;",
                         s2, s1, x);
    text += FormatString("movaps xmm4,%s;mulps xmm4,%s;movaps xmm5,%s;mulps xmm5,%s;", s1, a1, s2, a2);
    text += FormatString("movaps xmm6,xmm1;mulps xmm6,%s;addps xmm6,xmm5;addps xmm6,xmm4;movaps xmm3,%s;", a0, s1);
    if (flush)
        text += "addps xmm3,aa;addps xmm3,ss;";
    text += FormatString("movaps %s,xmm1;movaps %s,xmm3;movaps out0,xmm6;", s1, s2);
    return text;
}

const char* const kCoefficientVars =
    "float one=1.0;float mone=-1.0;float two=2.0;float sin=0.0;float cos=0.0;";
const char* const kTableVars = "float four=0.25;float mult=65536;float add=16384;float rmin=0.01;";

}  // namespace

CInstLowPassFilter::CInstLowPassFilter(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    m_codeText = "float aa=1e-18;float ss=-1e-18;";
    m_codeText += kCoefficientVars;
    m_codeText += "float vmax=0.99;float vmin=0.005;";
    m_codeText += kTableVars;
    m_codeText += "float a0=0.0;float a1=0.0;float a2=0.0;float b1=0.0;float b2=0.0;"
                  "float d1=0.0;float d2=0.0;float e1=0.0;float e2=0.0;";
    m_codeText += CoefficientText("in1", "in2", "a0", "a2", "a1", "b1", "b2");
    m_codeText += SectionText("in0", "a0", "a1", "a2", "b1", "b2", "d1", "d2", "mone", true);
    m_codeText += SectionText("out0", "a0", "a1", "a2", "b1", "b2", "e1", "e2", "mone", true);
    CompileCode();
}

CInstFilterCoefficients::CInstFilterCoefficients(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                                 BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    m_codeText = kCoefficientVars;
    m_codeText += "float vmax=0.997;float vmin=0.01;";
    m_codeText += kTableVars;
    m_codeText += CoefficientText("in0", "in1", "out0", "out2", "out1", "out3", "out4");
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
