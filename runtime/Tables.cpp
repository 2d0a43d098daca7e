/*
 * Defines the four table pointers; each starts null until a block is assigned.
 */
#include "runtime/Tables.h"

float* g_sineTable = nullptr;
float* g_cosineTable = nullptr;
float* g_sawTable = nullptr;
float* g_triTable = nullptr;
