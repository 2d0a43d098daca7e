// Fuzz target: the text-file reader and the conversions of texts on arbitrary bytes, in every way
// of taking letters the processor has (one by one, SSE2, AVX2). The input's first byte chooses
// whether the lines end as a text-mode reader ends them, the sizes of the pieces the passes are
// given, and whether the second pass is given other bytes of the same size (the input's second
// half: a file rewritten between the passes); the rest is the file. Every way must give what the
// letters one by one give: the first pass's measure, the form, the text, and whether the second
// pass's bytes have the form. The measure is the text's length; a text the second pass takes as
// its bytes' own is the text those bytes alone make, whatever the first pass was given; and the
// conversions of the bytes as UTF-8 and as a text give the same bytes in every way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/String.h"
#include "tests/support/FileTextReads.h"

namespace {

using zvtest::SFileTextRead;

// Piece sizes about the vectors' widths and a letter's length, and a whole buffer's.
const size_t kPieceSizes[] = {1, 2, 3, 4, 5, 7, 15, 16, 17, 31, 32, 33, 35, 63, 64, 65, 100, 4096};
constexpr size_t kSizes = sizeof kPieceSizes / sizeof *kPieceSizes;

[[noreturn]] void Fail(const char* what, ELetterRuns runs)
{
    std::fprintf(stderr, "%s (letters taken: %s)\n", what, zvtest::NameOfRuns(runs));
    std::abort();
}

// Both passes, each in the sizes of a sequence that starts at `seed`.
SFileTextRead Read(const std::string& first, const std::string& second, bool textLines, unsigned seed)
{
    size_t k = seed, j = seed / 2;
    return zvtest::ReadFileText(
        first, second, textLines, [&] { return kPieceSizes[k++ % kSizes]; }, [&] { return kPieceSizes[j++ % kSizes]; });
}

struct SResults {
    SFileTextRead read;     // first then second
    SFileTextRead reread;   // second alone, both passes
    std::vector<std::string> converted;
};

SResults All(const std::string& first, const std::string& second, bool textLines, unsigned seed)
{
    SResults r;
    r.read = Read(first, second, textLines, seed);
    r.reread = Read(second, second, textLines, seed + 1);
    const CString text(first);
    std::string file = first;
    FileTextToAnsi(&file);
    r.converted = {Utf8ToAnsi(first).str(), SystemToAnsi(first).str(), AnsiToUtf8(text),
                   AnsiOrUtf8ToUtf8(text), AnsiToFileText(text), AnsiToFileText(SystemToAnsi(first)), file};
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned choice = data[0];
    const bool textLines = choice & 1;
    const bool rewritten = choice & 2;
    const unsigned seed = choice >> 2;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    const std::string first(bytes, rewritten ? n / 2 : n);
    const std::string second = rewritten ? std::string(bytes + n / 2, n / 2) : first;

    std::vector<ELetterRuns> ways = zvtest::RunsOfProcessor();
    ways.insert(ways.begin(), ELetterRuns::OneByOne);
    SResults reference;
    for (ELetterRuns runs : ways) {
        SetLetterRuns(&runs);
        const SResults r = All(first, second, textLines, seed);
        if (runs == ELetterRuns::OneByOne)
            reference = r;
        else if (!(r.read == reference.read) || !(r.reread == reference.reread))
            Fail("the reader gives another text or form than the letters one by one", runs);
        else if (r.converted != reference.converted)
            Fail("a conversion gives other bytes than the letters one by one", runs);
        if (r.reread.size != r.reread.text.size() || !r.reread.sameForm)
            Fail("the first pass's measure is not the length of the text of the same bytes", runs);
        if (r.read.sameForm && !(r.read.text == r.reread.text))
            Fail("a text taken as the second pass's bytes' own is not what those bytes make", runs);
    }
    SetLetterRuns(nullptr);
    return 0;
}
