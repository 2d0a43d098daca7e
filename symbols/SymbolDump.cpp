/*
 * Writes symbols as text that can be compared line by line. DumpSymbolLibrary walks the ids and
 * lets DumpSymbol build each line from the symbol's getters, with Quote, Number and PinText
 * formatting the parts. Escaping keeps line breaks inside names or labels from splitting a line.
 * Nothing is modified or cached.
 */
#include "symbols/SymbolDump.h"

#include "symbols/SymbolLibrary.h"

namespace {

CString Quote(const CString& s)
{
    CString out("\"");
    for (int i = 0; i < s.GetLength(); ++i) {
        // Unsigned, because a negative char would be widened with its sign in the %02X below: byte
        // 0xE9 has to print as \xE9, not \xFFFFFFE9.
        unsigned char c = (unsigned char)s[i];
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c > 0x7E) {
            out.AppendFormat("\\x%02X", c);
        } else {
            out += char(c);
        }
    }
    out += '"';
    return out;
}

CString Number(double v)
{
    // %g keeps six significant digits and drops trailing zeros, so 4.0 prints as 4 and a float 0.8
    // as 0.8 despite its rounding error.
    return FormatString("%g", v);
}

CString PinText(const CSymbolPin& pin)
{
    return GetConnectorTypeName(ConnTypeIdToIndex(pin.GetType())) + " " + Quote(pin.GetLabel()) + " @" +
           Number(pin.GetX()) + "," + Number(pin.GetY());
}

char KindLetter(ESymbolElementKind kind)
{
    switch (kind) {
    case ESymbolElementKind::RoundRect: return 'R';
    case ESymbolElementKind::Rect: return 'B';
    case ESymbolElementKind::Disc: return 'D';
    case ESymbolElementKind::Line: return 'L';
    case ESymbolElementKind::Text: return 'T';
    case ESymbolElementKind::Arc: return 'A';
    case ESymbolElementKind::Ellipse: return 'E';
    }
    // Reached only by a value outside the enumeration.
    return '?';
}

}  // namespace

CString DumpSymbol(const CSymbol& symbol)
{
    CString line = FormatString("id=%d name=", symbol.GetId()) + Quote(symbol.GetName());

    line += " tags=[";
    const CStringArray& tags = symbol.GetTags();
    for (int i = 0; i < tags.GetSize(); ++i)
        line += (i ? "," : "") + Quote(tags[i]);

    const CGridRect& b = symbol.GetBounds();
    line += "] bounds=" + Number(b.x) + "," + Number(b.y) + "," + Number(b.width) + "," + Number(b.height);

    line += " in=[";
    for (int i = 0; i < symbol.GetInputCount(); ++i)
        line += (i ? ";" : "") + PinText(*symbol.GetInput(i));
    line += "] out=[";
    for (int i = 0; i < symbol.GetOutputCount(); ++i)
        line += (i ? ";" : "") + PinText(*symbol.GetOutput(i));

    line += "] areas=[";
    for (int i = 0; i < symbol.GetAreaCount(); ++i) {
        const CSymbolArea* a = symbol.GetArea(i);
        line += FormatString("%s%s:%d,%d,%d,%d", i ? ";" : "", Quote(a->name).c_str(), a->x, a->y,
                             a->width, a->height);
    }

    line += "] elements=";
    // Collected in the same pass as the kind letters, but printed after them.
    CString texts;
    for (int i = 0; i < symbol.GetElementCount(); ++i) {
        const CSymbolElement* e = symbol.GetElement(i);
        line += KindLetter(e->GetKind());
        // The kind check is what makes the static_cast valid. An empty text still adds its two
        // quotes, so IsEmpty is true only before the first text and the commas stay right.
        if (e->GetKind() == ESymbolElementKind::Text)
            texts += (texts.IsEmpty() ? "" : ",") + Quote(static_cast<const CSymbolText*>(e)->GetText());
    }
    if (symbol.GetElementCount() == 0)
        line += "-";
    line += " texts=[" + texts + "]";
    return line;
}

CString DumpSymbolLibrary(const CSymbolLibrary& library)
{
    CString out;
    for (int id = 0; id < kSymbolTableSize; ++id) {
        // Ids without a symbol are skipped and leave no line.
        if (const CSymbol* symbol = library.GetSymbol(id))
            out += DumpSymbol(*symbol) + "\n";
    }
    return out;
}
