// The DSP code language: the high-level language of the Code component. The user declares
// connectors and float variables and writes statements that compute 4-lane float values once
// per sample; the compiler turns the text into assembler text (code/Assembler.h), which the
// Code component assembles as if the user had written it.
//
// Source, in short (white space and // and /* */ comments between tokens are skipped):
//   declarations first:  streamin|polyin|monoin|polyboolin NAME;   streamout|polyout|monoout|
//                        polyboolout NAME;   float a = 1, b, t[8] = rand(-1,1), u[4] = 0.5;
//   then statements:     y = expression;   t[index] = expression;
//                        stage(d) { ... }  (d 0 to 3; 0 the init routine)
//                        hop(n) { ... }    loop(n) { ... }
//   expressions:         + - on the lower level; % * / & | < <= > >= == != on the higher one,
//                        both left-associative; comparisons give all-ones or zero masks;
//                        functions sin1 cos1 tan1 (of periods, by table lookup), log10,
//                        rndint, int, max(a,b), min(a,b); array elements t[i] with the index
//                        rounded and clamped to the array.
// A text takes effect up to the first declaration or statement that does not fit; the rest
// is ignored without a message. The answer is always assembler text that the assembler reads
// to its end.
//
// Threads: GUI thread. Compiles are serialised (one compile state for the process).
#pragma once

#include "platform/String.h"

// What a compile read of its source.
struct SDspCompileInfo {
    // Every declaration and statement was read (only white space and comments follow).
    bool readWhole = false;
    // Character offset at which reading stopped (the text's length when read whole).
    int stopOffset = 0;
    // Reading stopped at a statement that needs more than the eight SSE registers at once, or
    // whose sine-table lookups (sin1 and cos1 one each, tan1 two) go past the 63 a code unit
    // holds the table addresses of. The text carries a comment saying so at the end of its code.
    bool tooComplex = false;
};

// Translates DSP source into assembler text. g_hasSse2 (code/CpuFeatures.h) chooses the
// index conversion. RunEasyCode (code/LanguageRunner.h) is this without info.
CString CompileCodeToAssembler(const CString& text, SDspCompileInfo* info = nullptr);
