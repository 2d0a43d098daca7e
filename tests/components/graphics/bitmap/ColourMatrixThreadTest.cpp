// Two "Colour Matrix" components parsing different texts on two threads at once (as two
// "Trigger Thread" workers would drive them): the parser is one for the process, and each
// component must still end every parse with its own numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "components/graphics/bitmap/ColourMatrix.h"
#include "model/factory/TypeIds.h"
#include "tests/components/graphics/ViewChainTestSupport.h"

namespace graphicstest {
namespace {

class ColourMatrixThreadTest : public ViewChainFixture {
protected:
    ColourMatrixThreadTest() : textSymbol(MakeSymbol(989, {}, {{CT_STRING, 4, 0}})) {}

    CInstColourMatrix* MatrixOf(const std::string& text)
    {
        auto* matrix = MakeId<CInstColourMatrix>(TypeId::ColourMatrix);
        auto* source = Place<modeltest::CValueSource>(sub, textSymbol.get());
        source->m_string = CString(text);
        Wire(sub, source, 0, matrix, 0);
        return matrix;
    }

    std::unique_ptr<CSymbol> textSymbol;
};

std::string TextOf(float base)
{
    std::string text;
    for (int k = 0; k < 25; ++k)
        text += std::to_string(base + float(k)) + (k % 5 == 4 ? ",\n" : ", ");
    return text;
}

TEST_F(ColourMatrixThreadTest, TwoComponentsKeepTheirOwnNumbers)
{
    CInstColourMatrix* matrices[2] = {MatrixOf(TextOf(100.0f)), MatrixOf(TextOf(-50.0f))};
    const float bases[2] = {100.0f, -50.0f};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            CInstColourMatrix* matrix = matrices[t];
            for (int run = 0; run < 300; ++run) {
                matrix->GetInput(1)->L2R_TriggerId(1000 * t + run);
                const float* m = matrix->Parsed();
                for (int k = 0; k < 25; ++k)
                    if (m[k] != bases[t] + float(k) || !matrix->Success())
                        ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace graphicstest
