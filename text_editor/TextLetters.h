// The letters of a line of the text views, read from the line's bytes in place. A line is a
// text of the program (platform/String.h, "letters the 8 bits lack"): a byte is a Windows-1252
// letter, and a kept form of three to five bytes (a letter Windows-1252 lacks, a kept byte of
// a name on disk) is one letter. The views keep the cursor, the selection and every edit
// between letters, and give each letter its screen cells: a tab to the next tab stop, a letter
// East Asian wide or fullwidth two (as terminals do: such a glyph is about one em wide, some
// two thirds more than a cell of a fixed-pitch font, and drawn in one cell it would cover its
// neighbour), every other letter one.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

// The bytes (1, or 3 to 5) of the letter that starts at chars[i] (LetterIn); 1 outside the line.
int LineLetterSize(const char* chars, int length, int i);
// The letter that starts at chars[i] in Unicode (LetterAt); 0 outside the line.
char32_t LineLetterAt(const char* chars, int length, int i);
// The start of the letter that ends at i, a letter boundary (0 for 0; LetterStartIn).
int LineLetterBefore(const char* chars, int length, int i);
// The start of the letter that holds byte i: i itself at a boundary and at the end.
int LineLetterStart(const char* chars, int length, int i);
// The screen cells of a letter other than a tab: 2 for East Asian wide and fullwidth letters
// (CJK, kana, Hangul, fullwidth forms, most emoji), 1 for every other.
int LetterCells(char32_t letter);
// The screen column after the letter at chars[i], which starts at column: a tab reaches the
// next multiple of tabSize. i moves to the next letter.
int StepLetter(const char* chars, int length, int& i, int column, int tabSize);
