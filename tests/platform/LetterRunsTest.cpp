// The conversions and the text-file reader take runs of letters many bytes at a time, sixteen
// bytes (SSE2) or thirty-two (AVX2, where the processor has it) at a time; letter by letter
// (SetLetterRuns) they are the reference the runs of each width must match byte for byte. Random and
// built byte strings go through both: runs of ASCII and of letters of every length, letters with
// and without a byte of their own, an accident's letters, bytes that are no UTF-8 (stray
// continuation bytes, overlong forms, surrogates, cut letters, F5..FF), kept letters and kept
// bytes of a text, the byte order mark, line ends, and all of it shifted across the runs' steps
// of 16 bytes. The reader is also checked against Python's reading of the same files by the rule
// of String.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/String.h"
#include "tests/support/FileTextReads.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextFileRule.h"

namespace {

using zvtest::RunsOfProcessor;
using zvtest::TakingLetters;

const char* NameOf(ELetterRuns runs)
{
    return zvtest::NameOfRuns(runs);
}

std::string Utf8Of(char32_t u)
{
    std::string s;
    if (u < 0x80) {
        s += char(u);
    } else if (u < 0x800) {
        s += char(0xC0 | (u >> 6));
        s += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += char(0xE0 | (u >> 12));
        s += char(0x80 | ((u >> 6) & 0x3F));
        s += char(0x80 | (u & 0x3F));
    } else {
        s += char(0xF0 | (u >> 18));
        s += char(0x80 | ((u >> 12) & 0x3F));
        s += char(0x80 | ((u >> 6) & 0x3F));
        s += char(0x80 | (u & 0x3F));
    }
    return s;
}

// Pieces of UTF-8 files and texts, each chosen to meet a different path of the runs or of the
// letters one by one.
const std::vector<std::string>& Utf8Pieces()
{
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> p;
        const char32_t letters[] = {
            // ASCII, line ends, NUL
            'a', 'Z', ' ', '.', '\n', '\r', 0x7F, 0,
            // two bytes: with a byte (C2 A0..BF, C3), C1 controls with and without one, the
            // Windows-1252 letters of C5, C6, CB, others of C5, an accident's (C9, CA, DC..DF),
            // Cyrillic, Hebrew
            0xA0, 0xA9, 0xBF, 0xC7, 0xE9, 0xFF, 0x80, 0x85, 0x8D, 0x8F, 0x90, 0x9D, 0x9F, 0x152, 0x153, 0x160,
            0x161, 0x178, 0x17D, 0x17E, 0x192, 0x2C6, 0x2DC, 0x15F, 0x142, 0x151, 0x162, 0x179, 0x17C, 0x17F,
            0x191, 0x193, 0x2C5, 0x2C7, 0x2DB, 0x2DD, 0x131, 0x11F, 0x130, 0x240, 0x259,
            0x283, 0x2AF, 0x2B0, 0x2FF, 0x700, 0x781, 0x7B0, 0x7C0, 0x7FF, 0x436, 0x5D0, 0x1E9,
            // three bytes: Windows-1252's punctuation and others of E2, E0's, ED's, CJK, kana,
            // Hangul, private use, U+FEFF, U+FFFD, U+FFFF
            0x2013, 0x2014, 0x2018, 0x201C, 0x201E, 0x2020, 0x2022, 0x2026, 0x2030, 0x2039, 0x20AC, 0x2122,
            0x2015, 0x2003, 0x2190, 0x2212, 0x0800, 0x0915, 0x0E01, 0x0FFF, 0x1000, 0x3001, 0x3042, 0x65E5,
            0x9AA8, 0xD000, 0xD7A3, 0xD7FF, 0xE000, 0xF8FF, 0xFEFF, 0xFFFD, 0xFFFF,
            // four bytes
            0x10000, 0x1F3B9, 0x10FFFF,
        };
        for (char32_t u : letters)
            p.push_back(Utf8Of(u));
        // Bytes that are no UTF-8: continuation bytes alone, overlong forms, surrogates (and a
        // kept byte's form, ED B2 80), past U+10FFFF, F5..FF, letters cut short.
        const char* broken[] = {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xE0\x80\x80", "\xE0\x9F\xBF",
                                "\xED\xA0\x80", "\xED\xB2\x80", "\xED\xBF\xBF", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80",
                                "\xF5\x80\x80\x80", "\xFF", "\xFE", "\xE6\x97", "\xF0\x9F\x8E", "\xE9", "\xC3"};
        for (const char* b : broken)
            p.push_back(b);
        p.push_back("\xEF\xBB\xBF");  // the byte order mark, in the middle too
        return p;
    }();
    return pieces;
}

// Pieces of texts as the program holds them: ASCII, Windows-1252 bytes, kept letters (the mark
// and UTF-8), kept bytes (the mark and ED B2..B3 80..BF), a stray mark, marks before what is no
// kept form.
const std::vector<std::string>& TextPieces()
{
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> p = {"a", " ", "\r\n", "\n", "\xE9", "\xFC", "\x85", "\x80", "\x8D", "\x9D", "\xFF",
                                      "\xC3", "\xA9", "\xC9", "\x99", "\xDE", "\xEF\xBB\xBF", "\x81", "\x81" "a",
                                      "\x81\xC3\xA9", "\x81\xE2\x80\xA6", "\x81\xED\xA0\x80"};
        for (const std::string& letter : Utf8Pieces()) {
            const CString kept = Utf8ToAnsi(letter);
            if (!IsWindows1252Text(kept))
                p.push_back(kept.str());
        }
        for (unsigned b : {0x80u, 0xA9u, 0xE6u, 0xFFu, 0xC3u})
            p.push_back(SystemToAnsi(std::string(1, char(b))).str());
        // Kept bytes that would run together into a letter.
        p.push_back(SystemToAnsi("\xE6").str() + SystemToAnsi("\x97\xA5").str());
        return p;
    }();
    return pieces;
}

// A string of pieces: runs of one piece (long enough for the runs to take them whole), pieces
// one after another, and ASCII before them of every length up to 47, so that each piece meets
// every place of the runs' steps.
std::string Built(const std::vector<std::string>& pieces, std::mt19937& random, size_t most)
{
    std::string s(random() % 48, 'x');
    while (s.size() < most) {
        const std::string& piece = pieces[random() % pieces.size()];
        const size_t repeat = random() % 3 == 0 ? 1 + random() % 40 : 1;
        for (size_t k = 0; k < repeat; ++k)
            s += piece;
        if (random() % 4 == 0)
            s.append(random() % 20, 'y');
    }
    return s;
}

using SRead = zvtest::SFileTextRead;

// Both passes in pieces of the same sizes, as a file is read, where `seed` is even; else the
// second pass in pieces of other sizes.
SRead Read(const std::string& first, const std::string& second, bool textLines, unsigned seed)
{
    std::mt19937 random(seed), again(seed % 2 == 0 ? seed : seed + 1);
    const auto piece = [](std::mt19937& r) { return r() % 4 == 0 ? 1 + r() % 7 : 1 + r() % 70000; };
    return zvtest::ReadFileText(first, second, textLines, [&] { return piece(random); }, [&] { return piece(again); });
}

// The file's bytes as a text-mode reader gives them to the letters: "\r" before each "\n" that no
// "\r" precedes.
std::string LineEnded(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            out += '\r';
        out += s[i];
    }
    return out;
}

// Where two byte strings first differ, and the bytes around it in each.
std::string Difference(const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const size_t from = at < 24 ? 0 : at - 24;
    return "at " + std::to_string(at) + " of " + std::to_string(a.size()) + " / " + std::to_string(b.size()) +
           "\n" + zvtest::Hex(a.substr(from, 64)) + "\n" + zvtest::Hex(b.substr(from, 64));
}

void ExpectSameConversions(ELetterRuns level, const std::string& utf8, const std::string& text)
{
    const auto all = [&] {
        std::vector<std::string> r;
        r.push_back(Utf8ToAnsi(utf8).str());
        r.push_back(SystemToAnsi(utf8).str());
        r.push_back(AnsiToUtf8(CString(text)));
        r.push_back(AnsiOrUtf8ToUtf8(CString(text)));
        r.push_back(AnsiToFileText(CString(text)));
        r.push_back(AnsiToFileText(SystemToAnsi(utf8)));
        std::string file = utf8;
        FileTextToAnsi(&file);
        r.push_back(file);
        return r;
    };
    std::vector<std::string> runs;
    {
        const TakingLetters taking(level);
        runs = all();
    }
    const TakingLetters reference(ELetterRuns::OneByOne);
    const std::vector<std::string> letters = all();
    const char* names[] = {"Utf8ToAnsi", "SystemToAnsi", "AnsiToUtf8", "AnsiOrUtf8ToUtf8",
                           "AnsiToFileText", "AnsiToFileText(SystemToAnsi)", "FileTextToAnsi"};
    for (size_t k = 0; k < runs.size(); ++k)
        EXPECT_TRUE(runs[k] == letters[k]) << names[k] << ": runs, then letters one by one, " << Difference(runs[k], letters[k]);
}

}  // namespace

// Every conversion of a text and of UTF-8 gives the same bytes by runs as letter by letter.
TEST(LetterRuns, ConversionsGiveTheBytesOfTheLettersOneByOne)
{
    std::mt19937 random(128);
    for (int round = 0; round < 3000; ++round) {
        const size_t most = round % 50 == 0 ? 20000 : 1 + random() % 300;
        const std::string utf8 = Built(Utf8Pieces(), random, most);
        const std::string text = Built(TextPieces(), random, most);
        SCOPED_TRACE("utf8 " + zvtest::Hex(utf8.substr(0, 400)) + "\ntext " + zvtest::Hex(text.substr(0, 400)));
        for (ELetterRuns level : RunsOfProcessor()) {
            SCOPED_TRACE(NameOf(level));
            ExpectSameConversions(level, utf8, text);
        }
        if (HasFailure())
            return;
    }
}

// The reader, in pieces of any size, with its lines as they are and as a text-mode reader ends
// them, measures and makes the same text by runs as letter by letter, and tells the same of a
// second pass given other bytes: for files of one kind throughout (that the runs take whole),
// mixed, of an accident's letters alone with a letter of a real text or a byte that is no UTF-8
// far on, and for pairs of files one looked at, the other converted.
TEST(LetterRuns, TheReaderGivesTheTextOfTheLettersOneByOne)
{
    std::mt19937 random(7);
    std::vector<std::string> files;
    for (int k = 0; k < 400; ++k)
        files.push_back(Built(Utf8Pieces(), random, 1 + random() % (k % 20 == 0 ? 300000 : 2000)));
    // One kind throughout, and a late letter that decides.
    const std::string accidents = "/\xCA\x83\xC9\x99/ \xDE\x80\xDE\xA6 \xC2\x85\xC2\x8D ";
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x82\n";
    const std::string azerbaijani = "Bak\xC4\xB1 \xC5\x9F\xC9\x99h\xC9\x99ri g\xC3\xB6z\xC9\x99ldir.\n";
    for (const std::string* line : {&accidents, &japanese, &azerbaijani}) {
        std::string many;
        while (many.size() < 400000)
            many += *line;
        files.push_back(many);
        files.push_back(many + "\xC3\xA9");
        files.push_back(many + "\xE9");
        files.push_back("\xEF\xBB\xBF" + many + "\xE9");
    }
    for (size_t a = 0; a < files.size(); ++a) {
        // The second pass given the file itself, another file, or the file changed in one byte.
        std::string changed = files[a];
        if (!changed.empty())
            changed[random() % changed.size()] ^= char(1 + random() % 255);
        const std::string* seconds[] = {&files[a], &files[(a + 1) % files.size()], &changed};
        for (const std::string* second : seconds) {
            for (bool textLines : {false, true}) {
                SCOPED_TRACE(std::to_string(a) + (textLines ? " lines" : "") + ": " + zvtest::Hex(files[a].substr(0, 300)) +
                             "\nthen " + zvtest::Hex(second->substr(0, 300)));
                const unsigned seed = unsigned(random());
                const ELetterRuns level = RunsOfProcessor()[a % RunsOfProcessor().size()];
                SCOPED_TRACE(NameOf(level));
                SRead runs;
                {
                    const TakingLetters taking(level);
                    runs = Read(files[a], *second, textLines, seed);
                }
                SRead letters;
                {
                    const TakingLetters reference(ELetterRuns::OneByOne);
                    letters = Read(files[a], *second, textLines, seed + 3);
                }
                EXPECT_TRUE(runs == letters) << "size " << runs.size << " / " << letters.size << ", same form "
                                             << runs.sameForm << " / " << letters.sameForm << ", text "
                                             << Difference(runs.text, letters.text);
                if (second == &files[a]) {
                    EXPECT_EQ(runs.size, runs.text.size()) << "the first pass's measure of the text";
                }
                // A text-mode reader's text is the letters of the line-ended bytes.
                if (textLines && runs.sameForm) {
                    const TakingLetters reference(ELetterRuns::OneByOne);
                    const SRead plain = Read(LineEnded(files[a]), LineEnded(*second), false, seed + 2);
                    EXPECT_TRUE(plain.text == runs.text && plain.size == runs.size);
                }
                if (HasFailure())
                    return;
            }
        }
    }
}

// The first pass measures the text the second makes, in every way of taking letters, wherever a
// letter stands in the runs' vectors and whatever follows it: each lead, of a letter that has a
// byte of its own or not, before a continuation byte of each range, ASCII, bytes below 0x40 (whose
// low six bits make a letter that has a byte: C6 12 would be ƒ), another lead, at every place of
// a vector of 32 bytes and of the next, after the byte order mark or not. A measure that falls
// short leaves the text no room at its very end, and a large file's text is then moved whole.
TEST(LetterRuns, TheFirstPassMeasuresTheTextTheSecondMakes)
{
    const unsigned char leads[] = {0xC2, 0xC3, 0xC5, 0xC6, 0xCB, 0xC9, 0xDF, 0xE0, 0xE2, 0xE6, 0xED, 0xF0, 0xF4};
    const unsigned char nexts[] = {'q', 0x12, 0x1C, 0x3F, 0x80, 0x85, 0x92, 0x98, 0x9F, 0xA0, 0xA2, 0xAC, 0xBF, 0xC3, 0xE6};
    for (const char* head : {"", "\xEF\xBB\xBF"}) {
        for (size_t place = 0; place < 70; ++place) {
            for (unsigned char lead : leads) {
                for (unsigned char next : nexts) {
                    for (const std::string& after : {std::string("qqq"), std::string("\x80qq"), std::string("\x80\x80q")}) {
                        std::string file = head + std::string(place, 'q');
                        file += char(lead);
                        file += char(next);
                        file += after + std::string(80, 'q') + "\n";
                        for (ELetterRuns level : RunsOfProcessor()) {
                            const TakingLetters taking(level);
                            const SRead read = Read(file, file, false, 2);
                            EXPECT_EQ(read.size, read.text.size()) << NameOf(level) << ": " << zvtest::Hex(file);
                            if (HasFailure())
                                return;
                        }
                    }
                }
            }
        }
    }
}

// The reader's text is Python's reading of the file by the rule of String.h, for built files:
// the file's own bytes where it is read as its bytes (whose letters the program reads as a text's,
// a 0x81 before a letter Windows-1252 lacks taken with it), else its letters.
TEST(LetterRuns, TheReaderReadsFilesAsPythonReadsTheRule)
{
    std::mt19937 random(2026);
    std::vector<std::string> files;
    for (int k = 0; k < 300; ++k)
        files.push_back(Built(Utf8Pieces(), random, 1 + random() % 3000));
    const std::string path = ::testing::TempDir() + "letter-runs-files.txt";
    {
        std::string hex;
        for (const std::string& f : files)
            hex += zvtest::Hex(f) + "\n";
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(hex.data(), 1, hex.size(), out);
        std::fclose(out);
    }
    std::istringstream lines(zvtest::RunPython(
        "import sys\n" + std::string(zvtest::kPythonTextFileRule) +
            "for a in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
            "    data = bytes.fromhex(a)\n"
            "    print(form(data), ' '.join('%x' % ord(c) for c in letters(data)))\n",
        {path}));
    std::remove(path.c_str());
    for (const std::string& f : files) {
        SCOPED_TRACE(zvtest::Hex(f));
        std::string line;
        std::getline(lines, line);
        std::istringstream codes(line);
        std::string form;
        codes >> form;
        std::u32string expected;
        for (std::string code; codes >> code;)
            expected += char32_t(std::stoul(code, nullptr, 16));
        const TakingLetters taking(RunsOfProcessor()[random() % RunsOfProcessor().size()]);
        const SRead read = Read(f, f, false, unsigned(random()));
        EXPECT_TRUE(read.sameForm);
        EXPECT_EQ(read.form, form == "bytes" ? EFileForm::Bytes : form == "utf-8" ? EFileForm::Utf8 : EFileForm::MarkedUtf8);
        if (form == "bytes")
            EXPECT_TRUE(read.text == f) << zvtest::Hex(read.text);
        else
            EXPECT_TRUE(zvtest::LettersOfText(CString(read.text)) == expected) << zvtest::Hex(read.text);
        if (HasFailure())
            return;
    }
}
