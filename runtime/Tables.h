// The process-wide tables that generated code reads by address: one period of sine and of
// cosine at 65536 points, and the band-limited sawtooth and triangle sets (256 tables of
// 2048 points each). The engine builds and requests them; the blocks are arena memory, so
// their addresses fit the 32-bit immediates that the code languages write into machine code.
// Each pointer is null until its block is allocated; the blocks live until the application
// exits. Written on the GUI thread (and the wave-table workers fill the blocks); read by
// the code languages on the GUI thread and by running code through the embedded addresses.
#pragma once

extern float* g_sineTable;
extern float* g_cosineTable;
extern float* g_sawTable;
extern float* g_triTable;
