/*
 * Checks the symbol container through one fixture: what it answers when empty, how it builds pins
 * from the library's prototypes, and what it keeps of tags, areas and drawn elements. The adders
 * store an item and the index getters hand it back in the order added, with nullptr for an index
 * out of range. A pin type without a prototype adds nothing and reports a message holding the type
 * and the symbol's id, which the tests read from a recorder. Connector offsets and area bounds
 * turn fractions into whole numbers by truncation toward zero.
 */
#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "symbols/Symbol.h"
#include "symbols/SymbolLibrary.h"

namespace {

// A symbol of id 77 on the program's library.
class SymbolTest : public ::testing::Test {
protected:
    // The id matters only to the message tests, which expect 77 in the texts.
    SymbolTest() : symbol(&SymbolLibrary()) { symbol.SetId(77); }
    CSymbol symbol;
};

}  // namespace

TEST_F(SymbolTest, EmptySymbolHasNothing)
{
    EXPECT_EQ(symbol.GetInputCount(), 0);
    EXPECT_EQ(symbol.GetOutputCount(), 0);
    EXPECT_EQ(symbol.GetElementCount(), 0);
    EXPECT_EQ(symbol.GetInput(0), nullptr);
    EXPECT_EQ(symbol.GetOutput(-1), nullptr);
    EXPECT_EQ(symbol.GetElement(0), nullptr);
    EXPECT_EQ(symbol.FindArea("editArea"), nullptr);
    EXPECT_FALSE(symbol.HasPinOfType(5));
}

TEST_F(SymbolTest, PinsCopyTheirPrototypeInOrder)
{
    CSymbolInPin* first = symbol.AddInput(CT_FLOAT, 0, 1, "Numerator");
    symbol.AddInput(CT_TEMPLATE, 0, 3);
    CSymbolOutPin* out = symbol.AddOutput(CT_POLY, 4, 2, "Out");
    ASSERT_EQ(symbol.GetInputCount(), 2);
    ASSERT_EQ(symbol.GetOutputCount(), 1);
    // The adder returns the stored pin itself. It is read here after a second input was added, so
    // a pin must keep its address while the list grows.
    EXPECT_EQ(symbol.GetInput(0), first);
    EXPECT_EQ(first->GetType(), CT_FLOAT);
    EXPECT_EQ(first->GetLabel(), "Numerator");
    // The pin refers to the very glyph object of its prototype, so this compares pointers, not
    // pictures.
    EXPECT_EQ(first->GetGlyph(), SymbolLibrary().GetInputPrototype(CT_FLOAT)->GetGlyph());
    EXPECT_EQ(symbol.GetInput(1)->GetType(), CT_TEMPLATE);
    EXPECT_EQ(symbol.GetInput(1)->GetLabel(), "");
    EXPECT_EQ(symbol.GetOutput(0), out);
    EXPECT_EQ(out->GetGlyph()->GetKey(), 6);  // the Poly glyph of outputs
    EXPECT_DOUBLE_EQ(out->GetX(), 4);
    EXPECT_DOUBLE_EQ(out->GetY(), 2);
}

TEST_F(SymbolTest, ConnectorOffsetsTruncateTowardZero)
{
    struct Case { float x, y; int originX, originY; int offsetX, offsetY; };
    // The negative rows tell truncation from rounding down: -0.5 gives 0, not -1, and -1.5 gives
    // -1. With an origin the result is their sum cut to a whole number: 4 and 2.9 give 6.
    const Case cases[] = {
        {2.7f, 3.5f, 0, 0, 2, 3},
        {-0.5f, 1, 0, 0, 0, 1},
        {0.5f, 2.9f, 3, 4, 3, 6},
        {-1.5f, 0, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const CSymbolInPin* pin = symbol.AddInput(CT_INT, c.x, c.y);
        EXPECT_EQ(pin->GetOffsetX(c.originX), c.offsetX);
        EXPECT_EQ(pin->GetOffsetY(c.originY), c.offsetY);
    }
}

TEST_F(SymbolTest, PinWithoutPrototypeShowsTheMessageAndAddsNothing)
{
    CMessageRecorder recorder;
    EXPECT_EQ(symbol.AddInput(CT_NONE, 0, 1), nullptr);
    EXPECT_EQ(symbol.AddOutput(CT_NONE, 4, 1), nullptr);
    // An assertion, because the lines below index the recorded texts.
    ASSERT_EQ(recorder.Count(), 2);
    EXPECT_EQ(recorder.Texts()[0], "Error trying to find input symbol 0 for symbol 77");
    EXPECT_EQ(recorder.Texts()[1], "Symbol 77: output symbol 0 not found");
    EXPECT_EQ(symbol.GetInputCount(), 0);
    EXPECT_EQ(symbol.GetOutputCount(), 0);
}

// A type number from outside the table (a damaged file, a bad caller) is refused the same way
// and never reaches past the prototype slots into the glyphs.
TEST_F(SymbolTest, TypesOutsideTheTableAreRefused)
{
    CMessageRecorder recorder;
    for (int type : {-1, 44, 99, 100, 143, 200, 244, 299, 300, 100000}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(symbol.AddInput(type, 0, 1), nullptr);
        EXPECT_EQ(symbol.AddOutput(type, 0, 1), nullptr);
    }
    // Ten types, each tried as input and as output, give 20 messages in pairs: -1 fills entries 0
    // and 1, so 44 fills entries 2 and 3.
    EXPECT_EQ(recorder.Count(), 20);
    EXPECT_EQ(recorder.Texts()[2], "Error trying to find input symbol 44 for symbol 77");
    EXPECT_EQ(recorder.Texts()[3], "Symbol 77: output symbol 44 not found");
    EXPECT_EQ(symbol.GetInputCount(), 0);
    EXPECT_EQ(symbol.GetOutputCount(), 0);
}

TEST_F(SymbolTest, HasPinOfTypeTakesNameTableIndices)
{
    // Each check has a symbol of its own, so that a pin added for one cannot answer for another. A
    // Poly output matches both 5 and 6, a Poly input only 5.
    CSymbol polyOut(&SymbolLibrary());
    polyOut.AddOutput(CT_POLY, 4, 1);
    EXPECT_TRUE(polyOut.HasPinOfType(5));
    EXPECT_TRUE(polyOut.HasPinOfType(6));

    CSymbol polyIn(&SymbolLibrary());
    polyIn.AddInput(CT_POLY, 0, 1);
    EXPECT_TRUE(polyIn.HasPinOfType(5));
    EXPECT_FALSE(polyIn.HasPinOfType(6));

    CSymbol stream(&SymbolLibrary());
    stream.AddInput(CT_STREAM, 0, 1);
    EXPECT_TRUE(stream.HasPinOfType(ConnTypeIdToIndex(CT_STREAM)));
    EXPECT_FALSE(stream.HasPinOfType(CT_STREAM));  // 39 is the index of MemMono
}

TEST_F(SymbolTest, TagsAndAreas)
{
    symbol.AddTag("rel");
    symbol.AddTag("Maths");
    EXPECT_TRUE(symbol.HasTag("Maths"));
    EXPECT_FALSE(symbol.HasTag("maths"));
    EXPECT_FALSE(symbol.HasTag("Math"));

    symbol.AddEditArea(1.9f, -0.5f, 10.99f, 2);
    // A second area of the same name, so that the search below has to choose.
    symbol.AddEditArea(5, 5, 5, 5);
    const CSymbolArea* area = symbol.FindArea("editArea");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area, symbol.GetArea(0));  // the first of that name
    EXPECT_EQ(area->x, 1);
    EXPECT_EQ(area->y, 0);
    EXPECT_EQ(area->width, 10);
    EXPECT_EQ(area->height, 2);
    EXPECT_EQ(symbol.FindArea("EditArea"), nullptr);
}

TEST_F(SymbolTest, AddersKeepTheirGeometry)
{
    symbol.SetBounds(-1, 0, 6, 4);
    symbol.AddRoundRectRgb(0, 0.4f, 4, 1.2f, 255, 96, 96, 96);
    symbol.AddDisc(1, 1, 2, CSymbolColour(255, 0, 96, 0));
    symbol.AddLine(1.6f, 2, 0.8f, 0, CSymbolColour(255, 255, 255, 255), 0.2f);
    symbol.AddText("Hi", "Arial", 0.8f, CGridRect{0.5, 0, 5, 1.5}, CSymbolColour(), CSymbolColour(255, 0, 0, 0));
    EXPECT_DOUBLE_EQ(symbol.GetBounds().width, 6);
    ASSERT_EQ(symbol.GetElementCount(), 4);

    // The static casts check nothing at run time, so the indices here must follow the order of the
    // Add calls above.
    auto round = static_cast<const CSymbolRoundRect*>(symbol.GetElement(0));
    EXPECT_EQ(round->GetKind(), ESymbolElementKind::RoundRect);
    EXPECT_EQ(round->GetFill(), CSymbolColour(255, 96, 96, 96));
    // The height went in as a float, and 1.2f widened to double is not 1.2, so the comparison is
    // made at float precision.
    EXPECT_FLOAT_EQ(float(round->GetRect().height), 1.2f);

    auto disc = static_cast<const CSymbolDisc*>(symbol.GetElement(1));
    EXPECT_EQ(disc->GetKind(), ESymbolElementKind::Disc);
    EXPECT_DOUBLE_EQ(disc->GetRect().width, 2);
    EXPECT_DOUBLE_EQ(disc->GetRect().height, 2);

    auto line = static_cast<const CSymbolLine*>(symbol.GetElement(2));
    EXPECT_EQ(line->GetKind(), ESymbolElementKind::Line);
    EXPECT_FLOAT_EQ(float(line->GetDx()), 0.8f);
    EXPECT_FLOAT_EQ(float(line->GetPenWidth()), 0.2f);

    auto text = static_cast<const CSymbolText*>(symbol.GetElement(3));
    EXPECT_EQ(text->GetKind(), ESymbolElementKind::Text);
    EXPECT_EQ(text->GetText(), "Hi");
    EXPECT_EQ(text->GetFontName(), "Arial");
}
