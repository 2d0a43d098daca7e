// What the layout of a text needs to know of a letter (a Unicode code point, as LetterAt and
// LetterIn read a text's letters): how wide it is shown, whether it belongs with the letter
// before it, and where the lines of East Asian texts may not break. Each is a table of Unicode
// 14's ranges (LetterKinds.cpp), read by one lookup.
#pragma once

// East Asian width W (wide) or F (fullwidth): CJK ideographs, kana, Hangul, fullwidth forms,
// most emoji. Such a glyph is about one em wide, and the texts of those scripts put no spaces
// between their words: a line may break before or after such a letter.
bool IsWideLetter(char32_t letter);
// A letter that is drawn with the one before it and never starts a line of its own: the
// combining marks (general categories Mn, Mc, Me: accents, vowel signs, the kana voicing marks,
// variation selectors), the zero-width joiner and non-joiner, the halfwidth voicing marks, the
// emoji skin tones and the tags of flags.
bool IsJoiningLetter(char32_t letter);
// A letter no line opens with: closing brackets (general category Pe), quotation marks (Pi and
// Pf: which of them close depends on the language, « in German, “ in German and in English),
// and the letters Japanese typesetting keeps at the end of the line before (、。，．・：；！？
// and their ASCII forms, hyphens, iteration marks, the prolonged sound mark, small kana).
bool IsClosingLetter(char32_t letter);
// A letter no line ends with: opening brackets (general category Ps) and quotation marks (Pi
// and Pf, which open in one language or another).
bool IsOpeningLetter(char32_t letter);
