#include "platform/LineBreaks.h"

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/LetterKinds.h"

namespace {

// How freely a line may break between two letters, from never to wherever a line must.
enum class EBreak {
    Never,     // inside a letter with what joins it
    Letters,   // between any letters (before a closing letter, after an opening one, beside a
               // no-break space)
    Word,      // inside a word
    Line,      // at a space, beside a wide letter
};

bool IsNoBreakSpace(char32_t letter)
{
    return letter == 0xA0 || letter == 0x2007 || letter == 0x202F || letter == 0x2060 || letter == 0xFEFF;
}

// The break between the letters before and at.
EBreak BreakBetweenLetters(char32_t before, char32_t at)
{
    if (IsJoiningLetter(at) || before == 0x200D)
        return EBreak::Never;
    if (at == ' ')
        return EBreak::Line;
    // After a space the break at the space is the one to take (it takes the space).
    if (before == ' ' || IsClosingLetter(at) || IsOpeningLetter(before) || IsNoBreakSpace(before) ||
        IsNoBreakSpace(at))
        return EBreak::Letters;
    return IsWideLetter(before) || IsWideLetter(at) ? EBreak::Line : EBreak::Word;
}

// BreakBetweenLetters, from a table for two ASCII letters (most of a long text's pairs), which
// takes a tenth of the letter tables' lookups.
EBreak BreakBetween(char32_t before, char32_t at)
{
    struct SAsciiBreaks {
        EBreak kinds[0x80][0x80];
        SAsciiBreaks()
        {
            for (char32_t b = 0; b < 0x80; ++b)
                for (char32_t a = 0; a < 0x80; ++a)
                    kinds[b][a] = BreakBetweenLetters(b, a);
        }
    };
    static const SAsciiBreaks ascii;
    return before < 0x80 && at < 0x80 ? ascii.kinds[before][at] : BreakBetweenLetters(before, at);
}

// The widths of a text's pieces, the runs between two places where a line may break (a letter
// with what joins it), each piece measured once however often the text holds it, and the
// kerning between two narrow letters side by side (what "AV" takes less than "A" and "V" apart),
// each pair measured once: a line's width is then the sum of its pieces' and of the kerning
// between them, as a font engine that places each glyph on a whole pixel lays it out (wide
// letters, Japanese and Chinese, are taken unkerned: their fonts set them on a grid, and the
// pairs of a long Japanese text would be tens of thousands).
class CPieceWidths {
public:
    explicit CPieceWidths(const std::function<int(const CString&)>& width)
        : m_width(width), m_asciiPairs(0x80 * 0x80, kUnmeasured)
    {
        for (int& w : m_ascii)
            w = -1;
    }

    // The piece of `letters` letters, the first of them `first`, from byte `from` to `to`.
    int Of(const CString& text, int from, int to, char32_t first, int letters)
    {
        if (letters == 1)
            return OfLetter(first, [&] { return text.Mid(from, to - from); });
        std::string key(text.c_str() + from, size_t(to - from));
        const auto found = m_pieces.find(key);
        if (found != m_pieces.end())
            return found->second;
        const int w = m_width(text.Mid(from, to - from));
        m_pieces.emplace(std::move(key), w);
        return w;
    }

    // What the letter after takes off (or adds to) the two letters' widths apart; 0 beside a wide
    // letter, and for pairs past the most measured (a text of thousands of narrow letters of
    // many scripts: its lines are then a pixel or two off).
    int Kerning(char32_t before, char32_t after)
    {
        if (before < 0x80 && after < 0x80) {
            int& kerning = m_asciiPairs[before * 0x80 + after];
            if (kerning == kUnmeasured)
                kerning = Measure(before, after);
            return kerning;
        }
        if (IsWideLetter(before) || IsWideLetter(after))
            return 0;
        const uint64_t key = uint64_t(before) << 32 | after;
        const auto found = m_pairs.find(key);
        if (found != m_pairs.end())
            return found->second;
        if (m_pairs.size() >= kMostPairs)
            return 0;
        const int kerning = Measure(before, after);
        m_pairs.emplace(key, kerning);
        return kerning;
    }

private:
    static constexpr int kUnmeasured = INT_MIN;
    // Some 15 microseconds a measure on the desktop's fonts: at most about a tenth of a second.
    static constexpr size_t kMostPairs = 8192;

    int Measure(char32_t before, char32_t after)
    {
        const int pair = m_width(LetterText(before) + LetterText(after));
        return pair - OfLetter(before, [&] { return LetterText(before); }) -
               OfLetter(after, [&] { return LetterText(after); });
    }

    // A letter's width; text gives the letter as a text when it must be measured.
    template <class Text>
    int OfLetter(char32_t letter, const Text& text)
    {
        if (letter < 0x80) {
            int& w = m_ascii[letter];
            if (w < 0)
                w = m_width(text());
            return w;
        }
        const auto found = m_letters.find(letter);
        if (found != m_letters.end())
            return found->second;
        return m_letters[letter] = m_width(text());
    }

    const std::function<int(const CString&)>& m_width;
    int m_ascii[0x80];
    std::vector<int> m_asciiPairs;  // two ASCII letters' kerning, the first's times 0x80 and the second's
    std::unordered_map<char32_t, int> m_letters;
    std::unordered_map<std::string, int> m_pieces;
    std::unordered_map<uint64_t, int> m_pairs;
};

// The lines of one paragraph (a part of the text without line breaks), one after another. Each
// line walks its letters from its start only as far as its search for the furthest place that
// fits asks, which is about as far as the sum of its letters' widths reaches the widest: every
// letter of the paragraph is read about twice.
class CParagraphWrap {
public:
    CParagraphWrap(const CString& text, int from, int to, int widest, const std::function<int(const CString&)>& width,
                   ELineWidth how, CPieceWidths& pieces)
        : m_text(text), m_to(to), m_widest(widest), m_width(width), m_how(how), m_pieces(pieces), m_start(from)
    {
    }

    void AppendLines(std::vector<STextLine>& lines)
    {
        if (m_start == m_to) {
            lines.push_back({m_start, 0, 0});
            return;
        }
        while (m_start < m_to) {
            Restart();
            // The sum of the letters' widths guesses how many places fit: they are walked until
            // one is past the widest.
            while (!m_ended && (m_places.empty() || m_places.back().sum <= m_widest))
                Step();
            size_t guess = m_places.size();
            while (guess > 0 && m_places[guess - 1].sum > m_widest)
                --guess;
            const size_t fit = FittingPlaces(guess);
            // The line's end: the furthest break within reach of the most natural kind there is
            // (the text's end a line break); one letter with what joins it when nothing fits.
            size_t end = fit > 0 ? fit - 1 : 0;
            if (fit > 0 && m_places[end].at < m_to) {
                for (EBreak kind : {EBreak::Line, EBreak::Word}) {
                    size_t k = fit;
                    while (k > 0 && m_places[k - 1].kind < kind)
                        --k;
                    if (k > 0) {
                        end = k - 1;
                        break;
                    }
                }
            }
            const int at = m_places[end].at;
            lines.push_back({m_start, at - m_start, Width(end)});
            m_start = at < m_to && m_text[at] == ' ' ? at + 1 : at;
        }
    }

private:
    // A place after the line's start where it may end: its byte, the kind of break there, the
    // sum of the widths of the line's pieces before it and the line's measured width (-1 until
    // measured).
    struct SPlace {
        int at;
        EBreak kind;
        int sum;
        int measured;
    };

    void Restart()
    {
        m_places.clear();
        m_at = m_pieceStart = m_start;
        m_pieceLetters = 0;
        m_lastLetter = 0;
        m_sum = 0;
        m_ended = false;
    }

    // Reads the next letter: the place before it, when a line may break there, closes the piece
    // before it; the paragraph's end closes the last.
    void Step()
    {
        if (m_at >= m_to) {
            ClosePiece(EBreak::Line);
            m_ended = true;
            return;
        }
        char32_t letter = 0;
        const int size = LetterIn(m_text.c_str(), m_to, m_at, &letter);
        if (m_at > m_start) {
            const EBreak kind = BreakBetween(m_previous, letter);
            if (kind != EBreak::Never)
                ClosePiece(kind);
        }
        if (m_pieceLetters++ == 0)
            m_pieceFirst = letter;
        m_previous = letter;
        m_at += size;
    }

    void ClosePiece(EBreak kind)
    {
        // The piece ends where the letter being read starts (m_at, or the paragraph's end).
        const int end = m_at;
        // Kerning between two letters that are each a piece of their own.
        if (m_pieceLetters == 1 && m_lastLetter != 0)
            m_sum += m_pieces.Kerning(m_lastLetter, m_pieceFirst);
        m_sum += m_pieces.Of(m_text, m_pieceStart, end, m_pieceFirst, m_pieceLetters);
        m_lastLetter = m_pieceLetters == 1 ? m_pieceFirst : 0;
        m_places.push_back({end, kind, m_sum, -1});
        m_pieceStart = end;
        m_pieceLetters = 0;
    }

    // Whether the line has a place k (walked as far as that), false past the paragraph's end.
    bool Reach(size_t k)
    {
        while (m_places.size() <= k && !m_ended)
            Step();
        return k < m_places.size();
    }

    // The width of the line up to place k, as the wrap takes it.
    int Width(size_t k)
    {
        SPlace& place = m_places[k];
        if (m_how == ELineWidth::LetterSum)
            return place.sum;
        if (place.measured < 0)
            place.measured = m_width(m_text.Mid(m_start, place.at - m_start));
        return place.measured;
    }

    bool Fits(size_t k) { return Width(k) <= m_widest; }

    // How many places from the line's start on have a line that fits: each below that number
    // does, none from it on (a line grows no narrower with each letter). Found in a few measures
    // near the sum's guess, by galloping away from it and then halving: a number of measures
    // that grows with the logarithm of how far the guess was off.
    size_t FittingPlaces(size_t guess)
    {
        size_t lo = 0, hi = 0;  // places below lo fit, hi and those after it do not
        if (guess == 0 || Fits(guess - 1)) {
            lo = guess;
            for (size_t step = 1;; step *= 2) {
                const size_t k = lo + step - 1;
                if (!Reach(k)) {
                    hi = m_places.size();
                    break;
                }
                if (!Fits(k)) {
                    hi = k;
                    break;
                }
                lo = k + 1;
            }
        } else {
            hi = guess - 1;
            for (size_t step = 1;; step *= 2) {
                if (hi < step) {
                    lo = 0;
                    break;
                }
                const size_t k = hi - step;
                if (Fits(k)) {
                    lo = k + 1;
                    break;
                }
                hi = k;
            }
        }
        while (lo < hi) {
            const size_t k = lo + (hi - lo) / 2;
            if (Fits(k))
                lo = k + 1;
            else
                hi = k;
        }
        return lo;
    }

    const CString& m_text;
    const int m_to;
    const int m_widest;
    const std::function<int(const CString&)>& m_width;
    const ELineWidth m_how;
    CPieceWidths& m_pieces;

    int m_start;                  // the line's first byte
    std::vector<SPlace> m_places;  // the places after it walked so far, in order
    int m_at = 0;                 // the next letter to read
    char32_t m_previous = 0;      // the letter before it
    int m_pieceStart = 0;         // the first byte of the piece being read
    char32_t m_pieceFirst = 0;    // and its first letter
    int m_pieceLetters = 0;       // its letters so far
    char32_t m_lastLetter = 0;    // the piece before it when that is one letter, else 0
    int m_sum = 0;                // the widths of the pieces closed since the line's start
    bool m_ended = false;         // the paragraph's end is a place
};

// The first of the text's own line ends at or after byte `from`, the start of a letter: its
// byte, and its size in bytes into *size (the text's length and 0 when there is none). The
// letters are walked whole, never searched for as bytes: "сâ€¨" is 81 D1 81 E2 80 A8, a kept
// "с" and three Windows-1252 letters, whose last four bytes are a kept U+2028's.
int LineEndIn(const CString& text, int from, int* size)
{
    const char* chars = text.c_str();
    const int length = text.GetLength();
    for (int at = from; at < length;) {
        const char byte = chars[at];
        if (byte == '\n') {
            *size = 1;
            return at;
        }
        if (byte == '\r') {
            *size = at + 1 < length && chars[at + 1] == '\n' ? 2 : 1;
            return at;
        }
        // Every other letter of more than a byte is kept behind the mark (String.h).
        if (byte != '\x81') {
            ++at;
            continue;
        }
        char32_t letter = 0;
        const int letterSize = LetterIn(chars, length, at, &letter);
        if (letter == 0x2028 || letter == 0x2029) {
            *size = letterSize;
            return at;
        }
        at += letterSize;
    }
    *size = 0;
    return length;
}

}  // namespace

std::vector<STextLine> WrapText(const CString& text, int widest, const std::function<int(const CString& line)>& width,
                                ELineWidth how)
{
    std::vector<STextLine> lines;
    CPieceWidths pieces(width);
    for (int start = 0;;) {
        int size = 0;
        const int end = LineEndIn(text, start, &size);
        CParagraphWrap(text, start, end, widest, width, how, pieces).AppendLines(lines);
        if (size == 0)
            return lines;
        start = end + size;
    }
}

std::vector<CString> WrappedLines(const CString& text, int widest, const std::function<int(const CString& line)>& width)
{
    std::vector<CString> lines;
    for (const STextLine& line : WrapText(text, widest, width, ELineWidth::Measured))
        lines.push_back(text.Mid(line.start, line.length));
    return lines;
}
