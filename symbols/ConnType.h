// Connector types: the numbers stored in pin prototypes, symbol pins, connectors and files,
// and the name table the type chooser and the module pin lookups work with.
//
// Two numberings meet here. The type id (EConnType) is what files and connectors store.
// The name-table index is the id for ids 0 to 5 and id + 1 from 6 on, because the name
// table lists "Poly" twice: index 5 is the Poly of inputs, index 6 the Poly of outputs.
// Glyph keys, CSymbol::HasPinOfType, DrawTypeGlyph and the module pin symbol lookups take
// the index; everything else takes the id.
#pragma once

#include "platform/String.h"

enum EConnType : int {
    CT_NONE = 0,  // no type: takes the type of what it is linked to; has no prototype
    CT_STRING = 1,
    CT_FLOAT = 2,
    CT_INT = 3,
    CT_MIDI = 4,
    CT_POLY = 5,
    CT_MONO = 6,
    CT_VIEW = 7,
    CT_AREA = 8,
    CT_TRIGGER = 9,
    CT_GRAPH = 10,
    CT_CODE = 11,
    CT_MOUSE = 12,
    CT_COLOUR = 13,
    CT_PEN = 14,
    CT_BOOLEAN = 15,
    CT_BITMAP = 16,
    CT_FONT = 17,
    CT_STRINGFORMAT = 18,
    CT_POINTER = 19,
    CT_TEMPLATE = 20,
    CT_BUS = 21,
    CT_FRAME = 22,
    CT_FLOATARRAY = 23,
    CT_INTARRAY = 24,
    CT_POLYBOOLEAN = 25,
    CT_POLYINT = 26,
    CT_PRESET = 27,
    CT_MONO4 = 28,
    CT_POINTARRAY = 29,
    CT_RULE = 30,
    CT_MONOBOOLEAN = 31,
    CT_BITMAPARRAY = 32,
    CT_STRINGARRAY = 33,
    CT_MONOINT = 34,
    CT_MEM = 35,
    CT_MEMARRAY = 36,
    CT_MEMSTEREO = 37,
    CT_MEMMONO = 38,
    CT_STREAM = 39,
    CT_DATABASE = 40,
    CT_RECORDSET = 41,
    CT_VOICES = 42,
    CT_COLOURMATRIX = 43,
};

// Highest type id that has pin prototypes and a glyph.
constexpr int kLastConnType = CT_COLOURMATRIX;

// Number of entries of the name table (entry 0 is the empty name of CT_NONE).
constexpr int kConnTypeNameCount = 45;

// The name table, indexed by name-table index 0 to 44.
extern const char* const ConnTypeNames[kConnTypeNameCount];

// True for the ids 1 to 43, the only ones with pin prototypes and glyphs. A type id read from
// a file must pass this test before it selects a prototype: anything else is a bad record.
inline bool IsDefinedConnType(int id) { return id >= 1 && id <= kLastConnType; }

// id + 1 from id 6 on. No range check (pure arithmetic, as the callers rely on).
inline int ConnTypeIdToIndex(int id) { return id + (id > 5 ? 1 : 0); }
// index - 1 from index 6 on, so indices 5 and 6 both give Poly (5). No range check.
inline int ConnTypeIndexToId(int index) { return index - (index > 5 ? 1 : 0); }
// The fixed stream types: Poly, Mono, Mono4.
inline bool IsFixedStreamTypeId(int id) { return id == CT_POLY || id == CT_MONO || id == CT_MONO4; }
// The types a free connector takes as a stream: the fixed stream types and Stream.
inline bool IsStreamTypeId(int id) { return id == CT_STREAM || IsFixedStreamTypeId(id); }
// A type a connector can take from its links: anything but none and Template.
inline bool IsAnswerType(int id) { return id != CT_NONE && id != CT_TEMPLATE; }

// Index of the first entry equal to the name (byte-exact, case-sensitive), 0 when none:
// "Poly" gives 5, and an unknown or empty name gives 0.
int FindConnectorTypeName(const char* name);

// The name at a name-table index; the empty string for an index outside 0 to 44 (the index
// may come from a stored design, so it is checked rather than trusted).
CString GetConnectorTypeName(int index);
