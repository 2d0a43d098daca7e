// The device list base: selection in both modes, blocked rows, geometry and hit areas, the
// mouse, the stored selection (against a Python encoder) including damaged records, the
// shortening of row texts and the drawing (pixel probes on an off-screen canvas).
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "model/lists/DeviceList.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Graphics.h"
#include "gui_base/MouseMsg.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/platform/graphics/Canvas.h"
#include "tests/support/TestSupport.h"

using namespace modeltest;

namespace {

// A list with rows the test sets, blocked rows and a log of what the list asked.
class CTestList : public CInstDeviceList {
public:
    // The engine and parent may be null. The list stands at grid (2, 2), so positions in the tests
    // are offset by 2 from the list's own, and rows go straight into m_items, named "Row 0", "Row
    // 1" and so on.
    CTestList(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, bool single, int rows)
        : CInstDeviceList(engine, parent, symbol, 2, 2)
    {
        m_singleSelect = single ? 1 : 0;
        for (int k = 0; k < rows; ++k)
            m_items.Add(FormatString("Row %d", k));
    }
    std::set<int> m_blocked;
    std::vector<std::string> m_log;

    // Read from m_blocked at each call, so a test can block a row after it was selected.
    bool IsRowBlocked(int row) override { return m_blocked.count(row) != 0; }
    bool SelectDevice(int row) override
    {
        // Logged before the base class acts, so the log holds each request even if the base class
        // were to leave the selection alone.
        m_log.push_back("select " + std::to_string(row));
        return CInstDeviceList::SelectDevice(row);
    }
    void DeselectDevice(int row) override
    {
        m_log.push_back("deselect " + std::to_string(row));
        CInstDeviceList::DeselectDevice(row);
    }
    float Width() const { return m_width; }
    float Height() const { return m_height; }
    // The size of the flag array, not the number of selected rows; HasSelection gives that count.
    int FlagCount() const { return m_selectedFlags.GetSize(); }
    void SetRowText(int row, const char* text) { m_items[row] = text; }
    void SetLinkSelected(bool on) { m_linkSelected = on ? 1 : 0; }
};

// Lists get the symbol as a raw pointer. The fixture owns it and outlives the lists, which are
// locals of the test bodies.
class DeviceListTest : public ::testing::Test {
protected:
    // No inputs and two float outputs at x 12, y 3 and 5. The x matches the list's starting width
    // of 12 squares.
    DeviceListTest()
        : symbol(MakeSymbol(902, {}, {{CT_FLOAT, 12, 3}, {CT_FLOAT, 12, 5}}))
    {
        symbol->SetName("Devices");
    }
    std::unique_ptr<CTestList> List(bool single, int rows)
    {
        return std::make_unique<CTestList>(nullptr, nullptr, symbol.get(), single, rows);
    }
    std::unique_ptr<CSymbol> symbol;
};

TEST_F(DeviceListTest, SingleSelectReplacesTheRowAndTogglesItOff)
{
    auto list = List(true, 3);
    EXPECT_EQ(list->GetSelected(), -1);
    EXPECT_EQ(list->HasSelection(), 0);
    list->ToggleRow(1);
    list->ToggleRow(2);
    EXPECT_EQ(list->GetSelected(), 2);
    EXPECT_FALSE(list->IsSelected(1));
    list->ToggleRow(2);
    EXPECT_EQ(list->GetSelected(), -1);
    // Replacing row 1 by row 2 logs no "deselect 1": in single mode the new row simply takes the
    // place of the old one, and DeselectDevice runs only when the selected row itself is toggled.
    EXPECT_EQ(list->m_log, (std::vector<std::string>{"select 1", "select 2", "deselect 2"}));
}

TEST_F(DeviceListTest, MultiSelectGrowsTheFlagsOnlyOverItsRows)
{
    auto list = List(false, 4);
    EXPECT_EQ(list->FlagCount(), 0);
    list->ToggleRow(2);
    // Flags reach just up to the highest row selected so far: row 2 needs flags 0 to 2, so three,
    // although the list has four rows.
    EXPECT_EQ(list->FlagCount(), 3);
    list->ToggleRow(0);
    EXPECT_EQ(list->HasSelection(), 2);
    // With several rows selected, GetSelected gives the lowest one, whatever the order of the
    // toggles; once row 0 is let go it gives 2.
    EXPECT_EQ(list->GetSelected(), 0);
    EXPECT_TRUE(list->IsSelected(2));
    EXPECT_FALSE(list->IsSelected(3));
    list->ToggleRow(0);
    EXPECT_EQ(list->GetSelected(), 2);
    // A row the list does not hold is never flagged.
    list->SetSelected(4);
    // A flag array grown to reach this row would need over a billion entries, so the range has to
    // be checked before growing.
    list->SetSelected(1 << 30);
    list->SetSelected(-1);
    EXPECT_EQ(list->FlagCount(), 3);
    EXPECT_EQ(list->HasSelection(), 1);
}

TEST_F(DeviceListTest, BlockedRowsCannotBeSelectedButCanBeLetGo)
{
    auto list = List(false, 3);
    list->ToggleRow(1);
    list->m_blocked = {1, 2};
    list->ToggleRow(2);
    EXPECT_FALSE(list->IsSelected(2));
    list->ToggleRow(1);  // a selected row is deselected whatever IsRowBlocked says
    EXPECT_FALSE(list->IsSelected(1));
    // Row 2 is missing from the log: ToggleRow asks IsRowBlocked first and does not call
    // SelectDevice for a blocked row.
    EXPECT_EQ(list->m_log, (std::vector<std::string>{"select 1", "deselect 1"}));
}

TEST_F(DeviceListTest, GeometryAndHitArea)
{
    auto empty = List(false, 0);
    // Three rows give 9 squares, which is 3 + 2 * 3; an empty list still keeps 5, leaving room for
    // the empty text.
    EXPECT_EQ(empty->GetHeight(), 5);
    for (float y = -1; y < 12; y += 0.5f)
        EXPECT_FALSE(empty->HitEditArea(3, y));
    EXPECT_STREQ(empty->GetEmptyText(), "<no options>");

    auto list = List(false, 3);  // at (2, 2), 12 squares wide
    EXPECT_EQ(list->GetHeight(), 9);
    int x, y, w, h;
    // At zoom 8 the rectangle reaches one square beyond the list on both sides: x is (2 - 1) * 8 =
    // 8 and the width (12 + 2) * 8 = 112. The height has no margin: 9 * 8 = 72.
    list->GetRect(x, y, w, h, 8.0f);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 16);
    EXPECT_EQ(w, 112);
    EXPECT_EQ(h, 72);
    // Row 1 at zoom 10: x is (2 + 0.5) * 10 = 25 and y is (2 + 2.2 + 2) * 10 = 62, as rows are 2
    // squares apart. The width runs from 0.5 to 10, 9.5 squares, and the height is 1.6 squares,
    // which leaves a gap of 0.4 between rows.
    gdip::RectF r = list->GetRowRect(1, 2, 2, 10.0f);
    EXPECT_FLOAT_EQ(r.X, 25.0f);
    EXPECT_FLOAT_EQ(r.Y, 62.0f);
    EXPECT_FLOAT_EQ(r.Width, 95.0f);
    EXPECT_FLOAT_EQ(r.Height, 16.0f);

    // The rows span x 0.5 to 10, y 2.2 to 7.8 (gaps between rows included).
    struct Case {
        // Relative to the list's corner, unlike mouse positions. The left and top edges belong to
        // the area, the right and bottom edges do not.
        float x, y;
        bool hit;
    } cases[] = {{0.5f, 2.2f, true}, {0.49f, 3, false}, {9.99f, 3, true}, {10.0f, 3, false},
                 {1, 4.0f, true},    {1, 7.79f, true},  {1, 7.8f, false}, {1, 2.19f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(list->HitEditArea(c.x, c.y), c.hit);
    }
}

TEST_F(DeviceListTest, SetEditWidthKeepsAtLeastSixAndMovesTheOutputs)
{
    auto list = List(false, 1);
    // The first argument is the position of the right edge, not a width: 7 - 2 = 5 is raised to 6,
    // and 20.7 - 2 gives 18.7 below.
    list->SetEditWidth(7, 99);
    EXPECT_FLOAT_EQ(list->Width(), 6.0f);
    list->SetEditWidth(20.7f, 0);
    EXPECT_FLOAT_EQ(list->Width(), 18.7f);
    for (int k = 0; k < 2; ++k) {
        // Connector offsets are whole squares, so 18.7 is cut to 18, not rounded to 19. Index and
        // y offset stay as they were.
        EXPECT_EQ(list->GetOutput(k)->GetOffsetX(), 18);
        EXPECT_EQ(list->GetOutput(k)->GetIndex(), k);
    }
    EXPECT_EQ(list->GetOutput(1)->GetOffsetY(), 5);
    EXPECT_TRUE(list->IsResizable());
}

TEST_F(DeviceListTest, ALeftPressTogglesTheRowUnderThePoint)
{
    auto list = List(false, 3);
    CMouseMsg msg;
    msg.m_kind = kMouseLeftDown;
    msg.m_x = 6;
    msg.m_y = 6.5f;  // row 1 of the list at (2, 2): y 6.2 to 7.8
    list->OnMouse(&msg);
    EXPECT_TRUE(list->IsSelected(1));
    // Moving over a selected row must not toggle it, or dragging the mouse across the list would
    // flip rows.
    msg.m_kind = kMouseMove;
    list->OnMouse(&msg);
    EXPECT_TRUE(list->IsSelected(1));
    msg.m_kind = kMouseLeftDown;
    // Relative to the list this is y 6.0, which HitEditArea counts as inside, yet no row lies
    // there, so the press changes nothing.
    msg.m_y = 8.0f;  // between rows 1 and 2
    list->OnMouse(&msg);
    EXPECT_EQ(list->HasSelection(), 1);
    msg.m_y = 6.5f;
    list->OnMouse(&msg);
    EXPECT_EQ(list->HasSelection(), 0);
}

// List records as a Python struct encoder writes them, one per argument list of struct.pack.
std::vector<std::vector<BYTE>> PyRecords(const std::vector<std::string>& fields)
{
    // Each field text goes into the script verbatim as the arguments of struct.pack, so it has to
    // carry its own quoted format string. One line of hex comes back per record.
    std::string script = "import struct\n";
    for (const std::string& f : fields)
        script += "print(struct.pack(" + f + ").hex())\n";
    std::vector<std::vector<BYTE>> records = FromHexLines(zvtest::RunPython(script));
    EXPECT_EQ(records.size(), fields.size());
    // The check above does not end the test, so the size is forced to match; callers can then
    // index a record for each field even when Python printed too few lines.
    records.resize(fields.size());
    return records;
}

TEST_F(DeviceListTest, TheStoredSelectionMatchesAnIndependentEncoderAndReadsBack)
{
    auto list = List(false, 4);
    list->ToggleRow(3);
    list->ToggleRow(0);
    auto single = List(true, 4);
    single->ToggleRow(2);
    single->SetEditWidth(9.5f, 3.0f);
    // Little-endian without padding. Both start with two floats, the width first: 12 untouched,
    // and 9.5 - 2 = 7.5 after SetEditWidth, whose second argument leaves the 8.0 alone. A
    // multi-select list then writes a count and its rows in ascending order, though 3 was toggled
    // before 0; a single-select list writes just its row.
    std::vector<std::vector<BYTE>> expected = PyRecords({"'<ffiii', 12.0, 8.0, 2, 0, 3", "'<ffi', 7.5, 8.0, 2"});
    EXPECT_EQ(Store([&](CArchive& ar) { list->SaveBinData(ar); }), expected[0]);
    EXPECT_EQ(Store([&](CArchive& ar) { single->SaveBinData(ar); }), expected[1]);

    auto copy = List(false, 4);
    copy->m_blocked = {3};
    std::vector<BYTE> bytes = Store([&](CArchive& ar) { list->SaveBinData(ar); });
    // Load returns the number of bytes left unread, so 0 means the whole record was consumed.
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { copy->LoadBinData(ar, 80); }), 0);
    EXPECT_TRUE(copy->IsSelected(0));
    EXPECT_FALSE(copy->IsSelected(3));  // blocked: not taken on load
    // Loading goes through SelectDevice, so a derived class hears of each row restored, while a
    // blocked row is dropped before that call.
    EXPECT_EQ(copy->m_log, (std::vector<std::string>{"select 0"}));

    // Version 12 and older carry no list data.
    auto old = List(false, 4);
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { old->LoadBinData(ar, 12); }), (long long)bytes.size());
    EXPECT_FLOAT_EQ(old->Width(), 12.0f);
    EXPECT_EQ(old->HasSelection(), 0);
}

TEST_F(DeviceListTest, StoredRowsTheListDoesNotHoldAreSkipped)
{
    struct Case {
        // In the multi-select record 5 is the count and the five numbers after it are rows; only
        // row 1 exists in a list of three. In the single-select records the last number is the row
        // itself, so 3 and -1 select nothing.
        const char* record;
        bool single;
        std::vector<int> selected;
        // A stored width is held between 6 and 256. NaN compares false with everything, so it
        // needs a limit that catches it too; here it ends as 6.
        float width;
    } cases[] = {
        {"'<ffiiiiii', 12.0, 8.0, 5, -1, 1, 7, 2147483647, 1", false, {1}, 12.0f},  // duplicates too
        {"'<ffi', 12.0, 8.0, 3", true, {}, 12.0f},
        {"'<ffi', 12.0, 8.0, -1", true, {}, 12.0f},
        {"'<ffi', 3.0, 8.0, 2", true, {2}, 6.0f},
        {"'<ffi', float('nan'), 8.0, 0", true, {0}, 6.0f},
        {"'<ffi', 1e30, 8.0, 0", true, {0}, 256.0f},
    };
    std::vector<std::string> fields;
    for (const Case& c : cases)
        fields.push_back(c.record);
    std::vector<std::vector<BYTE>> records = PyRecords(fields);
    for (size_t k = 0; k < records.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.record);
        auto list = List(c.single, 3);
        const std::vector<BYTE>& bytes = records[k];
        // Skipped rows are still read to the end, otherwise whatever follows in the archive would
        // be read from the wrong place.
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) { list->LoadBinData(ar, 80); }), 0);
        std::vector<int> selected;
        for (int row = 0; row < 3; ++row) {
            if (list->IsSelected(row))
                selected.push_back(row);
        }
        EXPECT_EQ(selected, c.selected);
        EXPECT_FLOAT_EQ(list->Width(), c.width);
    }
}

TEST_F(DeviceListTest, ACountBeyondTheRecordIsRefused)
{
    // The counts promise more than the record holds: two rows with one present, a negative count,
    // and a billion rows with none.
    std::vector<std::string> fields = {"'<ffii', 12.0, 8.0, 2, 0", "'<ffii', 12.0, 8.0, -2, 0",
                                       "'<ffi', 12.0, 8.0, 1000000000"};
    std::vector<std::vector<BYTE>> records = PyRecords(fields);
    for (size_t k = 0; k < records.size(); ++k) {
        SCOPED_TRACE(fields[k]);
        auto list = List(false, 3);
        const std::vector<BYTE>& bytes = records[k];
        EXPECT_THROW(Load(bytes, [&](CArchive& ar) { list->LoadBinData(ar, 80); }), CArchiveException);
        // The first record does name the valid row 0 before it runs out, yet a refused record
        // leaves nothing selected.
        EXPECT_EQ(list->HasSelection(), 0);
    }
}

TEST(DeviceListText, LongTextsAreShortenedWithThreeDots)
{
    // Ten pixels a character, "..." as wide as three.
    auto mono = [](const CString& s) { return 10.0f * float(s.GetLength()); };
    // Narrow dots: every candidate up to the length - 1 can fit.
    auto narrowDots = [](const CString& s) {
        // With dots one pixel wide "ABC..." measures 33, less than the 40 of "ABCD" itself, which
        // the mono measure can never give.
        float w = 0;
        for (int k = 0; k < s.GetLength(); ++k)
            w += s[k] == '.' ? 1.0f : 10.0f;
        return w;
    };
    struct Case {
        const char* text;
        // A text has to be strictly narrower than this to fit. The bare dots are the last resort
        // and are returned even when too wide, as for "A" in 5; an empty text gets no dots even at
        // -1.
        float available;
        bool narrow;
        const char* shown;
    } cases[] = {
        {"ABCDEFGH", 81, false, "ABCDEFGH"},  // fits: 81 > 80
        {"ABCDEFGH", 80, false, "ABCD..."},   // "ABCD..." (70) is the last that fits
        {"ABCDEFGH", 71, false, "ABCD..."},
        {"ABCDEFGH", 70, false, "ABC..."},
        {"ABCDEFGH", 40, false, "..."},       // not even "A..." (40) fits
        {"ABCD", 40, true, "AB..."},          // every candidate fits: one character less
        {"A", 5, false, "..."},
        {"", -1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " in " << c.available);
        CString shown = c.narrow ? CInstDeviceList::ShortenToFit(c.text, c.available, narrowDots)
                                 : CInstDeviceList::ShortenToFit(c.text, c.available, mono);
        EXPECT_STREQ(shown, c.shown);
    }
    // Letters, not bytes: a device named in letters Windows-1252 lacks (three bytes each) is
    // cut between them, never inside one.
    auto tenPerLetter = [](const CString& s) { return 10.0f * float(LetterCount(s)); };
    // Seven letters measure 70. Two letters and the dots make 50, which is below 60; a third would
    // make exactly 60 and no longer fit.
    const CString japanese = Utf8ToAnsi("\u30aa\u30fc\u30c7\u30a3\u30aa\u5165\u529b");
    EXPECT_EQ(CInstDeviceList::ShortenToFit(japanese, 60, tenPerLetter), Utf8ToAnsi("\u30aa\u30fc..."));
}

// Drawing at zoom 10 with the list at grid (2, 2): the list spans pixels 20 to 140 across;
// row i is 25 to 120 across and 42 + 20i to 58 + 20i down, its right end rounded.
class DeviceListDrawTest : public DeviceListTest {
protected:
    static constexpr float kZoom = 10.0f;
};

TEST_F(DeviceListDrawTest, BodyRowsAndTitleInTheirColours)
{
    auto list = List(false, 3);
    // Short texts keep the glyphs near the left end, so the probes at x 100 meet only the bar's
    // own colour. Using the same text in all rows makes their brightness comparable.
    list->SetRowText(0, "MM");
    list->SetRowText(1, "MM");
    list->SetRowText(2, "MM");
    list->ToggleRow(1);
    list->m_blocked = {2};
    zvtest::Canvas canvas(200, 150);
    list->DrawSnapped(&canvas.g, 20, 20, kZoom);

    struct Probe {
        int x, y;
        gdip::ARGB colour;
        const char* what;
    } probes[] = {
        {22, 70, 0xFF606060, "body"},
        {100, 45, 0xFF808080, "row 0"},
        {100, 66, 0xFF600000, "row 1, selected"},
        {100, 62, 0xFFFF8080, "row 1 outline"},
        {100, 86, 0xFF737373, "row 2, blocked"},
        {119, 43, 0xFF606060, "row 0's rounded end"},
        {25, 43, 0xFF808080, "row 0's square end"},
        {30, 30, 0xFFFFFFFF, "title bar"},
        {142, 100, 0xFFBFBFBF, "shadow over white, below the pins"},
        {170, 60, 0xFFFFFFFF, "outside"},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(zvtest::ColourNear(canvas.At(p.x, p.y), p.colour, 2));
    }
    // The title's name is written in black somewhere in the bar's middle.
    int dark = 0;
    for (int x = 60; x < 100; ++x) {
        for (int y = 21; y < 35; ++y)
            dark += zvtest::IsDark(canvas.At(x, y)) ? 1 : 0;
    }
    // A low bound, since the exact number of dark pixels depends on how the font is rendered.
    EXPECT_GT(dark, 5);
    // Row texts: white on the selected and plain rows, light grey on the blocked one (the
    // glyphs are smoothed, so their brightest pixels are counted).
    auto brightest = [&](int top) {
        int most = 0;
        for (int x = 26; x < 50; ++x) {
            for (int y = top; y < top + 16; ++y)
                most = std::max(most, int(canvas.At(x, y) & 0xFF));
        }
        return most;
    };
    EXPECT_GT(brightest(42), 0xF0);
    EXPECT_GT(brightest(62), 0xF0);
    EXPECT_NEAR(brightest(82), 0xC0, 8);
}

TEST_F(DeviceListDrawTest, SingleSelectDrawsTheLineToTheEdge)
{
    auto list = List(true, 3);
    list->ToggleRow(1);
    zvtest::Canvas canvas(200, 150);
    list->DrawSnapped(&canvas.g, 20, 20, kZoom);
    // From (117, 70) to (140, 50), four pixels wide; the output pin's glyph covers its end.
    EXPECT_TRUE(zvtest::ColourNear(canvas.At(128, 60), 0xFFFF8080, 2));
    EXPECT_TRUE(zvtest::ColourNear(canvas.At(123, 65), 0xFFFF8080, 2));

    // Row 1 stays selected; only the line goes, and the body colour shows where it was.
    list->SetLinkSelected(false);
    zvtest::Canvas plain(200, 150);
    list->DrawSnapped(&plain.g, 20, 20, kZoom);
    EXPECT_TRUE(zvtest::ColourNear(plain.At(128, 60), 0xFF606060, 2));
}

TEST_F(DeviceListDrawTest, AnEmptyListShowsItsEmptyTextAndNothingAtZoomZero)
{
    auto list = List(false, 0);
    zvtest::Canvas canvas(200, 150);
    list->DrawSnapped(&canvas.g, 20, 20, kZoom);
    int white = 0;
    for (int x = 21; x < 130; ++x) {
        // The text stands where row 0 would be. The body's blue is only 0x60, so pixels above 0xE0
        // can come only from the glyphs.
        for (int y = 42; y < 58; ++y)
            white += (canvas.At(x, y) & 0xFF) > 0xE0 ? 1 : 0;
    }
    EXPECT_GT(white, 10);
    EXPECT_TRUE(zvtest::ColourNear(canvas.At(110, 50), 0xFF606060, 2));  // no row bar
    // Five squares at zoom 10 run from y 20 to 70, so y 65 is still inside the body.
    EXPECT_TRUE(zvtest::ColourNear(canvas.At(22, 65), 0xFF606060, 2));  // 5 squares high

    zvtest::Canvas none(200, 150);
    // Both ways of drawing are tried at zoom 0, and a sample every seven pixels must still find
    // the canvas white.
    list->DrawSnapped(&none.g, 20, 20, 0.0f);
    list->Draw(&none.g, 0.0f, 0, 0);
    for (int x = 0; x < 200; x += 7) {
        for (int y = 0; y < 150; y += 7)
            ASSERT_TRUE(zvtest::IsWhite(none.At(x, y)));
    }
}

}  // namespace
