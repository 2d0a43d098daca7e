// A text broken into lines no wider than a width, for what shows a long text in a place of its
// own (a message box): the toolkit's own text shows each line of a text whole, however long.
#pragma once

#include <functional>
#include <vector>

#include "platform/String.h"

// The lines of a text (the program's, "letters the 8 bits lack" in String.h) no wider than
// `widest` where the text can be broken; width measures a line (in pixels, or whatever unit
// `widest` is in), and a line is taken to grow no narrower with each letter it gains. The
// text's own line breaks ('\n') stay. Each line ends at the furthest break that fits, of the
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
std::vector<CString> WrappedLines(const CString& text, int widest, const std::function<int(const CString& line)>& width);
