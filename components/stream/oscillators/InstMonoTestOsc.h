// CInstMonoTestOsc: "Mono Test" (type id 12), a named-value code component
// (components/shared/InstMonoTest.h): output 0 Mono, which reads 0.0 in every lane. It lays
// out its output cell and three named cells ("one" 1.0, "var" 0.0, "freq" 0.0) and
// initialises them, but emits no code: its ramp text (phase += freq, wrapped at one) is kept
// and never assembled, as designs made with it expect a silent output.
//
// Threads: GUI thread; compile requests inside a build that holds the engine lock.
#pragma once

#include "components/shared/InstMonoTest.h"
#include "platform/String.h"
#include "platform/Types.h"

class CInstMonoTestOsc : public CInstMonoTest {
public:
    CInstMonoTestOsc(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // Once per pass the named values as the base does; on every call the output cell's lane
    // to 0.0.
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    // The output cell; 0 (the zero cell) before a layout.
    int R2L_GetOffset(short i) override;

    const CString& GetText() const { return m_text; }

private:
    CString m_text;
};
