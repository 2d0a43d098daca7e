/*
 * Pins down the content of the built-in symbol library: which ids exist, and what names, tags,
 * pins and shapes they carry. One test compares the dump of the whole library line by line with a
 * stored text; the others state rules and exceptions directly on the symbols. Sets of ids gathered
 * by Ids with a small predicate are compared whole, so a missing id fails as well as an extra one.
 * The tests only read the shared library and do not depend on their order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "symbols/SymbolDump.h"
#include "symbols/SymbolLibrary.h"

namespace {

// Drops blank lines and those starting with '#', so notes in the reference file do not count as
// entries.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

// Both ends of the range are included, and ids without a symbol are passed over.
std::set<int> Ids(int first, int last, bool (*pick)(const CSymbol&))
{
    std::set<int> ids;
    for (int id = first; id <= last; ++id) {
        const CSymbol* symbol = SymbolLibrary().GetSymbol(id);
        if (symbol && pick(*symbol))
            ids.insert(id);
    }
    return ids;
}

// These three exclude one another: a symbol without pins counts in NoPins alone, not as one that
// lacks inputs or outputs.
bool NoPins(const CSymbol& s) { return s.GetInputCount() == 0 && s.GetOutputCount() == 0; }
bool OnlyOutputs(const CSymbol& s) { return s.GetInputCount() == 0 && s.GetOutputCount() > 0; }
bool OnlyInputs(const CSymbol& s) { return s.GetInputCount() > 0 && s.GetOutputCount() == 0; }
bool NoName(const CSymbol& s) { return s.GetName().IsEmpty(); }
bool NoTags(const CSymbol& s) { return s.GetTags().IsEmpty(); }

}  // namespace

// The whole catalog against a reading of it made independently of the tables.
TEST(SymbolCatalog, WholeCatalogMatchesTheReference)
{
    std::ifstream file(std::string(ZV_TEST_DATA) + "/symbols/catalog.txt");
    ASSERT_TRUE(file) << "missing tests/data/symbols/catalog.txt";
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> expected = Lines(text.str());
    std::vector<std::string> actual = Lines(DumpSymbolLibrary(SymbolLibrary()).str());
    // Both sizes are asserted before the loop: the fixed 425 catches a reference and a catalog cut
    // short alike, and equal sizes keep actual[i] in range.
    ASSERT_EQ(expected.size(), 425u);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]);
}

TEST(SymbolCatalog, EveryIdSitsInItsSlot)
{
    int count = 0;
    for (int id = 0; id < kSymbolTableSize; ++id) {
        const CSymbol* symbol = SymbolLibrary().GetSymbol(id);
        if (!symbol)
            continue;
        ++count;
        EXPECT_EQ(symbol->GetId(), id);
        EXPECT_EQ(symbol->GetOwner(), &SymbolLibrary());
        // Ids run from 1 to 448 with a gap at 377 to 399, which leaves 448 - 23 = 425 symbols.
        EXPECT_TRUE(id >= 1 && id <= 448 && (id < 377 || id > 399)) << id;
    }
    EXPECT_EQ(count, 425);
    // This count is the highest id plus one, 448 + 1, and not the number of symbols.
    EXPECT_EQ(SymbolLibrary().GetSymbolCount(), 449);
}

// The pin lists of the four id ranges, each checked against the lists of pinless, input-less
// and output-less symbols that the catalog states for its range.
TEST(SymbolCatalog, SymbolsWithoutInputsOrOutputs)
{
    struct Case {
        int first, last;
        std::set<int> noPins, noInputs, noOutputs;
    };
    // The ranges join without a gap. The inner braces are sets of single ids, so the second {1,
    // 140} means symbols 1 and 140, not all between them. A symbol that stands in none of the
    // three lists of its range must have both inputs and outputs.
    const Case cases[] = {
        {1, 140, {1, 140},
         {2, 3, 6, 12, 17, 22, 23, 36, 60, 69, 71, 73, 75, 80, 82, 91, 112, 114, 121, 122, 135, 138},
         {4, 5, 9, 10, 18, 24, 26, 48, 49, 51, 61, 74, 76, 81, 83, 92, 113, 115, 123, 126, 136, 139}},
        {141, 240, {150, 158}, {144, 154, 155, 160, 167, 169, 181, 188, 203, 207}, {170, 187, 200, 202}},
        {241, 340, {}, {249, 258}, {329, 330, 331, 332}},
        {341, 448, {405}, {402, 403, 429, 430}, {371, 376, 401, 419, 427}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(Ids(c.first, c.last, NoPins), c.noPins);
        EXPECT_EQ(Ids(c.first, c.last, OnlyOutputs), c.noInputs);
        EXPECT_EQ(Ids(c.first, c.last, OnlyInputs), c.noOutputs);
    }
}

TEST(SymbolCatalog, EmptyNamesAndTags)
{
    std::set<int> unnamed = {56, 57, 58, 59, 78, 133, 438, 439, 440, 441};
    // 289 to 325 are 37 ids; without 293 and 302 to 306 that leaves 37 - 6 = 31, and with the ten
    // above, 41 symbols have no name.
    for (int id = 289; id <= 325; ++id) {
        if (id != 293 && (id < 302 || id > 306))
            unnamed.insert(id);  // the 31 operator symbols of that range
    }
    EXPECT_EQ(Ids(1, 448, NoName), unnamed);
    EXPECT_EQ(Ids(1, 448, NoTags), (std::set<int>{12, 14, 52, 68}));
    EXPECT_FALSE(SymbolLibrary().GetSymbol(150)->HasTag("rel"));
    EXPECT_TRUE(SymbolLibrary().GetSymbol(205)->HasTag("beta"));
    EXPECT_EQ(SymbolLibrary().GetSymbol(205)->GetTags().GetSize(), 1);
}

TEST(SymbolCatalog, PinTypesOfTheFirstRange)
{
    std::set<int> allowed = {CT_POLYBOOLEAN, CT_STREAM};
    // Takes in each value between the two constants, so a type numbered in between is allowed as
    // well.
    for (int t = CT_STRING; t <= CT_BUS; ++t)
        allowed.insert(t);
    for (int id = 1; id <= 140; ++id) {
        // Ids 1 to 140 have no gap, so the pointer is used without a null check.
        const CSymbol* s = SymbolLibrary().GetSymbol(id);
        for (int i = 0; i < s->GetInputCount(); ++i)
            EXPECT_TRUE(allowed.count(s->GetInput(i)->GetType())) << id;
        for (int i = 0; i < s->GetOutputCount(); ++i)
            EXPECT_TRUE(allowed.count(s->GetOutput(i)->GetType())) << id;
    }
}

// The first symbol of a pair has a single output and the second a single input of the same type.
// The pair 138 and 139 is the exception: they are named In and Out instead of sharing a name, and
// 138 is tagged rel where the other first symbols have sup.
TEST(SymbolCatalog, ModulePinPairs)
{
    const int pairs[][2] = {{2, 4}, {3, 5}, {23, 24}, {60, 61}, {73, 74}, {75, 76}, {80, 81},
                            {82, 83}, {91, 92}, {112, 113}, {114, 115}, {122, 123}, {135, 136}, {138, 139}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0]);
        const CSymbol* in = SymbolLibrary().GetSymbol(pair[0]);
        const CSymbol* out = SymbolLibrary().GetSymbol(pair[1]);
        if (pair[0] != 138) {
            EXPECT_EQ(in->GetName(), out->GetName());
        }
        EXPECT_TRUE(in->HasTag("Module"));
        EXPECT_TRUE(in->HasTag(pair[0] == 138 ? "rel" : "sup"));
        ASSERT_EQ(in->GetOutputCount(), 1);
        ASSERT_EQ(out->GetInputCount(), 1);
        EXPECT_EQ(in->GetOutput(0)->GetType(), out->GetInput(0)->GetType());
    }
    EXPECT_EQ(SymbolLibrary().GetSymbol(138)->GetName(), "In");
    EXPECT_EQ(SymbolLibrary().GetSymbol(139)->GetName(), "Out");
    EXPECT_EQ(SymbolLibrary().GetSymbol(138)->GetOutput(0)->GetType(), CT_TEMPLATE);
}

// Entries that differ from the shape their builder gives, from every range.
TEST(SymbolCatalog, IrregularEntries)
{
    const CSymbol* poly = SymbolLibrary().GetSymbol(8);  // a converter two squares higher, two outputs
    EXPECT_DOUBLE_EQ(poly->GetBounds().height, 4);
    ASSERT_EQ(poly->GetOutputCount(), 2);
    EXPECT_EQ(poly->GetOutput(1)->GetType(), CT_STRING);
    EXPECT_DOUBLE_EQ(poly->GetOutput(1)->GetY(), 3);

    for (int id : {22, 154, 155}) {  // output and edit area beyond the bounds
        SCOPED_TRACE(id);
        const CSymbol* code = SymbolLibrary().GetSymbol(id);
        EXPECT_DOUBLE_EQ(code->GetOutput(0)->GetX(), 22);
        EXPECT_DOUBLE_EQ(code->GetBounds().width, 20);
        const CSymbolArea* area = code->FindArea("editArea");
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->width, 32);
        EXPECT_EQ(area->height, 38);
    }
    EXPECT_DOUBLE_EQ(SymbolLibrary().GetSymbol(236)->GetOutput(0)->GetX(), 12);

    const CSymbol* ref = SymbolLibrary().GetSymbol(120);  // first input in the title bar
    EXPECT_DOUBLE_EQ(ref->GetInput(0)->GetY(), 1);
    EXPECT_DOUBLE_EQ(ref->GetInput(1)->GetY(), 3);

    for (int id : {137, 149, 444}) {  // title bar and title without the box's body
        SCOPED_TRACE(id);
        const CSymbol* select = SymbolLibrary().GetSymbol(id);
        ASSERT_EQ(select->GetElementCount(), 2);
        // The cast itself checks nothing, so the kind is asserted before a method of the rounded
        // rectangle is called.
        auto bar = static_cast<const CSymbolRoundRect*>(select->GetElement(0));
        ASSERT_EQ(bar->GetKind(), ESymbolElementKind::RoundRect);
        EXPECT_DOUBLE_EQ(bar->GetRect().width, 6);
        EXPECT_EQ(bar->GetFill(), CSymbolColour(255, 255, 255, 255));
        EXPECT_EQ(static_cast<const CSymbolText*>(select->GetElement(1))->GetText(), select->GetName());
        EXPECT_EQ(select->GetInput(0)->GetLabel(), "Index");
    }

    EXPECT_DOUBLE_EQ(SymbolLibrary().GetSymbol(144)->GetOutput(0)->GetX(), 12);
    EXPECT_DOUBLE_EQ(SymbolLibrary().GetSymbol(176)->GetOutput(4)->GetX(), 5);
    // 402 has no inputs and its bounds begin at 0; 401, which has inputs but no outputs, begins
    // one square left of the origin.
    EXPECT_DOUBLE_EQ(SymbolLibrary().GetSymbol(402)->GetBounds().x, 0);
    EXPECT_DOUBLE_EQ(SymbolLibrary().GetSymbol(401)->GetBounds().x, -1);

    // Symbols whose ids the factory makes no component for still exist.
    for (int id : {14, 39, 429, 430, 444})
        EXPECT_NE(SymbolLibrary().GetSymbol(id), nullptr) << id;
}

// Connectors are known by index and label: a few labels of long lists, by index.
TEST(SymbolCatalog, LabelsByConnectorIndex)
{
    // The output flag tells which of the symbol's two pin lists the index counts in, from 0: the
    // first row is the fourth output of symbol 13.
    struct Case { int id; bool output; int index; EConnType type; const char* label; };
    const Case cases[] = {
        {13, true, 3, CT_POLYBOOLEAN, "Gate"},
        {16, false, 4, CT_BOOLEAN, "Enable mouse moves (opt)"},
        {111, true, 5, CT_BOOLEAN, "Dragging"},
        {189, false, 7, CT_FLOAT, "Default value (opt)"},
        {210, true, 2, CT_INT, "Flags"},
        {269, false, 3, CT_STRING, "Encoder for storing none|bmp|jpeg|gif|tiff|png"},
        {356, false, 11, CT_BOOLEAN, ""},
        {409, true, 4, CT_TRIGGER, "After Change"},
        {448, true, 0, CT_MEMARRAY, "Mipmaps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CSymbol* s = SymbolLibrary().GetSymbol(c.id);
        // Input and output pins are sibling types, so both branches are cast to their common base
        // to give the conditional one type.
        const CSymbolPin* pin = c.output ? static_cast<const CSymbolPin*>(s->GetOutput(c.index))
                                         : static_cast<const CSymbolPin*>(s->GetInput(c.index));
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->GetType(), c.type);
        EXPECT_EQ(pin->GetLabel(), c.label);
    }
}
