/*
 * Adds three named values beside the output cell and zeroes that cell for each lane as it is
 * initialised.
 */
#include "components/stream/oscillators/InstMonoTestOsc.h"

#include "engine/SoundProcess.h"

CInstMonoTestOsc::CInstMonoTestOsc(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstMonoTest(engine, parent, symbol, x, y),
      m_text("movaps xmm0,freq;\naddps xmm0,var;\nmovaps xmm1,xmm0;\ncmpps xmm1,one,5;\nandps xmm1,one;\n"
             "subps xmm0,xmm1;\nmovaps var,xmm0;\nmovaps out,xmm0;\n")
{
    AddNamedValue("one", 1.0f);
    AddNamedValue("var", 0.0f);
    AddNamedValue("freq", 0.0f);
}

void CInstMonoTestOsc::R2L_InitLane(int callId, CSoundProcess* process, int lane, short i)
{
    // The base call may skip work already done in this pass; the loop after it does not, so lanes
    // initialised later are cleared too.
    CInstMonoTest::R2L_InitLane(callId, process, lane, i);
    for (int k = 0; k < m_outOffsets.GetSize(); ++k)
        SetLane(process, m_outOffsets[k], lane, 0.0f);
}

int CInstMonoTestOsc::R2L_GetOffset(short)
{
    // Before a layout the list is empty and has no element 0 to read.
    return m_outOffsets.GetSize() > 0 ? m_outOffsets[0] : 0;
}
