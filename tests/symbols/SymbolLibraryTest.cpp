/*
 * Checks the symbol library as a whole: its construction, its lookups by id, type and key, and the
 * builders that assemble individual symbols. Most tests read the one library shared by the
 * program, which they see as const; only the construction test builds a second one. Built symbols
 * are mostly compared through their text dump, which covers id, name, bounds, pins, areas, element
 * kinds and texts in one string. Colours, pen widths and element rectangles are read from the
 * elements themselves, so element order matters to these tests. Expected positions are in grid
 * squares, relative to the symbol's own origin.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/MessageBox.h"
#include "symbols/SymbolDump.h"
#include "symbols/SymbolLibrary.h"

namespace {

const CSymbolLibrary& Library()
{
    return SymbolLibrary();
}

// Cuts the element letters out of a dump. The marker " elements=" is 10 characters long, and the
// letters end at the next space, so " elements=DLL texts=[]" yields "DLL". This depends on another
// field following the elements in the dump.
CString KindsOf(const CSymbol& symbol)
{
    CString dump = DumpSymbol(symbol);
    int from = dump.Find(" elements=") + 10;
    return dump.Mid(from, dump.Find(' ', from) - from);
}

// Asked for during this file's own static initialisation, in whatever order the program's
// translation units happen to be initialised.
const int g_countSeenDuringStaticInit = SymbolLibrary().GetSymbolCount();

}  // namespace

TEST(SymbolLibrary, BuiltBeforeMainWithoutMessages)
{
    // The count is one more than the highest id, 448, and includes empty slots such as id 0, so it
    // is not the number of symbols.
    EXPECT_EQ(g_countSeenDuringStaticInit, 449);
    EXPECT_EQ(&g_symbolLibrary, &SymbolLibrary());
    EXPECT_EQ(g_symbolLibrary.GetSymbolCount(), 449);

    // The recorder has to exist before the second library is constructed, or messages raised
    // during construction would be missed.
    CMessageRecorder recorder;
    CSymbolLibrary fresh;
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_EQ(fresh.GetSymbolCount(), 449);
    // Its symbols take their prototypes from it, not from the program's library.
    const CSymbolInPin* pin = fresh.GetSymbol(5)->GetInput(0);
    // These compare glyph addresses, not contents: a pin shares the glyph object of its own
    // library's prototype, and two libraries hold separate glyph objects.
    EXPECT_EQ(pin->GetGlyph(), fresh.GetInputPrototype(CT_FLOAT)->GetGlyph());
    EXPECT_NE(pin->GetGlyph(), Library().GetInputPrototype(CT_FLOAT)->GetGlyph());
}

TEST(SymbolLibrary, SymbolLookups)
{
    EXPECT_EQ(Library().GetSymbol(0), nullptr);
    EXPECT_EQ(Library().GetSymbol(-1), nullptr);
    EXPECT_EQ(Library().GetSymbol(1000), nullptr);
    EXPECT_EQ(Library().GetSymbol(449), nullptr);
    ASSERT_NE(Library().GetSymbol(448), nullptr);
    EXPECT_EQ(Library().GetSymbol(448)->GetName(), "Mipmap");
    EXPECT_EQ(GetSymbol(1)->GetName(), "Module");
    // Ids 377 to 399 are a gap inside the valid range, so code that walks the ids must test each
    // result for null.
    for (int id = 377; id <= 399; ++id)
        EXPECT_EQ(Library().GetSymbol(id), nullptr) << id;
}

TEST(SymbolLibrary, PrototypesAndGlyphs)
{
    EXPECT_EQ(Library().GetOutputPrototype(0), nullptr);
    EXPECT_EQ(Library().GetInputPrototype(0), nullptr);
    EXPECT_EQ(Library().GetTypeGlyph(0), nullptr);
    // Prototypes are indexed by connector type and glyphs by key. The two ranges differ: 44 is
    // already out of range for a prototype, while the first invalid glyph key is 45.
    EXPECT_EQ(Library().GetOutputPrototype(44), nullptr);
    EXPECT_EQ(Library().GetInputPrototype(-100), nullptr);
    EXPECT_EQ(Library().GetTypeGlyph(45), nullptr);
    EXPECT_EQ(Library().FindTypeGlyph(0), nullptr);
    EXPECT_EQ(Library().FindTypeGlyph(45), nullptr);

    for (int type = 1; type <= kLastConnType; ++type) {
        SCOPED_TRACE(type);
        const CSymbolOutPin* out = Library().GetOutputPrototype(type);
        const CSymbolInPin* in = Library().GetInputPrototype(type);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(out->GetType(), type);
        EXPECT_EQ(in->GetType(), type);
        EXPECT_EQ(out->GetX(), 0);
        EXPECT_EQ(in->GetY(), 0);
        EXPECT_TRUE(in->GetLabel().IsEmpty());
        // Poly is the one type with a glyph for each direction, key 5 for inputs and 6 for
        // outputs. For every other type both prototypes point to the same glyph object, whose key
        // is the type's index in the name table.
        if (type == CT_POLY) {
            EXPECT_EQ(out->GetGlyph()->GetKey(), 6);
            EXPECT_EQ(in->GetGlyph()->GetKey(), 5);
        } else {
            EXPECT_EQ(out->GetGlyph(), in->GetGlyph());
            EXPECT_EQ(out->GetGlyph()->GetKey(), ConnTypeIdToIndex(type));
        }
    }
    for (int key = 1; key < kConnTypeNameCount; ++key) {
        EXPECT_EQ(Library().GetTypeGlyph(key)->GetKey(), key);
        EXPECT_EQ(Library().FindTypeGlyph(key), Library().GetTypeGlyph(key));
    }
}

TEST(SymbolLibrary, LinkColours)
{
    struct Case { int type; CSymbolColour colour; };
    const Case cases[] = {
        {CT_STRING, {128, 0, 192, 0}}, {CT_MIDI, {128, 255, 0, 0}}, {CT_POLY, {128, 255, 255, 255}},
        {CT_MONO, {128, 0, 0, 255}}, {CT_VIEW, {128, 255, 255, 128}}, {CT_TEMPLATE, {255, 64, 64, 64}},
        {CT_BUS, {128, 0, 0, 0}}, {CT_RULE, {128, 64, 0, 0}}, {CT_STREAM, {128, 0, 0, 0}},
        {CT_VOICES, {128, 255, 0, 0}}, {CT_COLOURMATRIX, {128, 255, 255, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        int a = -1, r = -1, g = -1, b = -1;
        // The colour comes back through four output parameters, alpha first. Of the types listed,
        // only Template is fully opaque; the others have alpha 128.
        ASSERT_TRUE(Library().GetOutputPrototype(c.type)->GetPinGlyph(a, r, g, b));
        EXPECT_EQ(CSymbolColour(a, r, g, b), c.colour);
    }
}

// The glyphs are drawn fitted into a box by half its smaller side: everything of a glyph stays
// within one square of the pin point, and every glyph has a base and, where its family has
// one, an emblem.
TEST(SymbolLibrary, GlyphsStayAroundThePinPoint)
{
    for (int key = 1; key < kConnTypeNameCount; ++key) {
        SCOPED_TRACE(key);
        const CSymbolGlyph* glyph = Library().GetTypeGlyph(key);
        ASSERT_GE(glyph->GetElementCount(), 2);
        for (int i = 0; i < glyph->GetElementCount(); ++i) {
            const CSymbolElement* e = glyph->GetElement(i);
            double x0, y0, x1, y1;
            // A line stores its start and an offset to its end, so the end has to be computed. The
            // other kinds store a rectangle, whose opposite corners are enough for the range
            // check. Pen width is not counted in either case.
            if (e->GetKind() == ESymbolElementKind::Line) {
                auto line = static_cast<const CSymbolLine*>(e);
                x0 = line->GetX();
                y0 = line->GetY();
                x1 = x0 + line->GetDx();
                y1 = y0 + line->GetDy();
            } else {
                CGridRect r;
                switch (e->GetKind()) {
                case ESymbolElementKind::Rect: r = static_cast<const CSymbolRect*>(e)->GetRect(); break;
                case ESymbolElementKind::Disc: r = static_cast<const CSymbolDisc*>(e)->GetRect(); break;
                case ESymbolElementKind::Arc: r = static_cast<const CSymbolArc*>(e)->GetRect(); break;
                case ESymbolElementKind::Ellipse: r = static_cast<const CSymbolEllipse*>(e)->GetRect(); break;
                // FAIL returns from the test at once, so an unknown kind never reaches the checks
                // below with an unset rectangle.
                default: FAIL() << "unexpected element in a glyph";
                }
                EXPECT_GT(r.width, 0);
                EXPECT_GT(r.height, 0);
                x0 = r.x;
                y0 = r.y;
                x1 = r.x + r.width;
                y1 = r.y + r.height;
            }
            // The small tolerance absorbs rounding in coordinates that should land exactly on the
            // edge at 1.
            for (double v : {x0, y0, x1, y1})
                EXPECT_LE(std::fabs(v), 1.0 + 1e-6) << "element " << i;
        }
    }
}

TEST(SymbolLibrary, GlyphFamilies)
{
    // Data: a filled disc, four small rings and an outer ring, then the letter.
    const CSymbolGlyph* string = Library().GetTypeGlyph(1);
    // The cast precedes the kind check, so nothing specific to a disc may be read until the ASSERT
    // has passed. The disc is centred on the pin point: it runs from -0.9 to -0.9 + 1.8 = 0.9.
    auto disc = static_cast<const CSymbolDisc*>(string->GetElement(0));
    ASSERT_EQ(disc->GetKind(), ESymbolElementKind::Disc);
    EXPECT_EQ(disc->GetFill(), CSymbolColour(255, 0, 64, 0));
    EXPECT_DOUBLE_EQ(disc->GetRect().x, -0.9);
    EXPECT_DOUBLE_EQ(disc->GetRect().width, 1.8);
    for (int i = 1; i <= 5; ++i) {
        auto ring = static_cast<const CSymbolEllipse*>(string->GetElement(i));
        ASSERT_EQ(ring->GetKind(), ESymbolElementKind::Ellipse);
        EXPECT_EQ(ring->GetColour(), CSymbolColour(255, 128, 192, 128));
        EXPECT_EQ(ring->GetDashStyle(), "solid");
        // Elements 1 to 4 are the small rings with a thin pen; element 5 is the outer ring, three
        // times as thick.
        EXPECT_DOUBLE_EQ(ring->GetPenWidth(), i < 5 ? 0.1 : 0.3);
    }

    // Mem: a black block with a grey border of four lines, no disc.
    const CSymbolGlyph* mem = Library().GetTypeGlyph(ConnTypeIdToIndex(CT_MEM));
    ASSERT_EQ(mem->GetElementCount(), 5);
    auto block = static_cast<const CSymbolRect*>(mem->GetElement(0));
    ASSERT_EQ(block->GetKind(), ESymbolElementKind::Rect);
    EXPECT_EQ(block->GetFill(), CSymbolColour(255, 0, 0, 0));
    EXPECT_DOUBLE_EQ(block->GetRect().height, 1);

    // Template and Rule have no emblem; Stream draws its wave in grey.
    EXPECT_EQ(Library().GetTypeGlyph(ConnTypeIdToIndex(CT_TEMPLATE))->GetElementCount(), 2);
    EXPECT_EQ(Library().GetTypeGlyph(ConnTypeIdToIndex(CT_RULE))->GetElementCount(), 2);
    const CSymbolGlyph* stream = Library().GetTypeGlyph(ConnTypeIdToIndex(CT_STREAM));
    ASSERT_EQ(stream->GetElementCount(), 4);
    EXPECT_EQ(static_cast<const CSymbolArc*>(stream->GetElement(2))->GetColour(), CSymbolColour(255, 116, 116, 116));

    // The two Poly glyphs draw alike.
    const CSymbolGlyph* polyIn = Library().GetTypeGlyph(5);
    const CSymbolGlyph* polyOut = Library().GetTypeGlyph(6);
    ASSERT_EQ(polyIn->GetElementCount(), polyOut->GetElementCount());
    for (int i = 0; i < polyIn->GetElementCount(); ++i)
        EXPECT_EQ(polyIn->GetElement(i)->GetKind(), polyOut->GetElement(i)->GetKind());
}

TEST(SymbolLibrary, ModulePinSymbolsByNameTableIndex)
{
    struct Case { int index; int inId; int outId; };
    // Zero stands for no symbol, which is unambiguous because id 0 is never a symbol. Indices 5
    // and 6 are the two Poly entries: the first has only an In symbol, the second only an Out
    // symbol. The last row covers indices with neither, including ones outside the table.
    const Case cases[] = {
        {1, 2, 4}, {2, 3, 5}, {3, 91, 92}, {4, 73, 74}, {5, 23, 0}, {6, 0, 24}, {7, 75, 76},
        {8, 60, 61}, {9, 82, 83}, {10, 112, 113}, {14, 80, 81}, {17, 114, 115}, {20, 122, 123},
        {21, 138, 139}, {22, 135, 136},
        {0, 0, 0}, {11, 0, 0}, {13, 0, 0}, {40, 0, 0}, {45, 0, 0}, {-1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const CSymbol* in = GetModuleInSymbol(c.index);
        const CSymbol* out = GetModuleOutSymbol(c.index);
        EXPECT_EQ(in ? in->GetId() : 0, c.inId);
        EXPECT_EQ(out ? out->GetId() : 0, c.outId);
        // The module pin carries the connector type of the index across the boundary.
        if (in) {
            // Direction flips at the module boundary: an In symbol offers its type on an output
            // pin, and an Out symbol accepts it on an input pin.
            ASSERT_EQ(in->GetOutputCount(), 1);
            EXPECT_EQ(in->GetOutput(0)->GetType(), ConnTypeIndexToId(c.index));
        }
        if (out) {
            ASSERT_EQ(out->GetInputCount(), 1);
            EXPECT_EQ(out->GetInput(0)->GetType(), ConnTypeIndexToId(c.index));
        }
    }
}

TEST(SymbolLibrary, DataSymbolWidthFollowsTheName)
{
    auto boolean = Library().MakeDataSymbol(406, "Boolean", CT_BOOLEAN, CT_BOOLEAN);
    // The widths hang together: with the output pin at x = 8, the bounds are 8 + 2 = 10 wide and
    // the edit area is 8 - 2 = 6. For FloatVar the pin moves to 12, giving 14 and 10. Changing one
    // without the others would separate the pin from the body or the edit area from its white
    // field.
    EXPECT_EQ(DumpSymbol(*boolean),
              "id=406 name=\"Boolean\" tags=[] bounds=-1,-1,10,4 in=[Boolean \"\" @0,1] "
              "out=[Boolean \"\" @8,1] areas=[\"editArea\":1,0,6,2] elements=BB texts=[]");
    // The white rectangle is the second element, drawn over the coloured body, and is as wide as
    // the edit area.
    auto white = static_cast<const CSymbolRect*>(boolean->GetElement(1));
    EXPECT_EQ(white->GetFill(), CSymbolColour(255, 255, 255, 255));
    EXPECT_DOUBLE_EQ(white->GetRect().width, 6);

    auto floatVar = Library().MakeDataSymbol(118, "FloatVar", CT_FLOAT, CT_FLOAT);
    EXPECT_DOUBLE_EQ(floatVar->GetBounds().width, 14);
    EXPECT_DOUBLE_EQ(floatVar->GetOutput(0)->GetX(), 12);
    EXPECT_EQ(static_cast<const CSymbolRect*>(floatVar->GetElement(0))->GetFill(), CSymbolColour(255, 96, 0, 0));
    EXPECT_EQ(floatVar->FindArea("editArea")->width, 10);

    auto other = Library().MakeDataSymbol(500, "Other", CT_INT, CT_INT);
    EXPECT_EQ(KindsOf(*other), "B");  // no frame for ids outside the two lists
}

TEST(SymbolLibrary, OperatorSigns)
{
    struct Case { const char* word; const char* kinds; };
    // Recognised words become strokes on the disc, and the or-equal signs have one line more than
    // the strict ones. Matching is case-sensitive: "add" is not "Add", so like "&&" it is written
    // out as a text element.
    const Case cases[] = {
        {"Add", "DLL"}, {"Sub", "DL"}, {"Div", "DL"}, {"Mult", "DLL"}, {"Mod", "DLDD"}, {"<", "DLL"},
        {"<=", "DLLL"}, {">", "DLL"}, {">=", "DLLL"}, {"Or", "DLL"}, {"&&", "DT"}, {"add", "DT"},
    };
    const CSymbolColour disc(255, 0, 96, 0), sign(255, 255, 255, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        auto symbol = Library().MakeOperatorSymbol(300, disc, sign, c.word, CT_INT, CT_BOOLEAN);
        EXPECT_EQ(KindsOf(*symbol), c.kinds);
        EXPECT_TRUE(symbol->GetName().IsEmpty());
    }
    auto andSymbol = Library().MakeOperatorSymbol(439, disc, sign, "&&", CT_BOOLEAN, CT_BOOLEAN);
    // The two inputs share one type and sit at y = 1 and y = 3, with the output midway at y = 2.
    // The word appears only as a text element; the symbol's name stays empty.
    EXPECT_EQ(DumpSymbol(*andSymbol),
              "id=439 name=\"\" tags=[] bounds=-1,0,6,4 in=[Boolean \"\" @0,1;Boolean \"\" @0,3] "
              "out=[Boolean \"\" @4,2] areas=[] elements=DT texts=[\"&&\"]");
    auto word = static_cast<const CSymbolText*>(andSymbol->GetElement(1));
    EXPECT_EQ(word->GetBackground(), disc);
    EXPECT_EQ(word->GetTextColour(), sign);
}

TEST(SymbolLibrary, ModulePinBuilders)
{
    auto graph = Library().MakeModuleInSymbol(900, "Graph", CT_GRAPH);
    // Graph gets its pin and bounds but no elements, which the dump shows as "-". The pin lies one
    // square inside the right edge, at 8 - 1 = 7. An Out symbol mirrors this: its bounds start at
    // -1, so its pin is at 0.
    EXPECT_EQ(DumpSymbol(*graph), "id=900 name=\"Graph\" tags=[] bounds=0,0,8,2 in=[] "
                                  "out=[Graph \"\" @7,1] areas=[] elements=- texts=[]");
    auto mono = Library().MakeModuleOutSymbol(901, "Mono", CT_MONO);
    EXPECT_EQ(DumpSymbol(*mono), "id=901 name=\"Mono\" tags=[] bounds=-1,0,8,2 in=[Mono \"\" @0,1] "
                                 "out=[] areas=[] elements=BT texts=[\"Mono\"]");
    EXPECT_EQ(static_cast<const CSymbolRect*>(mono->GetElement(0))->GetFill(), CSymbolColour(255, 64, 64, 128));
}

TEST(SymbolLibrary, BoxAndFunctionBuilders)
{
    CSymbol box(&Library());
    box.SetId(902);
    // This call sets the name and bounds, while the id is set separately. The inputs added next
    // append their pins and captions to the same box.
    CSymbolLibrary::AddTitledBox(2, box, 6, "Box");
    // The row number sets the height, here 3 + 2 * 1 = 5, and row 0 gives 3. Pins are listed in
    // the order they are added, not by row. The first string is drawn as a caption and the second
    // becomes the pin's label; an empty caption adds no text element.
    CSymbolInPin* pin = CSymbolLibrary::AddLabelledInput(box, 1, CT_STREAM, 3, "Phase", "Phase in");
    CSymbolLibrary::AddLabelledInput(box, 0, CT_STREAM, 3, "", "");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(DumpSymbol(box), "id=902 name=\"Box\" tags=[] bounds=-1,0,8,7 in=[Stream \"Phase in\" @0,5;"
                               "Stream \"\" @0,3] out=[] areas=[] elements=RRTT texts=[\"Box\",\"Phase\"]");
    auto caption = static_cast<const CSymbolText*>(box.GetElement(3));
    // The caption starts 0.8 squares above its pin, 5 - 0.8 = 4.2. Comparing as float hides the
    // rounding of the double arithmetic.
    EXPECT_FLOAT_EQ(float(caption->GetRect().x), 0.7f);
    EXPECT_FLOAT_EQ(float(caption->GetRect().y), 4.2f);
    EXPECT_EQ(caption->GetBackground(), CSymbolColour(255, 128, 128, 128));

    auto function = Library().MakeFunctionSymbol(903, CSymbolColour(255, 0, 96, 0), CSymbolColour(255, 255, 255, 255),
                                                  "log10", CT_FLOAT, CT_FLOAT);
    EXPECT_EQ(DumpSymbol(*function), "id=903 name=\"log10\" tags=[] bounds=-1,0,7,4 in=[Float \"\" @0,2] "
                                     "out=[Float \"\" @5,2] areas=[] elements=BT texts=[\"log10\"]");
    // Alpha 0 leaves the function's rectangle visible behind the word.
    EXPECT_EQ(static_cast<const CSymbolText*>(function->GetElement(1))->GetBackground().a, 0);

    auto converter = Library().MakeConverterSymbol(904, CT_POLY, CT_FRAME, "frame");
    // The converter keeps "frame" as its name but has no text element for it, and its two pins
    // carry different types.
    EXPECT_EQ(DumpSymbol(*converter), "id=904 name=\"frame\" tags=[] bounds=-1,0,6,2 in=[Poly \"\" @0,1] "
                                      "out=[Frame \"\" @4,1] areas=[] elements=R texts=[]");
}
