// A text dump of symbols, one line per symbol, for comparing the whole catalog line by line
// with another reading of it (tests, the zv_dump_symbols tool).
//
// Line format (fields always present, in this order, separated by one space):
//   id=<id> name=<q> tags=[<q>,<q>...] bounds=<x>,<y>,<w>,<h>
//   in=[<pin>;<pin>...] out=[<pin>;<pin>...] areas=[<q>:<x>,<y>,<w>,<h>;...]
//   elements=<kinds> texts=[<q>,<q>...]
// where
//   <q>     a string in double quotes; '\' and '"' are escaped with '\', and bytes outside
//           printable ASCII are written \xHH;
//   <pin>   <type name> <q label> @<x>,<y>; the type name is the name-table entry of the
//           pin's connector type ("Poly" for both Poly pins);
//   numbers are printed with %g;
//   <kinds> one letter per drawing element in drawing order: R rounded rectangle, B
//           rectangle, D disc, L line, T text, A arc, E ellipse outline ("-" for none);
//   texts   the strings of the text elements in drawing order.
// An empty list is written [].
#pragma once

#include "platform/String.h"

class CSymbol;
class CSymbolLibrary;

CString DumpSymbol(const CSymbol& symbol);
// One line per id that has a symbol, in ascending id order, each ended by '\n'.
CString DumpSymbolLibrary(const CSymbolLibrary& library);
