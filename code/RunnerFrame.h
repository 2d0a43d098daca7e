// The common frame of a language run, and the comment-skipping skipper most languages use.
// For the .cpp files of code/ only: it brings in the Spirit classic parser framework, whose
// headers are heavy, so no header outside code/ may include it.
//
// A run, inside a language's entry (code/LanguageRunner.h):
//   1. bind the objects its actions work on in the language's parse context
//      (CContextBinding puts each binding back when the run ends, also by an exception);
//   2. make the grammar object (its rules are built anew for every run; the event code keeps
//      one grammar, see RunEventCode) and the skipper;
//   3. ParsePhrase: parse at phrase level from the first character up to the terminating
//      zero, applying the skipper before every token.
// The parse result is not looked at: a text takes effect up to the first statement that
// does not match. Names built from repeated character parsers without a lexeme directive get
// the skipper between their characters too, so white space (and, with skip_grammar, comments)
// inside a name becomes part of the name's text.
#pragma once

#include <cstddef>
#include <cstring>

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include "platform/String.h"

namespace zvcode {

// Sets a parse-context pointer for the length of one run and puts back what it held before:
// null, or the object of the run that a nested run interrupted.
template <class T>
class CContextBinding {
public:
    CContextBinding(T*& slot, T* object) : m_slot(slot), m_previous(slot) { m_slot = object; }
    ~CContextBinding() { m_slot = m_previous; }
    CContextBinding(const CContextBinding&) = delete;
    CContextBinding& operator=(const CContextBinding&) = delete;

private:
    T*& m_slot;
    T* m_previous;
};

// The white-space characters of the run time's space test in the "C" locale. Spelled out so
// that a parse never depends on the process locale.
inline boost::spirit::classic::chset<char> SpaceChars()
{
    return boost::spirit::classic::chset<char>(" \t\n\v\f\r");
}

// Skips one of, tried in this order: a white-space character; "//" and everything after it up
// to and including the end of the line ("\r\n", "\r" or "\n") or the end of the text; "/*"
// and everything after it up to and including the first "*/". Comments do not nest; a "/*"
// without its "*/" is not skipped, so the parse stops there.
struct skip_grammar : public boost::spirit::classic::grammar<skip_grammar> {
    template <typename ScannerT>
    struct definition {
        explicit definition(const skip_grammar&)
        {
            using namespace boost::spirit::classic;
            skip = SpaceChars()
                 | (str_p("//") >> *(anychar_p - eol_p) >> !eol_p)
                 | (str_p("/*") >> *(anychar_p - str_p("*/")) >> str_p("*/"));
        }
        boost::spirit::classic::rule<ScannerT> skip;
        const boost::spirit::classic::rule<ScannerT>& start() const { return skip; }
    };
};

// The skipper of the languages that skip white space only (no comments).
inline boost::spirit::classic::chset<char> space_skipper() { return SpaceChars(); }

// For functor_parser: applies the skipper and matches the empty text there. Placed after a
// token, it takes the white space (and comments) that follow into the token's match.
struct SSkipAfter {
    typedef boost::spirit::classic::nil_t result_t;
    template <typename ScannerT>
    std::ptrdiff_t operator()(const ScannerT& scan, result_t&) const
    {
        scan.at_end();
        return 0;
    }
};

// Parses text as a phrase with the skipper; answers how many characters were consumed (the
// languages ignore it; tests read it). The text ends at its first NUL, as a C string.
template <class Grammar, class Skipper>
int ParsePhrase(const CString& text, const Grammar& grammar, const Skipper& skipper)
{
    const char* first = text.c_str();
    const char* last = first + std::strlen(first);
    boost::spirit::classic::parse_info<const char*> info =
        boost::spirit::classic::parse(first, last, grammar, skipper);
    return int(info.stop - first);
}

// ParsePhrase with skip_grammar's skipping at less cost: one white-space character is tried
// before the skip grammar is entered, and the grammar only where a comment may start, so the
// same characters are skipped without the grammar's cost before every token.
template <class Grammar>
int ParsePhraseSkippingComments(const CString& text, const Grammar& grammar)
{
    using namespace boost::spirit::classic;
    skip_grammar comments;
    return ParsePhrase(text, grammar, SpaceChars() | (eps_p(ch_p('/')) >> comments));
}

}  // namespace zvcode
