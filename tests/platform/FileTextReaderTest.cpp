// A text file's second read checks every letter it converts and looks again at the bytes it takes
// as they are until their form is decided, in every way of taking letters: whatever bytes another
// program wrote between the reads, the text is what one version of the file makes.
//
// Each row rewrites a file in place between the first read and the second (the read hook), to
// bytes of the same size that keep the sums of each class of 8-byte words (the words at offsets of
// the same remainder by 32, and so by 16, the runs' widths): blocks of 32 bytes that trade places,
// an amount moved between the high halves of two words of a class, a filler made up to the first
// version's sums. A digest of sums of the bytes, however stirred, could not tell such versions
// apart; the second read must not need to. The versions' letters are cut at the edges of the
// blocks, ill-formed bytes come into a text of UTF-8, a letter of a real text into a file of an
// accident's letters, and a Windows-1252 file is turned into UTF-8.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/String.h"
#include "tests/support/FileTextReads.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextLines.h"

namespace {

using zvtest::LinesOf;

// The widest run's bytes: the words at offsets of the same remainder by it make a class.
constexpr size_t kClassSpan = 32;
using SWordSums = std::array<uint64_t, kClassSpan / 8>;

SWordSums WordSums(const std::string& s)
{
    SWordSums sums{};
    for (size_t i = 0; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        sums[(i % kClassSpan) / 8] += word;
    }
    return sums;
}

// `size` bytes of lines of the kind, made up to the size with spaces.
std::string LinesOfSize(LinesOf kind, size_t size)
{
    std::string s = zvtest::LinesUpTo(kind, size);
    s.resize(size, ' ');
    return s;
}

// s with the 32 bytes at `one` and `other` traded.
std::string Traded(std::string s, size_t one, size_t other)
{
    std::string block = s.substr(one, kClassSpan);
    s.replace(one, kClassSpan, s, other, kClassSpan);
    s.replace(other, kClassSpan, block);
    return s;
}

// s with the high half of the word at `at` (a multiple of 8) made `high`, the word 32 bytes on
// taking the difference from its own high half.
std::string Moved(std::string s, size_t at, const char* high)
{
    uint32_t was, now, partner;
    std::memcpy(&was, s.data() + at + 4, 4);
    std::memcpy(&now, high, 4);
    std::memcpy(&partner, s.data() + at + kClassSpan + 4, 4);
    partner = partner + was - now;
    std::memcpy(&s[at + 4], &now, 4);
    std::memcpy(&s[at + kClassSpan + 4], &partner, 4);
    return s;
}

// s with its last three words of each class (96 bytes) made a filler of printable ASCII whose
// words bring the sums to those of `like`.
std::string MadeUp(std::string s, const std::string& like)
{
    const size_t filler = s.size() - 3 * kClassSpan;
    std::fill(s.begin() + long(filler), s.end(), ' ');
    const SWordSums want = WordSums(like), have = WordSums(s);
    for (size_t c = 0; c < want.size(); ++c) {
        const uint64_t missing = want[c] - have[c];
        // Each byte of the difference is added in its own place, spread over the class's three
        // words, none past '~': no place carries into the next.
        for (size_t b = 0; b < 8; ++b) {
            unsigned left = unsigned(missing >> (8 * b)) & 0xFF;
            for (size_t w = 0; w < 3; ++w) {
                const unsigned add = std::min(left, unsigned('~' - ' '));
                s[filler + w * kClassSpan + c * 8 + b] = char(' ' + add);
                left -= add;
            }
        }
    }
    return s;
}

// The first 32-byte-aligned offset at or after `from` whose byte passes the test.
template <class Test>
size_t BlockFrom(const std::string& s, size_t from, Test test)
{
    for (size_t at = from; at + kClassSpan <= s.size(); at += kClassSpan) {
        if (test((unsigned char)s[at]))
            return at;
    }
    return from;
}

bool IsContinuation(unsigned char b)
{
    return b >= 0x80 && b < 0xC0;
}

void WriteWhole(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
}

// The text of a file of these bytes that nothing rewrites, its letters taken one by one.
std::string TextOf(const std::string& path, const std::string& bytes)
{
    WriteWhole(path, bytes);
    const zvtest::TakingLetters reference(ELetterRuns::OneByOne);
    CString text;
    EXPECT_TRUE(ReadTextLines(path.c_str(), &text));
    return text.str();
}

struct SVersions {
    std::string what;
    std::string first;
    std::string second;
};

// The rows, for files of `size` bytes (a multiple of 32).
std::vector<SVersions> Rows(size_t size)
{
    const std::string japanese = LinesOfSize(LinesOf::Japanese, size);
    const std::string azerbaijani = LinesOfSize(LinesOf::Azerbaijani, size);
    const std::string accidental = LinesOfSize(LinesOf::Accidental, size);
    const std::string marked = "\xEF\xBB\xBF" + LinesOfSize(LinesOf::Japanese, size - 3);
    // A word well inside a text, whose high half is then made other bytes.
    const size_t at = size / 2 - size / 2 % kClassSpan;
    const size_t cut = BlockFrom(japanese, size / 4, IsContinuation);
    const size_t whole = BlockFrom(japanese, size / 2, [](unsigned char b) { return b < 0x80; });
    const size_t pairCut = BlockFrom(azerbaijani, size / 4, IsContinuation);
    // The same lines in Windows-1252, and in UTF-8 with a filler that makes up the sums.
    const std::string lines = zvtest::LinesUpTo(LinesOf::European, size - 3 * kClassSpan);
    std::string windows1252 = zvtest::Windows1252Of(lines);
    windows1252.resize(size, ' ');
    std::string utf8 = lines;
    utf8.resize(size, ' ');
    return {
        {"a Windows-1252 file turned UTF-8", windows1252, MadeUp(utf8, windows1252)},
        {"Japanese whose blocks trade places, letters cut at their edges", japanese, Traded(japanese, cut, whole)},
        {"Azerbaijani whose blocks trade places, letters cut at their edges", azerbaijani,
         Traded(azerbaijani, pairCut, BlockFrom(azerbaijani, size / 2, [](unsigned char b) { return b < 0x80; }))},
        {"a lead inside the letter before it", japanese, Moved(japanese, at, "\xE6\xE6\x97\xA5")},
        {"an overlong form", japanese, Moved(japanese, at, "\xC0\xAF\xE0\x80")},
        {"a surrogate", japanese, Moved(japanese, at, "\xED\xA0\x80" "a")},
        {"a lead before ASCII", japanese, Moved(japanese, at, "\xC3" "abc")},
        {"a byte past UTF-8's", japanese, Moved(japanese, at, "\xF5\x80\x80\x80")},
        {"continuation bytes alone", azerbaijani, Moved(azerbaijani, at, "\x80\x80" "ab")},
        {"a lead inside a letter of two bytes", azerbaijani, Moved(azerbaijani, at, "\xC4\xC4\xB1" "a")},
        {"a letter of a real text among an accident's", accidental, Moved(accidental, at, "\xC4\xB1\xC4\xB1")},
        {"a byte that is no UTF-8 after the byte order mark", marked, Moved(marked, at, "\xE6\x97\xE6\x97")},
    };
}

}  // namespace

TEST(FileTextReader, ASecondReadGivenOtherBytesOfTheSameSumsGivesTheTextOfOneVersion)
{
    std::vector<ELetterRuns> ways = zvtest::RunsOfProcessor();
    ways.insert(ways.begin(), ELetterRuns::OneByOne);
    const zvtest::TempDir dir;
    const std::string path = dir.File("rewritten.txt");
    struct HookReset {
        ~HookReset() { SetTextReadHook(nullptr); }
    } hookReset;
    // A whole piece of the reader's and a smaller file.
    for (size_t size : {size_t(16) << 10, size_t(128) << 10}) {
        for (const SVersions& row : Rows(size)) {
            SCOPED_TRACE(row.what + ", " + std::to_string(size) + " bytes");
            ASSERT_EQ(row.first.size(), size);
            ASSERT_EQ(row.second.size(), size);
            ASSERT_NE(row.first, row.second);
            ASSERT_TRUE(WordSums(row.first) == WordSums(row.second)) << "the versions' sums differ";
            const std::string firstText = TextOf(path, row.first), secondText = TextOf(path, row.second);
            for (ELetterRuns runs : ways) {
                SCOPED_TRACE(zvtest::NameOfRuns(runs));
                WriteWhole(path, row.first);
                // An hour back: the rewrite, in the same tick of the clock, moves the file's times.
                const timespec anHourBack = {time(nullptr) - 3600, 0};
                const timespec times[2] = {anHourBack, anHourBack};
                ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                int writes = 0;
                SetTextReadHook([&](const std::string& at, int read, size_t offset) {
                    if (read != 2 || offset != 0 || writes++ > 0)
                        return;
                    const int fd = open(at.c_str(), O_WRONLY);
                    EXPECT_EQ(pwrite(fd, row.second.data(), row.second.size(), 0), ssize_t(row.second.size()));
                    close(fd);
                });
                CString text;
                {
                    const zvtest::TakingLetters taking(runs);
                    EXPECT_TRUE(ReadTextLines(path.c_str(), &text));
                }
                SetTextReadHook(nullptr);
                EXPECT_EQ(writes, 1);
                // Compared as booleans: a failure must not print a hundred kilobytes.
                const bool first = text.str() == firstText, second = text.str() == secondText;
                EXPECT_TRUE(first || second) << "a text of neither version: "
                                             << AnsiToUtf8(CString(text.str().substr(0, 120)));
            }
            if (HasFailure())
                return;
        }
    }
}
