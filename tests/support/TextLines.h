// Lines of text of a few kinds, for the benchmarks of large texts: UTF-8, as the desktop, a
// file or the clipboard hands them over, each line ending in "\n". A line is two to six
// phrases of its kind picked by a fixed sequence, so every run makes the same text.
#pragma once

#include <cstddef>
#include <string>

namespace zvtest {

enum class LinesOf {
    Ascii,     // English words, digits and ASCII signs
    Japanese,  // Japanese with its own punctuation (、。「」！？・：), digits and a few
               // Windows-1252 signs (…, —)
    Mixed,     // French, German and Japanese lines one after another: accented letters,
               // « », „ “, ’, œ and ß beside letters Windows-1252 lacks
    European,  // French and German lines one after another: every letter one Windows-1252 has
    Azerbaijani,  // Latin letters beside ones Windows-1252 lacks (ı, ş, ğ, ə) in nearly every word
    Accidental,   // Dhivehi (Thaana) and English words with phonetic signs (/ʃʊɹ/) one line after
                  // another: every letter beyond ASCII one a Windows-1252 text makes by accident
};

class TextLines {
public:
    explicit TextLines(LinesOf kind, unsigned seed = 12345);
    // Appends whole lines to *s while it stays at most `size` bytes long; the next call goes
    // on with the line that did not fit. A line is at most a few hundred bytes.
    void AppendUpTo(std::string* s, size_t size);

private:
    void MakeLine();

    LinesOf m_kind;
    unsigned m_seed;
    int m_line = 0;
    std::string m_next;  // the line that comes next
};

// `size` bytes of lines of the kind, at most (whole lines).
std::string LinesUpTo(LinesOf kind, size_t size);

// The Windows-1252 bytes of UTF-8 text, as a Windows program writes it: each letter Windows-1252
// has as its byte, any other as '?'. The program's own conversions are not used, so that a
// benchmark built against an older tree makes the same bytes.
std::string Windows1252Of(const std::string& utf8);

}  // namespace zvtest
