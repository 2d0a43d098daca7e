// The "State Machine": its definition language, events, "Init", the machine it is built with,
// and the outputs' triggers and ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/components/data/parser/ParserTestSupport.h"

using namespace parsertest;

namespace {

class StateMachineTest : public FlowFixture {
protected:
    StateMachineTest()
    {
        machine = Make<CInstStateMachine>(TypeId::StateMachine);
        events = Feed(machine, 0);
        map = Feed(machine, 1, kStringPin);
        init = Feed(machine, 2, kBoolPin);
        state = Watch(machine, 0);
        syntax = Watch(machine, 1);
    }

    void Define(const char* text)
    {
        map->m_stringAnswer = text;
        Fire(map, kStringPin);
    }
    // The event; answers the state number fired, or -1 when nothing fired.
    int Event(int e)
    {
        events->m_floatAnswer = float(e);
        const size_t before = state->m_ids.size();
        const int id = Fire(events);
        if (state->m_ids.size() == before)
            return -1;
        EXPECT_EQ(state->m_ids.back(), id);
        return machine->R2L_GetInt(id, 0);
    }
    // The states as text: "number:event>target,..." per state.
    std::string States() const
    {
        std::string out;
        for (int k = 0; k < machine->GetStateCount(); ++k) {
            const COwnedItemList* s = machine->GetState(k);
            out += (k ? " " : "") + std::to_string(s->m_number) + ":";
            for (int j = 0; j < s->GetCount(); ++j)
                out += (j ? "," : "") + std::to_string(s->GetAt(j)->m_rule) + ">" + std::to_string(s->GetAt(j)->m_target);
        }
        return out;
    }
    bool Syntax() { return machine->R2L_GetBoolean(0, 1); }

    CInstStateMachine* machine = nullptr;
    CRecorder* events = nullptr;
    CRecorder* map = nullptr;
    CRecorder* init = nullptr;
    CRecorder* state = nullptr;
    CRecorder* syntax = nullptr;
};

}  // namespace

TEST_F(StateMachineTest, BuiltMachineAlternatesOnEventOne)
{
    EXPECT_EQ(States(), "0:1>2 2:1>0");
    EXPECT_FALSE(Syntax());
    EXPECT_EQ(Event(1), 2);
    EXPECT_EQ(Event(1), 0);
    EXPECT_EQ(Event(3), -1);
    EXPECT_EQ(Event(1), 2);
}

TEST_F(StateMachineTest, DefinitionsParseAsTheLanguageSays)
{
    const struct {
        const char* text;
        const char* states;
        bool syntax;
    } cases[] = {
        {"s1; 5->2; s2; 5->1;", "1:5>2 2:5>1", true},
        {"  s 1 ;\n 5 -> 2 ;\t", "1:5>2", true},
        {"s-3;+4->-5;", "-3:4>-5", true},
        {"5->2; s1; 6->1;", "1:6>1", true},  // a leading transition is dropped
        {"s0; 0->1; s1; 1->0; oops", "0:0>1 1:1>0", false},
        {"", "", true},
        {" \r\n ", "", true},
        {"s1; s1; 2->3;", "1: 1:2>3", true},  // a number declared twice gives two states
        {"S1;", "", false},                   // lower case only
        {"s1; 5- >2;", "1:", false},          // no space inside "->"
        {"s1; 5->2", "1:", false},            // the statement's ";" is missing
        {"s2147483648;", "", false},          // out of range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Define(c.text);
        EXPECT_EQ(States(), c.states);
        EXPECT_EQ(Syntax(), c.syntax);
    }
    // The text ends at its first NUL.
    machine->ParseDefinition(CString(std::string("s1;\0s2;", 7)));
    EXPECT_EQ(States(), "1:");
    EXPECT_TRUE(Syntax());
}

TEST_F(StateMachineTest, EventsFollowTheFirstMatchingTransition)
{
    Define("s1; 5->2; s2; 5->1;");
    EXPECT_EQ(Event(5), 2);
    EXPECT_EQ(Event(5), 1);
    EXPECT_EQ(Event(7), -1);
    EXPECT_EQ(machine->R2L_GetInt(0, 0), 1);

    Define("s1; 5->2; 5->3; s2; s3;");
    EXPECT_EQ(Event(5), 2) << "the first transition of the event wins";

    // A target nobody declared moves the number and leaves the state record where it was.
    Define("s1; 5->2; s2; 6->7; s2; 6->8;");
    EXPECT_EQ(Event(5), 2);
    EXPECT_EQ(Event(6), 8) << "the last state of the number becomes current";
    Define("s1; 1->4; 2->1;");
    EXPECT_EQ(Event(1), 4);
    EXPECT_EQ(machine->GetCurrentState()->m_number, 1);
    EXPECT_EQ(Event(2), 1);
}

TEST_F(StateMachineTest, NewDefinitionKeepsTheNumberUntilEventOrInit)
{
    Define("s1; 5->2; s2; 5->1;");
    EXPECT_EQ(Event(5), 2);
    const size_t fired = state->m_ids.size();
    const size_t syntaxFired = syntax->m_ids.size();
    Define("s7; 1->8; s8;");
    EXPECT_EQ(state->m_ids.size(), fired) << "a definition fires only output 1";
    EXPECT_EQ(syntax->m_ids.size(), syntaxFired + 1);
    EXPECT_EQ(machine->R2L_GetInt(0, 0), 2);
    EXPECT_EQ(machine->GetCurrentState()->m_number, 7);
    EXPECT_EQ(Event(1), 8);

    // Init: the first declared state and its number, fired with the incoming id.
    const int id = Fire(init, kBoolPin);
    EXPECT_EQ(state->m_ids.back(), id);
    EXPECT_EQ(machine->R2L_GetInt(0, 0), 7);
}

TEST_F(StateMachineTest, WithoutStatesInitFiresAndEventsAreIgnored)
{
    Define("s1; 5->2; s2;");
    EXPECT_EQ(Event(5), 2);
    Define("");
    EXPECT_TRUE(Syntax());
    EXPECT_EQ(machine->GetCurrentState(), nullptr);
    EXPECT_EQ(Event(5), -1);
    const size_t before = state->m_ids.size();
    Fire(init, kBoolPin);
    EXPECT_EQ(state->m_ids.size(), before + 1);
    EXPECT_EQ(machine->R2L_GetInt(0, 0), 2);
    EXPECT_EQ(Event(5), -1);
}

TEST_F(StateMachineTest, EvaluateReadsTheDefinition)
{
    map->m_stringAnswer = "s4; 1->5; s5;";
    machine->Evaluate();
    EXPECT_EQ(States(), "4:1>5 5:");
    EXPECT_TRUE(Syntax());
    EXPECT_EQ(Event(1), 5);
}
