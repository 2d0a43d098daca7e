// The process-wide tables that generated code reads: one period of sine and of cosine at
// 65536 points, and the band-limited sawtooth and triangle wave-table sets (256 tables of
// 2048 points each). The engine allocates and fills them (engine/Tables.h); the code
// languages only read the pointers, to write a table's arena address into machine code.
//
// Each pointer is null until its block is allocated and again after the engine frees the
// tables at exit. The blocks are arena memory, so their addresses fit 32-bit immediates.
// Threads: set on the GUI thread (or the first engine's construction) before any compile
// reads them.
#pragma once

// Entry i = sin (cos) of i x 2 pi / 65536, as single floats.
extern float* g_sineTable;
extern float* g_cosineTable;
// Table t (0 to 255) at element t x 2048: one period holding harmonics 1 to t (sawtooth) or
// the odd harmonics 1, 3, ... 2t - 1 (triangle); table 0 is silence; each set scaled so that
// its largest value is 1.0.
extern float* g_sawTable;
extern float* g_triTable;
