// The process-wide tables that generated code and components share: the frequency of every
// MIDI note, one period of sine and of cosine at 65536 points, and the band-limited
// sawtooth and triangle wave-table sets (256 tables of 2048 points each).
//
// The sine, cosine and wave-table blocks are arena memory, so their addresses fit the 32-bit
// immediates that the code languages write into machine code. Each pointer is null until its
// block is allocated (CSynth::InitTables, CSynth::RequestSawTable / RequestTriTable) and
// again after CSynth::FreeTables at exit. A wave-table block is zeroed when it is allocated,
// so it reads as silence until its worker has filled it; readers never wait.
//
// Threads: the note, sine and cosine tables are written once, before InitTables returns to
// any caller, and only read afterwards. A wave-table block is filled by its worker thread
// while running code may already read it.
#pragma once

#include <cstddef>

#include "code/WaveTables.h"
#include "platform/String.h"
#include "platform/Types.h"

// Entry n = 440 x 2^((n - 69) / 12) Hz for MIDI note n, built by repeated multiplication
// from entry 69 (exactly 440.0). Zero until the first engine is constructed.
extern double g_noteTable[128];

const int kSineTablePoints = 65536;
const int kWaveTableCount = 256;
const int kWaveTablePoints = 2048;
const int kWaveTableSetFloats = kWaveTableCount * kWaveTablePoints;
// The in-memory set and its file: little-endian single floats, table 0 first, no header.
const size_t kWaveTableSetBytes = size_t(kWaveTableSetFloats) * sizeof(float);  // 2,097,152

enum EWaveTableSet { kSawTableSet, kTriTableSet };

// Computes a set into block (kWaveTableSetFloats floats) from the sine (sawtooth) or
// cosine (triangle) table, which must be built. Harmonic by harmonic in ascending order,
// each term a x table[(32 x k x j) mod 65536] is added to every table that holds it in
// double precision and the sum rounded to a float when stored; the set is then scaled by
// 1 / (its largest value), in double precision, each result rounded to a float.
void ComputeWaveTableSet(EWaveTableSet set, float* block);
// The install-folder file of a set: the install folder followed by "\saw2KtableZV.dat"
// or "\tri2KtableZV.dat".
CString WaveTableFilePath(EWaveTableSet set);
// A worker's work: when the file exists, its first kWaveTableSetBytes bytes (or fewer: a
// shorter file fills only the front) are read into block; a file that cannot be opened
// leaves the block as it is. Otherwise the set is computed into block and written to the
// file for the next run (through a temporary file renamed into place, so an interrupted
// write never leaves a short file behind). Nothing is reported.
void LoadWaveTableSet(EWaveTableSet set, const CString& path, float* block);

// The wave-table workers' entry functions: the argument is the set's block (g_sawTable or
// g_triTable as its requester allocated it), which they fill; they answer 0.
UINT LoadSawTable(void* block);
UINT LoadTriTable(void* block);
// Waits until every wave-table worker started so far has ended.
void WaitForWaveTables();
