// The connector-type glyphs: a family base centred on the pin point, an emblem over it, and
// the link colour. Coordinates in grid squares around the pin point; rectangles are
// (left, top, width, height); colours A, R, G, B.
#include "symbols/SymbolLibrary.h"

namespace {

// The family decides the base drawn by AddFamilyBase and, through EmblemColour, the colour of the
// emblem. AddFamilyBase has no default case, so a value added here without a case there gives a
// glyph that has no base under its emblem.
enum class EFamily {
    Data,      // String, Float, Int, Trigger, Code, Boolean, Preset, DataBase, RecordSet
    Array,     // FloatArray, IntArray, StringArray
    GuiArray,  // PointArray, BitmapArray
    Gui,       // View, Area, Graph, Mouse, Colour, Pen, Bitmap, Font, StringFormat, Pointer, ColourMatrix
    Poly,      // Poly (both glyphs), Frame, PolyBoolean, PolyInt
    Mono,      // Mono, Mono4, MonoBoolean, MonoInt
    Midi,      // Midi, Voices
    Mem,       // Mem, MemStereo, MemMono: one block
    MemArray,  // MemArray: two overlapping blocks
    Stream,
    Template,
    Rule,
    Bus,
};

// These values only select rows of kEmblemStrokes, so their order has no effect on the drawing.
// None has no rows in that table, which is how Template, Rule, Mem and MemArray end up with a base
// alone.
enum class EEmblem {
    None,
    LetterS, LetterF, LetterI, LetterM, LetterV, LetterA, LetterC, LetterP, LetterB, LetterR,
    SmallF, LettersSF, LettersDB,
    UpsideDownT, Steps, Mouse, PenNib, Pulse, Square, Arrow, Wave, ThreeLines, TwoBars,
    Dot, TwoDots, FourDots,
};

// A recipe for one glyph. Bases and emblems are shared between types, so rows may differ in
// little: Midi and Voices have the same family and link colour and are told apart by the letters M
// and V.
struct SGlyphType {
    // Also the slot in m_glyphs where BuildGlyphs stores the glyph, so it must be a valid index
    // into that array; nothing checks it there.
    int key;  // name-table index
    EFamily family;
    EEmblem emblem;
    // Handed to the CSymbolGlyph constructor and not used for the base or the emblem, whose
    // colours follow from the family.
    CSymbolColour linkColour;
};

// The keys run from 1 to 44, each used once. Glyphs are stored by key, so the order of rows is
// free, but a repeated key would replace and destroy the earlier glyph. Poly has two rows that
// look the same because BuildPins gives inputs the glyph keyed 5 and outputs the one keyed 6.
const SGlyphType kGlyphTypes[] = {
    {1, EFamily::Data, EEmblem::LetterS, {128, 0, 192, 0}},            // String
    {2, EFamily::Data, EEmblem::LetterF, {128, 0, 192, 0}},            // Float
    {3, EFamily::Data, EEmblem::LetterI, {128, 0, 192, 0}},            // Int
    {4, EFamily::Midi, EEmblem::LetterM, {128, 255, 0, 0}},            // Midi
    {5, EFamily::Poly, EEmblem::Wave, {128, 255, 255, 255}},           // Poly of inputs
    {6, EFamily::Poly, EEmblem::Wave, {128, 255, 255, 255}},           // Poly of outputs
    {7, EFamily::Mono, EEmblem::Dot, {128, 0, 0, 255}},                // Mono
    {8, EFamily::Gui, EEmblem::LetterV, {128, 255, 255, 128}},         // View
    {9, EFamily::Gui, EEmblem::LetterA, {128, 255, 255, 128}},         // Area
    {10, EFamily::Data, EEmblem::UpsideDownT, {128, 0, 192, 0}},       // Trigger
    {11, EFamily::Gui, EEmblem::Steps, {128, 255, 255, 128}},          // Graph
    {12, EFamily::Data, EEmblem::LetterC, {128, 0, 192, 0}},           // Code
    {13, EFamily::Gui, EEmblem::Mouse, {128, 255, 255, 128}},          // Mouse
    {14, EFamily::Gui, EEmblem::LetterC, {128, 255, 255, 128}},        // Colour
    {15, EFamily::Gui, EEmblem::PenNib, {128, 255, 255, 128}},         // Pen
    {16, EFamily::Data, EEmblem::Pulse, {128, 0, 192, 0}},             // Boolean
    {17, EFamily::Gui, EEmblem::Square, {128, 255, 255, 128}},         // Bitmap
    {18, EFamily::Gui, EEmblem::SmallF, {128, 255, 255, 128}},         // Font
    {19, EFamily::Gui, EEmblem::LettersSF, {128, 255, 255, 128}},      // StringFormat
    {20, EFamily::Gui, EEmblem::Arrow, {128, 255, 255, 128}},          // Pointer
    {21, EFamily::Template, EEmblem::None, {255, 64, 64, 64}},         // Template
    {22, EFamily::Bus, EEmblem::LetterB, {128, 0, 0, 0}},              // Bus
    {23, EFamily::Poly, EEmblem::ThreeLines, {128, 255, 255, 255}},    // Frame
    {24, EFamily::Array, EEmblem::LetterF, {128, 0, 192, 0}},          // FloatArray
    {25, EFamily::Array, EEmblem::LetterI, {128, 0, 192, 0}},          // IntArray
    {26, EFamily::Poly, EEmblem::Pulse, {128, 255, 255, 255}},         // PolyBoolean
    {27, EFamily::Poly, EEmblem::LetterI, {128, 255, 255, 255}},       // PolyInt
    {28, EFamily::Data, EEmblem::LetterP, {128, 0, 192, 0}},           // Preset
    {29, EFamily::Mono, EEmblem::FourDots, {128, 0, 0, 255}},          // Mono4
    {30, EFamily::GuiArray, EEmblem::Dot, {128, 255, 255, 128}},       // PointArray
    {31, EFamily::Rule, EEmblem::None, {128, 64, 0, 0}},               // Rule
    {32, EFamily::Mono, EEmblem::Pulse, {128, 0, 0, 255}},             // MonoBoolean
    {33, EFamily::GuiArray, EEmblem::Square, {128, 255, 255, 128}},    // BitmapArray
    {34, EFamily::Array, EEmblem::LetterS, {128, 0, 192, 0}},          // StringArray
    {35, EFamily::Mono, EEmblem::LetterI, {128, 0, 0, 255}},           // MonoInt
    {36, EFamily::Mem, EEmblem::None, {128, 0, 0, 0}},                 // Mem
    {37, EFamily::MemArray, EEmblem::None, {128, 0, 0, 0}},            // MemArray
    {38, EFamily::Mem, EEmblem::TwoDots, {128, 0, 0, 0}},              // MemStereo
    {39, EFamily::Mem, EEmblem::Dot, {128, 0, 0, 0}},                  // MemMono
    {40, EFamily::Stream, EEmblem::Wave, {128, 0, 0, 0}},              // Stream
    {41, EFamily::Data, EEmblem::LettersDB, {128, 0, 192, 0}},         // DataBase
    {42, EFamily::Data, EEmblem::LetterR, {128, 0, 192, 0}},           // RecordSet
    {43, EFamily::Midi, EEmblem::LetterV, {128, 255, 0, 0}},           // Voices
    {44, EFamily::Gui, EEmblem::TwoBars, {128, 255, 255, 128}},        // ColourMatrix
};

// One stroke of an emblem. Line: from (x, y) by (w, h). Arc: of the ellipse in the rectangle
// from `start` degrees over `sweep` (clockwise positive). Dot: filled disc in the rectangle.
enum class EStroke { Line, Arc, Dot };

// Rows are found by their emblem value, so the strokes of an emblem need not be adjacent, though
// they are added in table order. A new emblem needs rows here, or its glyph shows just the family
// base.
struct SEmblemStroke {
    EEmblem emblem;
    EStroke kind;
    // For a Line, w and h are offsets to the end point and may be negative or zero: the first
    // PenNib stroke goes from (0, 0.45) by (-0.25, -0.55) to (-0.25, -0.1), where the third one
    // starts. For Arc and Dot they are the size of the enclosing rectangle.
    float x, y, w, h;
    // Read for arcs only; the other rows hold 0. Angle 0 points right, so LetterC, from 45 over
    // 270 degrees, ends at 315 and leaves a gap of 90 degrees on the right. LetterP starts at the
    // top (270) and sweeps 180 through the right to the bottom; its ellipse is centred at x =
    // -0.375 + 0.225 = -0.15, exactly on the stem.
    float start, sweep;
};

// Letters fit in about 0.9 squares of height, inside the family disc of 1.8.
const SEmblemStroke kEmblemStrokes[] = {
    {EEmblem::LetterS, EStroke::Arc, -0.25f, -0.45f, 0.5f, 0.45f, -30, -240},
    {EEmblem::LetterS, EStroke::Arc, -0.25f, 0.0f, 0.5f, 0.45f, -90, 240},

    {EEmblem::LetterF, EStroke::Line, -0.2f, -0.45f, 0.0f, 0.9f, 0, 0},
    {EEmblem::LetterF, EStroke::Line, -0.2f, -0.45f, 0.45f, 0.0f, 0, 0},
    {EEmblem::LetterF, EStroke::Line, -0.2f, 0.0f, 0.35f, 0.0f, 0, 0},

    {EEmblem::LetterI, EStroke::Line, 0.0f, -0.45f, 0.0f, 0.9f, 0, 0},
    {EEmblem::LetterI, EStroke::Line, -0.2f, -0.45f, 0.4f, 0.0f, 0, 0},
    {EEmblem::LetterI, EStroke::Line, -0.2f, 0.45f, 0.4f, 0.0f, 0, 0},

    {EEmblem::LetterM, EStroke::Line, -0.35f, 0.45f, 0.0f, -0.9f, 0, 0},
    {EEmblem::LetterM, EStroke::Line, -0.35f, -0.45f, 0.35f, 0.55f, 0, 0},
    {EEmblem::LetterM, EStroke::Line, 0.0f, 0.1f, 0.35f, -0.55f, 0, 0},
    {EEmblem::LetterM, EStroke::Line, 0.35f, -0.45f, 0.0f, 0.9f, 0, 0},

    {EEmblem::LetterV, EStroke::Line, -0.35f, -0.45f, 0.35f, 0.9f, 0, 0},
    {EEmblem::LetterV, EStroke::Line, 0.0f, 0.45f, 0.35f, -0.9f, 0, 0},

    {EEmblem::LetterA, EStroke::Line, -0.35f, 0.45f, 0.35f, -0.9f, 0, 0},
    {EEmblem::LetterA, EStroke::Line, 0.0f, -0.45f, 0.35f, 0.9f, 0, 0},
    {EEmblem::LetterA, EStroke::Line, -0.2f, 0.1f, 0.4f, 0.0f, 0, 0},

    // A 270 degree arc open to the right.
    {EEmblem::LetterC, EStroke::Arc, -0.4f, -0.45f, 0.8f, 0.9f, 45, 270},

    {EEmblem::LetterP, EStroke::Line, -0.15f, -0.45f, 0.0f, 0.9f, 0, 0},
    {EEmblem::LetterP, EStroke::Arc, -0.375f, -0.45f, 0.45f, 0.45f, 270, 180},

    // A line and two half-circle arcs.
    {EEmblem::LetterB, EStroke::Line, -0.1f, -0.45f, 0.0f, 0.9f, 0, 0},
    {EEmblem::LetterB, EStroke::Arc, -0.325f, -0.45f, 0.45f, 0.45f, 270, 180},
    {EEmblem::LetterB, EStroke::Arc, -0.35f, 0.0f, 0.5f, 0.45f, 270, 180},

    {EEmblem::LetterR, EStroke::Line, -0.2f, -0.45f, 0.0f, 0.9f, 0, 0},
    {EEmblem::LetterR, EStroke::Arc, -0.425f, -0.45f, 0.45f, 0.45f, 270, 180},
    {EEmblem::LetterR, EStroke::Line, -0.2f, 0.0f, 0.3f, 0.45f, 0, 0},

    {EEmblem::SmallF, EStroke::Arc, -0.1f, -0.45f, 0.4f, 0.4f, 180, 90},
    {EEmblem::SmallF, EStroke::Line, -0.1f, -0.25f, 0.0f, 0.7f, 0, 0},
    {EEmblem::SmallF, EStroke::Line, -0.3f, -0.05f, 0.4f, 0.0f, 0, 0},

    {EEmblem::LettersSF, EStroke::Arc, -0.45f, -0.4f, 0.3f, 0.4f, -30, -240},
    {EEmblem::LettersSF, EStroke::Arc, -0.45f, 0.0f, 0.3f, 0.4f, -90, 240},
    {EEmblem::LettersSF, EStroke::Line, 0.1f, -0.4f, 0.0f, 0.8f, 0, 0},
    {EEmblem::LettersSF, EStroke::Line, 0.1f, -0.4f, 0.3f, 0.0f, 0, 0},
    {EEmblem::LettersSF, EStroke::Line, 0.1f, 0.0f, 0.25f, 0.0f, 0, 0},

    {EEmblem::LettersDB, EStroke::Line, -0.45f, -0.4f, 0.0f, 0.8f, 0, 0},
    {EEmblem::LettersDB, EStroke::Arc, -0.65f, -0.4f, 0.4f, 0.8f, 270, 180},
    {EEmblem::LettersDB, EStroke::Line, 0.1f, -0.4f, 0.0f, 0.8f, 0, 0},
    {EEmblem::LettersDB, EStroke::Arc, -0.075f, -0.4f, 0.35f, 0.4f, 270, 180},
    {EEmblem::LettersDB, EStroke::Arc, -0.1f, 0.0f, 0.4f, 0.4f, 270, 180},

    {EEmblem::UpsideDownT, EStroke::Line, 0.0f, -0.45f, 0.0f, 0.9f, 0, 0},
    {EEmblem::UpsideDownT, EStroke::Line, -0.35f, 0.45f, 0.7f, 0.0f, 0, 0},

    // Three short vertical strokes, each lower than the one before.
    {EEmblem::Steps, EStroke::Line, -0.35f, -0.45f, 0.0f, 0.4f, 0, 0},
    {EEmblem::Steps, EStroke::Line, 0.0f, -0.2f, 0.0f, 0.4f, 0, 0},
    {EEmblem::Steps, EStroke::Line, 0.35f, 0.05f, 0.0f, 0.4f, 0, 0},

    // Half an ellipse on a base line.
    {EEmblem::Mouse, EStroke::Arc, -0.3f, -0.4f, 0.6f, 1.0f, 180, 180},
    {EEmblem::Mouse, EStroke::Line, -0.3f, 0.1f, 0.6f, 0.0f, 0, 0},

    {EEmblem::PenNib, EStroke::Line, 0.0f, 0.45f, -0.25f, -0.55f, 0, 0},
    {EEmblem::PenNib, EStroke::Line, 0.0f, 0.45f, 0.25f, -0.55f, 0, 0},
    {EEmblem::PenNib, EStroke::Line, -0.25f, -0.1f, 0.0f, -0.35f, 0, 0},
    {EEmblem::PenNib, EStroke::Line, 0.25f, -0.1f, 0.0f, -0.35f, 0, 0},
    {EEmblem::PenNib, EStroke::Line, 0.0f, 0.45f, 0.0f, -0.4f, 0, 0},

    // A square pulse.
    {EEmblem::Pulse, EStroke::Line, -0.45f, 0.25f, 0.25f, 0.0f, 0, 0},
    {EEmblem::Pulse, EStroke::Line, -0.2f, 0.25f, 0.0f, -0.5f, 0, 0},
    {EEmblem::Pulse, EStroke::Line, -0.2f, -0.25f, 0.4f, 0.0f, 0, 0},
    {EEmblem::Pulse, EStroke::Line, 0.2f, -0.25f, 0.0f, 0.5f, 0, 0},
    {EEmblem::Pulse, EStroke::Line, 0.2f, 0.25f, 0.25f, 0.0f, 0, 0},

    {EEmblem::Square, EStroke::Line, -0.35f, -0.35f, 0.7f, 0.0f, 0, 0},
    {EEmblem::Square, EStroke::Line, 0.35f, -0.35f, 0.0f, 0.7f, 0, 0},
    {EEmblem::Square, EStroke::Line, 0.35f, 0.35f, -0.7f, 0.0f, 0, 0},
    {EEmblem::Square, EStroke::Line, -0.35f, 0.35f, 0.0f, -0.7f, 0, 0},

    {EEmblem::Arrow, EStroke::Line, -0.4f, 0.0f, 0.8f, 0.0f, 0, 0},
    {EEmblem::Arrow, EStroke::Line, 0.4f, 0.0f, -0.3f, -0.3f, 0, 0},
    {EEmblem::Arrow, EStroke::Line, 0.4f, 0.0f, -0.3f, 0.3f, 0, 0},

    // Two half-circle arcs: a hump, then a dip.
    {EEmblem::Wave, EStroke::Arc, -0.6f, -0.3f, 0.6f, 0.6f, 180, 180},
    {EEmblem::Wave, EStroke::Arc, 0.0f, -0.3f, 0.6f, 0.6f, 0, 180},

    {EEmblem::ThreeLines, EStroke::Line, -0.35f, -0.3f, 0.7f, 0.0f, 0, 0},
    {EEmblem::ThreeLines, EStroke::Line, -0.35f, 0.0f, 0.7f, 0.0f, 0, 0},
    {EEmblem::ThreeLines, EStroke::Line, -0.35f, 0.3f, 0.7f, 0.0f, 0, 0},

    {EEmblem::TwoBars, EStroke::Line, -0.2f, -0.4f, 0.0f, 0.8f, 0, 0},
    {EEmblem::TwoBars, EStroke::Line, 0.2f, -0.4f, 0.0f, 0.8f, 0, 0},

    {EEmblem::Dot, EStroke::Dot, -0.2f, -0.2f, 0.4f, 0.4f, 0, 0},

    {EEmblem::TwoDots, EStroke::Dot, -0.5f, -0.2f, 0.4f, 0.4f, 0, 0},
    {EEmblem::TwoDots, EStroke::Dot, 0.1f, -0.2f, 0.4f, 0.4f, 0, 0},

    {EEmblem::FourDots, EStroke::Dot, -0.45f, -0.45f, 0.4f, 0.4f, 0, 0},
    {EEmblem::FourDots, EStroke::Dot, 0.05f, -0.45f, 0.4f, 0.4f, 0, 0},
    {EEmblem::FourDots, EStroke::Dot, -0.45f, 0.05f, 0.4f, 0.4f, 0, 0},
    {EEmblem::FourDots, EStroke::Dot, 0.05f, 0.05f, 0.4f, 0.4f, 0, 0},
};

const CSymbolColour kGlyphWhite(255, 255, 255, 255);
// Runs from -0.9 to 0.9 on both axes, so it is centred on the pin point and stays inside the
// square from -1 to 1 that FitTypeGlyph scales to the target area.
const CGridRect kDiscRect{-0.9, -0.9, 1.8, 1.8};

// Like Ring and Line, this hands a new element over to the glyph, which owns it from then on.
// DrawTypeGlyph draws elements by rising index, so the order of these calls decides what lies on
// top.
void Disc(CSymbolGlyph& glyph, const CGridRect& rect, const CSymbolColour& colour)
{
    glyph.AddElement(std::make_unique<CSymbolDisc>(rect, colour));
}

void Ring(CSymbolGlyph& glyph, const CGridRect& rect, double pen, const CSymbolColour& colour)
{
    glyph.AddElement(std::make_unique<CSymbolEllipse>(rect, pen, colour, "solid"));
}

// dx and dy are offsets from (x, y), not an end point, which matches the Line rows of
// kEmblemStrokes and lets Block pass its sides as signed lengths.
void Line(CSymbolGlyph& glyph, double x, double y, double dx, double dy, double pen,
          const CSymbolColour& colour)
{
    glyph.AddElement(std::make_unique<CSymbolLine>(x, y, dx, dy, pen, colour));
}

// The disc over the whole glyph with a ring of pen 0.3 on its edge: the base of most families.
void RingedDisc(CSymbolGlyph& glyph, const CSymbolColour& fill, const CSymbolColour& ring)
{
    Disc(glyph, kDiscRect, fill);
    // The ring follows the disc because both use the same rectangle; added first, it would be
    // partly hidden by the opaque fill.
    Ring(glyph, kDiscRect, 0.3, ring);
}

// A filled block with a border of four lines.
void Block(CSymbolGlyph& glyph, const CGridRect& r)
{
    const CSymbolColour border(255, 128, 128, 128);
    // The fill is opaque, so a block added later hides the part of an earlier one that it
    // overlaps. MemArray relies on this.
    glyph.AddElement(std::make_unique<CSymbolRect>(r, CSymbolColour(255, 0, 0, 0)));
    // The sides run round the block, each starting where the last one ended. For the Mem block
    // they go from (-0.9, -0.5) to (0.9, -0.5), (0.9, 0.5), (-0.9, 0.5) and back, which is why the
    // last two lengths are negative.
    Line(glyph, r.x, r.y, r.width, 0, 0.3, border);
    Line(glyph, r.x + r.width, r.y, 0, r.height, 0.3, border);
    Line(glyph, r.x + r.width, r.y + r.height, -r.width, 0, 0.3, border);
    Line(glyph, r.x, r.y + r.height, 0, -r.height, 0.3, border);
}

// Four discs one square across around the centre, rings on them, and a disc over the middle.
void ArrayBase(CSymbolGlyph& glyph, const CSymbolColour& ringColour)
{
    const CSymbolColour fill(255, 0, 64, 0);
    // The four squares meet at the pin point and together cover -1 to 1 on both axes, slightly
    // more than kDiscRect.
    const CGridRect quarters[4] = {{-1, -1, 1, 1}, {0, -1, 1, 1}, {0, 0, 1, 1}, {-1, 0, 1, 1}};
    for (const CGridRect& r : quarters)
        Disc(glyph, r, fill);
    // A second loop, so that all four fills are down before the first ring. Neighbouring discs
    // touch, and a fill added after a ring could cover the edge of that ring where they meet.
    for (const CGridRect& r : quarters)
        Ring(glyph, r, 0.3, ringColour);
    // Has the same fill as the quarters and covers the inner parts of their rings out to 0.7 from
    // the centre. What remains is a scalloped rim around plain ground for the emblem.
    Disc(glyph, CGridRect{-0.7, -0.7, 1.4, 1.4}, fill);
}

// Must run before AddEmblem, since the bases are mostly opaque and would hide an emblem added
// earlier.
void AddFamilyBase(CSymbolGlyph& glyph, EFamily family)
{
    switch (family) {
    case EFamily::Data: {
        const CSymbolColour rings(255, 128, 192, 128);
        Disc(glyph, kDiscRect, CSymbolColour(255, 0, 64, 0));
        // Each small ring is 0.8 across and passes through the pin point, one in each quarter of
        // the disc.
        const CGridRect small[4] = {{-0.8, -0.8, 0.8, 0.8}, {0, 0, 0.8, 0.8}, {0, -0.8, 0.8, 0.8},
                                    {-0.8, 0, 0.8, 0.8}};
        for (const CGridRect& r : small)
            Ring(glyph, r, 0.1, rings);
        // Added last to cover the ends of the small rings. Their farthest points lie about 0.57 +
        // 0.4 = 0.97 from the centre, just past the disc edge at 0.9, where this wider ring of the
        // same colour runs.
        Ring(glyph, kDiscRect, 0.3, rings);
        break;
    }
    case EFamily::Array:
        ArrayBase(glyph, CSymbolColour(255, 128, 192, 128));
        break;
    case EFamily::GuiArray:
        ArrayBase(glyph, CSymbolColour(255, 255, 255, 0));
        break;
    case EFamily::Gui:
        RingedDisc(glyph, CSymbolColour(255, 0, 64, 0), CSymbolColour(255, 255, 255, 0));
        break;
    case EFamily::Poly:
        RingedDisc(glyph, CSymbolColour(255, 96, 96, 96), CSymbolColour(255, 255, 255, 255));
        break;
    case EFamily::Mono:
        RingedDisc(glyph, CSymbolColour(255, 0, 0, 128), CSymbolColour(255, 128, 128, 255));
        break;
    case EFamily::Midi:
        RingedDisc(glyph, CSymbolColour(255, 96, 0, 0), CSymbolColour(255, 255, 128, 128));
        break;
    case EFamily::Mem:
        Block(glyph, CGridRect{-0.9, -0.5, 1.8, 1});
        break;
    case EFamily::MemArray:
        // The back block spans -0.9 to 0.5 across and -0.5 to 0.3 down. The front one is shifted
        // by 0.4 both ways, so the pair is 1.8 wide, like the single Mem block.
        Block(glyph, CGridRect{-0.9, -0.5, 1.4, 0.8});
        Block(glyph, CGridRect{-0.5, -0.1, 1.4, 0.8});
        break;
    // These two share a base and are told apart by the emblem: Stream has a wave, Template has
    // none. The ring is half-transparent black, unlike the opaque rings of the other families.
    case EFamily::Stream:
    case EFamily::Template:
        RingedDisc(glyph, CSymbolColour(255, 64, 64, 64), CSymbolColour(128, 0, 0, 0));
        break;
    case EFamily::Rule:
        RingedDisc(glyph, CSymbolColour(255, 255, 255, 255), CSymbolColour(255, 64, 0, 0));
        break;
    case EFamily::Bus:
        RingedDisc(glyph, CSymbolColour(255, 0, 0, 0), CSymbolColour(255, 225, 225, 225));
        break;
    }
}

// Emblems are white except the grey wave of Stream and the light grey B of Bus.
CSymbolColour EmblemColour(EFamily family)
{
    switch (family) {
    case EFamily::Stream:
        return CSymbolColour(255, 116, 116, 116);
    case EFamily::Bus:
        return CSymbolColour(255, 210, 210, 210);
    // White also applies to Rule, whose disc is white. This does not show because Rule has no
    // emblem; one added to its row would be invisible on the disc without a case here.
    default:
        return kGlyphWhite;
    }
}

// Scans the whole stroke table and adds one element for each matching row. With None nothing
// matches, and the glyph is left as it was.
void AddEmblem(CSymbolGlyph& glyph, EEmblem emblem, const CSymbolColour& colour)
{
    // In grid squares like the coordinates, so it scales with the glyph. It serves lines and arcs;
    // dots are filled and have no pen.
    const double pen = 0.2;
    for (const SEmblemStroke& s : kEmblemStrokes) {
        if (s.emblem != emblem)
            continue;
        // Used by arcs and dots only. For a line, the same four numbers are a start point and an
        // offset, so a rectangle made from them has no meaning.
        CGridRect rect{s.x, s.y, s.w, s.h};
        switch (s.kind) {
        case EStroke::Line:
            Line(glyph, s.x, s.y, s.w, s.h, pen, colour);
            break;
        case EStroke::Arc:
            // The angles come before the rectangle in this constructor, the reverse of their order
            // in SEmblemStroke.
            glyph.AddElement(std::make_unique<CSymbolArc>(s.start, s.sweep, rect, pen, colour));
            break;
        case EStroke::Dot:
            Disc(glyph, rect, colour);
            break;
        }
    }
}

}  // namespace

// Fills m_glyphs from the tables above. It has to run before BuildPins, which takes plain pointers
// to these glyphs, and running it again later would replace the glyphs and leave those pointers
// dangling.
void CSymbolLibrary::BuildGlyphs()
{
    for (const SGlyphType& type : kGlyphTypes) {
        auto glyph = std::make_unique<CSymbolGlyph>(type.key, type.linkColour);
        AddFamilyBase(*glyph, type.family);
        // The emblem's colour depends on the family, not on the emblem itself: the letter B of Bus
        // is light grey, while the wave is white on Poly and grey on Stream.
        AddEmblem(*glyph, type.emblem, EmblemColour(type.family));
        // Ownership moves to the library. No row has key 0, so slot 0 is not filled here, and
        // lookups have to allow for a null entry.
        m_glyphs[size_t(type.key)] = std::move(glyph);
    }
}
