// The component assembler: the text language in which every code-generating component's
// machine code is written (typed by the user into an Assembler component, built by the stock
// components, or produced by the DSP code language), and its two passes.
//
// Entries (declared in code/LanguageRunner.h, defined in Assembler.cpp):
//   RunAssCodeSize  pass 1: the byte size of each of the four stages and the labels, each
//                   name with its low 16-bit offset within its stage, in text order;
//   RunAssCode      pass 2: fills a unit made with at least the pass-1 sizes: the code of the
//                   four stages, the variables with their references, the declared inputs and
//                   outputs, the wave-table requests and the xmm registers each stage changes.
// AssembleUnit below runs both for the usual case.
//
// Both passes read the text with the same grammar and size every statement with the same
// encoder (code/AsmEncoding.h), so they accept the same statements and pass 1's sizes and
// label offsets are exactly where pass 2 puts the code. A statement that matches no form ends
// the text there, in both passes; beyond the language's own forms that includes:
//   - a form of the program's own (code/AsmEncodingTable.cpp), in a text assembled with the
//     language's forms only (every text a user writes; RunAssCodeSize and RunAssCode);
//   - a general-register combination that a form does not encode ("mov edx,eax;",
//     "push edx;");
//   - an array declared with a negative count or more than CVarArray::kMaxElements;
//   - a second definition of a label in the same stage;
//   - a jump to a label that its own stage does not define before the text stops, and a jump
//     to a label defined twice that stands after the first definition (it could mean either).
// An indexed form ("movaps xmm0,w[eax];") reaches a variable only when one of that name exists
// already; otherwise it is written with displacement 0 (it addresses the data block from its
// start plus EAX), records no reference and makes no variable.
// Labels belong to the stage they are defined in: a jump reaches only a label of its stage.
// Instructions under a stage number other than 0 to 3 are read and checked but have no effect.
//
// Pass 2 places the labels itself from the same text, within their stages (the label lists
// of pass 1 carry no stage); it accepts the lists of pass 1 for the callers' sake and does not
// need them. Pass 2 may end earlier than pass 1 where the unit cannot take a statement: the
// stage buffer is full (a unit made smaller than pass 1 asked), the unit holds the most
// variables, references, inputs, outputs or wave-table requests its record can carry, or a
// wave table has no address. Whenever reading stops before the end of the text, both passes
// cut each stage's code back to the last point at which it had popped all it pushed and
// before any jump to a label beyond its end: code that is cut short never returns to a wrong
// address or jumps past its own code, and pass 1's sizes are the bytes pass 2 leaves (pass 2
// writes nothing beyond pass 1's cut, so a unit of exactly those sizes takes the code).
//
// Threads: GUI thread. One run of each pass at a time in the process (one parse context).
#pragma once

#include <memory>

#include "code/AsmEncoding.h"
#include "platform/String.h"

class CCodeUnit;
class CInstCustom;

// Makes the wave table of a kind (kWaveTableSine, kWaveTableSaw, kWaveTableTri of
// code/CodeUnit.h) available, so that CCodeUnit::WaveTableAddress answers its address. Pass 2
// calls it whenever it meets a table word ("sine", "sawtooth", "triangle"), before it writes
// the table's address into code or into an int variable; a table that still has no address
// then ends the text at that statement, so code never holds a null table address.
typedef void (*AsmTableRequest)(int kind);
// Installed once by the engine at start-up (CSynth::InitTables for the sine table,
// CSynth::RequestSawTable and CSynth::RequestTriTable for the wave-table sets), before any
// compile. Null: no requests; only tables that exist already have an address.
void SetAsmTableRequest(AsmTableRequest request);

// Pass 1 and pass 2 over the text: a new unit whose stage capacities are the pass-1 sizes plus
// spareBytes (the code-component base passes 20, code compiled once per class 0). forms says
// whether the text may use the program's own forms beyond the language (a text the program
// wrote for one of its components) or only the language's (a text a user can write, and
// everything RunAssCodeSize and RunAssCode read).
std::unique_ptr<CCodeUnit> AssembleUnit(const CString& text, CInstCustom* owner, int spareBytes,
                                        zvasm::EAsmForms forms = zvasm::EAsmForms::language);
