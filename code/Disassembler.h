// The disassembler of generated code, for the debug views of the output devices and of the
// components that compile code of their own: one line of text per instruction.
//
// It knows only the byte patterns the system's assemblers write (the component assembler and
// the glue assembler), each with its exact bytes; anything else is not decoded. Texts are the
// views' own: one instruction per line, each ending in "\r\n", numbers in signed decimal.
//
// Pure functions of the bytes: any thread.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

// A listing shows at most this many instructions.
const int kDisassemblyListingLines = 400;

// Decodes the instruction at buffer[position]; answers its text and advances position by
// its length. Bytes that match no pattern, and an instruction that would run past length
// bytes of the buffer, give the empty text and leave position unchanged. A few patterns
// ("movaps" and "minps" through ecx or edx) give the empty text and still advance.
CString DisassembleInstruction(const BYTE* buffer, int length, int& position);

// The text of the instructions from position 0: at most kDisassemblyListingLines of them,
// up to the first byte that is not decoded, and never beyond length bytes. A routine buffer
// filled with return instructions beyond its code lists as its code followed by "ret;" lines.
CString DisassembleListing(const BYTE* buffer, int length);
