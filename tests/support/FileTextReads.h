// The ways of taking letters (SetLetterRuns) a test runs the conversions in, and both passes of
// the text-file reader (CFileTextReader) over a file's bytes, each in pieces of the sizes a
// caller's sequence gives, as a file is read a buffer at a time; the second pass may be given
// other bytes (the file rewritten between the passes).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/String.h"

namespace zvtest {

// Takes letters so while it lives, then as by default.
struct TakingLetters {
    explicit TakingLetters(ELetterRuns runs) { SetLetterRuns(&runs); }
    ~TakingLetters() { SetLetterRuns(nullptr); }
    TakingLetters(const TakingLetters&) = delete;
    TakingLetters& operator=(const TakingLetters&) = delete;
};

// The runs of every width the processor has.
inline std::vector<ELetterRuns> RunsOfProcessor()
{
    std::vector<ELetterRuns> runs = {ELetterRuns::Sse2};
    if (BestLetterRuns() == ELetterRuns::Avx2)
        runs.push_back(ELetterRuns::Avx2);
    return runs;
}

inline const char* NameOfRuns(ELetterRuns runs)
{
    return runs == ELetterRuns::Avx2 ? "AVX2" : runs == ELetterRuns::Sse2 ? "SSE2" : "one by one";
}

struct SFileTextRead {
    size_t size = 0;  // the length of the text, as the first pass measured it
    EFileForm form = EFileForm::Bytes;
    std::string text;
    bool sameForm = false;  // the second pass's bytes have the first pass's form
    bool operator==(const SFileTextRead& o) const
    {
        return size == o.size && form == o.form && text == o.text && sameForm == o.sameForm;
    }
};

// The first pass over `first` in pieces of firstPiece() bytes each (at most what is left), the
// second over `second` in pieces of secondPiece() bytes.
template <class FirstPiece, class SecondPiece>
SFileTextRead ReadFileText(const std::string& first, const std::string& second, bool textLines,
                           FirstPiece&& firstPiece, SecondPiece&& secondPiece)
{
    CFileTextReader reader(textLines);
    SFileTextRead r;
    for (size_t i = 0, n = 0; i < first.size(); i += n) {
        n = std::min(size_t(firstPiece()), first.size() - i);
        reader.Look(first.data() + i, n);
    }
    r.size = reader.EndLook();
    r.form = reader.Form();
    for (size_t i = 0, n = 0; i < second.size(); i += n) {
        n = std::min(size_t(secondPiece()), second.size() - i);
        reader.Append(&r.text, second.data() + i, n);
    }
    r.sameForm = reader.EndAppend(&r.text);
    return r;
}

}  // namespace zvtest
