// "String"'s further answers (Area from comma text, colour, pen, font and string format
// through the text forms, MIDI messages as text, the Ref-aware answer) and the Var forms: every
// Var form owns an item at its list index, and under a current Ref the field shows the Ref's
// item ("NULL" when it has none).
#include <gtest/gtest.h>

#include "components/data/values/InstRef.h"
#include "components/data/values/NamedString.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Pen.h"
#include "tests/components/data/EditableDataTestSupport.h"

using namespace datatest;

class StringAndVarTest : public DataFixture {};

TEST_F(StringAndVarTest, AreaFromCommaText)
{
    struct Case {
        const char* text;
        float x, y, w, h;
    };
    const Case cases[] = {
        {"1,2,3,4", 1, 2, 3, 4}, {"1,2", 1, 0, 0, 2}, {"5", 0, 0, 0, 5}, {"1,2,3,4,5", 1, 2, 3, 4},
        {"  1.5, 2 ,3,-4  ", 1.5f, 2, 3, -4}, {"", 0, 0, 0, 0}, {",,,7", 0, 0, 0, 7}, {"a,2,b,3e1", 0, 2, 0, 30},
    };
    CInstString* s = Make<CInstString>(TypeId::String);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(s, c.text);
        const gdip::RectF* area = s->R2L_GetArea(NewRequestId(), 0);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->X, c.x);
        EXPECT_EQ(area->Y, c.y);
        EXPECT_EQ(area->Width, c.w);
        EXPECT_EQ(area->Height, c.h);
    }
}

// The text forms give the same objects as for the "Text" component; each new request
// replaces the object of its kind.
TEST_F(StringAndVarTest, ColourPenFontAndFormatFromTheText)
{
    CInstString* s = Make<CInstString>(TypeId::String);
    Type(s, "(128:1:2:3)");
    EXPECT_EQ(*s->R2L_GetColor(NewRequestId(), 0), 0x80010203u);
    Type(s, "TRED");
    EXPECT_EQ(*s->R2L_GetColor(NewRequestId(), 0), 0x80FF0000u);

    Type(s, "BLUE, 0.5");
    gdip::Pen* pen = s->R2L_GetPen(NewRequestId(), 8.0f, 0);
    ASSERT_NE(pen, nullptr);
    EXPECT_FLOAT_EQ(pen->GetWidth(), 4.0f);
    gdip::Color colour;
    pen->GetColor(&colour);
    EXPECT_EQ(colour.GetValue(), 0xFF0000FFu);
    // An empty text keeps the current colour (the last colour asked) at 0.2 squares.
    Type(s, "(255:9:8:7)");
    s->R2L_GetColor(NewRequestId(), 0);
    Type(s, "");
    pen = s->R2L_GetPen(NewRequestId(), 4.0f, 0);
    pen->GetColor(&colour);
    EXPECT_EQ(colour.GetValue(), 0xFF090807u);
    EXPECT_FLOAT_EQ(pen->GetWidth(), 0.8f);

    Type(s, "Liberation Sans, 2, BOLD");
    gdip::Font* font = s->R2L_GetFont(NewRequestId(), 8.0f, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->GetSize(), 16.0f);
    EXPECT_EQ(font->GetStyle(), gdip::FontStyleBold);

    Type(s, "RIGHTTO, CENT, BOTT");
    gdip::StringFormat* format = s->R2L_GetStringFormat(NewRequestId(), 0);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetFormatFlags(), 1);
    EXPECT_EQ(format->GetAlignment(), gdip::StringAlignmentCenter);
    EXPECT_EQ(format->GetLineAlignment(), gdip::StringAlignmentFar);
}

// MIDI messages become the value and its text and are sent on with the message's id; other
// statuses keep the value but still send.
TEST_F(StringAndVarTest, MidiMessagesAsText)
{
    struct Case {
        int status, channel, data1, data2;
        const char* text;
    };
    const Case cases[] = {
        {0x80, 1, 60, 64, "NOTEOFF note=60 vel=64 ch=1"},
        {0x90, 16, 127, 0, "NOTEON note=127 vel=0 ch=16"},
        {0xB0, 3, 7, 100, "CC data1=7 data2=100 ch=3"},
        {0xD0, 2, 55, 0, "ATOUCH data1=55 data2=0 ch=2"},
        {0xE0, 5, 12, 99, "PBEND bend=99 ch=5"},          // data 2 only
        {0xA0, 5, 1, 2, "PBEND bend=99 ch=5"},            // unknown: unchanged
        {0xF0, 1, 1, 2, "PBEND bend=99 ch=5"},
    };
    CInstString* s = Make<CInstString>(TypeId::String);
    CRecorder* source = Source(s);
    source->m_stringAnswer = "from the input";
    CRecorder* sink = Sink(s);
    int id = 7000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s->L2R_MidiEvent(++id, c.status, c.channel, c.data1, c.data2, 0);
        EXPECT_EQ(s->GetValueText(), c.text);
        EXPECT_EQ(sink->m_ids.back(), id);
        // A request with the message's id answers the text, even during a fan-out.
        engine.m_fanOutDepth = 1;
        EXPECT_EQ(s->R2L_GetString(id, 0, nullptr), c.text);
        engine.m_fanOutDepth = 0;
    }
    EXPECT_EQ(source->m_stringRequests, 0);
}

// Every Var form contributes a copy of its value text at its own list index; plain forms
// none. A String asked with a Ref answers that Ref's item (or "null") and keeps its value.
TEST_F(StringAndVarTest, VarFormsOwnTheirItems)
{
    CInstModule* sub = SubModule({{TypeId::StringVar, "a"}, {TypeId::IntVar, "5"}, {TypeId::String, "plain"},
                                  {TypeId::FloatVar, "2.5"}, {TypeId::StringVar, "c"}, {TypeId::Boolean, "True"}});
    const int indexes[] = {0, 1, 2, 2, 3, 4};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Inside(sub, k)->GetListIndex(), indexes[k]) << k;
    EXPECT_EQ(sub->IsFlagged(), 4);

    CInstRef* first = RefTo(sub);
    CInstRef* second = RefTo(sub);
    EXPECT_EQ(Items(first), (std::vector<std::string>{"a", "5", "2.5", "c"}));

    auto* c = dynamic_cast<CInstString*>(Inside(sub, 4));
    first->GetItem(3)->SetName("first's c");
    EXPECT_EQ(c->R2L_GetString(NewRequestId(), 0, first), "first's c");
    EXPECT_EQ(c->R2L_GetString(NewRequestId(), 0, second), "c");
    EXPECT_EQ(c->GetValue(), "c");
    first->m_baseIndex = 1;  // past the end
    EXPECT_EQ(c->R2L_GetString(NewRequestId(), 0, first), "null");
    first->m_baseIndex = 0;
    EXPECT_EQ(c->R2L_GetString(NewRequestId(), 0, nullptr), "c");

    // Under a current Ref the fields show the Ref's items; without one the values.
    engine.m_pEnteredRef = first;
    engine.m_refBaseIndex = 0;
    EXPECT_EQ(Inside(sub, 0)->GetShownText(), "a");
    EXPECT_EQ(Inside(sub, 1)->GetShownText(), "5");
    EXPECT_EQ(Inside(sub, 4)->GetShownText(), "first's c");
    EXPECT_EQ(Inside(sub, 2)->GetShownText(), "plain");  // not a Var form
    engine.m_refBaseIndex = 1;
    EXPECT_EQ(Inside(sub, 4)->GetShownText(), "NULL");
    EXPECT_EQ(Inside(sub, 0)->GetShownText(), "5");
    engine.m_pEnteredRef = second;
    engine.m_refBaseIndex = 0;
    EXPECT_EQ(Inside(sub, 4)->GetShownText(), "c");
    engine.m_pEnteredRef = nullptr;
    engine.m_refBaseIndex = -1;
    EXPECT_EQ(Inside(sub, 4)->GetShownText(), "c");
}

// GetData answers the value text's address; CopyValueFrom takes another editable component's
// text as an edit.
TEST_F(StringAndVarTest, DataAndCopies)
{
    CInstString* s = Make<CInstString>(TypeId::String);
    CInstInt* i = Make<CInstInt>(TypeId::Int);
    CRecorder* sink = Sink(i);
    Type(s, "41x");
    i->CopyValueFrom(s);
    EXPECT_EQ(i->GetValue(), 41);
    EXPECT_EQ(i->GetValueText(), "41x");
    EXPECT_EQ(sink->m_ids.size(), 1u);
    i->CopyValueFrom(nullptr);
    i->CopyValueFrom(sink);
    EXPECT_EQ(sink->m_ids.size(), 1u);
    std::unique_ptr<CPtrArray> data(s->GetData());
    ASSERT_EQ(data->GetSize(), 1);
    EXPECT_EQ((*data)[0], &s->GetValueText());
    CStringArray none;
    s->SetTextFromArray(&none);
    EXPECT_EQ(s->GetValueText(), "41x");
}
