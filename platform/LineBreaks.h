// A text broken into lines no wider than a width, for what shows a long text in a place of its
// own (a message box): the toolkit's own text shows each line of a text whole, however long.
#pragma once

#include <functional>
#include <vector>

#include "platform/String.h"

// A line of a wrapped text: where its bytes lie in the text, and how wide it was taken to be (in
// the unit of the width it was wrapped to).
struct STextLine {
    int start = 0;
    int length = 0;
    int width = 0;
};

// How a wrap takes a line's width.
enum class ELineWidth {
    // Each line measured whole, its letters as they show side by side (a font's kerning and
    // shaping between them counted): a handful of measures a line. For a text of a few screens.
    Measured,
    // The sum of its letters' widths and of the kerning between two narrow letters side by
    // side, each letter (with what joins it) and each pair measured once however often the text
    // holds it: for a long text, in time in proportion to it with a measure per letter and pair
    // it holds (a measure costs about a microsecond a letter on the desktop's fonts, some 15 for
    // one letter). That is the width the line shows where a font places each glyph on a whole
    // pixel and kerns in pairs (the desktop's fonts for Latin, Greek and Cyrillic, and the
    // Japanese and Chinese ones); a font that joins three letters or more into one glyph, or
    // shapes a letter by both its neighbours (Arabic), shows a line a few pixels off.
    LetterSum,
};

// The lines of a text (the program's, "letters the 8 bits lack" in String.h) no wider than
// `widest` where the text can be broken; width measures a line (in pixels, or whatever unit
// `widest` is in), and a line is taken to grow no narrower with each letter it gains. The
// text's own line ends stay, each ending one line, which holds none of it: "\r\n" (as designs
// and "Text Load" end their lines), '\n', a lone '\r' (an old Mac file) and the line and
// paragraph separators U+2028 and U+2029 (in their kept form), the breaks the text engine draws
// (it draws no other letter as one). Each line ends at the furthest break that fits, of the
// first of these kinds that has one:
// - at a space, which the break takes (the lines hold the text's other letters in order), or
//   between two letters either of which is wide (IsWideLetter: Japanese and Chinese put no
//   spaces between their words), unless the next line would open with a closing letter
//   (IsClosingLetter: 」、。！) or this one end with an opening letter (IsOpeningLetter: 「);
// - inside a word longer than a line (a path), between any two letters, with the same care for
//   punctuation and never beside a no-break space ("« café »");
// - between any two letters (a run of punctuation longer than a line).
// A letter is never parted from a joining letter after it (IsJoiningLetter: a combining accent,
// a skin tone) nor from the letter after a zero-width joiner (an emoji of several): a line holds
// at least one letter with what joins it, however wide that is.
// The time and the measures grow in proportion to the text (never with the square of a
// paragraph or of a line); the memory besides the lines with the longest line.
std::vector<STextLine> WrapText(const CString& text, int widest, const std::function<int(const CString& line)>& width,
                                ELineWidth how);
// The lines of WrapText's Measured wrap as texts.
std::vector<CString> WrappedLines(const CString& text, int widest, const std::function<int(const CString& line)>& width);
