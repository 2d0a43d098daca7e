// Token parsers shared by the section splitter, the event language and the colouring grammars.
// Spirit classic, for the .cpp files of code/ only (see code/RunnerFrame.h). The scanners read
// the text as a C string (const char* iterators), as ParsePhrase sets them up.
//
// How positions fall out of the parser framework, which the colouring records and the texts the
// event language takes from its source depend on: the skipper runs before every token, and
// after every single-character test (a letter of a name, a digit of a number, a one-character
// punctuation sign) as well, so such a token ends after the white space (and, with skip_grammar,
// the comments) that follow it; a literal word ends right after its last character. Names are
// read one character at a time, so what the skipper passes over between two of their
// characters stays inside the name.
#pragma once

#include <memory>

#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_functor_parser.hpp>

#include "code/FormatSpan.h"
#include "code/RunnerFrame.h"
#include "platform/Collections.h"
#include "platform/String.h"

namespace zvcode {

// The run time's character tests in the "C" locale, spelled out so that no parse depends on the
// process locale.
inline bool IsLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
inline bool IsLetterOrDigit(char ch) { return IsLetter(ch) || IsDigit(ch); }

// The shapes of names in the languages.
enum class ENameForm {
    // Zero or more letters, digits or "_": the names of the event language's statements and
    // section headers. "_" is taken so that every name a declaration gives a connector can be
    // named there too (a declared "my_level" would otherwise be a statement that ends the text).
    eventName,
    letterThenAlnum,   // a letter, then letters and digits (names of the assembler)
    identifier,        // a letter, then letters, digits or "_"
};

// Where a name stands: from its first character to the end of its last one. What the skipper
// passed over after the last character is not part of it; what it passed over between two
// characters is.
struct SNameText {
    const char* first = nullptr;
    const char* last = nullptr;
    CString Text() const { return CString(first, int(last - first)); }
};

// A name read one character at a time with the skipper between the characters. Its attribute
// is the name's SNameText; its match length counts the name's characters (what the skipper
// passed over is not counted), which is what a difference with a table of names compares. A
// name of zero characters matches (empty, where it stood) only in the form eventName.
class name_parser : public boost::spirit::classic::parser<name_parser> {
public:
    typedef name_parser self_t;
    template <typename ScannerT>
    struct result {
        typedef typename boost::spirit::classic::match_result<ScannerT, SNameText>::type type;
    };

    explicit name_parser(ENameForm form) : m_form(form) {}

    template <typename ScannerT>
    typename boost::spirit::classic::parser_result<self_t, ScannerT>::type
    parse(const ScannerT& scan) const
    {
        const char* const save = scan.first;
        SNameText name;
        std::size_t length = 0;
        while (!scan.at_end() && Fits(*scan, length == 0)) {
            if (length == 0)
                name.first = scan.first;
            name.last = scan.first + 1;
            ++scan;
            ++length;
        }
        if (length == 0) {
            scan.first = save;
            if (m_form != ENameForm::eventName)
                return scan.no_match();
            name.first = name.last = save;
            return scan.create_match(0, name, save, save);
        }
        return scan.create_match(length, name, save, scan.first);
    }

private:
    bool Fits(char ch, bool first) const
    {
        switch (m_form) {
        case ENameForm::eventName: return IsLetterOrDigit(ch) || ch == '_';
        case ENameForm::letterThenAlnum: return first ? IsLetter(ch) : IsLetterOrDigit(ch);
        case ENameForm::identifier: return first ? IsLetter(ch) : IsLetterOrDigit(ch) || ch == '_';
        }
        return false;
    }

    ENameForm m_form;
};

// A token that ends with a single-character test: it takes the white space and comments after
// it. (The parser framework advances over a matched character without skipping.)
template <typename P>
auto CharToken(const P& p)
{
    return boost::spirit::classic::as_parser<P>::convert(p) >>
           boost::spirit::classic::functor_parser<SSkipAfter>();
}

// A number read one character at a time: an optional sign, digits, an optional fraction ("."
// and digits) and an optional exponent ("e" or "E", an optional sign, digits). Its text is the
// number with the skipped characters after it; Atof of that text gives its value.
inline auto NumberParser()
{
    using namespace boost::spirit::classic;
    return CharToken(!(ch_p('+') | ch_p('-')) >> +range_p('0', '9') >> !(ch_p('.') >> *range_p('0', '9')) >>
                     !(chset_p("eE") >> !(ch_p('+') | ch_p('-')) >> +range_p('0', '9')));
}

// An integer read one character at a time: an optional sign and digits.
inline auto IntegerParser()
{
    using namespace boost::spirit::classic;
    return CharToken(!(ch_p('+') | ch_p('-')) >> +range_p('0', '9'));
}

// The records of one colouring run: positions are counted from the start of the text.
class CSpanSink {
public:
    CSpanSink(CPtrArray* spans, const char* text) : m_pSpans(spans), m_pText(text) {}
    void Add(const char* first, const char* last, DWORD colour)
    {
        if (m_pSpans == nullptr)
            return;
        std::unique_ptr<CFormatSpan> span(new CFormatSpan(int(first - m_pText), int(last - m_pText), colour));
        m_pSpans->Add(span.get());
        span.release();
    }

private:
    CPtrArray* m_pSpans;
    const char* m_pText;
};

// Matches what its subject matches and, when it does, records the range from the subject's
// first character (after the skipper) to where the scanner stands after it, in one colour.
template <typename SubjectT>
class coloured_parser : public boost::spirit::classic::parser<coloured_parser<SubjectT>> {
public:
    typedef coloured_parser<SubjectT> self_t;
    template <typename ScannerT>
    struct result {
        typedef typename boost::spirit::classic::match_result<ScannerT, boost::spirit::classic::nil_t>::type type;
    };

    coloured_parser(const SubjectT& subject, CSpanSink* sink, DWORD colour)
        : m_subject(subject), m_pSink(sink), m_colour(colour)
    {
    }

    template <typename ScannerT>
    typename boost::spirit::classic::parser_result<self_t, ScannerT>::type
    parse(const ScannerT& scan) const
    {
        scan.at_end();  // the skipper, before the token's first character
        const char* save = scan.first;
        std::ptrdiff_t length = m_subject.parse(scan).length();
        if (length < 0)
            return scan.no_match();
        m_pSink->Add(save, scan.first, m_colour);
        return scan.create_match(std::size_t(length), boost::spirit::classic::nil_t(), save, scan.first);
    }

private:
    typename SubjectT::embed_t m_subject;
    CSpanSink* m_pSink;
    DWORD m_colour;
};

// Colours what p matches; a character is a single-character test, a string a literal word.
template <typename P>
coloured_parser<typename boost::spirit::classic::as_parser<P>::type> Coloured(const P& p, CSpanSink* sink,
                                                                              DWORD colour)
{
    return coloured_parser<typename boost::spirit::classic::as_parser<P>::type>(
        boost::spirit::classic::as_parser<P>::convert(p), sink, colour);
}

}  // namespace zvcode
