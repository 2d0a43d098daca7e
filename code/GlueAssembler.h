// The glue assembler: the small assembler of the code the program writes by itself rather
// than the code components carry: the frame of every compiled routine ("push ebp;"
// "mov ebp,edi;" ... "pop ebp;" "ret;"), the loop of the poly-to-mono component over its
// sound processes, and the private routines of a few components.
//
// It knows a fixed set of instruction forms, each spelled almost literally, and writes each
// form's bytes as soon as the form is recognised. It has no labels and no fix-ups: a jump
// takes its displacement as a number, and the only symbols are the names of data cells,
// which the caller hands over with their byte offsets into the data block (EBP at run time).
// A text takes effect up to its first statement that matches no form; nothing is reported.
// A name missing from the table assembles with the displacement FFFFFFFF, so a text always
// assembles to the same number of bytes whatever its names (RunAssemblerNew relies on it).
//
// The entries RunAssembler and RunAssemblerNew are declared with the other languages' entries
// in code/LanguageRunner.h; this header adds the bounded form of RunAssembler.
//
// The code runs natively in a 64-bit process (in the low-address arena), where the one-byte
// "dec eax" / "dec ebx" (48, 4B) are REX prefixes: those two forms are written as FF C8 and
// FF CB, which mean the same in both modes. Every other form keeps its x86-32 bytes, whose
// meaning in 64-bit mode is the same for addresses in the arena.
//
// Threads: assemblies happen on the thread that compiles (the GUI thread, engine lock held
// during an engine rebuild). The parse context is one for the process; runs are serialised
// by a lock of their own, so a run from another thread waits rather than corrupts.
#pragma once

#include "code/LanguageRunner.h"
#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

// The room RunAssemblerNew measures in, as the callers know it: a text measured with it is
// meant to assemble to at most this many bytes (longer texts are still measured exactly).
const int kGlueScratchBytes = 10000;

// RunAssembler that never writes at or beyond buffer + capacity (nor before buffer): bytes
// that do not fit are dropped, but *position still advances by every byte of every form, so
// the caller's size check afterwards sees the full size and can refuse the routine.
// Callers that know their buffer's size should use this form.
void RunAssembler(CString text, CStringArray* names, CDWordArray* offsets, BYTE* buffer,
                  int* position, int capacity);

// A named 32-bit value: components keep lists of them for the named values of their own
// generated code (data-cell offsets, or the bits of a single float).
class CAsmLabel : public CObject {
public:
    CAsmLabel(const CString& name, DWORD value) : m_name(name), m_value(value) {}

    const CString& GetName() const { return m_name; }
    DWORD GetValue() const { return m_value; }
    void SetValue(DWORD value) { m_value = value; }

private:
    CString m_name;
    DWORD m_value;
};
