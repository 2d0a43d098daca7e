// The real "Bus Create" feeding the real "Bus Extract" over a Bus link: Float, Int and String
// elements answer at the extractor's outputs by name, a name the bus lacks answers the neutral
// values, and a stream element is laid out and compiled through the bus into a routine run in
// the arena.
#include <gtest/gtest.h>

#include <string>

#include "components/data/routing/BusCreate.h"
#include "components/stream/bus/InstBusExtract.h"
#include "model/factory/TypeIds.h"
#include "tests/components/stream/bus/BusTestSupport.h"
#include "tests/engine/CodeBuildTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"

using namespace codebuildtest;

namespace {

class BusCreateToExtractTest : public CodeBuildFixture {
protected:
    BusCreateToExtractTest()
        : valueSymbol(modeltest::MakeSymbol(977, {}, {{CT_FLOAT, 4, 1}, {CT_INT, 4, 3}, {CT_STRING, 4, 5}}))
    {
    }
    // A link told to both ends, as the editor tells them.
    void Join(CInstCustom* a, int k, CInstCustom* b, int m)
    {
        Connect(a, k, b, m);
        a->GetOutput(k)->NotifyLinksChanged();
        b->GetInput(m)->NotifyLinksChanged();
    }
    template <class C>
    C* Make(int typeId)
    {
        auto* c = dynamic_cast<C*>(Root()->CreateInst(&engine, Root(), typeId, 10, 10));
        EXPECT_NE(c, nullptr) << typeId;
        return c ? Add(c) : nullptr;
    }
    modeltest::CValueSource* Values()
    {
        return Add(new modeltest::CValueSource(&engine, Root(), valueSymbol.get(), 0, 0));
    }
    enum { kFloatPin, kIntPin, kStringPin };

    std::unique_ptr<CSymbol> valueSymbol;  // Float, Int and String outputs
};

TEST_F(BusCreateToExtractTest, ValuesAndAStreamTravelByName)
{
    // Channels f (Float), i (Int), s (String) and sig (a stream) into the bus; the extractor
    // asks for them in another order, with a name the bus lacks among them.
    auto* create = Make<CInstBusCreate>(TypeId::BusCreate);
    auto* extract = Make<CInstBusExtract>(TypeId::BusExtract);
    ASSERT_TRUE(create && extract);
    modeltest::CValueSource* createNames = Values();
    createNames->m_string = "f, i, s, sig";
    Join(createNames, kStringPin, create, 0);
    create->Evaluate();
    ASSERT_EQ(create->GetInputCount(), 5);
    modeltest::CValueSource* values = Values();
    values->m_float = 2.5f;
    values->m_int = -42;
    values->m_string = "text";
    Join(values, kFloatPin, create, 1);
    Join(values, kIntPin, create, 2);
    Join(values, kStringPin, create, 3);
    CCodeComponent* source = AddCode("");
    Join(source, 0, create, 4);
    Join(create, 0, extract, 1);
    modeltest::CValueSource* extractNames = Values();
    extractNames->m_string = "s, i, missing, f, sig";
    Join(extractNames, kStringPin, extract, 0);
    extract->Evaluate();
    ASSERT_EQ(extract->GetOutputCount(), 5);

    // Each element asked in the three value forms (the source's output converts).
    struct Case {
        const char* name;
        short output;
        float asFloat;
        int asInt;
        const char* asString;
    };
    const Case cases[] = {
        {"f", 3, 2.5f, 2, "2.5"},
        {"i", 1, -42.0f, -42, "-42"},
        {"s", 0, 0.0f, 0, "text"},
        {"missing", 2, 0.0f, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(extract->GetOutput(c.output)->GetLabel()), c.name);
        EXPECT_EQ(extract->R2L_GetFloat(engine.NewCallId(), c.output), c.asFloat);
        EXPECT_EQ(extract->R2L_GetInt(engine.NewCallId(), c.output), c.asInt);
        EXPECT_EQ(extract->R2L_GetString(engine.NewCallId(), c.output, nullptr), CString(c.asString));
    }

    // The stream: source cell -> bus "sig" -> extractor output 4 -> doubler -> device output.
    CCodeComponent* doubler = AddCode("movaps xmm0,in0;addps xmm0,in0;movaps out0,xmm0;");
    CTestOutput* out = AddOutput();
    Join(extract, 4, doubler, 0);
    Join(doubler, 0, out, 0);
    FullCompile(out);
    ASSERT_NE(source->R2L_GetOffset(0), 0) << "laid out through the bus";
    EXPECT_EQ(extract->R2L_GetOffset(4), source->R2L_GetOffset(0));
    EXPECT_EQ(extract->R2L_GetOffset(2), 0) << "a name the bus lacks reads the zero cell";
    bustest::ExpectDoubledThroughTheBus(out, source, doubler);
}

}  // namespace
