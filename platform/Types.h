// Fixed-width types under the names the design's records use.
#pragma once

#include <cstdint>
#include <cstddef>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;   // 32 bits, as stored in records; never the 64-bit C "long"
typedef uint32_t UINT;
typedef int BOOL;        // 4-byte truth value as the design passes it around

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Colour reference of the original platform: 0x00BBGGRR.
typedef DWORD COLORREF;
