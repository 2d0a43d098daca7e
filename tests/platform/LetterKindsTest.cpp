// The letter tables against Python's unicodedata, every code point: East Asian widths, general
// categories, and the letters Japanese typesetting keeps from a line's start.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/LetterKinds.h"
#include "tests/support/TestSupport.h"

namespace {

// For each kind a line: its name, then the ranges of code points of that kind ("first-last" in
// hex). The Japanese letters no line opens with, beside the closing punctuation: ! , . : ; ?
// 、。，．：；？！・‼⁇⁈⁉ ‐–〜゠ ヽヾゝゞ々〻゛゜ ー, the small kana ぁぃぅぇぉっゃゅょゎゕゖ
// ァィゥェォッャュョヮヵヶ ㇰ..ㇿ and the halfwidth ｡､･ｧｨｩｪｫｬｭｮｯｰ.
const char* const kKindsScript = R"(
import unicodedata
japanese = set(map(ord, '!,.:;?\u3001\u3002\uff0c\uff0e\uff1a\uff1b\uff1f\uff01\u30fb\u203c\u2047\u2048\u2049'
                        '\u2010\u2013\u301c\u30a0\u30fd\u30fe\u309d\u309e\u3005\u303b\u309b\u309c\u30fc'
                        '\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308e\u3095\u3096'
                        '\u30a1\u30a3\u30a5\u30a7\u30a9\u30c3\u30e3\u30e5\u30e7\u30ee\u30f5\u30f6'
                        '\uff61\uff64\uff65\uff67\uff68\uff69\uff6a\uff6b\uff6c\uff6d\uff6e\uff6f\uff70'))
japanese |= set(range(0x31f0, 0x3200))
kinds = [
    ('assigned', lambda c, cat: cat != 'Cn'),
    ('wide', lambda c, cat: unicodedata.east_asian_width(chr(c)) in 'WF'),
    ('joining', lambda c, cat: cat in ('Mn', 'Mc', 'Me') or c in (0x200c, 0x200d, 0xff9e, 0xff9f)
                               or 0x1f3fb <= c <= 0x1f3ff or 0xe0020 <= c <= 0xe007f),
    ('closing', lambda c, cat: cat in ('Pe', 'Pi', 'Pf') or c in japanese),
    ('opening', lambda c, cat: cat in ('Ps', 'Pi', 'Pf')),
]
print(unicodedata.unidata_version)
for name, kind in kinds:
    ranges, first = [], None
    for c in range(0x110001):
        inside = c < 0x110000 and kind(c, unicodedata.category(chr(c)))
        if inside and first is None:
            first = c
        elif not inside and first is not None:
            ranges.append('%x-%x' % (first, c - 1))
            first = None
    print(name, ' '.join(ranges))
)";

// Whether each code point is of the kind, from a line of ranges.
std::vector<bool> Members(const std::string& ranges)
{
    std::vector<bool> in(0x110000, false);
    std::istringstream words(ranges);
    for (std::string range; words >> range;) {
        const size_t dash = range.find('-');
        const unsigned long first = std::stoul(range.substr(0, dash), nullptr, 16);
        const unsigned long last = std::stoul(range.substr(dash + 1), nullptr, 16);
        for (unsigned long c = first; c <= last && c < in.size(); ++c)
            in[c] = true;
    }
    return in;
}

}  // namespace

// Each kind over every code point. Python names unassigned code points of no width of their
// own, where the tables take the CJK blocks whole, as the standard gives their width: the
// widths are compared over the assigned letters.
TEST(LetterKinds, EveryCodePointIsOfTheKindsPythonsUnicodeDataGivesIt)
{
    std::istringstream out(zvtest::RunPython(kKindsScript));
    std::string version;
    std::getline(out, version);
    // The tables are Unicode 14's (Debian bookworm's Python 3.11 has that too); a later
    // version kinds letters the tables do not know.
    if (version != "14.0.0")
        GTEST_SKIP() << "Python's unicodedata is Unicode " << version << ", the tables Unicode 14.0.0";
    std::vector<std::vector<bool>> kinds;
    for (std::string line; std::getline(out, line);)
        kinds.push_back(Members(line.substr(line.find(' ') + 1)));
    ASSERT_EQ(kinds.size(), 5u);
    const std::vector<bool>& assigned = kinds[0];
    const struct {
        const char* name;
        bool (*ours)(char32_t);
        const std::vector<bool>& python;
        bool assignedOnly;
    } cases[] = {
        {"wide", IsWideLetter, kinds[1], true},
        {"joining", IsJoiningLetter, kinds[2], false},
        {"closing", IsClosingLetter, kinds[3], false},
        {"opening", IsOpeningLetter, kinds[4], false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int wrong = 0;
        for (char32_t u = 0; u < 0x110000; ++u) {
            if ((assigned[u] || !c.assignedOnly) && c.ours(u) != c.python[u] && ++wrong <= 10)
                ADD_FAILURE() << std::hex << "U+" << unsigned(u) << ": ours " << c.ours(u) << ", Python's " << c.python[u];
        }
        EXPECT_EQ(wrong, 0);
    }
}
