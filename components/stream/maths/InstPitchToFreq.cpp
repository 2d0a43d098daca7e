// "Pitch to Freq": the exponential series in generated code and its class-wide scale.
#include "components/stream/maths/InstPitchToFreq.h"

#include <cmath>

#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "platform/Arena.h"

CCodeUnit* CInstPitchToFreq::s_classUnit = nullptr;
float* CInstPitchToFreq::s_scaleBlock = nullptr;

CInstPitchToFreq::CInstPitchToFreq(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y), m_engine(GetTopLevel())
{
    // The first instance makes the block and later ones reuse it. The code loads it with movaps,
    // which needs a 16-byte aligned address.
    if (!s_scaleBlock)
        s_scaleBlock = static_cast<float*>(ArenaAllocData(4 * sizeof(float)));
    SampleRateChanged();

    // Coefficients as float32 values, printed with ten decimals as the text takes them.
    m_codeText = "float twelve=12.0;\r\n";
    m_codeText += FormatString("float over12=%.10f;\r\n", double(float(1.0 / 12.0)));
    m_codeText += FormatString("float ln2=%.10f;\r\n", std::log(2.0) * std::log2(2.0));
    m_codeText += "float minus=-57.0;\r\nfloat one=1.0;\r\nfloat over2=0.5;\r\n";
    static const char* const kNames[] = {"over6",  "over24", "over120", "overf6",  "overf7",
                                         "overf8", "overf9", "overf10", "overf11", "overf12"};
    // Starts at 2!, so the first pass gives 3! = 6 and the tenth 12! = 479001600, whose reciprocal
    // is printed as 0.0000000021.
    double factorial = 2.0;
    for (int k = 0; k < 10; ++k) {
        factorial *= double(k + 3);
        m_codeText += FormatString("float %s=%.10f;\r\n", kNames[k], double(float(1.0 / factorial)));
    }
    // Every fourth sample: x = (pitch - 57) ln2 / 12; y = 1 + x + x^2/2! + ... + x^12/12!.
    m_codeText += "mov eax,ecx;and eax,3;cmp eax,0;jnz end;movaps xmm0,in0;\r\naddps xmm0,minus;\r\n"
                  "mulps xmm0,over12;\r\nmulps xmm0,ln2;\r\nmovaps xmm1,xmm0;\r\nmovaps xmm7,xmm0;\r\n"
                  "addps xmm7,one;\r\n";
    m_codeText += "mulps xmm1,xmm0;\r\nmovaps xmm2,xmm1;\r\nmulps xmm2,over2;\r\naddps xmm7,xmm2;\r\n";
    // XMM1 carries the running power of x, entering as x squared and gaining one factor per name,
    // while XMM7 gathers the sum. The names must therefore stay in ascending order.
    for (const char* name : kNames)
        m_codeText += FormatString("mulps xmm1,xmm0;\r\nmovaps xmm2,xmm1;\r\nmulps xmm2,%s;\r\naddps xmm7,xmm2;\r\n",
                                   name);
    // Times s / 2 = 440 / fs.
    m_codeText += FormatString("mov eax,%d;\r\nmovaps xmm0,[eax];\r\n", int(Addr32(s_scaleBlock)));
    // For pitch 69, x is ln 2 and the sum about 2; at 44100 Hz, s / 2 is 0.009977, so the output
    // is about 0.01995.
    m_codeText += "mulps xmm7,xmm0;\r\nmulps xmm7,over2;\r\nmovaps out0,xmm7;\r\nend:";
    // Without the block the text would hold a null address, so nothing is compiled.
    if (s_scaleBlock)
        CompileCodeShared(&s_classUnit);
    if (m_engine)
        m_engine->AddSampleRateListener(this);
}

CInstPitchToFreq::~CInstPitchToFreq()
{
    if (m_engine)
        m_engine->RemoveSampleRateListener(this);
}

void CInstPitchToFreq::SampleRateChanged()
{
    const double halfRate = m_engine ? GetSampleRate() * 0.5 : 22050.0;
    m_scale = float(440.0 / halfRate);
    // An instance without an engine computes its own m_scale but leaves the block, which other
    // instances' code reads, untouched.
    if (!m_engine || !s_scaleBlock)
        return;
    // Held so that the running code does not meet four lanes of mixed old and new scale.
    CEngineLockGuard lock;
    for (int lane = 0; lane < 4; ++lane)
        s_scaleBlock[lane] = m_scale;
}

void CInstPitchToFreq::Disconnect()
{
    if (m_engine)
        m_engine->RemoveSampleRateListener(this);
    CInstDynBase2::Disconnect();
}

void CInstPitchToFreq::Reconnect()
{
    CInstDynBase2::Reconnect();
    if (m_engine) {
        m_engine->AddSampleRateListener(this);
        // The rate may have changed while the instance was off the listener list.
        SampleRateChanged();
    }
}

void CInstPitchToFreq::FreeSharedData()
{
    // The code unit goes first because its text names the block's address. The null pointer
    // afterwards lets the next constructor allocate a new block.
    FreeClassUnit(&s_classUnit);
    if (s_scaleBlock) {
        CEngineLockGuard lock;
        ArenaFree(s_scaleBlock);
        s_scaleBlock = nullptr;
    }
}
