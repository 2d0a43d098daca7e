// The channel and plug-in I/O components: the Left Out and Right Out slots, the Mono Out's
// registration and type wave, the VST input's silent ring read by its compiled code, and the
// plug-in callback record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/InstChannelIO.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// Logs the types asked of it through its output.
class CTypeProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    // Holds one entry per request, in order of arrival and with repeats kept, so a test can count
    // the requests as well as see their types.
    std::vector<int> m_types;
    // Notes the type first and then hands the call on to the base class, so the probe still reacts
    // to the request as an ordinary component would.
    void R2L_SetInOutType(int callId, int type, short i) override
    {
        m_types.push_back(type);
        CInstCustom::R2L_SetInOutType(callId, type, i);
    }
};

class ChannelIOTest : public CodeBuildFixture {
protected:
    // Returns null, and adds nothing to the schematic, when CreateInst refuses the component. The
    // test of the one-per-engine rule relies on that.
    CInstCustom* Make(int typeId)
    {
        CInstCustom* component = Root()->CreateInst(&engine, Root(), typeId, 10, 10);
        if (component)
            Add(component);
        return component;
    }
    // Taking the component out of the schematic does not destroy it, so it is deleted here as a
    // second step. The caller's pointer is invalid afterwards.
    void Remove(CInstCustom* component)
    {
        Root()->GetSchematic()->RemoveComponent(component);
        delete component;
    }
};

}  // namespace

TEST_F(ChannelIOTest, LeftAndRightOutKeepOnePerEngine)
{
    // The pointer to member names the engine's slot for each type, so one loop can check both
    // components.
    struct Case {
        int typeId;
        CInstCustom* CSynth::*slot;
        const char* name;
        const char* description;
    } cases[] = {
        {9, &CSynth::m_pXLeftOut, "XLeft Out", "Sends a mono signal to your soundcard's left audio channel"},
        {10, &CSynth::m_pXRightOut, "XRight Out", "Sends a mono signal to your soundcard's right audio channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstCustom* first = Make(c.typeId);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(engine.*c.slot, first);
        EXPECT_EQ(first->GetName(), c.name);
        EXPECT_EQ(first->GetDescription(), c.description);
        ASSERT_EQ(first->GetInputCount(), 1);
        EXPECT_EQ(first->GetInput(0)->GetTypeId(), CT_MONO);
        // The first component still holds the slot, so a second one of the same type is refused.
        EXPECT_EQ(Make(c.typeId), nullptr);

        // Taken out of the design (kept for undo) it frees the slot; put back, it takes it.
        first->Disconnect();
        EXPECT_EQ(engine.*c.slot, nullptr);
        first->Reconnect();
        EXPECT_EQ(engine.*c.slot, first);

        // The component was reconnected and holds its slot again, so this checks that deleting it
        // clears the slot too, and not only Disconnect.
        Remove(first);
        EXPECT_EQ(engine.*c.slot, nullptr);
        CInstCustom* again = Make(c.typeId);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(engine.*c.slot, again);
    }
}

TEST_F(ChannelIOTest, MonoOutRegistersAndAsksItsSourceForPoly)
{
    CInstCustom* monoOut = Make(332);
    ASSERT_NE(monoOut, nullptr);
    EXPECT_EQ(monoOut->GetName(), "Mono Out");
    EXPECT_EQ(monoOut->GetDescription(), "Sends a mono signal to the host when Zarvotune is running as a VST plugin");
    // Nothing is linked to the component yet, so it counts as running by itself.
    EXPECT_TRUE(monoOut->L2R_AmIRunning(engine.NewCallId(), 0));
    // Mono Outs are kept in a list, not in a single slot. Disconnect takes the component out of it
    // and Reconnect enters it once, without a duplicate.
    ASSERT_EQ(engine.m_monoOuts, std::vector<CInstCustom*>{monoOut});
    monoOut->Disconnect();
    EXPECT_TRUE(engine.m_monoOuts.empty());
    monoOut->Reconnect();
    EXPECT_EQ(engine.m_monoOuts, std::vector<CInstCustom*>{monoOut});

    CTypeProbe* source = Add(new CTypeProbe(&engine, Root(), sourceSymbol.get(), 0, 0));
    Connect(source, 0, monoOut, 0);
    // Every notification asks again: there is no once-per-id check.
    monoOut->L2R_InOutTypeChanged(5, 0);
    monoOut->L2R_InOutTypeChanged(5, 0);
    // The log was not cleared after Connect, so exactly two entries also show that making the link
    // asked nothing of the source.
    EXPECT_EQ(source->m_types, (std::vector<int>{CT_POLY, CT_POLY}));

    Remove(monoOut);
    EXPECT_TRUE(engine.m_monoOuts.empty());
}

TEST_F(ChannelIOTest, AVstInputSendsSilenceAndAdvancesItsReadPositionPerFrame)
{
    auto* vstInput = dynamic_cast<CInstVstInput*>(Make(207));
    ASSERT_NE(vstInput, nullptr);
    EXPECT_EQ(vstInput->GetName(), "VST input");
    EXPECT_EQ(vstInput->GetDescription(), "receives a mono signal from the host when Zarvotune is running as a VST plugin");
    EXPECT_EQ(engine.m_vstInputs, std::vector<CInstCustom*>{vstInput});
    ASSERT_NE(vstInput->GetCodeUnit(), nullptr);
    // The component generates code for stage1 and none for stageInit.
    EXPECT_GT(vstInput->GetCodeUnit()->GetStageSize(stage1), 0);
    EXPECT_EQ(vstInput->GetCodeUnit()->GetStageSize(stageInit), 0);
    // The ring must hold zeros from creation on, since nothing in this test fills it.
    for (int k = 0; k < CInstVstInput::kRingUsed; ++k)
        ASSERT_EQ(vstInput->GetRing()[k], 0.0f);

    CTestOutput* output = AddOutput();
    Connect(vstInput, 0, output, 0);
    FullCompile(output);
    // A value the code must overwrite with the ring's silence.
    *output->GetOutValue(0) = 7.0f;
    // The index moves by one per call: it is 1 after frame 0 and 256 after frame 255. The loop
    // ends there, so the test says nothing about where the index wraps.
    for (int f = 0; f < 256; ++f) {
        output->RunSampleRoutine(f);
        ASSERT_EQ(*output->GetOutValue(0), 0.0f) << f;
        ASSERT_EQ(vstInput->GetRingIndex(), f + 1);
    }

    // Disconnect and Reconnect work on the engine's list here as well, and the final size of 1
    // shows that the input is not entered twice.
    vstInput->Disconnect();
    EXPECT_TRUE(engine.m_vstInputs.empty());
    vstInput->Reconnect();
    EXPECT_EQ(engine.m_vstInputs.size(), 1u);
}
