/*
 * Measures the letters of a line in place, in bytes and screen cells, leaving the recognition of
 * multi-byte letters to LetterIn and LetterStartIn.
 */
#include "text_editor/TextLetters.h"

#include <algorithm>

#include "platform/LetterKinds.h"

int LineLetterSize(const char* chars, int length, int i)
{
    return LetterIn(chars, length, i);
}

char32_t LineLetterAt(const char* chars, int length, int i)
{
    char32_t letter = 0;
    LetterIn(chars, length, i, &letter);
    return letter;
}

int LineLetterBefore(const char* chars, int length, int i)
{
    // Byte i - 1 belongs to the letter before; an i past the end counts as the end.
    return i <= 0 ? 0 : LetterStartIn(chars, length, std::min(i, length) - 1);
}

int LineLetterStart(const char* chars, int length, int i)
{
    return LetterStartIn(chars, length, i);
}

int LetterCells(char32_t letter)
{
    return IsWideLetter(letter) ? 2 : 1;
}

int StepLetter(const char* chars, int length, int& i, int column, int tabSize)
{
    const unsigned char c = static_cast<unsigned char>(chars[i]);
    if (c < 0x80) {
        ++i;
        // With tabSize 4, a tab at column 5 leads to 8, one at column 8 to 12.
        return c == '\t' ? column + tabSize - column % tabSize : column + 1;
    }
    char32_t letter = 0;
    const int size = LetterIn(chars, length, i, &letter);
    i += size;
    return column + (size > 1 ? LetterCells(letter) : 1);
}
