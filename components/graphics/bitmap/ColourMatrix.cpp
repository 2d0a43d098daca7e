#include "components/graphics/bitmap/ColourMatrix.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_loops.hpp>

#include "components/shared/PinAccess.h"
#include "model/links/ConnIn.h"

namespace {

namespace sc = boost::spirit::classic;

// Where the number action writes: set for the one parse that runs (under s_parseLock).
struct ParseTarget {
    float* numbers = nullptr;
    int count = 0;
};
ParseTarget s_target;
std::mutex s_parseLock;

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// The grammar: 25 items of a real number and a comma, at phrase level (white space skipped
// between tokens). The number is matched as one lexeme so that its characters are handed to
// OnNumber whole.
struct CInstColourMatrix_calculator : public sc::grammar<CInstColourMatrix_calculator> {
    static void OnNumber(const char* first, const char* last)
    {
        while (first < last && IsBlank(*first))
            ++first;
        while (last > first && IsBlank(last[-1]))
            --last;
        if (s_target.count >= 25)
            return;
        const std::string digits(first, last);
        s_target.numbers[s_target.count++] = static_cast<float>(std::atof(digits.c_str()));
    }

    template <typename ScannerT>
    struct definition {
        explicit definition(const CInstColourMatrix_calculator&)
        {
            using namespace sc;
            // No rule inside lexeme_d: it runs on another scanner type.
            number = lexeme_d[!(ch_p('+') | '-') >>
                              ((+digit_p >> !(ch_p('.') >> *digit_p)) | (ch_p('.') >> +digit_p)) >>
                              !((ch_p('e') | 'E') >> !(ch_p('+') | '-') >> +digit_p)];
            matrix = repeat_p(25)[number[&CInstColourMatrix_calculator::OnNumber] >> ch_p(',')];
        }
        sc::rule<ScannerT> number, matrix;
        const sc::rule<ScannerT>& start() const { return matrix; }
    };
};

ColourMatrixParse CInstColourMatrix::ParseMatrix(const CString& text, float numbers[25])
{
    std::string s(static_cast<const char*>(text));
    while (!s.empty() && IsBlank(s.back()))
        s.pop_back();
    if (!s.empty() && s.back() != ',')
        s += ',';

    // Built once for the process; classic Spirit keeps per-grammar state that is not
    // thread-safe, hence the lock around every use.
    static const CInstColourMatrix_calculator calculator;
    std::lock_guard<std::mutex> lock(s_parseLock);
    s_target.numbers = numbers;
    s_target.count = 0;
    const sc::parse_info<const char*> info = sc::parse(s.c_str(), s.c_str() + s.size(), calculator, sc::space_p);
    ColourMatrixParse result;
    result.count = s_target.count;
    result.success = info.full;
    s_target.numbers = nullptr;
    return result;
}

CInstColourMatrix::CInstColourMatrix(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    for (int k = 0; k < 25; ++k)
        m_parsed[k] = (k % 6 == 0) ? 1.0f : 0.0f;
    std::memcpy(m_answered, m_parsed, sizeof m_parsed);
}

void CInstColourMatrix::Parse(int textCallId)
{
    // The text comes from "Matrix" (input 0); "Parse" only triggers.
    const CString text = InputText(this, 0, textCallId);
    float numbers[25];
    std::memcpy(numbers, m_parsed, sizeof numbers);
    const ColourMatrixParse result = ParseMatrix(text, numbers);
    m_success = result.success;
    // "success" fires before the numbers are taken, outside the parser's lock (a listener may
    // parse again).
    SendFromOutput(this, 1, NewCallId());
    std::memcpy(m_parsed, numbers, sizeof numbers);
    std::memcpy(m_answered, m_parsed, sizeof m_parsed);
}

void CInstColourMatrix::L2R_TriggerId(int callId, short i)
{
    if (i == 1)
        Parse(callId);
}

void CInstColourMatrix::Evaluate()
{
    Parse(NewCallId());
}

float* CInstColourMatrix::R2L_GetColourMatrix(int callId, short i)
{
    std::memcpy(m_answered, m_parsed, sizeof m_parsed);
    return m_answered;
}

CInstColourMatrixSet::CInstColourMatrixSet(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                           BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

float* CInstColourMatrixSet::R2L_GetColourMatrix(int callId, short i)
{
    CConnIn* in = GetInput(0);
    float* matrix = in ? in->R2L_GetColourMatrix(callId) : nullptr;
    if (!matrix)
        return nullptr;
    const int row = InputInt(this, 1, callId);
    const int col = InputInt(this, 2, callId);
    const float value = InputFloat(this, 3, callId);
    if (row >= 0 && row < 5 && col >= 0 && col < 5)
        matrix[row * 5 + col] = value;
    return matrix;
}
