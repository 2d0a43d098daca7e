// What the family's code components share at its top: the base of the components whose code
// is a fixed text (CInstFixedCode), and the helpers that build lane-wise texts for tables read
// lane by lane (the maths, oscillators, filters and timing rooms use them).
//
// Threads: GUI thread (construction, compile requests under the engine lock).
#pragma once

#include "components/shared/InstDynBase2.h"
#include "platform/String.h"

class CCodeUnit;

// Code that reads tables lane by lane keeps the four values out of memory until they are one
// register: a cell written with four 4-byte stores and then loaded whole by the next
// component makes that load wait until the stores have reached the cache (a 16-byte load
// cannot take its bytes from smaller stores still on their way), which costs more than the
// rest of such a component. Texts using these helpers use the program's own forms (set
// m_programForms).

// The four floats of a cell written lane by lane (cell[0] to cell[3]) gathered into xmm0 with
// four 4-byte loads, each of which takes its value from its store; changes xmm0 to xmm3.
CString GatherLanes(const char* cell);

// Lane 0 of a cell written by laneZeroStore (one 4-byte store into cell[0]) with the cell read
// whole before and stored whole after, lanes 1 to 3 as they were: the next reader's 16-byte
// load takes its bytes from one store of its size. Changes xmm0 and xmm1.
CString StoreLaneZeroWhole(const char* cell, const char* laneZeroStore);

// The sine-table entries at the four lanes of xmm0 rounded to the nearest integer (ties to
// even) and wrapped to 16 bits, gathered into xmm0; changes xmm0 to xmm3 and EAX, and keeps
// the four indices in the cell scratch. The SSE2 form converts the four lanes at once and
// masks them with the text's int variable "mask" (65535); the x87 form converts each lane
// with fistp. Both give the same index: both round to nearest even, and both give 0x80000000
// for a lane with no int32 value (wrapped to entry 0).
CString SineTableLanes(bool sse2, const char* scratch);

// A component whose text is a fixed statement list; the text is compiled per instance, or
// through the class-wide unit when classUnit is given. The texts are the program's own: they
// may use its forms beyond the language.
class CInstFixedCode : public CInstDynBase2 {
public:
    CInstFixedCode(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, const char* text,
                   CCodeUnit** classUnit = nullptr);
};
