/*
 * Maps type names to name-table indices and back through one constant array, where the position of
 * a name is its index.
 */
#include "symbols/ConnType.h"

#include <cstring>

// The bound is fixed in the header, so a name left out still compiles and leaves a null pointer at
// the end, which strcmp cannot take.
const char* const ConnTypeNames[kConnTypeNameCount] = {
    "",
    "String", "Float", "Int", "Midi",
    "Poly",  // 5: the Poly of inputs
    "Poly",  // 6: the Poly of outputs
    "Mono", "View", "Area", "Trigger", "Graph", "Code", "Mouse", "Colour", "Pen",
    "Boolean", "Bitmap", "Font", "StringFormat", "Pointer", "Template", "Bus", "Frame",
    "FloatArray", "IntArray", "PolyBoolean", "PolyInt", "Preset", "Mono4", "PointArray",
    "Rule", "MonoBoolean", "BitmapArray", "StringArray", "MonoInt", "Mem", "MemArray",
    "MemStereo", "MemMono", "Stream", "DataBase", "RecordSet", "Voices", "ColourMatrix",
};

int FindConnectorTypeName(const char* name)
{
    if (!name)
        return 0;
    for (int i = 0; i < kConnTypeNameCount; ++i) {
        if (std::strcmp(ConnTypeNames[i], name) == 0)
            return i;
    }
    // Shares its value with the empty name's index.
    return 0;
}

CString GetConnectorTypeName(int index)
{
    if (index < 0 || index >= kConnTypeNameCount)
        return CString();
    return CString(ConnTypeNames[index]);
}
