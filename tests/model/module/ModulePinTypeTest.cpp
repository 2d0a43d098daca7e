// Types across a module's boundary: generic pins that follow what is linked to them on either
// side, the user's choice of a pin type, stream pins and the type waves through the module,
// and how a cloned pin is retyped.
#include <gtest/gtest.h>

#include "tests/model/module/ModuleTestSupport.h"
#include "model/factory/TypeIds.h"

using namespace modeltest;

namespace {

// Fixture for looking at a module's boundary from both sides. A module input has an outer
// connector on the module and an inner one, which is the pin's output 0; for a module output the
// inner one is the pin's input 0. The helpers read the outer type, and the tests compare it with
// the inner one, as a free pin must show the same type on both.
class ModulePinTypeTest : public ModulePinFixture {
protected:
    int OuterIn(int k) { return sub->GetInput(k)->GetTypeId(); }
    int OuterOut(int k) { return sub->GetOutput(k)->GetTypeId(); }
};

}  // namespace

TEST_F(ModulePinTypeTest, AFreeModuleInputFollowsItsOutsideLinkAndFreesAgain)
{
    CInstAllIn* pin = AddIn(TypeId::ModuleInPin);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
    CValueSource* source = Place<CValueSource>(top, floatSymbol.get());
    CLink* link = Link(top, source, 0, sub, 0);
    EXPECT_EQ(OuterIn(0), CT_FLOAT);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_FLOAT);
    // Flags of 0 while the type is Float mean the type was only taken over from a link. That is
    // what allows the pin to go back to Template when the link is removed.
    EXPECT_EQ(pin->GetTypeFlags(), 0);

    Unlink(link);
    EXPECT_EQ(OuterIn(0), CT_TEMPLATE);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
    EXPECT_EQ(pin->GetTypeFlags(), 0);
}

// The same rule from the other side: the type travels from the recorder's input back to the pin
// and out to the module's connector, and both are freed when the inner link goes.
TEST_F(ModulePinTypeTest, AFreeModuleInputFollowsTheInputItFeeds)
{
    CInstAllIn* pin = AddIn(TypeId::ModuleInPin);
    CRecorder* inside = Place<CRecorder>(sub, floatSymbol.get());
    CLink* link = Link(sub, pin, 0, inside, 1);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(OuterIn(0), CT_FLOAT);
    EXPECT_EQ(pin->GetTypeFlags(), 0);
    Unlink(link);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
    EXPECT_EQ(OuterIn(0), CT_TEMPLATE);
}

TEST_F(ModulePinTypeTest, AFreeModuleInputThatTookAStreamTypeFallsBackToStream)
{
    // Fed from outside by a Poly source: the pin takes Poly and follows the stream type.
    CInstAllIn* pin = AddIn(TypeId::ModuleInPin);
    CTypeProbe* source = Place<CTypeProbe>(top, polySymbol.get());
    Link(top, source, 0, sub, 0);
    CTypeProbe* sink = Place<CTypeProbe>(sub, polySymbol.get());
    CLink* inner = Link(sub, pin, 0, sink, 0);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_POLY);
    EXPECT_EQ(pin->GetTypeFlags(), CInstAllIn::kFollowsStream);
    EXPECT_TRUE(pin->IsOutputStream(0));
    // Following a stream type is not the same as being a stream pin. That answer needs a type
    // chosen by the user, as the later test with Mono shows.
    EXPECT_FALSE(pin->IsStreamPin());

    // Its last inner link goes: Stream inside and out, and the source outside is told.
    source->m_setTypes.clear();
    // The outside link remains, so the pin does not become Template. It gives up the Poly its sink
    // asked for and falls back to the general Stream type.
    Unlink(inner);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_STREAM);
    EXPECT_EQ(OuterIn(0), CT_STREAM);
    EXPECT_EQ(pin->GetTypeFlags(), CInstAllIn::kFollowsStream);
    ASSERT_EQ(source->m_setTypes.size(), 1u);
    EXPECT_EQ(source->m_setTypes[0].second, CT_STREAM);
}

TEST_F(ModulePinTypeTest, WithNoLinkOnEitherSideAFreePinEndsTemplate)
{
    // Linked inside to Poly only: when that link goes the pin turns Stream, and then the
    // module's resolution frees it, as nothing is linked on either side.
    CInstAllIn* pin = AddIn(TypeId::ModuleInPin);
    CTypeProbe* sink = Place<CTypeProbe>(sub, polySymbol.get());
    CLink* inner = Link(sub, pin, 0, sink, 0);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_POLY);
    EXPECT_EQ(OuterIn(0), CT_POLY);
    EXPECT_EQ(pin->GetTypeFlags(), CInstAllIn::kFollowsStream);
    Unlink(inner);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_TEMPLATE);
    EXPECT_EQ(pin->GetTypeFlags(), 0);

    // A module without parent resolves nothing: the pin stays Stream, its connector too.
    CInstModule lone(&engine, nullptr, GetSymbol(TypeId::Module), 0, 0);
    CInstAllIn* lonePin = AddIn(TypeId::ModuleInPin, 0, 0, &lone);
    CTypeProbe* loneSink = Place<CTypeProbe>(&lone, polySymbol.get());
    Unlink(Link(&lone, lonePin, 0, loneSink, 0));
    EXPECT_EQ(lonePin->GetOutput(0)->GetTypeId(), CT_STREAM);
    EXPECT_EQ(lone.GetInput(0)->GetTypeId(), CT_STREAM);
    EXPECT_EQ(lonePin->GetTypeFlags(), CInstAllIn::kFollowsStream);
}

TEST_F(ModulePinTypeTest, TheUsersChoiceOfAModuleInputType)
{
    CInstAllIn* pin = AddIn(TypeId::ModuleInPin);
    CTypeProbe* inside = Place<CTypeProbe>(sub, floatSymbol.get());
    Link(sub, pin, 0, inside, 0);

    // The count restarts here because making the link may already have sent a wave.
    inside->m_typeWaves = 0;
    pin->SetOutputType(0, CT_STREAM);
    // The flags tell a choice from a followed type: a chosen Stream gives 3, a chosen Mono gives 1
    // further down, and Template gives 0, which makes the pin free again.
    EXPECT_EQ(pin->GetTypeFlags(), 3);
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_STREAM);
    EXPECT_EQ(OuterIn(0), CT_STREAM);
    EXPECT_EQ(inside->m_typeWaves, 1);  // the wave went inside

    // Template: the flags clear and the type wanted by its links is taken at once.
    pin->SetOutputType(0, CT_TEMPLATE);
    EXPECT_EQ(pin->GetTypeFlags(), 0);
    // The link to the Float input is still there, so the freed pin does not rest at Template but
    // takes Float in the same call.
    EXPECT_EQ(pin->GetOutput(0)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(OuterIn(0), CT_FLOAT);

    pin->SetOutputType(0, CT_MONO);
    EXPECT_EQ(pin->GetTypeFlags(), 1);
    EXPECT_TRUE(pin->IsStreamPin());
    EXPECT_FALSE(pin->IsOutputTemplate(0));
    EXPECT_EQ(OuterIn(0), CT_MONO);
}

// An output pin can take its type from the source inside or from the input it feeds outside. Each
// side is tried alone, with the pin back at Template in between, so that neither result can be
// left over from the other.
TEST_F(ModulePinTypeTest, AFreeModuleOutputFollowsEitherSide)
{
    CInstAllOut* pin = AddOut(TypeId::ModuleOutPin);
    CValueSource* source = Place<CValueSource>(sub, stringSymbol.get());
    CLink* inner = Link(sub, source, 0, pin, 0);
    EXPECT_EQ(pin->GetInput(0)->GetTypeId(), CT_STRING);
    EXPECT_EQ(OuterOut(0), CT_STRING);
    Unlink(inner);
    EXPECT_EQ(pin->GetInput(0)->GetTypeId(), CT_TEMPLATE);
    EXPECT_EQ(OuterOut(0), CT_TEMPLATE);
    EXPECT_EQ(pin->GetTypeFlags(), 0);

    CRecorder* outside = Place<CRecorder>(top, floatSymbol.get());
    CLink* outer = Link(top, sub, 0, outside, 0);
    EXPECT_EQ(pin->GetInput(0)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(OuterOut(0), CT_FLOAT);
    Unlink(outer);
    EXPECT_EQ(OuterOut(0), CT_TEMPLATE);

    // A stream source inside: the pin takes Stream and follows the stream type.
    CTypeProbe* stream = Place<CTypeProbe>(sub, streamSymbol.get());
    Link(sub, stream, 0, pin, 0);
    EXPECT_EQ(pin->GetTypeFlags(), CInstAllOut::kFollowsStream);
    EXPECT_TRUE(sub->IsOutputStream(0));
    EXPECT_EQ(OuterOut(0), CT_STREAM);
}

TEST_F(ModulePinTypeTest, AStreamModuleOutputAnswersEachWaveOnce)
{
    CInstAllOut* pin = AddOut(TypeId::ModuleOutPin);
    CTypeProbe* source = Place<CTypeProbe>(sub, streamSymbol.get());
    Wire(sub, source, 0, pin, 0);
    pin->SetInputType(0, CT_MONO);
    EXPECT_EQ(pin->GetTypeFlags(), 1);
    EXPECT_TRUE(pin->IsStreamPin());
    EXPECT_EQ(OuterOut(0), CT_MONO);

    // The wave's first argument is its call id. A repeated id must be ignored: 77 sent twice gives
    // one answer, 78 gives a second, and Evaluate a third, which makes the total of 3 below.
    source->m_setTypes.clear();
    pin->L2R_InOutTypeChanged(77, 0);
    pin->L2R_InOutTypeChanged(77, 0);
    ASSERT_EQ(source->m_setTypes.size(), 1u);
    EXPECT_EQ(source->m_setTypes[0].second, CT_MONO);
    pin->L2R_InOutTypeChanged(78, 0);
    pin->Evaluate();
    EXPECT_EQ(source->m_setTypes.size(), 3u);

    // Any other pin sends the wave on out of the module.
    CInstAllOut* plain = AddOut(TypeId::ModuleOutPin, 0, 2);
    CTypeProbe* outside = Place<CTypeProbe>(top, streamSymbol.get());
    Wire(top, sub, 1, outside, 0);
    plain->L2R_InOutTypeChanged(79, 0);
    EXPECT_EQ(outside->m_typeWaves, 1);
}

TEST_F(ModulePinTypeTest, AStreamModuleInputTurnsTheWaveBackUpstreamOnce)
{
    CInstAllIn* pin = AddIn(TypeId::ModuleInPin);
    CTypeProbe* source = Place<CTypeProbe>(top, streamSymbol.get());
    Wire(top, source, 0, sub, 0);
    pin->SetOutputType(0, CT_POLY);
    ASSERT_TRUE(pin->IsStreamPin());
    source->m_setTypes.clear();
    // The wave enters through the module's input 0 and reaches the pin, which has a fixed Poly
    // type. Instead of passing it on, the pin asks the source for Poly, and only once for the same
    // id.
    sub->L2R_InOutTypeChanged(90, 0);
    sub->L2R_InOutTypeChanged(90, 0);
    ASSERT_EQ(source->m_setTypes.size(), 1u);
    EXPECT_EQ(source->m_setTypes[0].second, CT_POLY);

    // A pin of another type passes the wave inside.
    pin->SetOutputType(0, CT_FLOAT);
    CTypeProbe* inside = Place<CTypeProbe>(sub, floatSymbol.get());
    Wire(sub, pin, 0, inside, 0);
    sub->L2R_InOutTypeChanged(91, 0);
    EXPECT_EQ(inside->m_typeWaves, 1);
    // The count is still the one from wave 90, so neither the choice of Float nor wave 91 asked
    // anything of the source.
    EXPECT_EQ(source->m_setTypes.size(), 1u);
}

TEST_F(ModulePinTypeTest, StreamTypesAreFixedAcrossTheBoundary)
{
    // From inside: a sink fixes the type of a Stream Module Input; the outer connector follows
    // and the request goes on to the source outside.
    CInstAllIn* in = AddIn(TypeId::ModuleInPin);
    in->SetOutputType(0, CT_STREAM);
    CTypeProbe* outerSource = Place<CTypeProbe>(top, streamSymbol.get());
    Wire(top, outerSource, 0, sub, 0);
    CTypeProbe* sink = Place<CTypeProbe>(sub, streamSymbol.get());
    Wire(sub, in, 0, sink, 0);
    // The request runs against the data flow: sink, inner connector, outer connector, outside
    // source. The id 100 must arrive unchanged, because the pieces along the way use it to
    // recognize a request they have already handled.
    sink->GetInput(0)->R2L_SetInOutType(100, CT_MONO);
    EXPECT_EQ(in->GetOutput(0)->GetTypeId(), CT_MONO);
    EXPECT_EQ(OuterIn(0), CT_MONO);
    ASSERT_EQ(outerSource->m_setTypes.size(), 1u);
    EXPECT_EQ(outerSource->m_setTypes[0], std::make_pair(100, int(CT_MONO)));

    // From outside: through the module to a Stream Module Output and on to the source inside.
    CInstAllOut* out = AddOut(TypeId::ModuleOutPin);
    out->SetInputType(0, CT_STREAM);
    EXPECT_EQ(out->GetTypeFlags(), 3);
    CTypeProbe* innerSource = Place<CTypeProbe>(sub, streamSymbol.get());
    Wire(sub, innerSource, 0, out, 0);
    // The last argument is the output index, so this request enters at the first output pin. It
    // retypes the pin and its outer connector and then goes on to the source inside with the same
    // id 101.
    sub->R2L_SetInOutType(101, CT_POLY, 0);
    EXPECT_EQ(out->GetInput(0)->GetTypeId(), CT_POLY);
    EXPECT_EQ(OuterOut(0), CT_POLY);
    ASSERT_EQ(innerSource->m_setTypes.size(), 1u);
    EXPECT_EQ(innerSource->m_setTypes[0], std::make_pair(101, int(CT_POLY)));

    // A pin of a chosen value type ignores the request.
    CInstAllOut* fixed = AddOut(TypeId::ModuleOutPin, 0, 2);
    fixed->SetInputType(0, CT_FLOAT);
    // Index 1 addresses the pin whose type was chosen as Float. That is no stream type, so a
    // stream request must not change it.
    sub->R2L_SetInOutType(102, CT_POLY, 1);
    EXPECT_EQ(fixed->GetInput(0)->GetTypeId(), CT_FLOAT);
}

TEST_F(ModulePinTypeTest, AClonedPinIsRetypedToFollowItsNewLinks)
{
    CInstModule* target = static_cast<CInstModule*>(top->CreateInst(&engine, top, TypeId::Module, 0, 0));
    top->GetSchematic()->AddComponent(target);
    CInstAllIn* loose = AddIn(TypeId::ModuleInPin);
    CRecorder* inside = Place<CRecorder>(sub, floatSymbol.get());
    Link(sub, loose, 0, inside, 0);
    // This pin is Float only because of its link, with no type chosen. The copy starts without
    // links, so it must come out as Template and not as Float.
    ASSERT_EQ(loose->GetOutput(0)->GetTypeId(), CT_FLOAT);
    CInstAllIn* stream = AddIn(TypeId::ModuleInPin, 0, 2);
    stream->SetOutputType(0, CT_STREAM);
    CInstAllIn* chosen = AddIn(TypeId::ModuleInPin, 0, 4);
    chosen->SetOutputType(0, CT_INT);
    CInstAllOut* out = AddOut(TypeId::ModuleOutPin);
    out->SetInputType(0, CT_STREAM);

    struct Case {
        CInstCustom* pin;
        int type;
        int flags;
    };
    // The chosen pins keep type and flags in the copy, 3 for Stream and 1 for Int, whereas the
    // loose one is freed.
    for (Case c : {Case{loose, CT_TEMPLATE, 0}, Case{stream, CT_STREAM, 3}, Case{chosen, CT_INT, 1}}) {
        SCOPED_TRACE(c.type);
        auto* copy = static_cast<CInstAllIn*>(c.pin->Clone(target));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetOutput(0)->GetTypeId(), c.type);
        EXPECT_EQ(copy->GetTypeFlags(), c.flags);
        EXPECT_EQ(copy->GetParent(), target);
    }
    // Cloning alone lists the copies in the target module, without placing them in its schematic.
    // All three inputs count, and so does the output copy below.
    EXPECT_EQ(target->GetInputCount(), 3);
    auto* outCopy = static_cast<CInstAllOut*>(out->Clone(target));
    ASSERT_NE(outCopy, nullptr);
    EXPECT_EQ(outCopy->GetTypeFlags(), 3);
    EXPECT_EQ(outCopy->GetInput(0)->GetTypeId(), CT_STREAM);
    EXPECT_EQ(target->GetOutputCount(), 1);
}

// A typed pin reports its output as a template one and yet does not follow its links: fed by a
// String source, it stays Float inside and outside. Only the generic pins count as module inputs
// or outputs.
TEST_F(ModulePinTypeTest, TypedPinsKeepTheirTypeWhileLinked)
{
    CInstAllIn* typed = AddIn(TypeId::FloatInPin);  // "Float In"
    EXPECT_TRUE(typed->IsOutputTemplate(0));
    EXPECT_FALSE(typed->IsModuleInput(0));
    EXPECT_FALSE(typed->IsPropertyPin());
    CValueSource* source = Place<CValueSource>(top, stringSymbol.get());
    Link(top, source, 0, sub, 0);
    EXPECT_EQ(typed->GetOutput(0)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(OuterIn(0), CT_FLOAT);
    EXPECT_TRUE(AddIn(TypeId::ModuleInPin, 0, 2)->IsModuleInput(0));
    EXPECT_TRUE(AddOut(TypeId::ModuleOutPin)->IsModuleOutput(0));
    EXPECT_FALSE(AddOut(TypeId::FloatOutPin)->IsModuleOutput(0));
}

TEST_F(ModulePinTypeTest, NamesFollowTheTypeId)
{
    struct Case {
        int typeId;
        const char* name;
    };
    for (Case c : {Case{2, "String In"}, Case{73, "MIDI In"}, Case{135, ""}, Case{138, "Module Input"}}) {
        SCOPED_TRACE(c.typeId);
        CInstAllIn* pin = AddIn(c.typeId);
        EXPECT_EQ(pin->GetName(), c.name);
        EXPECT_EQ(pin->GetDescription(), "Input connector for a module");
    }
    for (Case c : {Case{5, "Float Out"}, Case{113, "Trigger Out"}, Case{136, ""}, Case{139, "Module Output"}}) {
        SCOPED_TRACE(c.typeId);
        CInstAllOut* pin = AddOut(c.typeId);
        EXPECT_EQ(pin->GetName(), c.name);
        EXPECT_EQ(pin->GetDescription(), "Output connector for a module");
    }
    // A pin without a symbol has no type id to look up, and its name must come out empty instead
    // of failing.
    CInstAllIn bare(&engine, sub, nullptr, 0, 0);
    EXPECT_EQ(bare.GetName(), "");
}

TEST_F(ModulePinTypeTest, TypeWavesRoundAModuleFedByItsOwnOutputEnd)
{
    // Inside, the input pin feeds the output pin; outside, the output feeds the input.
    CInstAllIn* in = AddIn(TypeId::ModuleInPin);
    CInstAllOut* out = AddOut(TypeId::ModuleOutPin);
    in->SetOutputType(0, CT_STREAM);
    out->SetInputType(0, CT_STREAM);
    Wire(sub, in, 0, out, 0);
    // This link closes a loop: input pin to output pin inside, module output back to module input
    // outside. A wave that did not recognize its own call id would run round it without end, so
    // returning from the calls below is part of the test.
    Wire(top, sub, 0, sub, 0);
    CTypeProbe* listener = Place<CTypeProbe>(top, streamSymbol.get());
    Wire(top, sub, 0, listener, 0);

    // The request starts at the output pin, goes through the inner link to the input pin and
    // returns by the outer link to the output where it began. Both connectors must be Mono by
    // then.
    sub->R2L_SetInOutType(engine.NewCallId(), CT_MONO, 0);
    EXPECT_EQ(OuterIn(0), CT_MONO);
    EXPECT_EQ(OuterOut(0), CT_MONO);
    // Each wave takes a new id, since an id that was already seen would be stopped at once. The
    // listener must be reached exactly once despite the loop.
    sub->L2R_InOutTypeChanged(engine.NewCallId(), 0);
    EXPECT_EQ(listener->m_typeWaves, 1);
    sub->L2R_RelinkInLinksChanged(engine.NewCallId(), 0);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // last log entry begins with the word.
    EXPECT_EQ(listener->m_log.back().rfind("relink", 0), 0u);
}
