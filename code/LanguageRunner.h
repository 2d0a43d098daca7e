// The entry points of the code languages: one per language, through which the rest of the
// system runs that language's grammar over a text. Every run follows the common frame of
// code/RunnerFrame.h: the grammar's semantic actions do the work while the text is parsed
// (emit machine code, build assembler text, fill a code unit, interpret event code, record
// colour spans); the parse result is never reported. A text takes effect up to the first
// statement that matches no form.
//
// Each language defines its entry beside its grammar. The text is taken by value: a run works
// on its own copy, also when the caller hands over a text held by the unit the run fills.
//
// Threads: the compile and load languages keep one parse context each, so their runs must not
// overlap; the entries take no lock. The event languages and the colouring keep their state in
// an object of each run, so their runs may nest; those of the event declarations and the
// colouring may also overlap. RunEventCode keeps one grammar for the process: its runs must not
// overlap (CCodeUnit serialises every event-code run of the process). The compile, load and
// colouring entries run on the GUI thread; RunEventCode runs on the thread that delivers the
// event.
#pragma once

#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CCodeUnit;

// Component assembler, pass 1: sizes of the four stages and the labels with their byte
// positions within their stage. sizeInit, size2 and size3 are out; size1 is in (the starting
// size) and out. Both arrays are appended to.
void RunAssCodeSize(CString text, int* sizeInit, int* size1, int* size2, int* size3,
                    CStringArray* labelNames, CWordArray* labelOffsets);
// Component assembler, pass 2: fills the unit (code of the four stages, variables,
// declarations, wave-table requests) using the labels of pass 1 over the same text.
void RunAssCode(CString text, CCodeUnit* unit, CStringArray* labelNames, CWordArray* labelOffsets);

// Glue assembler: assembles into buffer from *position and writes the new position back.
// names[i] is the data cell at byte offset offsets[i] of the data block.
void RunAssembler(CString text, CStringArray* names, CDWordArray* offsets, BYTE* buffer,
                  int* position);
// Glue assembler into a scratch area: answers the number of bytes the text assembles to.
int RunAssemblerNew(CString text);

// DSP code language: answers the assembler text for the source.
CString RunEasyCode(CString text);

// Event language: cuts the unit's source text into its common text (the declarations) and its
// sections, replacing what an earlier split of the unit gave.
void RunCodeSplitter(CCodeUnit* unit);
// Event declarations: rebuilds the unit's declared inputs and outputs from the text (the
// unit's common text).
void RunEventGlobal(CString text, CCodeUnit* unit);
// Event code: interprets a section's statements for the unit: named values, triggers and
// notes sent through the owner's outputs, sleeps. Called by CCodeUnit::RunTrigger and
// CCodeUnit::RunMidiEvent, which serialise the runs.
void RunEventCode(CString text, CCodeUnit* unit);

// Colouring of the code editors: each appends colour spans (CFormatSpan pointers of
// code/FormatSpan.h, owned by the caller, who deletes them with DeleteFormatSpans) to spans,
// in the order in which their tokens matched; spans may be null. The editor hands the text
// over in lower case. RunAsmFormats takes the label names that the size pass (RunAssCodeSize)
// found in the same text, or null; offsets is not used.
void RunAsmFormats(CString text, CPtrArray* spans, CStringArray* names, CWordArray* offsets);
void RunEasyFormats(CString text, CPtrArray* spans);
void RunEventFormats(CString text, CPtrArray* spans);
